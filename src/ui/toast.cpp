#include "ui/toast.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

namespace {
QPointer<QLabel> g_current;
Notice::Kind g_currentKind = Notice::Kind::Info;
constexpr int kIconSize = 20;

// Keeps the toast centred near the bottom of its window while it is shown.
class ToastLabel : public QLabel {
public:
    ToastLabel(QWidget *window, const QString &text, Notice::Kind kind) : QLabel(text, window) {
        setObjectName(QStringLiteral("toast"));
        Notice kindOnly;
        kindOnly.kind = kind;
        setProperty("noticeKind", kindOnly.kindName());
        // The kind's icon at the start of the line, inside the padding.
        icon_ = new QLabel(this);
        icon_->setObjectName(QStringLiteral("toastIcon"));
        icon_->setPixmap(AppIcons::pixmap(AppTheme::noticeIcon(kind), kIconSize, AppTheme::noticeColors(kind).accent,
                                          window->devicePixelRatioF()));
        icon_->setFixedSize(kIconSize, kIconSize);
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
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
        ensurePolished();  // the style sheet's padding counts in the sizes below
        // As wide as the text on one line, up to the most; then as high as the wrapped text.
        const int padding = sizeHint().width() - fontMetrics().horizontalAdvance(text());
        const int oneLine = fontMetrics().horizontalAdvance(text()) + qMax(48, padding);
        const int width = qBound(qMin(160, maxWidth), oneLine, maxWidth);
        const int height = heightForWidth(width);
        resize(width, height > 0 ? height : sizeHint().height());
        move(Toast::freePlace(w, size(), this));
        icon_->move(isRightToLeft() ? this->width() - 16 - kIconSize : 16, (this->height() - kIconSize) / 2);
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QLabel::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *) override { deleteLater(); }

private:
    QLabel *icon_;
};
}  // namespace

void Toast::show(QWidget *context, const QString &text, const Style &style) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) return;
    if (g_current) {
        g_current->hide();
        g_current->deleteLater();
    }
    auto *label = new ToastLabel(window, text, style.kind);
    const ThemeData &t = AppTheme::lightTheme();
    const AppTheme::NoticeColors colors = AppTheme::noticeColors(style.kind);
    AppTheme::getTextStyle(t.textTheme.bodyLarge, colors.text, style.fontSize, 600, 0.1).applyTo(label);
    label->setStyleSheet(AppTheme::noticeStyle(QStringLiteral("QLabel#toast"), colors, label->isRightToLeft()));
    label->place();
    label->show();
    g_current = label;
    g_currentKind = style.kind;
    QTimer::singleShot(style.durationMs, label, [label] {
        label->hide();
        label->deleteLater();
    });
}

void Toast::error(QWidget *context, const QString &text, double fontSize) {
    Style style;
    style.kind = Notice::Kind::Error;
    style.fontSize = fontSize;
    show(context, text, style);
}

Notice::Kind Toast::currentKind() { return g_current ? g_currentKind : Notice::Kind::Info; }

QLabel *Toast::current() { return g_current; }

QPoint Toast::freePlace(QWidget *window, const QSize &size, const QWidget *except) {
    const int x = (window->width() - size.width()) / 2;
    const int bottom = window->height() - size.height() - 72;
    return freePlace(window, QRect(QPoint(x, qMax(0, bottom)), size), -8, except);
}

QPoint Toast::freePlace(QWidget *window, const QRect &from, int step, const QWidget *except) {
    // The controls of the window as they are seen (hidden pages and parts
    // scrolled out of view do not count).
    QList<QRect> controls;
    for (QWidget *c : window->findChildren<QWidget *>()) {
        if (!c->isVisible() || c->window() != window) continue;
        if (except && (c == except || except->isAncestorOf(c))) continue;
        // A scroll bar beside a list may be covered for the moment a message shows.
        if (qobject_cast<QScrollBar *>(c)) continue;
        if (!qobject_cast<QAbstractButton *>(c) && !qobject_cast<QLineEdit *>(c) && !qobject_cast<QComboBox *>(c) &&
            !qobject_cast<QAbstractSpinBox *>(c) && !qobject_cast<QTextEdit *>(c) && !qobject_cast<QPlainTextEdit *>(c) &&
            !qobject_cast<QAbstractSlider *>(c))
            continue;
        const QRect seen = c->visibleRegion().boundingRect();
        if (seen.isEmpty()) continue;
        controls << QRect(c->mapTo(window, seen.topLeft()), seen.size());
    }
    auto overlap = [&](const QRect &r) {
        qint64 area = 0;
        for (const QRect &c : std::as_const(controls)) {
            const QRect i = r.intersected(c);
            if (!i.isEmpty()) area += qint64(i.width()) * i.height();
        }
        return area;
    };
    // At its place as usual; otherwise the free place closest to it along
    // the column; otherwise where it hides the least.
    QPoint best = from.topLeft();
    qint64 bestOverlap = overlap(from);
    const int last = window->height() - from.height();
    for (int y = from.y() + step; y >= 8 && y <= last && bestOverlap > 0; y += step) {
        const qint64 o = overlap(QRect(QPoint(from.x(), y), from.size()));
        if (o < bestOverlap) {
            bestOverlap = o;
            best = QPoint(from.x(), y);
        }
    }
    return best;
}
