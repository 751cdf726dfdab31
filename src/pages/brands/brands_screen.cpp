/*
 * Builds two screens. BrandsScreen lists the business's brands from a BrandsCubit as painted
 * cards, and CategoryScreen offers tiles that open the brands screen and the products route.
 * BrandsScreen owns the cubit, hands its status and the list to a ScreenFrame, refills the list on
 * each successful state and closes the cubit when it goes. BrandCardDelegate draws each item from
 * its display text (the name) and kDescriptionRole (the description). CategoryTile is a painted,
 * focusable button that runs onTap on a click or on Return, Enter or Space. Both screens set their
 * texts again on a language change.
 */
#include "pages/brands/brands_screen.h"
#include "states/brands_cubit.h"
#include "locale/my_localizations.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/screen_frame.h"
#include "ui/navigator.h"
#include "ui/spinner.h"
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The item role that carries a brand's description, written in onState and read by the delegate.
constexpr int kDescriptionRole = Qt::UserRole + 1;

// The page's background and its column with the app bar (title centred) on top.
QVBoxLayout *pageWithBar(QWidget *page, AppBar *&bar) {
    // The bar is handed back through the reference, so the caller's member holds it before any
    // title is set.
    QVBoxLayout *column = AppTheme::pageColumn(page, AppTheme::roles().formPage);
    bar = new AppBar(page);
    bar->setTitleCentered(true);
    column->addWidget(bar);
    return column;
}
}  // namespace

// ---- brands screen

BrandsScreen::BrandsScreen(QWidget *parent) : QWidget(parent), cubit_(new BrandsCubit(this)) {
    setObjectName(QStringLiteral("brandsScreen"));
    QVBoxLayout *column = pageWithBar(this, bar_);
    bar_->setTitle(translate(QStringLiteral("brands")));
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("brandList"));
    list_->setAccessibleName(translate(QStringLiteral("brands")));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformItemSizes(true);
    AppTheme::setRole(list_, "transparent");
    list_->setItemDelegate(new BrandCardDelegate(list_));
    // The frame receives the cubit's status and uses the list as its content.
    frame_ = new ScreenFrame(cubit_->status(), list_, this);
    column->addWidget(frame_, 1);
    connect(cubit_, &BrandsCubit::stateChanged, this, &BrandsScreen::onState);
    // onState runs once so the list matches the cubit's current state, and only then are the
    // brands requested.
    onState();
    cubit_->getBrands();
}

BrandsScreen::~BrandsScreen() { cubit_->close(); }

QString BrandsScreen::shownPage() const {
    const QString page = frame_->shownPage();
    // The frame's "content" page is reported as "list"; every other page name passes through
    // unchanged.
    return page == QLatin1String("content") ? QStringLiteral("list") : page;
}

FailedView *BrandsScreen::failedView() const { return frame_->failedView(); }

void BrandsScreen::onState() {
    // The frame follows the holder's status; the list is filled here.
    if (const auto *loaded = std::get_if<BrandsGetDataSuccessful>(&cubit_->state())) {
        // Each successful state replaces the whole list; other states leave the list as it is.
        list_->clear();
        for (const BusinessBrands &b : loaded->brands) {
            auto *item = new QListWidgetItem(b.name, list_);
            // A brand without a description stores an empty text, which shows as a blank second
            // line.
            item->setData(kDescriptionRole, b.description.value_or(QString()));
        }
    }
}

void BrandsScreen::changeEvent(QEvent *event) {
    // Only the title is translated; brand names come from the data.
    if (event->type() == QEvent::LanguageChange) bar_->setTitle(translate(QStringLiteral("brands")));
    QWidget::changeEvent(event);
}

QSize BrandCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // Every row is 84 px high at the view's width, which matches the uniform item sizes set on the
    // list.
    return QSize(option.rect.width(), 84);
}

void BrandCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const ThemeData &t = AppTheme::lightTheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card is inset 16 px on each side, 8 px at the top and 6 px at the bottom.
    const QRectF card = QRectF(option.rect).adjusted(16, 8, -16, -6);
    // a raised card (elevation 5)
    p->setPen(Qt::NoPen);
    // Five translucent layers from the widest (i = 5) to the narrowest, shifted 2.5 px down. The
    // alpha 14 / i + 2 runs from 4 up to 16.
    for (int i = 5; i >= 1; --i) {
        p->setBrush(QColor(16, 24, 40, 14 / i + 2));
        p->drawRoundedRect(card.adjusted(-i, -i + 2.5, i, i + 2.5), 8 + i, 8 + i);
    }
    p->setBrush(t.card);
    p->drawRoundedRect(card, 8, 8);
    const bool rtl = option.direction == Qt::RightToLeft;
    // A 40 px badge 16 px inside the leading edge, mirrored for right-to-left text.
    const QRectF badge(rtl ? card.right() - 16 - 40 : card.left() + 16, card.center().y() - 20, 40, 40);
    QColor soft = t.primary;
    soft.setAlpha(24);
    p->setBrush(soft);
    p->drawEllipse(badge);
    // The icon sits 9 px inside the badge and is drawn at the device pixel ratio.
    p->drawPixmap(badge.adjusted(9, 9, -9, -9).toRect(),
                  AppIcons::pixmap(QStringLiteral("categories"), 22, t.primary, p->device()->devicePixelRatioF()));
    // Right-to-left, the text starts 16 px inside the card's left edge, and its width leaves 88 px
    // for the badge and margins. Left-to-right, it runs from 16 px after the badge to 16 px before
    // the card's right edge.
    const QRectF text = rtl ? QRectF(card.left() + 16, card.top() + 12, card.width() - 88, card.height() - 24)
                            : QRectF(badge.right() + 16, card.top() + 12, card.right() - badge.right() - 32, card.height() - 24);
    const QFont nameFont = AppTheme::getTextStyle(t.textTheme.titleMedium, AppTheme::roles().inkStrong, 16, 700, 0.1).font();
    const QFont descFont = AppTheme::getTextStyle(t.textTheme.bodyMedium, t.onSurface, 14, 500, 0.1, true).font();
    const int align = int(Qt::AlignLeading | Qt::AlignVCenter);
    p->setFont(nameFont);
    p->setPen(AppTheme::roles().inkStrong);
    // The name fills the upper half and is elided at the right to the text width.
    p->drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), align,
                QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(text.width())));
    p->setFont(descFont);
    QColor muted = t.onSurface;
    muted.setAlpha(190);
    p->setPen(muted);
    // The description fills the lower half, starting at the text area's vertical centre.
    p->drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), align,
                QFontMetrics(descFont).elidedText(index.data(kDescriptionRole).toString(), Qt::ElideRight, int(text.width())));
    p->restore();
}

