/*
 * Builds the products page and keeps it in step with a ProductsCubit: an app bar with the location
 * choice and cart badge, a search row with scan, filter and view buttons plus a price-group
 * choice, a stacked area showing a notice, a spinner or the paged product list, and a side drawer
 * with sort and filter controls. Widgets only forward user input to the cubit; the cubit's
 * stateChanged and the loader's cleared and appended signals all lead to render, which writes the
 * whole state back into the widgets. The constructor needs the cubit before build, build before
 * the connections, and initState before the first retranslate and render. Drop-downs are refilled
 * under signal blockers so that writing state into them emits nothing.
 */
#include "pages/products/products.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "pages/products/product_views.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/confirm_dialog.h"
#include "models/product_model.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/shown_text.h"
#include "ui/side_drawer.h"
#include "ui/size_config.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Entries whose label is a translation key are shown translated; other labels are shown as they
// are.
QString labelOf(const QString &label, bool isKey) { return isKey ? translate(label) : label; }

// Puts the entries into a drop-down (only when they changed) and selects the
// entry of the value; -1 when no entry has it.
template <class T>
void fillChoice(QComboBox *box, const QList<ChoiceEntry<T>> &items, const T &value) {
    // Blocks every signal of the box while it is refilled and its index set, so this write of
    // state produces no index-change signals.
    const QSignalBlocker block(box);
    // The box is rebuilt only when its count, a shown label or a stored value differs, so an
    // unchanged list is not cleared on every render.
    bool same = box->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = box->itemText(i) == labelOf(items[i].label, items[i].labelIsKey) && box->itemData(i) == QVariant(items[i].value);
    if (!same) {
        box->clear();
        for (const auto &e : items) box->addItem(labelOf(e.label, e.labelIsKey), QVariant(e.value));
    }
    // If several entries hold the value, the last one is selected; with none the index stays -1
    // and the box shows its placeholder text.
    int current = -1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].value == value) current = i;
    box->setCurrentIndex(current);
}

// The box stretches across its row at a fixed minimum height of 46; its width hint rests on 8
// characters, not on the longest entry.
QComboBox *fullWidthChoice(QWidget *parent, const char *name) {
    auto *box = new ChoiceBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumHeight(46);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QLabel *productsHeading(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    AppTheme::getTextStyle(theme().textTheme.titleLarge, theme().primary, 20, 800, 0.2).applyTo(l);
    return l;
}

QLabel *sectionTitle(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    AppTheme::getTextStyle(theme().textTheme.titleMedium, AppTheme::roles().ink, 16.5, 700, 0.1).applyTo(l);
    return l;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    AppTheme::setRole(line, "fillRule");
    return line;
}

// Example: order 1 in a left-to-right layout gives arrow_back; order 0 or no order in a
// right-to-left layout also gives arrow_back, since left (false) differs from rtl (true).
QString sortArrowForName(const std::optional<int> &order, bool rtl) {
    // left for descending, right otherwise (mirrored in a right-to-left layout)
    const bool left = order == 1;
    return (left != rtl) ? QStringLiteral("arrow_back") : QStringLiteral("arrow_forward");
}
}  // namespace

// The route's JSON, when present, is copied into an optional for the cubit; otherwise the cubit
// gets nullopt.
Products::Products(const RouteArgument &argument, QWidget *parent)
    : QWidget(parent), cubit_(new ProductsCubit(argument.json() ? std::optional<Json>(*argument.json()) : std::nullopt, this)) {
    setObjectName(QStringLiteral("productsScreen"));
    // The cubit asks its yes/no questions through this page's confirm dialog.
    cubit_->ask = [this](const ProductsCubit::Question &q) { return ask(q); };
    build();
    connect(cubit_, &ProductsCubit::stateChanged, this, &Products::render);
    connect(cubit_, &ProductsCubit::message, this, [this](const Notice &n) { showNotice(this, n, 16); });
    connect(cubit_, &ProductsCubit::openCart, this, &Products::openCart);
    // A cleared or grown product list re-renders, so the stacked area can switch among notice,
    // spinner and list as rows come and go.
    connect(cubit_->products(), &PagedLoader::cleared, this, &Products::render);
    connect(cubit_->products(), &PagedLoader::appended, this, &Products::render);
    cubit_->initState();
    retranslate();
    render();
}

// The cubit is a child of this page, so close runs here, before Qt deletes it with the page's
// children.
Products::~Products() { cubit_->close(); }

