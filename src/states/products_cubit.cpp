/*
 * Drives the products screen, which lists products of the selected location from the stored
 * catalogue. A PagedLoader calls productList, which refreshes the catalogue and then queries
 * Variations with the current filters and price group. initState builds the location, price group,
 * category, sub-category and brand choices from the stored settings. didChangeDependencies then
 * picks the location, either from the arguments after a delay or by default, and makes the first
 * reload. Each filter setter changes state_ and calls reload, which resets the list-related
 * fields. Tapping or scanning a product adds it to the stored cart, and changing the location or
 * price group must be confirmed and empties that cart first.
 */
#include "states/products_cubit.h"
#include "locale/my_localizations.h"
#include "helpers/catalogue_refresh.h"
#include "helpers/helper.h"
#include "models/product_model.h"
#include "models/sell.h"
#include "models/system.h"
#include "models/variations.h"
#include "platform/barcode_scanner.h"
#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <chrono>

namespace {
// The body text of both confirmation questions.
const QString kCartText = QStringLiteral("all_items_in_cart_will_be_remove");

// An entry without an integer id never matches.
bool idEquals(const Json &entry, int id) { return jsonInt(entry, "id") == std::optional<qint64>(id); }

// Steps an order: none, ascending (0), descending (1), none, ...
std::optional<int> nextOrder(const std::optional<int> &order) {
    // For example, no order becomes 0, 0 becomes 1, and 1 becomes no order again.
    if (!order) return 0;
    if (*order == 0) return 1;
    return std::nullopt;
}

// The {id, name} choice entries of a settings list.
void appendNamed(QList<ChoiceEntry<int>> &items, const Json &list) {
    // A value that is not an array adds nothing, and entries without an integer id are skipped.
    if (!list.is_array()) return;
    for (const Json &e : list) {
        const auto id = jsonInt(e, "id");
        if (!id) continue;
        items.append({int(*id), jsonText(e, "name"), false});
    }
}
}  // namespace

ProductsCubit::ProductsCubit(std::optional<Json> arguments, QObject *parent)
    : StateHolder(parent, Opens::Ready),
      loader_(PagedLoader::numbered(Variations::pageSize,
                                    [this](const PagedLoader::Request &r) { return productList(r); }, this)) {
    // Arguments that are not an object are dropped, so a set state_.arguments is always an object.
    if (arguments && arguments->is_object()) state_.arguments = std::move(arguments);
    if (const auto sellId = state_.arguments ? jsonInt(*state_.arguments, "sellId") : std::nullopt)
        edit_ = SaleEdit::hold(*sellId);
    // The placeholder with id 0 always sits first. A list of size 2 therefore means exactly one
    // real location, which setDefaultLocation and locationTapped rely on.
    state_.locationList.push_back(Json{{"id", 0}, {"name", ss(placeholderLocationName())}, {"selling_price_group_id", 0}});
    connect(loader_, &PagedLoader::loadingChanged, this, [this](bool loading) {
        state_.loading = loading;
        publish();
    });
    connect(loader_, &PagedLoader::failed, this, [this](const QString &error) {
        qWarning().noquote() << "A page of products could not be read:" << error;
        // The error is only logged, and the user sees a fixed message.
        tell(Notice::error(QStringLiteral("Failed to load products")));
    });
}

ProductsCubit::~ProductsCubit() { close(); }

void ProductsCubit::close() {
    StateHolder::close();
    loader_->close();
}

// ---- start

void ProductsCubit::initState() {
    getPermission();
    // This builds the location list, including the price groups, which didChangeDependencies and
    // setDefaultLocation later read.
    setLocationMap();
    categoryList();
    subCategoryList(state_.categoryId);
    brandList();
    Helper::syncCallLogs();
    publish();
}

void ProductsCubit::getPermission() {
    // Permissions are only ever switched on here, never cleared.
    if (Helper::getPermission(QStringLiteral("direct_sell.access"))) state_.canAddToCart = true;
    if (Helper::getPermission(QStringLiteral("product.view"))) state_.canViewProducts = true;
}

