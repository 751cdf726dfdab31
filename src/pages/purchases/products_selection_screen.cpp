/*
 * Builds the product picker: a paged list whose rows are ProductItem widgets placed over the
 * list's index slots, a bottom bar with "next", and the screen's reaction to the selection cubit.
 * The cubit exists only when the route argument carries a PurchasesParameters header; without one
 * the frame shows its prompt, the bottom bar is hidden and nothing is read. The loader's appended
 * signal creates one ProductItem per new row, while loadingChanged and the cubit's stateChanged
 * both run onState. onState updates the end-of-list error text, refreshes the rows after a
 * quantity change and enables "next" while something is chosen. Rows read their quantity and stock
 * limit from the cubit by row index and send their clicks back through it.
 */
#include "pages/purchases/products_selection_screen.h"
#include "locale/my_localizations.h"
#include "pages/purchases/purchase_controls.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/helper_views.h"
#include "ui/image_cache.h"
#include "ui/load_more_row.h"
#include "ui/navigator.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Used as the size hint of every list row; the ProductItem laid over each slot takes this fixed
// height.
constexpr int kRowHeight = 104;
const QColor &kSelectionText = AppTheme::roles().inkStrong;

// The product's picture with rounded corners, from ImageCache; the default
// product picture while it loads and when it cannot be had.
class ProductPicture : public QWidget {
public:
    ProductPicture(const QString &url, QWidget *parent) : QWidget(parent), url_(url) {
        setFixedSize(72, 72);
        // ImageCache announces every finished url, so each picture repaints only for its own; the
        // repaint then reads the cache again.
        connect(&ImageCache::instance(), &ImageCache::ready, this, [this](const QString &u) {
            if (u == url_) update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The rounded clip is set before filling and drawing, so both the white background and the
        // picture get the 10 px corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        const ImageCache::Entry e = ImageCache::instance().get(url_);
        // Any status other than Ready, whether still loading or failed, paints the default product
        // picture; the entry lives until the end of paintEvent, so the reference to its pixmap
        // stays valid.
        const QPixmap &picture = e.status == ImageCache::Status::Ready ? e.pixmap : ImageCache::defaultProductImage();
        // White goes under the picture so its transparent parts show white rather than the card
        // colour behind it.
        p.fillRect(rect(), Qt::white);
        p.drawPixmap(rect(), picture);
    }

private:
    QString url_;
};

// Builds one of the stepper's two buttons: a white icon on the primary fill of the quantity box,
// with an object name ("decrease" or "increase") by which the button can be found.
QToolButton *stepButton(const QString &icon, const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(AppIcons::icon(icon, Qt::white));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(34, 40);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(b, "onPrimary");
    return b;
}
}  // namespace

// ---- one row

ProductItem::ProductItem(ProductSelectionCubit *cubit, int row, QWidget *parent)
    : QFrame(parent), cubit_(cubit), row_(row) {
    // The row index is fixed here and passed on every click, so it must match the loader's row
    // order. Name, price and stock are read once; refresh changes only colours, the chosen
    // quantity and which control the box shows.
    setObjectName(QStringLiteral("productItem"));
    const ThemeData &t = AppTheme::lightTheme();
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(14);
    line->addWidget(new ProductPicture(cubit->imageUrl(row), this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    name_ = new QLabel(cubit->name(row), this);
    // Plain text, so characters in a product name that look like markup are shown as typed.
    name_->setTextFormat(Qt::PlainText);
    price_ = new QLabel(cubit->priceText(row), this);
    price_->setObjectName(QStringLiteral("price"));
    stock_ = new QLabel(cubit->stockText(row), this);
    stock_->setObjectName(QStringLiteral("stock"));
    AppTheme::setFill(stock_, t.primary, t.onPrimary, 9, QStringLiteral("1px 10px"));
    AppTheme::getTextStyle(t.textTheme.bodySmall, Qt::white, 12, 700, 0.1).applyTo(stock_);
    alignToStart(name_);
    alignToStart(price_);
    texts->addWidget(name_);
    texts->addWidget(price_);
    auto *chip = new QHBoxLayout;
    chip->addWidget(stock_);
    chip->addStretch(1);
    texts->addLayout(chip);
    line->addLayout(texts, 1);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("quantityBox"));
    box->setFixedSize(115, 50);
    AppTheme::setFill(box, t.primary, t.onPrimary, 8);
    // "add" and the stepper share one 115×50 box through this stacked layout. refresh finds the
    // layout again through add_'s parent, so add_ must stay a direct child of the box.
    auto *boxStack = new QStackedLayout(box);
    add_ = new QPushButton(translate(QStringLiteral("add")), box);
    add_->setObjectName(QStringLiteral("add"));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setFont(AppTheme::getTextStyle(t.textTheme.labelLarge, Qt::white, 18, 800, 0.5).font());
    AppTheme::setRole(add_, "onFill");
    boxStack->addWidget(add_);
    stepper_ = new QWidget(box);
    auto *steps = new QHBoxLayout(stepper_);
    steps->setContentsMargins(2, 5, 2, 5);
    steps->setSpacing(2);
    minus_ = stepButton(QStringLiteral("minus"), "decrease", stepper_);
    quantity_ = new QLabel(stepper_);
    quantity_->setObjectName(QStringLiteral("quantity"));
    quantity_->setAlignment(Qt::AlignCenter);
    quantity_->setFixedSize(40, 40);
    AppTheme::setFill(quantity_, Qt::white, kSelectionText, 6);
    AppTheme::getTextStyle(t.textTheme.titleMedium, kSelectionText, 16, 700, 0.1).applyTo(quantity_);
    plus_ = stepButton(QStringLiteral("plus"), "increase", stepper_);
    steps->addWidget(minus_);
    steps->addWidget(quantity_);
    steps->addWidget(plus_);
    boxStack->addWidget(stepper_);
    line->addWidget(box);
    // "add" and "+" make the same increase request. The row does not redraw itself: the cubit's
    // stateChanged reaches the screen's onState, which refreshes every row.
    connect(add_, &QPushButton::clicked, this, [this] { cubit_->increaseProductQuantity(row_); });
    connect(plus_, &QToolButton::clicked, this, [this] { cubit_->increaseProductQuantity(row_); });
    connect(minus_, &QToolButton::clicked, this, [this] { cubit_->decreaseProductQuantity(row_); });
    // Run once here, so a new row already shows the quantity the cubit holds for its product.
    refresh();
}

void ProductItem::refresh() {
    const ThemeData &t = AppTheme::lightTheme();
    const int quantity = cubit_->selectedProductQuantity(row_);
    // Any quantity above zero counts as chosen: the card takes the chosenRow colour, the texts
    // turn white and the box shows the stepper instead of "add".
    const bool chosen = quantity > 0;
    AppTheme::setFill(this, chosen ? AppTheme::roles().chosenRow : AppTheme::roles().card, kSelectionText, 10);
    const QColor textColour = chosen ? Qt::white : kSelectionText;
    AppTheme::getTextStyle(t.textTheme.titleMedium, textColour, 16, 700, 0.1).applyTo(name_);
    AppTheme::getTextStyle(t.textTheme.bodyMedium, textColour, 15, 800, 0.1).applyTo(price_);
    auto *stack = static_cast<QStackedLayout *>(add_->parentWidget()->layout());
    stack->setCurrentWidget(chosen ? stepper_ : static_cast<QWidget *>(add_));
    quantity_->setText(QString::number(quantity));
    // "+" is hidden only when a limit exists and the quantity equals it. With a limit of 3,
    // quantities 1 and 2 show it and 3 hides it; with no limit it is always shown.
    const std::optional<qint64> limit = cubit_->stockLimit(row_);
    plus_->setVisible(!(limit && quantity == *limit));
    plus_->setToolTip(translate(QStringLiteral("add")));
}

// ---- the screen

ProductsSelectionScreen::ProductsSelectionScreen(const RouteArgument &argument, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("productsSelectionScreen"));
    // header_ is set only when the argument holds PurchasesParameters; otherwise it stays empty
    // and no cubit is made.
    if (const PurchasesParameters *p = argument.as<PurchasesParameters>()) header_ = *p;
    QVBoxLayout *column = AppTheme::pageColumn(this, AppTheme::roles().formPage);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    column->addWidget(bar_);
    if (header_) cubit_ = new ProductSelectionCubit(header_->locationId, this);
    listPage_ = new QWidget(this);
    // The frame receives the cubit's status, or nullptr when there is no cubit, and chooses
    // between loading, empty, failed and listPage_ as the content.
    frame_ = new ScreenFrame(cubit_ ? cubit_->status() : nullptr, listPage_, this);
    column->addWidget(frame_, 1);

    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("pickerBottom"));
    AppTheme::setRole(bottom_, "bottomBar");
    auto *bottomRow = new QHBoxLayout(bottom_);
    bottomRow->setContentsMargins(20, 10, 20, 12);
    next_ = purchaseButton(QStringLiteral("next"), bottom_);
    bottomRow->addWidget(next_);
    column->addWidget(bottom_);
    // The bar holds its place from the start ("next" waits for a choice):
    // it never comes up under the pointer that has just pressed "add".
    next_->setEnabled(false);
    connect(next_, &QPushButton::clicked, this, &ProductsSelectionScreen::next);

