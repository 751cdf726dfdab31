#include "ui/overlay_dialog.h"
#include "ui/accessible_naming.h"
#include "ui/app_theme.h"
#include "ui/card_shadow.h"
#include "ui/confirm_dialog.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OverlayDialog::OverlayDialog(QWidget *context) : ScrimOverlay(context ? context->window() : nullptr) {
    setObjectName(QStringLiteral("overlayDialog"));
    AccessibleNaming::markAsDialog(this);  // a screen reader announces it as a dialog, by its title

    auto *centre = new QVBoxLayout(this);
    centre->setAlignment(Qt::AlignCenter);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("overlayDialogCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(card_, "dialogCard");  // the card of every dialog
    card_->setMinimumWidth(320);
    card_->setMaximumWidth(560);
    CardShadow::under(card_, {32, {0, 8}, QColor(0, 0, 0, 70), 16});
    centre->addWidget(card_);
    setPanel(card_);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(dialogMargins());
    column->setSpacing(16);
    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("overlayDialogTitle"));
    styleDialogTitle(title_);
    column->addWidget(title_);
    content_ = new QVBoxLayout;
    content_->setSpacing(12);
    column->addLayout(content_);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(10);
    actions_->addStretch(1);
    column->addLayout(actions_);
}

void OverlayDialog::setTitle(const QString &title) {
    title_->setText(title);
    setAccessibleName(title);  // a screen reader names the dialog by its title
}

QPushButton *OverlayDialog::addAction(const QString &text, int result, const QString &objectName) {
    return addAction(text, result, objectName, result == dismissed ? DialogButton::Other : DialogButton::Main);
}

QPushButton *OverlayDialog::addAction(const QString &text, int result, const QString &objectName, DialogButton kind) {
    auto *b = new QPushButton(text, card_);
    b->setObjectName(objectName);
    styleDialogButton(b, kind);  // as in every question of the program
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    actions_->addWidget(b);
    buttons_.append({result, b});
    return b;
}

QPushButton *OverlayDialog::action(int result) const {
    for (const auto &[r, b] : buttons_)
        if (r == result) return b;
    return nullptr;
}

void OverlayDialog::open() {
    if (!parentWidget()) return;
    open_ = true;
    cover();
    // The keyboard goes into the card: to its first control that takes it
    // (the only action of a notice-like dialog, "close"), else the card.
    for (QWidget *w : card_->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(card_) && w->isEnabled()) {
            w->setFocus(Qt::PopupFocusReason);
            return;
        }
}

void OverlayDialog::done(int result) {
    if (!open_) return;
    open_ = false;
    uncover();
    hide();
    emit finished(result);
    deleteLater();
}
#include "moc_overlay_dialog.cpp"