void ProductsCubit::setLocationMap() {
    const Json locations = System().get(QStringLiteral("location"));
    if (locations.is_array()) {
        for (const Json &l : locations) {
            // Only locations whose "is_active" text is "1" can be chosen.
            if (jsonText(l, "is_active") != QLatin1String("1")) continue;
            state_.locationList.push_back(Json{{"id", jsonMember(l, "id")},
                                               {"name", jsonMember(l, "name")},
                                               {"selling_price_group_id", jsonMember(l, "selling_price_group_id")}});
        }
    }
    priceGroupList();
}

void ProductsCubit::priceGroupList() {
    // "No price group" is always offered. "Default price group" is offered only when the selected
    // location has a non-null selling price group.
    QList<ChoiceEntry<bool>> items{{false, QStringLiteral("no_price_group_selected"), true}};
    for (const Json &l : state_.locationList)
        if (idEquals(l, state_.selectedLocationId) && !jsonMember(l, "selling_price_group_id").is_null())
            items.append({true, QStringLiteral("default_price_group"), true});
    state_.priceGroupItems = items;
    publish();
}

void ProductsCubit::categoryList() {
    state_.categoryItems.append({0, QStringLiteral("select_category"), true});
    appendNamed(state_.categoryItems, System().getCategories());
}

void ProductsCubit::brandList() {
    state_.brandItems.append({0, QStringLiteral("select_brand"), true});
    appendNamed(state_.brandItems, System().getBrands());
}

void ProductsCubit::subCategoryList(int categoryId) {
    QList<ChoiceEntry<int>> items{{0, QStringLiteral("select_sub_category"), true}};
    const Json rows = System().getSubCategories(categoryId);
    for (const Json &row : rows) {
        // Each sub-category row stores its entry as JSON text under "value". Rows whose text does
        // not parse, or has no integer id, are skipped.
        const std::optional<Json> value = parseJson(jsonText(row, "value"));
        if (!value) continue;
        const auto id = jsonInt(*value, "id");
        if (id) items.append({int(*id), jsonText(*value, "name"), false});
    }
    state_.subCategoryItems = items;
}

QCoro::Task<> ProductsCubit::didChangeDependencies() {
    if (isClosed()) co_return;
    // Without arguments the location can be changed and the list starts at once.
    if (!state_.arguments) {
        state_.canChangeLocation = true;
        setInitDetails(state_.selectedLocationId);
        co_return;
    }
    QPointer<ProductsCubit> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(argumentsDelayMs));
    // The screen may have gone away during the delay. The argument's location is then fixed, with
    // 0 when it is absent.
    if (!self || isClosed()) co_return;  // the screen is no longer shown
    state_.selectedLocationId = argumentLocationId().value_or(0);
    state_.canChangeLocation = false;
    publish();
    setInitDetails(state_.selectedLocationId);
}

void ProductsCubit::setInitDetails(int locationId) {
    // A space follows the symbol so an amount can be appended directly.
    state_.currencySymbol = jsonText(Helper::getFormattedBusinessDetails(), "symbol") + QLatin1Char(' ');
    setDefaultLocation(locationId);
    refreshCartCount();
    reload();
}

void ProductsCubit::setDefaultLocation(int locationId) {
    // A location of 0 means none was given. With exactly one real location, that location (entry
    // 1, after the placeholder) is chosen, and otherwise the selection stays as it was.
    if (locationId != 0) state_.selectedLocationId = locationId;
    else if (state_.locationList.size() == 2)
        state_.selectedLocationId = int(jsonInt(state_.locationList[1], "id").value_or(0));
    publish();
}

// ---- pages