    bar_->setTitle(translate(QStringLiteral("products")));
    // The early return leaves list_, endText_ and endIndicator_ as nullptr, which is why item()
    // checks list_ and onState checks cubit_.
    if (!cubit_) {
        frame_->setPrompt(translate(QStringLiteral("purchase_start_again")));
        bottom_->hide();
        return;
    }

    auto *page = new QVBoxLayout(listPage_);
    page->setContentsMargins(16, 10, 16, 0);
    page->setSpacing(6);
    // The model's data only supplies the row height; everything visible in a row comes from its
    // ProductItem index widget.
    list_ = new PagedListView(cubit_->loader(), [](const Json &, int, int role) -> QVariant {
        if (role == Qt::SizeHintRole) return QSize(0, kRowHeight);
        return {};
    }, listPage_);
    list_->setObjectName(QStringLiteral("pickerList"));
    list_->setSpacing(5);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    AppTheme::setRole(list_, "formPage");
    page->addWidget(list_, 1);
    // Under the list: why a later page failed, and the shared row with its
    // spinner and "retry".
    endText_ = new QLabel(listPage_);
    endText_->setObjectName(QStringLiteral("pickerEndText"));
    endText_->setAlignment(Qt::AlignCenter);
    AppTheme::setText(endText_, theme().error, 14, 700);
    // Starts hidden; onState alone decides when it shows.
    endText_->hide();
    page->addWidget(endText_);
    endIndicator_ = new LoadMoreRow(cubit_->loader(), listPage_);
    page->addWidget(endIndicator_);
    // Every connection is made and onState has run once before getProducts, so "next" starts
    // disabled and no signal from the first load is missed.
    connect(cubit_->loader(), &PagedLoader::appended, this, &ProductsSelectionScreen::addRows);
    connect(cubit_->loader(), &PagedLoader::loadingChanged, this, &ProductsSelectionScreen::onState);
    connect(cubit_->loader(), &PagedLoader::failed, this, [this](const QString &message) { Toast::error(this, message); });
    connect(cubit_, &ProductSelectionCubit::stateChanged, this, &ProductsSelectionScreen::onState);
    onState();
    cubit_->getProducts();
}