void Products::build() {
    QVBoxLayout *column = AppTheme::pageColumn(this, AppTheme::roles().formPage);

    column->addWidget(buildBar());

    content_ = new QWidget(this);
    auto *body = new QVBoxLayout(content_);
    body->setContentsMargins(16, 16, 16, 0);
    body->setSpacing(12);
    body->addWidget(buildSearch());
    body->addWidget(buildProductArea(), 1);
    // The catalogue is local: the frame shows it from the start.
    frame_ = new ScreenFrame(cubit_->status(), content_, this);
    column->addWidget(frame_, 1);

    // The drawer takes 0.4 of the width and is opened by the filter button.
    drawer_ = new SideDrawer(this);
    drawer_->setWidthFraction(0.4);
    drawer_->setContent(buildDrawer());

    // input goes to the holder
    connect(location_, &ChoiceBox::aboutToOpen, cubit_, &ProductsCubit::locationTapped);
    // activated carries the row index; pickLocation reads the location id stored as that entry's
    // data.
    connect(location_, &QComboBox::activated, this, [this](int index) { pickLocation(index); });
    connect(cart_, &QToolButton::clicked, cubit_, &ProductsCubit::pressCart);
    connect(search_, &QLineEdit::textEdited, cubit_, &ProductsCubit::setSearchText);
    // Catches any change to an empty field while the state still holds a search. render's own
    // setText cannot loop here: it writes the state's text, so an empty field then matches an
    // empty state search.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty() && !cubit_->state().searchText.isEmpty()) cubit_->setSearchText(text);  // the clear button
    });
    connect(search_, &QLineEdit::returnPressed, cubit_, &ProductsCubit::submitSearch);
    connect(scan_, &QToolButton::clicked, this, [this] { cubit_->scanBarcode(); });
    connect(filter_, &QToolButton::clicked, drawer_, &SideDrawer::open);
    connect(view_, &QToolButton::clicked, cubit_, &ProductsCubit::toggleView);
    connect(priceGroup_, &QComboBox::activated, this, [this](int index) { pickPriceGroup(priceGroup_, index); });
    // Activating a row hands it to the cubit, which decides what a tap does (for example adding to
    // the cart).
    connect(list_, &PagedListView::rowActivated, cubit_, &ProductsCubit::onTapProduct);
}

// The app bar: title, location choice, cart with its badge.
AppBar *Products::buildBar() {
    const ThemeData &t = theme();
    bar_ = new AppBar(this);
    bar_->setColors(t.primary, t.onPrimary);
    // The location choice grows with its contents up to 260 wide; render elides each name to 200
    // pixels.
    location_ = new ChoiceBox(bar_, ChoiceBox::Tone::OnPrimary);
    location_->setObjectName(QStringLiteral("locationChoice"));
    location_->setMinimumHeight(36);
    location_->setMaximumWidth(260);
    location_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar_->addWidget(location_);
    bar_->addSpacing(6);
    cart_ = new CartButton(bar_);
    cart_->setObjectName(QStringLiteral("cartButton"));
    cart_->setToolTip(translate(QStringLiteral("cart")));
    bar_->addWidget(cart_);
    bar_->addSpacing(16);
    return bar_;
}

