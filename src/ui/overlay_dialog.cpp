#include "ui/overlay_dialog.h"
#include "ui/app_theme.h"
#include "ui/card_shadow.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OverlayDialog::OverlayDialog(QWidget *context) : ScrimOverlay(context ? context->window() : nullptr) {
    setObjectName(QStringLiteral("overlayDialog"));
    const ThemeData &t = AppTheme::lightTheme();

    auto *centre = new QVBoxLayout(this);
    centre->setAlignment(Qt::AlignCenter);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("overlayDialogCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#overlayDialogCard { background: white; border-radius: 16px; }"));
    card_->setMinimumWidth(320);
    card_->setMaximumWidth(560);
    CardShadow::under(card_, {32, {0, 8}, QColor(0, 0, 0, 70), 16});
    centre->addWidget(card_);
    setPanel(card_);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(16);
    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("overlayDialogTitle"));
    title_->setTextFormat(Qt::PlainText);  // a title may come from the server (an invoice number)
    title_->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.titleLarge, t.onSurface, 20, 700, 0.1).applyTo(title_);
    column->addWidget(title_);
    content_ = new QVBoxLayout;
    content_->setSpacing(12);
    column->addLayout(content_);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    actions_->addStretch(1);
    column->addLayout(actions_);
}

void OverlayDialog::setTitle(const QString &title) {
    title_->setText(title);
    setAccessibleName(title);  // a screen reader names the dialog by its title
}

QPushButton *OverlayDialog::addAction(const QString &text, int result, const QString &objectName) {
    const ThemeData &t = AppTheme::lightTheme();
    auto *b = new QPushButton(text, card_);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::getTextStyle(t.textTheme.labelLarge, t.primary, 15, 700, 0.2).font());
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                    "border-radius: 18px; padding: 8px 14px; }"
                                    "QPushButton:hover, QPushButton:focus { background: #EEF0FF; }")
                         .arg(t.primary.name()));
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