void ProductsCubit::reload() {
    if (isClosed()) return;
    // The rows of one list all share its search text, whatever is typed later.
    state_.listSearch = state_.searchText;
    // The marked products are row indices, which do not carry over to a new list.
    state_.addedProducts.clear();
    state_.currentPage = 0;
    publish();
    loader_->reload();
}

QCoro::Task<PagedLoader::Page> ProductsCubit::productList(const PagedLoader::Request &request) {
    // The request is copied before the first suspension, because the referenced argument need not
    // outlive the coroutine.
    const PagedLoader::Request req = request;
    QPointer<ProductsCubit> self(this);
    state_.currentPage = req.page;
    publish();
    const Outcome refreshed = co_await CatalogueRefresh::apply(clock());
    // A destroyed holder or a superseded request gets an empty page.
    if (!self || req.stale()) co_return PagedLoader::Page{};
    // Without the server the stored catalogue is listed as it was.
    if (!refreshed.ok) qInfo().noquote() << "The products screen lists the stored catalogue:" << refreshed.error;
    // The price group is resolved again for each page from the current location and the price
    // group switch.
    findSellingPriceGroupId();
    VariationFilter filter;
    filter.brandId = state_.brandId;
    filter.categoryId = state_.categoryId;
    filter.subCategoryId = state_.subCategoryId;
    filter.inStock = state_.inStock;
    filter.byAlphabets = state_.byAlphabets;
    filter.byPrice = state_.byPrice;
    const Variations::Page page = Variations().get(state_.selectedLocationId, req.page, state_.listSearch, filter);
    if (!page.outcome.ok) co_return PagedLoader::Page::failed(page.outcome.error);
    Json rows = Json::array();
    const ProductModel model;
    // Each row is converted together with its price for the resolved group, or null when it has
    // none.
    for (const Json &row : page.rows) rows.push_back(model.product(row, groupPrice(row, state_.sellingPriceGroupId)));
    co_return PagedLoader::Page::of(std::move(rows));
}

void ProductsCubit::findSellingPriceGroupId() {
    if (!state_.usePriceGroup) {
        state_.sellingPriceGroupId = 0;
        return;
    }
    for (const Json &l : state_.locationList) {
        if (!idEquals(l, state_.selectedLocationId)) continue;
        const Json group = jsonMember(l, "selling_price_group_id");
        // The group id is read as text and converted. A null or non-numeric value gives 0, and the
        // last matching location wins.
        state_.sellingPriceGroupId = group.is_null() ? 0 : jsonText(l, "selling_price_group_id").toInt();
    }
}

Json ProductsCubit::groupPrice(const Json &row, int sellingPriceGroupId) {
    // The groups may come as JSON text or as an array. For example, [{"key":2,"value":"9.50"}]
    // with group 2 gives 9.5. An unmatched group or a non-numeric value gives null.
    const Json text = jsonMember(row, "selling_price_group");
    if (text.is_null()) return nullptr;
    const std::optional<Json> groups = text.is_string() ? parseJson(qs(text.get<std::string>())) : std::optional<Json>(text);
    if (!groups || !groups->is_array()) return nullptr;
    for (const Json &g : *groups) {
        if (jsonInt(g, "key") != std::optional<qint64>(sellingPriceGroupId)) continue;
        bool ok = false;
        const double price = jsonText(g, "value").trimmed().toDouble(&ok);
        return ok ? Json(price) : Json(nullptr);
    }
    return nullptr;
}

// ---- choices

void ProductsCubit::locationTapped() {
    // Fewer than 3 entries means the placeholder plus at most one location, so there is nothing to
    // change to.
    if (state_.locationList.size() < 3) {
        state_.canChangeLocation = false;
        publish();
    }
}

QCoro::Task<bool> ProductsCubit::confirm(const QString &titleKey) {
    // With no question handler set, the answer counts as "no".
    if (!ask) co_return false;
    QPointer<ProductsCubit> self(this);
    const Question question{titleKey, kCartText};
    const std::optional<bool> answer = co_await ask(question);
    // A dismissed question, or a holder destroyed or closed meanwhile, also counts as "no".
    co_return self && !isClosed() && answer.value_or(false);
}