// The search row and the price-group choice.
QWidget *Products::buildSearch() {
    const ThemeData &t = theme();
    searchArea_ = new QWidget(content_);
    auto *searchColumn = new QVBoxLayout(searchArea_);
    searchColumn->setContentsMargins(4, 0, 4, 0);
    searchColumn->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    search_ = new QLineEdit(searchArea_);
    search_->setObjectName(QStringLiteral("productSearch"));
    search_->setMinimumHeight(46);
    search_->addAction(AppIcons::icon(QStringLiteral("search"), t.hint), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    AppTheme::setRole(search_, "search");
    AppTheme::setText(search_, t.onSurface, 15);
    row->addWidget(search_, 1);
    // The view button's icon is swapped in render: it shows the mode that a click switches to.
    scan_ = new ActionButton(QStringLiteral("barcode"), searchArea_);
    scan_->setObjectName(QStringLiteral("scanButton"));
    filter_ = new ActionButton(QStringLiteral("tuning"), searchArea_);
    filter_->setObjectName(QStringLiteral("filterButton"));
    view_ = new ActionButton(QStringLiteral("grid"), searchArea_);
    view_->setObjectName(QStringLiteral("viewButton"));
    row->addWidget(scan_);
    row->addWidget(filter_);
    row->addWidget(view_);
    searchColumn->addLayout(row);
    // This choice and the drawer's price-group choice are filled from the same state in render, so
    // they always show the same selection.
    priceGroup_ = fullWidthChoice(searchArea_, "priceGroupChoice");
    searchColumn->addWidget(priceGroup_);
    return searchArea_;
}

// The product area: a notice, the first page loading, or the products.
QWidget *Products::buildProductArea() {
    // The stacked pages are added in the order notice, loading, list; render picks one with
    // setCurrentWidget.
    auto *areaHolder = new QWidget(content_);
    area_ = new QStackedLayout(areaHolder);
    noticeView_ = new QWidget(areaHolder);
    auto *noticeColumn = new QVBoxLayout(noticeView_);
    noticeColumn->addStretch(1);
    noticeIcon_ = new QLabel(noticeView_);
    noticeIcon_->setAlignment(Qt::AlignCenter);
    noticeText_ = new QLabel(noticeView_);
    noticeText_->setObjectName(QStringLiteral("productsNotice"));
    noticeText_->setAlignment(Qt::AlignCenter);
    noticeText_->setWordWrap(true);
    noticeColumn->addWidget(noticeIcon_);
    noticeColumn->addSpacing(10);
    noticeColumn->addWidget(noticeText_);
    noticeColumn->addStretch(2);
    area_->addWidget(noticeView_);
    loadingView_ = new QWidget(areaHolder);
    auto *loadingColumn = new QVBoxLayout(loadingView_);
    loadingColumn->addWidget(new Spinner(loadingView_, 40), 0, Qt::AlignCenter);
    area_->addWidget(loadingView_);
    list_ = new PagedListView(
        cubit_->products(),
        [this](const Json &row, int index, int role) -> QVariant {
            switch (role) {
            case ProductRoles::Name: return Bidi::own(ProductModel::shownName(jsonText(row, "display_name")));
            case ProductRoles::PriceText:
                // An unformattable unit_price falls back to the formatted default Money value
                // instead of an empty text.
                return Helper::formatAmount(jsonMember(row, "unit_price")).value_or(Helper::formatAmount(Money()));
            case ProductRoles::StockText: {
                // Only an enable_stock of exactly 0 marks untracked stock; a missing member
                // compares unequal to 0 and falls through, and an unformattable stock_available
                // also shows "-".
                if (jsonInt(row, "enable_stock") == std::optional<qint64>(0)) return QStringLiteral("-");
                return Helper::formatQuantity(jsonMember(row, "stock_available")).value_or(QStringLiteral("-"));
            }
            case ProductRoles::ImageUrl: return jsonText(row, "product_image_url");
            // The Added mark is looked up by the row's position in the state's set of added
            // products.
            case ProductRoles::Added: return cubit_->state().addedProducts.contains(index);
            default: return {};
            }
        },
        areaHolder);
    list_->setObjectName(QStringLiteral("productList"));
    list_->setFrameShape(QFrame::NoFrame);
    // Adjust lays the items out again whenever the view is resized, which list rows need to take
    // the new width.
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    AppTheme::setRole(list_, "transparent");
    // The viewport paints no background, so the delegate's cards and shadows sit on the page's own
    // surface.
    list_->viewport()->setAutoFillBackground(false);
    delegate_ = new ProductItemDelegate(list_);
    list_->setItemDelegate(delegate_);
    area_->addWidget(list_);
    return areaHolder;
}

QWidget *Products::buildDrawer() {
    // Built without a parent; build hands it to the drawer through setContent.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("filterDrawerContent"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    sortHeading_ = productsHeading(panel, "sortHeading");
    column->addWidget(sortHeading_);
    auto *sortRow = new QHBoxLayout;
    sortRow->setSpacing(16);
    byName_ = new SortButton(panel);
    byName_->setObjectName(QStringLiteral("nameOrderButton"));
    byPrice_ = new SortButton(panel);
    byPrice_->setObjectName(QStringLiteral("priceOrderButton"));
    byName_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    byPrice_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sortRow->addWidget(byName_);
    sortRow->addWidget(byPrice_);
    column->addLayout(sortRow);
    column->addWidget(divider(panel));
    filterHeading_ = productsHeading(panel, "filterHeading");
    column->addWidget(filterHeading_);
    inStock_ = new QCheckBox(panel);
    inStock_->setObjectName(QStringLiteral("inStockBox"));
    inStock_->setCursor(Qt::PointingHandCursor);
    AppTheme::getTextStyle(theme().textTheme.bodyLarge, AppTheme::roles().ink, 15.5, 600, 0.1).applyTo(inStock_);
    AppTheme::setRole(inStock_, "bigCheck");
    inStock_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);  // the click area is the box and its text
    column->addWidget(inStock_, 0, Qt::AlignLeading);
    column->addWidget(divider(panel));
    // The title and box are taken as references to the member pointers, so each call fills that
    // section's fields, and each section ends with a divider.
    auto section = [&](QLabel *&title, const char *titleName, QComboBox *&box, const char *boxName) {
        title = sectionTitle(panel, titleName);
        box = fullWidthChoice(panel, boxName);
        auto *pair = new QVBoxLayout;
        pair->setSpacing(8);  // the title sits 8 above its choice
        pair->addWidget(title);
        pair->addWidget(box);
        column->addLayout(pair);
        column->addWidget(divider(panel));
    };
    section(categoryTitle_, "categoryTitle", category_, "categoryChoice");
    section(subCategoryTitle_, "subCategoryTitle", subCategory_, "subCategoryChoice");
    section(brandTitle_, "brandTitle", brand_, "brandChoice");
    groupHeading_ = productsHeading(panel, "groupPricesHeading");
    column->addWidget(groupHeading_);
    drawerPriceGroup_ = fullWidthChoice(panel, "drawerPriceGroupChoice");
    column->addWidget(drawerPriceGroup_);
    column->addStretch(1);

    connect(byName_, &QToolButton::clicked, cubit_, &ProductsCubit::stepNameOrder);
    connect(byPrice_, &QToolButton::clicked, cubit_, &ProductsCubit::stepPriceOrder);
    connect(inStock_, &QCheckBox::clicked, cubit_, &ProductsCubit::setInStock);
    // The entry data holds the id stored by fillChoice, so the id reaches the cubit whatever label
    // is shown.
    connect(category_, &QComboBox::activated, this, [this](int i) { cubit_->setCategory(category_->itemData(i).toInt()); });
    connect(subCategory_, &QComboBox::activated, this, [this](int i) { cubit_->setSubCategory(subCategory_->itemData(i).toInt()); });
    connect(brand_, &QComboBox::activated, this, [this](int i) { cubit_->setBrand(brand_->itemData(i).toInt()); });
    connect(drawerPriceGroup_, &QComboBox::activated, this, [this](int i) { pickPriceGroup(drawerPriceGroup_, i); });
    return panel;
}

