/*
 * Paints product items for a QAbstractItemView through ProductItemDelegate, either as list rows
 * with a square picture beside the text or as grid tiles with the picture on top, each on a
 * rounded card with a cached shadow, a price and a stock chip. The delegate tracks the hovered row
 * itself and animates a hover strength per row that feeds the shadow. A looping spinner runs only
 * while some picture is still loading. Pictures come from ImageCache and are cropped, scaled and
 * kept in QPixmapCache per size, and ImageCache's ready signal repaints the viewport. Three small
 * painted buttons follow: a square icon button, a sort button with text around an arrow, and a
 * cart button with a count badge.
 */
#include "pages/products/product_views.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/image_cache.h"
#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>
#include <cmath>

namespace {
// Corner radius shared by the cards, their shadows and the focus ring.
constexpr int kRadius = 12;

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// A soft shadow under a rounded card: offset 2, spread 1, blur 8 at rest;
// offset 4, spread 2, blur 12 while hovered (h from 0 to 1 between them).
// Drawn once per card size and hover step, then reused (every card of a
// list has the same size).
void paintShadow(QPainter *p, const QRectF &card, double h) {
    // Hover is quantized to 11 steps (0 to 10), so at most 11 shadow pixmaps exist for each card
    // size and pixel ratio.
    const int step = qRound(h * 10);
    const double dpr = p->device()->devicePixelRatioF();
    // 16 leaves room for the widest ring: when hovered, the outer ring grows by 8 and shifts down
    // by 4, which reaches 12 past the card.
    const int margin = 16;
    const QSize size = card.size().toSize() + QSize(2 * margin, 2 * margin);
    const QString key = QStringLiteral("productShadow:%1x%2:%3:%4").arg(size.width()).arg(size.height()).arg(step).arg(dpr);
    QPixmap shadow;
    if (!QPixmapCache::find(key, &shadow)) {
        shadow = QPixmap(size * dpr);
        shadow.setDevicePixelRatio(dpr);
        shadow.fill(Qt::transparent);
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        // The geometry uses the quantized step rather than h, so every cached pixmap matches its
        // key.
        const double hh = step / 10.0;
        const double offset = 2 + 2 * hh, spread = 1 + hh, blur = 8 + 4 * hh;
        const QRectF inner(margin, margin, card.width(), card.height());
        const int steps = 6;
        sp.setPen(Qt::NoPen);
        // Six rings are painted from the outermost and faintest inward, each one darker. At rest,
        // ring 6 grows 5 px with alpha 2 and ring 1 grows about 1.7 px with alpha 11, all shifted
        // down by 2.
        for (int i = steps; i >= 1; --i) {
            const double grow = spread + blur * i / steps / 2.0;
            // Only the vertical edges move by the offset, so the shadow hangs below the card.
            const QRectF r = inner.adjusted(-grow, -grow + offset, grow, grow + offset);
            sp.setBrush(QColor(16, 24, 40, int((10 + 4 * hh) / double(i) + 1)));
            sp.drawRoundedRect(r, kRadius + grow, kRadius + grow);
        }
        sp.end();
        QPixmapCache::insert(key, shadow);
    }
    // The pixmap is drawn shifted back by the margin, so the card sits in its middle.
    p->drawPixmap(card.topLeft() - QPointF(margin, margin), shadow);
}

// The rect of a picture of the source size that fills the target, cropped.
QRectF coverSource(const QSizeF &source, const QSizeF &target) {
    // The larger of the two scales fills both sides, and the visible part of the source is
    // centered. A 400x200 source into a 100x100 box: scale 0.5, visible 200x200, starting at x
    // 100.
    const double scale = qMax(target.width() / source.width(), target.height() / source.height());
    const QSizeF visible(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((source.width() - visible.width()) / 2, (source.height() - visible.height()) / 2), visible);
}

// A name in at most `lines` lines, the last one cut with an ellipsis. The
// name is laid out in its own direction (a Latin name stays in its order in
// an Arabic tile, an Arabic one in a Latin tile), from the tile's reading
// side: the right one in a right-to-left tile.
void drawWrapped(QPainter *p, const QRectF &rect, const QString &text, const QFont &font, int lines, bool rtl) {
    QString name = text;
    // Directional isolate marks are stripped so they change neither the direction test nor the
    // layout.
    for (const char16_t mark : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) name.remove(QChar(mark));
    // The name's own direction, taken from its characters.
    const bool ownRtl = name.isRightToLeft();
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(ownRtl ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute keeps left as left in a right-to-left tile, so the side chosen from rtl
    // applies unchanged.
    option.setAlignment(side | Qt::AlignAbsolute);
    layout.setTextOption(option);
    const QFontMetricsF fm(font);
    layout.beginLayout();
    double y = 0;
    int shown = 0;
    QList<QTextLine> used;
    // Lines are created until the text runs out or the limit is reached; text may remain beyond
    // the last created line.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
        used.append(line);
        if (++shown == lines) break;
    }
    layout.endLayout();
    p->setFont(font);
    for (int i = 0; i < used.size(); ++i) {
        const QTextLine &line = used[i];
        const bool last = i == used.size() - 1;
        // Only the last line can be cut, and only when text remains after it.
        const bool more = last && line.textStart() + line.textLength() < name.size();
        if (!more) {
            line.draw(p, rect.topLeft());
            continue;
        }
        // The text from the last line's start is elided as a single line in place of the wrapped
        // line, so the ellipsis shows that more follows.
        const QString rest = name.mid(line.textStart());
        const QString cut = fm.elidedText(rest, Qt::ElideRight, rect.width());
        const QRectF r(rect.left(), rect.top() + line.y(), rect.width(), fm.lineSpacing());
        // Drawn with the same side and forced direction as the layout lines, so the cut line lines
        // up with those above it.
        p->drawText(r, int(side | Qt::AlignAbsolute | Qt::AlignTop) | (ownRtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight), cut);
    }
}
}  // namespace

