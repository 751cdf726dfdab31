/*
 * Builds the dashboard's row of four statistic tiles. Statistics places four AnimatedBlocks in an
 * AspectGrid. Tile i takes the i-th entry of three parallel tables: colour, title key and picture
 * path. Each AnimatedBlock wraps a Block, gives it the slide-in and keeps the title key, so a
 * language change can translate the title again. Values start empty and arrive later through
 * setValues, which hands each text down to its Block's value label. Tile pictures are read once
 * per path and then served from the pixmap cache.
 */
#include "pages/home/widgets/statistics.h"
#include "locale/my_localizations.h"
#include "ui/app_theme.h"
#include "ui/elided_label.h"
#include "ui/slide_in.h"
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace {
// A reference to a four-colour array of the theme roles. The constructor indexes it from 0 to 3,
// one colour per tile.
const QColor (&kTileColours)[4] = AppTheme::roles().statistics;

// A tile's picture, one of the application's own PNG files, read as PNG: a
// reader left to find the format asks every image plugin about the file, and
// the first such question in a process loads them all (about 2 ms). Kept in
// the pixmap cache for later pages, as QPixmap keeps what it loads by name.
QPixmap tilePicture(const QString &path) {
    // The prefix keeps these keys apart from other entries in the process-wide pixmap cache.
    const QString key = QStringLiteral("tillvoro-tile:") + path;
    QPixmap picture;
    // A hit returns without reading the file. If the cache evicts an entry, the file is read again
    // on the next call.
    if (QPixmapCache::find(key, &picture)) return picture;
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    // A failed read gives a null image and so a null pixmap, which is cached and returned like any
    // other.
    picture = QPixmap::fromImage(reader.read());
    QPixmapCache::insert(key, picture);
    return picture;
}
}  // namespace

Block::Block(const QColor &colour, const QString &title, const QString &imagePath, const QString &value,
             QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("block"));
    AppTheme::setFill(this, colour, theme().onPrimary, 14);
    const ThemeData &t = AppTheme::lightTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("blockImage"));
    image_->setFixedHeight(24);
    QPixmap picture = tilePicture(imagePath);
    const qreal ratio = devicePixelRatioF();
    // The picture is scaled to 24 times the device pixel ratio and then tagged with that ratio. At
    // ratio 2 the pixmap is 48 pixels high but lays out as 24, matching the label's fixed height
    // while keeping full detail.
    picture = picture.scaledToHeight(qRound(24 * ratio), Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    image_->setPixmap(picture);
    // Leading alignment puts the picture on the left in left-to-right text and on the right in
    // right-to-left text.
    column->addWidget(image_, 0, Qt::AlignLeading);
    // The stretch pushes the title and value to the bottom of the card.
    column->addStretch(1);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("blockTitle"));
    AppTheme::getTextStyle(t.textTheme.titleSmall, QColor(255, 255, 255, 225), 14, 600, 0.1).applyTo(title_);
    column->addWidget(title_);
    value_ = new ElidedLabel(this);
    value_->setObjectName(QStringLiteral("blockValue"));
    AppTheme::getTextStyle(t.textTheme.titleLarge, Qt::white, 20, 800, 0.1).applyTo(value_);
    column->addWidget(value_);
    // Both texts are set through the same setters later callers use, after both labels exist.
    setTitle(title);
    setValue(value);
}

void Block::setTitle(const QString &title) { title_->setText(title); }
void Block::setValue(const QString &value) { value_->setText(value); }

AnimatedBlock::AnimatedBlock(const QColor &colour, int position, const QString &titleKey, const QString &value,
                             const QString &imagePath, QWidget *parent)
    : QWidget(parent), titleKey_(titleKey) {
    // The title is translated once here; the key is kept in titleKey_ so changeEvent can translate
    // it again.
    block_ = new Block(colour, translate(titleKey), imagePath, value, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(block_);
    SlideIn::attach(this, QPointF(position % 2 == 0 ? 1 : -1, 0), 800, false);
}

void AnimatedBlock::setValue(const QString &value) { block_->setValue(value); }

void AnimatedBlock::changeEvent(QEvent *event) {
    // Only the title is translated again; the value text stays as the caller last gave it.
    if (event->type() == QEvent::LanguageChange) block_->setTitle(translate(titleKey_));
    QWidget::changeEvent(event);
}

const QStringList &Statistics::titleKeys() {
    // The order must match imagePaths() and kTileColours, because the constructor pairs them by
    // index.
    static const QStringList keys = {"number_of_sales", "sales_amount", "paid_amount", "due_amount"};
    return keys;
}

const QStringList &Statistics::imagePaths() {
    static const QStringList paths = {":/assets/images/sales.png", ":/assets/images/total_sales.png",
                                      ":/assets/images/payed_money.png", ":/assets/images/recived_money.png"};
    return paths;
}

Statistics::Statistics(QWidget *parent) : AspectGrid(4, 2.0, 12, parent) {
    setObjectName(QStringLiteral("statistics"));
    for (int i = 0; i < 4; ++i) {
        // Every tile starts with an empty value until setValues is called.
        auto *tile = new AnimatedBlock(kTileColours[i], i, titleKeys()[i], QString(), imagePaths()[i], this);
        tiles_ << tile;
        addWidget(tile);
    }
}

void Statistics::setValues(const QStringList &values) {
    // Stops at the shorter list. With three values the fourth tile keeps its old text; values past
    // the fourth are ignored.
    for (int i = 0; i < tiles_.size() && i < values.size(); ++i) tiles_[i]->setValue(values[i]);
}
#include "moc_statistics.cpp"