// Runs as a coroutine from the activated handler; the page's part ends once changeLocation
// completes.
QCoro::Task<> Products::pickLocation(int index) {
    const int id = location_->itemData(index).toInt();
    co_await cubit_->changeLocation(id);
}

QCoro::Task<> Products::pickPriceGroup(QComboBox *choice, int index) {
    // An index of -1 (nothing chosen) is ignored.
    if (index < 0) co_return;
    // fillChoice stores the price-group entries' values as bools, so the data is read back as a
    // bool.
    const bool value = choice->itemData(index).toBool();
    co_await cubit_->changePriceGroup(value);
}

// Title, text and button labels are translation keys from the cubit; the dialog's optional answer
// is passed back unchanged.
QCoro::Task<std::optional<bool>> Products::ask(const ProductsCubit::Question &question) {
    const QString title = translate(question.titleKey), text = translate(question.textKey);
    const QString no = translate(QStringLiteral("no")), yes = translate(QStringLiteral("yes"));
    std::optional<bool> answer = co_await ConfirmDialog::ask(window(), title, text, no, yes);
    co_return answer;
}

// Without a navigator above this page nothing happens; replace swaps this route for the cart
// instead of pushing on top of it.
void Products::openCart(const Json &arguments, bool replace) {
    Navigator *navigator = Navigator::of(this);
    if (!navigator) return;
    const RouteArgument argument(arguments);
    if (replace) navigator->pushReplacementNamed(QStringLiteral("/cart"), argument);
    else navigator->pushNamed(QStringLiteral("/cart"), argument);
}

// Four columns on pages wider than 1200 pixels, three otherwise.
int Products::gridColumns() const { return width() > 1200 ? 4 : 3; }