// ---- delegate

ProductItemDelegate::ProductItemDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), view_(view) {
    // Room for the fitted pictures and shadows of a few screens of tiles.
    if (QPixmapCache::cacheLimit() < 48 * 1024) QPixmapCache::setCacheLimit(48 * 1024);
    hoverAnimation_.setParent(this);  // a child, so a look over the window finds it moving
    hoverAnimation_.setDuration(hoverMs);
    hoverAnimation_.setStartValue(0.0);
    hoverAnimation_.setEndValue(1.0);
    // Each tick t raises the hovered row to at least t and lowers every other row to at most 1 -
    // t; a row leaving at 1.0 is at 0.7 when t is 0.3. Rows back at zero that are not hovered are
    // removed from hover_.
    connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        for (auto it = hover_.begin(); it != hover_.end();) {
            if (it.key() == hoverRow_) it.value() = qMax(it.value(), t);
            else it.value() = qMin(it.value(), 1.0 - t);
            if (it.value() <= 0 && it.key() != hoverRow_) it = hover_.erase(it);
            else ++it;
        }
        view_->viewport()->update();
    });
    // A 900 ms endless loop from 0 to 360, used as the loading arc's angle.
    spin_.setDuration(900);
    spin_.setStartValue(0.0);
    spin_.setEndValue(360.0);
    spin_.setLoopCount(-1);
    // A tick repaints only if some paint since the last tick drew a loading picture (paintImage
    // sets loadingShown_). Otherwise the spinner stops, so it runs only while a loading picture is
    // on screen.
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this] {
        if (!loadingShown_) {
            spin_.stop();
            return;
        }
        loadingShown_ = false;
        view_->viewport()->update();
    });
    // Mouse tracking makes entered fire on plain moves; viewportEntered means the pointer is over
    // empty space, which clears the hover.
    view->setMouseTracking(true);
    connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex &index) { hover(index.row()); });
    connect(view, &QAbstractItemView::viewportEntered, this, [this] { hover(-1); });
    // The filter catches the viewport's Leave event, which neither signal reports.
    view->viewport()->installEventFilter(this);
    // Any finished picture repaints the whole viewport; with the viewport as context, the
    // connection ends with it.
    connect(&ImageCache::instance(), &ImageCache::ready, view_->viewport(), [this] { view_->viewport()->update(); });
}