QCoro::Task<> ProductsCubit::changeLocation(int locationId) {
    QPointer<ProductsCubit> self(this);
    if (isClosed()) co_return;
    if (!state_.canChangeLocation) {
        tell(Notice::info(translate(QStringLiteral("cannot_change_location"))));
        publish();
        co_return;
    }
    if (locationId == state_.selectedLocationId) {
        publish();
        co_return;
    }
    // Confirmation is asked for only when a location is already selected.
    if (state_.selectedLocationId != 0) {
        const bool yes = co_await confirm(QStringLiteral("change_location"));
        if (!self || isClosed()) co_return;
        state_.locationChangeConfirmed = yes;
        if (!yes) {
            publish();
            co_return;
        }
    }
    // The cart is emptied before the switch, and if emptying fails the old location stays.
    if (!startNewCart()) co_return;
    state_.selectedLocationId = locationId;
    // The price group choices depend on the location, so they are rebuilt for the new one.
    priceGroupList();
    reload();
}

bool ProductsCubit::startNewCart() {
    const DbResult<int> emptied = Sell().resetCart();
    if (!emptied) {
        // The stored cart must not keep lines of the branch or pricing left behind.
        tell(Notice::error(emptied.error));
        publish();
        return false;
    }
    // These filters are reset only after the stored cart was emptied. The caller reloads
    // afterwards.
    state_.brandId = 0;
    state_.categoryId = 0;
    state_.searchText.clear();
    state_.inStock = true;
    state_.cartCount = 0;
    return true;
}

QCoro::Task<> ProductsCubit::changePriceGroup(bool usePriceGroup) {
    QPointer<ProductsCubit> self(this);
    if (isClosed()) co_return;
    const bool yes = co_await confirm(QStringLiteral("change_selling_price_group"));
    if (!self || isClosed()) co_return;
    // The answer is recorded whether it is yes or no.
    state_.resetConfirmed = yes;
    if (!yes) {
        // "no" keeps the pricing, the stored cart and the rows shown.
        publish();
        co_return;
    }
    if (!startNewCart()) co_return;
    // The new pricing applies only once the cart is emptied.
    state_.usePriceGroup = usePriceGroup;
    reload();
}

void ProductsCubit::setInStock(bool inStock) {
    state_.inStock = inStock;
    reload();
}

void ProductsCubit::setCategory(int categoryId) {
    state_.subCategoryId = 0;
    state_.categoryId = categoryId;
    subCategoryList(categoryId);
    reload();
}

void ProductsCubit::setSubCategory(int subCategoryId) {
    state_.subCategoryId = subCategoryId;
    reload();
}

void ProductsCubit::setBrand(int brandId) {
    state_.brandId = brandId;
    reload();
}

void ProductsCubit::stepNameOrder() {
    state_.byAlphabets = nextOrder(state_.byAlphabets);
    reload();
}

void ProductsCubit::stepPriceOrder() {
    state_.byPrice = nextOrder(state_.byPrice);
    reload();
}

void ProductsCubit::setSearchText(const QString &text) {
    // Typing only updates the shown text. The list follows only through submitSearch, whose reload
    // copies it into listSearch.
    if (state_.searchText == text) return;
    state_.searchText = text;
    publish();
}

void ProductsCubit::submitSearch() { reload(); }

void ProductsCubit::toggleView() {
    state_.gridView = !state_.gridView;
    publish();
}

// ---- the stored cart

std::optional<qint64> ProductsCubit::argumentSellId() const {
    if (!state_.arguments) return std::nullopt;
    return jsonInt(*state_.arguments, "sellId");
}

std::optional<int> ProductsCubit::argumentLocationId() const {
    if (!state_.arguments) return std::nullopt;
    const auto id = jsonInt(*state_.arguments, "locationId");
    return id ? std::optional<int>(int(*id)) : std::nullopt;
}

