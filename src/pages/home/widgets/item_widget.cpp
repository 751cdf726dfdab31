/*
 * Builds one menu tile and runs its stored action on a left click released inside the tile, or on
 * Return, Enter or Space. The layout centres an icon and a translated name between two stretches.
 * Resizes only schedule the icon: the first resize sets a pending flag and queues fitIcon, which
 * clears the flag and redraws the pixmap only when its size has changed. A language change reads
 * the name again from its key. AnimatedItem wraps a tile in a margin-free column and attaches the
 * slide-in, with the direction chosen by the position's parity.
 */
#include "pages/home/widgets/item_widget.h"
#include "locale/my_localizations.h"
#include "ui/accessible_naming.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/slide_in.h"
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

ItemWidget::ItemWidget(const QString &nameKey, const QString &icon, std::function<void()> action, QWidget *parent)
    : QWidget(parent), nameKey_(nameKey), icon_(icon), action_(std::move(action)) {
    // The object name comes from the key, so the key "sales" gives "menuItem_sales" and each tile
    // can be told apart by name.
    setObjectName(QStringLiteral("menuItem_") + nameKey);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: the keyboard reaches the tile by tabbing, and a mouse click does not move
    // focus to it.
    setFocusPolicy(Qt::TabFocus);
    AccessibleNaming::markAsButton(this);  // read as a button named by its title
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::setRole(this, "tile");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addStretch(1);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("menuItemIcon"));
    picture_->setAlignment(Qt::AlignCenter);
    column->addWidget(picture_);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("menuItemName"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.titleSmall, t.onSurface, 15, 700, 0.1).applyTo(label_);
    // Two line spacings plus 2 pixels. With a 20-pixel line spacing the label is at most 42 high,
    // so a longer wrapped name is cut after its second line.
    label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * 2 + 2);  // at most two lines
    column->addWidget(label_);
    column->addStretch(1);
    label_->setText(translate(nameKey_));
}

void ItemWidget::activate() {
    // An empty action is allowed; activating such a tile does nothing.
    if (action_) action_();
}

void ItemWidget::mouseReleaseEvent(QMouseEvent *event) {
    // The release point must lie inside the tile, so a press can be cancelled by dragging off the
    // tile before releasing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void ItemWidget::keyPressEvent(QKeyEvent *event) {
    // Other keys go on to the base class, so focus navigation keeps working.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ItemWidget::resizeEvent(QResizeEvent *event) {
    // The icon follows once the sizes have settled: a page being laid out
    // resizes its tiles more than once before it is painted, and each
    // picture is drawn from its SVG anew.
    if (!iconPending_) {
        // The flag merges repeated resizes into one queued call; fitIcon clears it.
        iconPending_ = true;
        QTimer::singleShot(0, this, &ItemWidget::fitIcon);
    }
    QWidget::resizeEvent(event);
}

void ItemWidget::fitIcon() {
    // Cleared first, so a resize after this call queues a fresh fit.
    iconPending_ = false;
    // The icon grows with the tile: about a quarter of its height.
    const int size = qBound(28, height() / 4, 64);
    // For example, a 200-high tile gives 50, an 80-high one is raised to 28 and a 400-high one is
    // capped at 64. The pixmap is redrawn only when it is null or its height differs, so a resize
    // that keeps the size draws nothing.
    if (picture_->pixmap().isNull() || picture_->pixmap().deviceIndependentSize().height() != size)
        picture_->setPixmap(AppIcons::pixmap(icon_, size, AppTheme::lightTheme().primary, devicePixelRatioF()));
}

void ItemWidget::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) label_->setText(translate(nameKey_));
    QWidget::changeEvent(event);
}

AnimatedItem::AnimatedItem(ItemWidget *item, int position, QWidget *parent) : QWidget(parent), item_(item) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(item_);
    // Positions 0 and 2 get the direction (1, 0); positions 1 and 3 get (-1, 0).
    SlideIn::attach(this, QPointF(position % 2 == 0 ? 1 : -1, 0), 800, false);
}
#include "moc_item_widget.cpp"