ProductsSelectionScreen::~ProductsSelectionScreen() {
    // Closes the cubit only when one was created.
    if (cubit_) cubit_->close();
}

FailedView *ProductsSelectionScreen::failedView() const { return frame_->failedView(); }

ProductItem *ProductsSelectionScreen::item(int row) const {
    // Returns nullptr when the list was never built or the row lies outside the model;
    // qobject_cast also gives nullptr for a slot that has no ProductItem yet.
    if (!list_ || row < 0 || row >= list_->model()->rowCount()) return nullptr;
    return qobject_cast<ProductItem *>(list_->indexWidget(list_->model()->index(row, 0)));
}

QString ProductsSelectionScreen::shownPage() const {
    const QString shown = frame_->shownPage();
    // Renames two of the frame's pages for this screen: "prompt" becomes "no header" and "content"
    // becomes "list"; the others pass through unchanged.
    if (shown == QLatin1String("prompt")) return QStringLiteral("no header");
    return shown == QLatin1String("content") ? QStringLiteral("list") : shown;
}

void ProductsSelectionScreen::addRows(int first, int count) {
    auto *model = list_->model();
    // One ProductItem per appended row, parented to the viewport. For example, first 10 and count
    // 10 make rows 10 through 19, each told its own index.
    for (int i = first; i < first + count; ++i)
        list_->setIndexWidget(model->index(i, 0), new ProductItem(cubit_, i, list_->viewport()));
}

void ProductsSelectionScreen::onState() {
    if (!cubit_) return;
    const ProductSelectionState &state = cubit_->state();
    PagedLoader *loader = cubit_->loader();
    // What the body shows (loading, empty, failed, the list) is the frame's.
    if (const auto *failed = std::get_if<ProductsGetDataFailedState>(&state); failed && failed->laterPage)
        endText_->setText(failed->message);
    else if (loader->isLoading())
        endText_->clear();
    // Shown only while more pages remain, nothing is loading and there is a message.
    endText_->setVisible(cubit_->hasMore() && !loader->isLoading() && !endText_->text().isEmpty());
    // Rows are refreshed only after an increase or decrease. Every row is refreshed because the
    // state does not say which one changed; rows whose widget does not exist yet are skipped.
    if (std::holds_alternative<ProductsIncreaseQuantityState>(state) ||
        std::holds_alternative<ProductsDecreaseQuantityState>(state))
        for (int i = 0; i < cubit_->count(); ++i)
            if (ProductItem *row = item(i)) row->refresh();
    // Recomputed on every state change, so "next" follows the selection both ways.
    next_->setEnabled(cubit_->hasSelection());
}

void ProductsSelectionScreen::next() {
    // header_ is always set whenever cubit_ exists, so dereferencing it below is valid once this
    // guard passes.
    if (!cubit_ || !cubit_->hasSelection()) return;
    if (Navigator *n = Navigator::of(this))
        n->pushNamed(QStringLiteral("/purchase_checkout"), RouteArgument::of(header_->copyWith(cubit_->selection())));
}

void ProductsSelectionScreen::changeEvent(QEvent *event) {
    // Only texts owned by the screen are changed here, and the prompt only when there is no cubit.
    if (event->type() == QEvent::LanguageChange) {
        bar_->setTitle(translate(QStringLiteral("products")));
        next_->setText(translate(QStringLiteral("next")));
        if (!cubit_) frame_->setPrompt(translate(QStringLiteral("purchase_start_again")));
    }
    QWidget::changeEvent(event);
}
#include "moc_products_selection_screen.cpp"
