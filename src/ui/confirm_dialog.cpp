#include "ui/confirm_dialog.h"
#include "ui/app_theme.h"
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kYes = 2;  // QDialog::Accepted is 1; "no" gives QDialog::Rejected (0) via done(kNo)
constexpr int kNo = 3;
}  // namespace

ConfirmDialog::ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &no,
                             const QString &yes)
    : QDialog(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(title);
    setMinimumWidth(380);
    const ThemeData &t = AppTheme::lightTheme();
    setStyleSheet(QStringLiteral("QDialog#confirmDialog { background: white; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    heading->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.titleLarge, t.onSurface, 19, 700, 0.1).applyTo(heading);
    column->addWidget(heading);
    auto *body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, 15, 500, 0.1, true).applyTo(body);
    column->addWidget(body);
    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    no_ = new QPushButton(no, this);
    no_->setObjectName(QStringLiteral("confirmNo"));
    yes_ = new QPushButton(yes, this);
    yes_->setObjectName(QStringLiteral("confirmYes"));
    no_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1.5px solid %1;"
                                      " border-radius: 8px; padding: 8px 22px; font-weight: 600; }"
                                      "QPushButton:hover { background: #EEF1F8; }")
                           .arg(t.primary.name()));
    yes_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                       " border-radius: 8px; padding: 9px 24px; font-weight: 600; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(t.primary.name(), t.primary.darker(115).name()));
    for (QPushButton *b : {no_, yes_}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(no_, &QPushButton::clicked, this, [this] { done(kNo); });
    connect(yes_, &QPushButton::clicked, this, [this] { done(kYes); });
    yes_->setFocus();
}

QCoro::Task<std::optional<bool>> ConfirmDialog::ask(QWidget *parent, const QString &title, const QString &text,
                                                    const QString &no, const QString &yes) {
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(parent, title, text, no, yes);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Deleted later: it may be inside its own signal when the wait ends.
    auto *relay = new DialogEnd;
    connect(dialog.data(), &QDialog::finished, relay, &DialogEnd::finish);
    connect(dialog.data(), &QObject::destroyed, relay, [relay] { relay->finish(QDialog::Rejected); });
    dialog->open();
    const int result = co_await qCoro(relay, &DialogEnd::done);
    relay->deleteLater();
    if (result == kYes) co_return true;
    if (result == kNo) co_return false;
    co_return std::nullopt;
}