void ProductsCubit::refreshCartCount() {
    // The count is read for the argument's sale, or with no sale id when there are no arguments.
    // On a failed read the old count stays, but the state is still published.
    const DbResult<QString> count = Sell().cartItemCount(argumentSellId());
    if (count) state_.cartCount = count->toInt();
    publish();
}

void ProductsCubit::addToStoredCart(const Json &product) {
    const DbResult<qint64> stored = Sell().addToCart(product, argumentSellId());
    if (!stored) tell(Notice::error(stored.error));
    // When editing with arguments, the location is set back to the argument's one.
    if (state_.arguments) state_.selectedLocationId = argumentLocationId().value_or(0);
    refreshCartCount();
}

void ProductsCubit::onTapProduct(int index) {
    if (isClosed()) return;
    if (!state_.canAddToCart) {
        tell(Notice::info(translate(QStringLiteral("no_sells_permission"))));
        return;
    }
    if (index < 0 || index >= loader_->count()) return;
    const Json product = loader_->rowAt(index);
    // A missing stock value counts as 0, and the negated comparison also treats a non-number as
    // out of stock.
    if (!(jsonNumber(product, "stock_available", 0) > 0)) {
        tell(Notice::info(translate(QStringLiteral("out_of_stock"))));
        return;
    }
    tell(Notice::info(translate(QStringLiteral("added_to_cart"))));
    // The row index is marked as added before the product is stored.
    state_.addedProducts.insert(index);
    addToStoredCart(product);
}

QCoro::Task<> ProductsCubit::scanBarcode() {
    QPointer<ProductsCubit> self(this);
    const QString code = co_await BarcodeScanner::barcodeScan();
    // An empty code means the scan was cancelled.
    if (!self || isClosed() || code.isEmpty()) co_return;  // cancelled
    getScannedProduct(code);
}

void ProductsCubit::getScannedProduct(const QString &code) {
    if (isClosed()) return;
    VariationFilter filter;
    filter.barcode = code;
    // Only the first page is read, filtered by the barcode and the current search text.
    const Variations::Page page = Variations().get(state_.selectedLocationId, 0, state_.searchText, filter);
    if (!state_.canAddToCart) {
        tell(Notice::info(translate(QStringLiteral("no_sells_permission"))));
        return;
    }
    if (!page.outcome.ok) {
        qWarning().noquote() << "The scanned product could not be read:" << page.outcome.error;
        tell(Notice::error(QStringLiteral("Failed to load products")));
        return;
    }
    if (page.rows.empty()) {
        tell(Notice::info(translate(QStringLiteral("no_product_found"))));
        return;
    }
    // When several products match, only the first is added.
    const Json &row = page.rows[0];
    const Json product = ProductModel().product(row, groupPrice(row, state_.sellingPriceGroupId));
    if (!(jsonNumber(product, "stock_available", 0) > 0)) {
        tell(Notice::info(translate(QStringLiteral("out_of_stock"))));
        return;
    }
    tell(Notice::info(translate(QStringLiteral("added_to_cart"))));
    addToStoredCart(product);
}

void ProductsCubit::pressCart() {
    if (isClosed()) return;
    // The count is refreshed first, so the choice below uses the stored cart.
    refreshCartCount();
    if (!state_.arguments) {
        if (state_.cartCount == 0) tell(Notice::info(translate(QStringLiteral("no_items_added_to_cart"))));
        else if (state_.selectedLocationId != 0) emit openCart(Helper::argument(state_.selectedLocationId), false);
        return;
    }
    Helper::ArgumentValues values;
    values.sellId = jsonMember(*state_.arguments, "sellId");
    // When editing, the cart opens with the argument's location and sale whatever the count is,
    // and true marks the edit.
    emit openCart(Helper::argument(jsonMember(*state_.arguments, "locationId"), values), true);
}
#include "moc_products_cubit.cpp"