void Products::layoutItems() {
    const bool grid = cubit_->state().gridView;
    if (grid) {
        const int columns = gridColumns();
        // Keeping one pixel back makes columns × cell at most the viewport width minus one.
        // Example: viewport 901, 3 columns gives cells of 300, and 900 fits; the floor is 120.
        const int cell = qMax(120, (list_->viewport()->width() - 1) / columns);
        // tile width : height = (w/2 - 24) : (80 + w/2 - 24), w the page body's width
        const double half = width() / 2.0 - MySize::size24;
        // The height keeps the ratio in the comment above: for half 476 and cell 300 it is int(300
        // × 556 / 476) = 350; qMax keeps a narrow page from dividing by zero or a negative number.
        const int tileH = int(cell * (80 + half) / qMax(1.0, half));
        // Tiles are never shorter than the picture plus 100, that is 260.
        const QSize tile(cell, qMax(ProductItemDelegate::gridImage + 100, tileH));
        delegate_->setGrid(true);
        delegate_->setTileSize(tile);
        // Each mode switch sets flow, wrapping, movement and resize mode together with the view
        // mode, so both modes always use the same full set.
        if (list_->viewMode() != QListView::IconMode) {
            list_->setViewMode(QListView::IconMode);
            list_->setFlow(QListView::LeftToRight);
            list_->setWrapping(true);
            list_->setMovement(QListView::Static);
            list_->setResizeMode(QListView::Adjust);
        }
        // Only a changed tile size is passed to the view.
        if (list_->gridSize() != tile) list_->setGridSize(tile);
    } else {
        delegate_->setGrid(false);
        if (list_->viewMode() != QListView::ListMode) {
            list_->setViewMode(QListView::ListMode);
            list_->setFlow(QListView::TopToBottom);
            list_->setWrapping(false);
            list_->setGridSize(QSize());
            list_->setResizeMode(QListView::Adjust);
        }
        // List rows take their size from the delegate's sizeHint at the current width, so they are
        // laid out again on each call.
        list_->doItemsLayout();
    }
}

