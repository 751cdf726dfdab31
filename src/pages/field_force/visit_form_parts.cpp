#include "pages/field_force/visit_form_parts.h"
#include "locale/my_localizations.h"
#include "ui/app_theme.h"
#include "ui/toast.h"
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

namespace VisitFormParts {

QPlainTextEdit *textArea(const char *name, QWidget *parent) {
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setTabChangesFocus(true);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #DCE1E8; border-radius: 8px; background: white;"
                                       " padding: 4px; font-size: 14px; } QPlainTextEdit:focus { border: 1.5px solid %1; }")
                            .arg(AppTheme::lightTheme().primary.name()));
    const int lineHeight = edit->fontMetrics().lineSpacing();
    auto fit = [edit, lineHeight] {
        const int lines = qBound(2, edit->document()->lineCount(), 6);
        edit->setFixedHeight(lines * lineHeight + 22);
    };
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, fit);
    fit();
    return edit;
}

QLabel *heading(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: #2B333D;"));
    return l;
}

QLabel *label(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: #4A5361;"));
    return l;
}

QLabel *checkMessage(const char *name, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::lightTheme().error.name()));
    l->hide();
    return l;
}

void showCheck(QLabel *message, const QString &key) {
    message->setText(key.isEmpty() ? QString() : translate(key));
    message->setVisible(!key.isEmpty());
}

QString lineEditStyle() {
    return QStringLiteral("QLineEdit { border: 1px solid #DCE1E8; border-radius: 8px; background: white; padding: 2px 8px;"
                          " font-size: 14px; min-height: 36px; } QLineEdit:focus { border: 1.5px solid %1; }")
        .arg(AppTheme::lightTheme().primary.name());
}

QString primaryButtonStyle() {
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; padding: 0 32px;"
                          " min-height: 46px; font-size: 16px; font-weight: 700; } QPushButton:disabled { background: #B9B6F2; }")
        .arg(AppTheme::lightTheme().primary.name());
}

}  // namespace VisitFormParts

ToastBatch::ToastBatch(QWidget *context) : QObject(context), context_(context) {}

void ToastBatch::add(const QString &key) {
    if (pending_.isEmpty()) QTimer::singleShot(0, this, &ToastBatch::flush);
    pending_ << translate(key);
}

void ToastBatch::flush() {
    const QStringList texts = pending_;
    pending_.clear();
    if (!texts.isEmpty()) Toast::show(context_->window(), texts.join(QLatin1Char('\n')));
}

void ToastBatch::error(const QString &key) {
    pending_.clear();
    Toast::error(context_, translate(key));
}
