#include "ui/toast.h"
#include "ui/app_theme.h"
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
QPointer<QLabel> g_current;

// Keeps the toast centred near the bottom of its window while it is shown.
class ToastLabel : public QLabel {
public:
    ToastLabel(QWidget *window, const QString &text) : QLabel(text, window) {
        setObjectName(QStringLiteral("toast"));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        window->installEventFilter(this);
    }
    void place() {
        QWidget *w = parentWidget();
        if (!w) return;
        const int maxWidth = qMin(480, qMax(160, w->width() - 48));
        setMaximumWidth(maxWidth);
        adjustSize();
        const QSize s = sizeHint().boundedTo(QSize(maxWidth, w->height()));
        resize(s.width(), heightForWidth(s.width()) > 0 ? heightForWidth(s.width()) : s.height());
        move((w->width() - width()) / 2, w->height() - height() - 72);
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QLabel::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *) override { deleteLater(); }
};
}  // namespace

void Toast::show(QWidget *context, const QString &text, const Style &style) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) return;
    if (g_current) {
        g_current->hide();
        g_current->deleteLater();
    }
    auto *label = new ToastLabel(window, text);
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::getTextStyle(t.textTheme.bodyLarge, style.text, style.fontSize, 600, 0.1).applyTo(label);
    label->setStyleSheet(QStringLiteral("QLabel#toast { background: %1; color: %2; border-radius: 22px; "
                                        "padding: 12px 24px; }")
                             .arg(style.background.name(QColor::HexArgb), style.text.name()));
    label->place();
    label->show();
    g_current = label;
    QTimer::singleShot(style.durationMs, label, [label] {
        label->hide();
        label->deleteLater();
    });
}

void Toast::error(QWidget *context, const QString &text, double fontSize) {
    Style style;
    style.background = QColor(0xE5, 0x39, 0x35);
    style.fontSize = fontSize;
    show(context, text, style);
}

QLabel *Toast::current() { return g_current; }