void Products::render() {
    const ProductsState &s = cubit_->state();
    const ThemeData &t = theme();

    // the location choice: names cut at 200 wide; the placeholder untranslated
    {
        // Writing the list and index is silent, so the location is changed only by a user's pick.
        const QSignalBlocker block(location_);
        const QFontMetrics fm(location_->font());
        QStringList names;
        QList<int> ids;
        for (const Json &l : s.locationList) {
            names << fm.elidedText(jsonText(l, "name"), Qt::ElideRight, 200);
            // A location without an id is stored as 0, the same id that means no location is
            // chosen.
            ids << int(jsonInt(l, "id").value_or(0));
        }
        bool same = location_->count() == names.size();
        for (int i = 0; same && i < names.size(); ++i)
            same = location_->itemText(i) == names[i] && location_->itemData(i).toInt() == ids[i];
        if (!same) {
            location_->clear();
            for (int i = 0; i < names.size(); ++i) location_->addItem(names[i], ids[i]);
        }
        // A selected id not among the locations gives index -1, leaving the box on its
        // placeholder.
        location_->setCurrentIndex(ids.indexOf(s.selectedLocationId));
    }
    cart_->setCount(QString::number(s.cartCount));

    // A location id of 0 means none is chosen: the search row hides and the area asks for a
    // location.
    const bool located = s.selectedLocationId != 0;
    searchArea_->setVisible(s.canViewProducts && located);
    if (searchArea_->isVisible() && !focusedSearch_) {
        // The cashier types (or scans) into the search field first.
        focusedSearch_ = true;
        // Focus waits for the event loop; the guarded pointer skips a field deleted meanwhile, and
        // a field hidden by then is not focused. focusedSearch_ makes this happen only the first
        // time the row is shown.
        QTimer::singleShot(0, search_, [field = QPointer<QLineEdit>(search_)] {
            if (field && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
        });
    }
    // Equal text is not written back, so the text the user is typing is not replaced with the same
    // text.
    if (search_->text() != s.searchText) search_->setText(s.searchText);
    // The placeholder shows while no price-group entry matches usePriceGroup.
    const QString groupPlaceholder = translate(s.usePriceGroup ? QStringLiteral("default_price_group")
                                                               : QStringLiteral("no_price_group_selected"));
    for (QComboBox *box : {priceGroup_, drawerPriceGroup_}) {
        fillChoice(box, s.priceGroupItems, s.usePriceGroup);
        box->setPlaceholderText(groupPlaceholder);
    }

    // This local showNotice hides, inside render, the free function the constructor uses for cubit
    // messages. An empty icon name hides the icon label.
    auto showNotice = [&](const QString &icon, const QString &key, const QColor &color) {
        noticeIcon_->setVisible(!icon.isEmpty());
        if (!icon.isEmpty()) noticeIcon_->setPixmap(AppIcons::pixmap(icon, 48, AppTheme::roles().emptyIcon, devicePixelRatioF()));
        noticeText_->setText(translate(key));
        AppTheme::getTextStyle(t.textTheme.titleMedium, color, 17, 600, 0.1).applyTo(noticeText_);
        area_->setCurrentWidget(noticeView_);
    };
    // The checks run in this order: permission, then location, then a first page still loading,
    // then no rows. Rows already shown keep the list in view while later pages load.
    if (!s.canViewProducts) showNotice({}, QStringLiteral("unauthorised"), t.error);
    else if (!located) showNotice(QStringLiteral("map_pin"), QStringLiteral("please_set_a_location"), t.onSurface);
    else if (cubit_->rows().empty() && s.loading) area_->setCurrentWidget(loadingView_);
    else if (cubit_->rows().empty()) showNotice(QStringLiteral("hourglass"), QStringLiteral("no_products_found"), t.onSurface);
    else area_->setCurrentWidget(list_);

    // list or grid; the rows stay
    view_->setIconName(s.gridView ? QStringLiteral("list") : QStringLiteral("grid"));
    // Mode changes are laid out here; size changes are left to resizeEvent.
    if (delegate_->isGrid() != s.gridView) layoutItems();
    // Repaints the visible rows so changed Added marks, prices and stock show without new rows.
    list_->viewport()->update();

    // the drawer
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Name order counts as selected whenever an order is set; price shows a down arrow only for
    // order 1, an up arrow otherwise, including when unset.
    byName_->setContent(QStringLiteral("A"), sortArrowForName(s.byAlphabets, rtl), QStringLiteral("Z"));
    byName_->setSelected(s.byAlphabets.has_value());
    byPrice_->setContent(translate(QStringLiteral("price")),
                         s.byPrice == 1 ? QStringLiteral("arrow_down") : QStringLiteral("arrow_up"), {});
    byPrice_->setSelected(s.byPrice.has_value());
    inStock_->setChecked(s.inStock);
    fillChoice(category_, s.categoryItems, s.categoryId);
    fillChoice(subCategory_, s.subCategoryItems, s.subCategoryId);
    fillChoice(brand_, s.brandItems, s.brandId);
}

void Products::retranslate() {
    // The location names are data, not keys, so the location choice is not cleared here.
    bar_->setTitle(translate(QStringLiteral("products")));
    search_->setPlaceholderText(translate(QStringLiteral("search")));
    scan_->setToolTip(translate(QStringLiteral("scan_barcode")));
    filter_->setToolTip(translate(QStringLiteral("filter")));
    sortHeading_->setText(translate(QStringLiteral("sort")));
    filterHeading_->setText(translate(QStringLiteral("filter")));
    groupHeading_->setText(translate(QStringLiteral("group_prices")));
    categoryTitle_->setText(translate(QStringLiteral("categories")));
    subCategoryTitle_->setText(translate(QStringLiteral("sub_categories")));
    brandTitle_->setText(translate(QStringLiteral("brands")));
    inStock_->setText(translate(QStringLiteral("in_stock")));
    // choices whose labels are translation keys are filled again
    for (QComboBox *box : {priceGroup_, drawerPriceGroup_, category_, subCategory_, brand_}) {
        // Clearing is silent; the boxes stay empty until the next render, which the constructor
        // and changeEvent call right after this.
        const QSignalBlocker block(box);
        box->clear();
    }
}

void Products::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Shows coming from the window system are skipped; only shows requested within the application
    // tell the cubit and re-render.
    if (event->spontaneous()) return;
    // First shown, or the top page again (back from the cart).
    cubit_->didChangeDependencies();
    render();
}

void Products::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // In grid mode the layout runs from the event loop once this resize has been handled; list
    // mode lays out at once.
    if (delegate_->isGrid()) QTimer::singleShot(0, this, &Products::layoutItems);
    else layoutItems();
}

void Products::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        // After a language change render refills the choices retranslate cleared; a direction
        // change re-renders so the name-order arrow is mirrored.
        retranslate();
        render();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        render();
    }
    QWidget::changeEvent(event);
}
#include "moc_products.cpp"