bool ProductItemDelegate::eventFilter(QObject *watched, QEvent *event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::Leave) hover(-1);
        // Viewport events are never consumed; the filter only watches them.
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void ProductItemDelegate::hover(int row) {
    // For the same row nothing restarts, so moving within one item does not replay the animation.
    if (row == hoverRow_) return;
    hoverRow_ = row;
    // A newly hovered row enters at 0 and rises; -1 adds no entry, so every row fades out.
    if (row >= 0 && !hover_.contains(row)) hover_.insert(row, 0.0);
    hoverAnimation_.stop();
    // The animation restarts from 0 on each change, and the max/min rule in the tick keeps rows
    // from jumping back.
    hoverAnimation_.start();
}

QSize ProductItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // Grid tiles take the fixed tile_ size. List rows span the viewport less 2 px, never under
    // 200, with a height of listImage + listGap.
    if (grid_) return tile_;
    const int width = view_->viewport()->width() - 2;
    return QSize(qMax(200, width), listImage + listGap);
    Q_UNUSED(option)
}

void ProductItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Rows missing from hover_ are at rest.
    const double h = hover_.value(index.row(), 0.0);
    if (grid_) {
        const QRect card = option.rect.adjusted(gridMargin, 6, -gridMargin, -10);
        paintGrid(p, card, index, rtl, h);
    } else {
        const QRect card = option.rect.adjusted(4, listGap / 2 - 2, -4, -(listGap / 2) - 2);
        paintList(p, card, index, rtl, h);
    }
    // The focus ring shows only while the view itself has focus, not merely for the current index.
    if (option.state & QStyle::State_HasFocus && view_->hasFocus()) {
        const QRect card = grid_ ? option.rect.adjusted(8, 6, -8, -10) : option.rect.adjusted(4, listGap / 2 - 2, -4, -(listGap / 2) - 2);
        p->setPen(QPen(withAlpha(AppTheme::lightTheme().primary, 140), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(card).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
    }
    p->restore();
}

void ProductItemDelegate::paintImage(QPainter *p, const QRectF &rect, const QPainterPath &clip, const QString &url) const {
    const ThemeData &t = AppTheme::lightTheme();
    p->save();
    p->setClipPath(clip, Qt::IntersectClip);
    const ImageCache::Entry e = ImageCache::instance().get(url);
    // While loading, a placeholder fill and a 100-degree arc turning with spin_. Qt angles are in
    // sixteenths of a degree, and the negative start makes it turn clockwise.
    if (e.status == ImageCache::Status::Loading) {
        p->fillRect(rect, AppTheme::roles().picture);
        const double d = qMin(28.0, rect.height() / 3);
        const QRectF arc(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d);
        p->setPen(QPen(withAlpha(t.primary, 150), 2.5, Qt::SolidLine, Qt::RoundCap));
        p->drawArc(arc, int(-spin_.currentValue().toDouble() * 16), 100 * 16);
        // Marks that a spinner was painted and starts the animation if it is idle; spin_'s tick
        // clears the mark and stops once nothing sets it again. The const_cast is needed because
        // paint is const.
        loadingShown_ = true;
        auto *self = const_cast<ProductItemDelegate *>(this);
        if (self->spin_.state() != QAbstractAnimation::Running) self->spin_.start();
    } else {
        // The picture cropped and scaled to the box once, then reused.
        const double dpr = p->device()->devicePixelRatioF();
        // The box in device pixels, so the cached pixmap is sharp at the screen's ratio.
        const QSize box = (rect.size() * dpr).toSize();
        const bool ready = e.status == ImageCache::Status::Ready;
        // Any status other than Ready or Loading uses the default product image, cached under one
        // shared key per box size.
        const QString key = QStringLiteral("productImage:%1:%2x%3").arg(ready ? url : QStringLiteral("default")).arg(box.width()).arg(box.height());
        QPixmap fitted;
        if (!QPixmapCache::find(key, &fitted)) {
            const QPixmap &pm = ready ? e.pixmap : ImageCache::defaultProductImage();
            // Cropped to the cover rectangle, then scaled exactly to the box, whose aspect the
            // crop already has.
            fitted = pm.copy(coverSource(pm.size(), rect.size()).toRect()).scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, fitted);
        }
        // The ratio is set on the cached copy again so it is drawn at the logical size of rect.
        fitted.setDevicePixelRatio(dpr);
        p->drawPixmap(rect.topLeft(), fitted);
    }
    p->restore();
}