// ---- categories tab

namespace {
// The tile of the categories tab: a card with its icon and text; a click opens.
class CategoryTile : public QWidget {
public:
    CategoryTile(QWidget *parent, const char *name, const QString &icon) : QWidget(parent), icon_(icon) {
        setObjectName(QString::fromLatin1(name));
        setCursor(Qt::PointingHandCursor);
        // A fixed 90 × 96 size; strong focus lets Tab reach the tile so that its key handler can
        // run.
        setFixedSize(90, 96);
        setFocusPolicy(Qt::StrongFocus);
    }
    // May be empty; both the click and the key handler check it before calling.
    std::function<void()> onTap;
    QString text;

private:
    QString icon_;

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::lightTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -3.5);
        p.setPen(Qt::NoPen);
        // Three shadow layers with alphas 6, 8 and 14.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(16, 24, 40, 12 / i + 2));
            p.drawRoundedRect(card.adjusted(-i * 0.5, -i * 0.5 + 1.5, i * 0.5, i * 0.5 + 1.5), 5, 5);
        }
        // Hover or keyboard focus swaps in the highlight colour; the enter and leave handlers
        // repaint to show it.
        p.setBrush(underMouse() || hasFocus() ? AppTheme::roles().cardHover : t.card);
        p.drawRoundedRect(card, 5, 5);
        // the 50 by 50 tap area holds the icon and the text
        const QRect area(int(card.center().x()) - 25, int(card.top()) + 12, 50, 50);
        // A 26 px icon centred at the top of the tap area.
        p.drawPixmap(QRect(area.center().x() - 13, area.top(), 26, 26),
                     AppIcons::pixmap(icon_, 26, t.primary, devicePixelRatioF()));
        QFont f = AppTheme::getTextStyle(t.textTheme.labelMedium, t.onSurface, 12, 700, 0.1).font();
        p.setFont(f);
        p.setPen(AppTheme::roles().ink);
        // up to two lines: longer names (other languages) wrap
        p.drawText(QRect(int(card.left()) + 4, area.top() + 30, int(card.width()) - 8, int(card.bottom()) - area.top() - 32),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Fires only when the left button is released inside the tile, so dragging off it cancels
        // the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    void keyPressEvent(QKeyEvent *e) override {
        // Other keys are passed on to QWidget.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onTap) onTap();
        else QWidget::keyPressEvent(e);
    }
};
}  // namespace

CategoryScreen::CategoryScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("categoryScreen"));
    QVBoxLayout *column = pageWithBar(this, bar_);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    auto *tile = new CategoryTile(this, "brandsTile", QStringLiteral("tag"));
    // Does nothing when no Navigator is found for this widget.
    tile->onTap = [this] {
        if (Navigator *n = Navigator::of(this)) n->pushNamed(QStringLiteral("/BrandsScreen"));
    };
    // Kept as a member so retranslate can reach the tile; it casts this member back to
    // CategoryTile.
    tile_ = tile;
    tiles->addWidget(tile, 0, Qt::AlignTop);
    // The products of a new stored cart (and with it a new quotation) start here.
    auto *products = new CategoryTile(this, "productsTile", QStringLiteral("boxes"));
    products->onTap = [this] {
        if (Navigator *n = Navigator::of(this)) n->pushNamed(QStringLiteral("/products"));
    };
    productsTile_ = products;
    tiles->addWidget(products, 0, Qt::AlignTop);
    tiles->addStretch(1);
    body->addLayout(tiles);
    body->addStretch(1);
    column->addLayout(body, 1);
    // Runs after both tiles exist, because it writes their texts.
    retranslate();
}

void CategoryScreen::retranslate() {
    bar_->setTitle(translate(QStringLiteral("Categories")));
    // Pairs each tile with its translation key.
    for (auto [widget, key] : {std::pair{tile_, "brands"}, std::pair{productsTile_, "products"}}) {
        auto *tile = static_cast<CategoryTile *>(widget);
        tile->text = translate(QString::fromLatin1(key));
        // The accessible name follows the translated text.
        tile->setAccessibleName(tile->text);
        // The text is painted in paintEvent, so the tile must repaint to show the new text.
        tile->update();
    }
}

void CategoryScreen::changeEvent(QEvent *event) {
    // A language change translates the title and both tile texts again.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_brands_screen.cpp"