ProductItemDelegate::PriceRow ProductItemDelegate::priceRow(const QString &price, const QString &stockText, int width) {
    const ThemeData &t = AppTheme::lightTheme();
    PriceRow row;
    row.stock = stockText;
    // Shrinking steps run in order until price, gap and chip fit the width: first drop the chip
    // icon, then step the price font from 16 down to 12 pixels, then elide the stock text.
    const QFont chipFont = AppTheme::getTextStyle(t.textTheme.labelMedium, t.onPrimary, 12.5, 700, 0.2).font();
    const QFontMetrics cfm(chipFont);
    // Chip width is 8 lead, plus 16 for the icon and a 5 gap when shown, plus the text, plus 9
    // trail; 60 px of text gives 98 with the icon and 77 without.
    auto chipWidth = [&] { return 8 + (row.chipIcon ? 16 + 5 : 0) + cfm.horizontalAdvance(row.stock) + 9; };
    row.priceFont = AppTheme::getTextStyle(t.textTheme.titleMedium, t.primary, 16.5, 900, 0.1).font();
    auto priceWidth = [&] { return QFontMetrics(row.priceFont).horizontalAdvance(price); };
    auto fits = [&] { return priceWidth() + priceGap + chipWidth() <= width; };
    if (!fits()) row.chipIcon = false;
    // The loop stops at the first size that fits; if none fits, 12 stays.
    for (int px = 16; px >= 12 && !fits(); --px) row.priceFont.setPixelSize(px);
    if (!fits())
        row.stock = cfm.elidedText(row.stock, Qt::ElideRight,
                                   qMax(cfm.horizontalAdvance(QStringLiteral("…")), width - priceWidth() - priceGap - 17));
    // Widths are taken after every change, so the painter uses the final font and text.
    row.priceWidth = priceWidth();
    row.chipWidth = chipWidth();
    return row;
}

void ProductItemDelegate::paintPriceAndStock(QPainter *p, const QRect &area, const QModelIndex &index, bool rtl) const {
    const ThemeData &t = AppTheme::lightTheme();
    const QString priceText = index.data(ProductRoles::PriceText).toString();
    const PriceRow row = priceRow(priceText, index.data(ProductRoles::StockText).toString(), area.width());
    const QFont chipFont = AppTheme::getTextStyle(t.textTheme.labelMedium, t.onPrimary, 12.5, 700, 0.2).font();
    const int chipH = 24, iconS = 16;
    // the stock chip at the far end
    const int chipX = rtl ? area.left() : area.right() - row.chipWidth + 1;
    const QRect chip(chipX, area.center().y() - chipH / 2 + 1, row.chipWidth, chipH);
    p->setPen(Qt::NoPen);
    p->setBrush(t.primary);
    p->drawRoundedRect(chip, 6, 6);
    // The text box sits inside the chip's 9 and 8 px padding and is narrowed past the icon when
    // the icon is shown.
    QRect text(chip.left() + 9, chip.top(), chip.width() - 17, chip.height());
    if (row.chipIcon) {
        const QRect icon(rtl ? chip.right() - 8 - iconS + 1 : chip.left() + 8, chip.center().y() - iconS / 2 + 1, iconS, iconS);
        p->drawPixmap(icon, AppIcons::pixmap(QStringLiteral("stocking"), iconS, t.onPrimary, p->device()->devicePixelRatioF()));
        text = rtl ? QRect(chip.left() + 9, chip.top(), chip.width() - 9 - 8 - iconS - 5, chip.height())
                   : QRect(icon.right() + 6, chip.top(), chip.right() - icon.right() - 6 - 8, chip.height());
    }
    p->setFont(chipFont);
    p->setPen(t.onPrimary);
    p->drawText(text, Qt::AlignCenter, row.stock);
    // the price at the start, whole
    p->setFont(row.priceFont);
    p->setPen(t.primary);
    // The price gets the room left beside the chip, less the gap.
    const QRect priceRect = rtl ? QRect(chip.right() + priceGap, area.top(), area.right() - chip.right() - priceGap, area.height())
                                : QRect(area.left(), area.top(), chip.left() - area.left() - priceGap, area.height());
    // Forced left-to-right so digits and currency keep their order, aligned to the reading side;
    // TextDontClip lets the text draw past the rectangle instead of being cut.
    p->drawText(priceRect, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)) | Qt::TextForceLeftToRight |
                               Qt::TextDontClip, priceText);
}

void ProductItemDelegate::paintList(QPainter *p, const QRect &card, const QModelIndex &index, bool rtl, double h) const {
    const ThemeData &t = AppTheme::lightTheme();
    const bool added = index.data(ProductRoles::Added).toBool();
    // The shadow goes first so the card paints over its inner part.
    paintShadow(p, card, h);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), kRadius, kRadius);
    p->fillPath(shape, t.card);
    // An added item gets a light primary tint over the card color.
    if (added) p->fillPath(shape, withAlpha(t.primary, 25));
    // The picture is a square as high as the card, placed on the reading side.
    const int side = card.height();
    const QRectF image(rtl ? card.right() - side + 1 : card.left(), card.top(), side, side);
    // The card shape is the clip, so the picture takes the card's rounded corners.
    paintImage(p, image, shape, index.data(ProductRoles::ImageUrl).toString());
    // the mark, 12 from the corner over the picture
    const QRectF mark(rtl ? card.right() - 12 - 24 + 1 : card.left() + 12, card.top() + 12, 24, 24);
    p->setPen(Qt::NoPen);
    if (added) {
        p->setBrush(AppTheme::roles().picked);
        p->drawEllipse(mark);
        QPainterPath tick;
        tick.moveTo(mark.left() + 7, mark.center().y() + 0.5);
        tick.lineTo(mark.left() + 10.5, mark.center().y() + 4);
        tick.lineTo(mark.right() - 6.5, mark.top() + 8.5);
        p->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(tick);
    } else {
        p->setBrush(QColor(255, 255, 255, 200));
        p->drawEllipse(mark);
        p->setPen(QPen(AppTheme::roles().inkFaint, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
    // name above, price and stock below
    const int pad = 16;
    // The text area is the card minus the picture and 16 px of padding on each side, inset 12 px
    // from top and bottom.
    const QRect text = rtl ? QRect(card.left() + pad, card.top() + 12, card.width() - side - 2 * pad, card.height() - 24)
                           : QRect(card.left() + side + pad, card.top() + 12, card.width() - side - 2 * pad, card.height() - 24);
    const QFont nameFont = AppTheme::getTextStyle(t.textTheme.titleMedium, AppTheme::roles().inkStrong, 16, 700, 0.1).font();
    p->setFont(nameFont);
    p->setPen(AppTheme::roles().inkStrong);
    const QString name = QFontMetrics(nameFont).elidedText(index.data(ProductRoles::Name).toString(), Qt::ElideRight, text.width());
    // The name fills the upper half, elided to one line; price and stock fill the lower half.
    p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), int(Qt::AlignVCenter | Qt::AlignLeading), name);
    paintPriceAndStock(p, QRect(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2), index, rtl);
}

void ProductItemDelegate::paintGrid(QPainter *p, const QRect &card, const QModelIndex &index, bool rtl, double h) const {
    const ThemeData &t = AppTheme::lightTheme();
    paintShadow(p, card, h);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), kRadius, kRadius);
    p->fillPath(shape, t.card);
    const int pad = gridPad;
    const QFont nameFont = AppTheme::getTextStyle(t.textTheme.titleMedium, AppTheme::roles().inkStrong, 15.5, 700, 0.1).font();
    const QFontMetrics fm(nameFont);
    // The picture is at least 160 high and takes what the name and price leave.
    const int textBlock = 10 + 2 * fm.lineSpacing() + 8 + 28 + 12;
    const int imageH = qMax(qMin(gridImage, card.height() - textBlock), card.height() - textBlock);
    const QRectF image(card.left(), card.top(), card.width(), imageH);
    paintImage(p, image, shape, index.data(ProductRoles::ImageUrl).toString());
    p->setPen(AppTheme::roles().inkStrong);
    // The two name lines start 10 below the picture.
    const QRectF nameRect(card.left() + pad, card.top() + imageH + 10, card.width() - 2 * pad, fm.lineSpacing() * 2);
    drawWrapped(p, nameRect, index.data(ProductRoles::Name).toString(), nameFont, 2, rtl);
    // The price row is pinned 12 px above the card's bottom, whatever the name's height.
    const QRect bottom(card.left() + pad, card.bottom() - 12 - 28, card.width() - 2 * pad, 28);
    paintPriceAndStock(p, bottom, index, rtl);
}

// ---- small views

ActionButton::ActionButton(const QString &iconName, QWidget *parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(46, 46);
    setIconSize({24, 24});
    // Tab focus only, so a click does not take focus.
    setFocusPolicy(Qt::TabFocus);
    AppTheme::setRole(this, "square");
    setIconName(iconName);
}

void ActionButton::setIconName(const QString &iconName) {
    icon_ = iconName;
    setIcon(AppIcons::icon(iconName, AppTheme::lightTheme().primary));
}

SortButton::SortButton(QWidget *parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(44);
}

void SortButton::setContent(const QString &leading, const QString &arrowIcon, const QString &trailing) {
    leading_ = leading;
    arrow_ = arrowIcon;
    trailing_ = trailing;
    // The plain text stays for accessibility and tests, while paintEvent draws the pieces itself.
    setText(leading + QLatin1Char(' ') + trailing);  // for accessibility and tests
    // updateGeometry is needed because sizeHint depends on the texts.
    updateGeometry();
    update();
}

void SortButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize SortButton::sizeHint() const {
    const QFontMetrics fm(font());
    // The width of both texts plus room for the 20 px arrow, the gaps and the padding; always 44
    // high.
    return {fm.horizontalAdvance(leading_ + trailing_) + 20 + 36 + 28, 44};
}

void SortButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::lightTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(selected_ ? t.primary : withAlpha(t.onSurface, 51), 1.5));
    p.setBrush(selected_ ? withAlpha(t.primary, 25) : t.card);
    p.drawRoundedRect(box, 8, 8);
    const QColor ink = selected_ ? t.primary : withAlpha(t.onSurface, 153);
    QFont f = AppTheme::getTextStyle(t.textTheme.titleMedium, ink, 16, 800, 0.3).font();
    p.setFont(f);
    p.setPen(ink);
    const QFontMetrics fm(f);
    const int arrow = 20, gap = 6;
    // Width of the whole group so it can be centered; a gap counts only beside a non-empty text.
    const int total = fm.horizontalAdvance(leading_) + (leading_.isEmpty() ? 0 : gap) + arrow +
                      (trailing_.isEmpty() ? 0 : gap + fm.horizontalAdvance(trailing_));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // x is measured from the reading side: in right-to-left each piece is mirrored from the right
    // edge, so the leading text ends up on the right.
    int x = (width() - total) / 2;
    // put draws one text at x and moves past it and a gap; an empty text takes no room.
    auto put = [&](const QString &s) {
        if (s.isEmpty()) return;
        const int w = fm.horizontalAdvance(s);
        p.drawText(QRect(rtl ? width() - x - w : x, 0, w, height()), Qt::AlignCenter, s);
        x += w + gap;
    };
    put(leading_);
    const QRect a(rtl ? width() - x - arrow : x, (height() - arrow) / 2, arrow, arrow);
    p.drawPixmap(a, AppIcons::pixmap(arrow_, arrow, ink, devicePixelRatioF()));
    x += arrow + gap;
    put(trailing_);
    // A dotted inner ring marks keyboard focus.
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(t.primary, 120), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 6, 6);
    }
}

CartButton::CartButton(QWidget *parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setFixedSize(48, 48);
}

void CartButton::setCount(const QString &count) {
    // An unchanged count skips the repaint.
    if (count_ == count) return;
    count_ = count;
    update();
}

void CartButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A faint white disc under the pointer as hover feedback.
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 36));
        p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }
    const int s = 28;
    const QRect icon((width() - s) / 2, (height() - s) / 2 + 2, s, s);
    p.drawPixmap(icon, AppIcons::pixmap(QStringLiteral("cart"), s, Qt::white, devicePixelRatioF()));
    // the badge at the icon's top end
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    const QFontMetrics fm(f);
    // The badge is at least 19 px wide and grows with the text plus 9: a round dot for one digit,
    // a pill for longer counts.
    const int d = qMax(19, fm.horizontalAdvance(count_) + 9);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Placed at the icon's top end, overlapping it by 8 px and rising 7 above it; in right-to-left
    // it is mirrored to the left.
    const QRect badge(rtl ? icon.left() - 7 : icon.right() - d + 8, icon.top() - 7, d, 19);
    p.setPen(QPen(theme().primary, 1.5));
    p.setBrush(AppTheme::roles().remove);
    p.drawRoundedRect(badge, 9.5, 9.5);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, count_);
}
#include "moc_product_views.cpp"
