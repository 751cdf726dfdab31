/*
 * Lists the branch's in-stock products page by page through a numbered PagedLoader that calls
 * readPage, and turns grid taps and scanned codes into cart additions. A branch change rereads the
 * currency, price-group items and group id from stored settings, then reload restarts the listing
 * with the search frozen at that moment. Each page awaits the catalogue refresh before reading
 * rows, and each row is priced through priceOf. After close(), publish emits nothing.
 */
#include "helpers/pos_product_grid.h"
#include "helpers/catalogue_refresh.h"
#include "helpers/other_helpers.h"
#include "helpers/pos_cart.h"
#include "models/product_model.h"
#include "models/system.h"
#include "models/variations.h"
#include <QDebug>
#include <QPointer>

ProductGridState::ProductGridState(PosCart *cart, QObject *parent)
    : QObject(parent), cart_(cart),
      loader_(PagedLoader::numbered(Variations::pageSize,
                                    [this](const PagedLoader::Request &r) { return readPage(r); }, this)) {
    connect(loader_, &PagedLoader::loadingChanged, this, &ProductGridState::publish);
    // A failed page is logged in full while the views receive only the fixed text.
    connect(loader_, &PagedLoader::failed, this, [this](const QString &error) {
        qWarning().noquote() << "A page of POS products could not be read:" << error;
        emit failure(QStringLiteral("Failed to load products"));
    });
}

ProductGridState::~ProductGridState() { close(); }

void ProductGridState::close() {
    closed_ = true;
    loader_->close();
}

void ProductGridState::publish() {
    if (!closed_) emit stateChanged();
}

void ProductGridState::setLocation(std::optional<int> locationId) {
    if (closed_ || locationId == locationId_) return;
    locationId_ = locationId;
    // Cleared first because readBranch fills the group id only while it is empty.
    sellingPriceGroupId_.reset();
    readBranch();
    reload();
}

void ProductGridState::readBranch() {
    const Json business = Helper::getFormattedBusinessDetails();
    currencySymbol_ = business.is_object() && business.contains("symbol") ? jsonText(business, "symbol") + QLatin1Char(' ')
                                                                          : QString();
    priceGroupItems_ = {{false, QStringLiteral("no_price_group_selected"), true}};
    if (!locationId_) return;
    const Json locations = System().get(QStringLiteral("location"));
    if (!locations.is_array()) return;
    for (const Json &l : locations) {
        // Each matching entry with a group appends one item, but only the first sets the group id,
        // parsed from its text.
        if (jsonInt(l, "id") != std::optional<qint64>(*locationId_)) continue;
        if (jsonMember(l, "selling_price_group_id").is_null()) continue;
        priceGroupItems_.append({true, QStringLiteral("default_price_group"), true});
        if (!sellingPriceGroupId_) sellingPriceGroupId_ = jsonText(l, "selling_price_group_id").trimmed().toInt();
    }
}

void ProductGridState::reload() {
    if (closed_) return;
    // Later pages of this listing keep using this search even while the field is being typed into.
    listSearch_ = searchText_;
    loader_->reload();
    publish();
}

void ProductGridState::setSearchText(const QString &text) { searchText_ = text; }

void ProductGridState::search() {
    if (!locationId_) return;
    reload();
}

QCoro::Task<PagedLoader::Page> ProductGridState::readPage(const PagedLoader::Request &request) {
    // The request is copied and the object guarded before the first co_await, since both the
    // caller's reference and this object may be gone on resuming.
    const PagedLoader::Request req = request;
    QPointer<ProductGridState> self(this);
    if (!locationId_) co_return PagedLoader::Page::of(Json::array());  // no branch: nothing is listed
    const Outcome refreshed = co_await CatalogueRefresh::apply(clock());
    // A destroyed object or a request made stale by a newer reload yields an empty page.
    if (!self || req.stale()) co_return PagedLoader::Page{};
    if (!refreshed.ok) co_return PagedLoader::Page::failed(refreshed.error);
    VariationFilter filter;
    filter.inStock = true;
    const Variations::Page page = Variations().get(locationId_.value_or(0), req.page, listSearch_, filter);
    if (!page.outcome.ok) co_return PagedLoader::Page::failed(page.outcome.error);
    Json rows = Json::array();
    const ProductModel model;
    for (const Json &row : page.rows) rows.push_back(model.product(row, priceOf(row, sellingPriceGroupId_, usePriceGroup_)));
    co_return PagedLoader::Page::of(std::move(rows));
}

Json ProductGridState::priceOf(const Json &row, std::optional<int> sellingPriceGroupId, bool usePriceGroup) {
    const Json groups = jsonMember(row, "selling_price_group");
    const Json defaultPrice = jsonNumber(row, "default_sell_price", 0.0);
    // A missing group list, no branch group or the choice turned off each give the default selling
    // price, which is 0 when absent.
    if (groups.is_null() || !sellingPriceGroupId || !usePriceGroup) return defaultPrice;
    // The group list may arrive as JSON text; it is parsed only to check that it is an array, and
    // groupPrice then reads the row itself.
    const std::optional<Json> list = groups.is_string() ? parseJson(qs(groups.get<std::string>())) : std::optional<Json>(groups);
    if (!list || !list->is_array()) return defaultPrice;
    return ProductsCubit::groupPrice(row, *sellingPriceGroupId);
}

bool ProductGridState::addProduct(const Json &product) {
    // Absent stock reads 0 and is refused; PosCart::add performs no stock check of its own.
    if (!(jsonNumber(product, "stock_available", 0) > 0)) {
        emit notice(QStringLiteral("out_of_stock"));
        return false;
    }
    emit notice(QStringLiteral("added_to_cart"));
    cart_->add(product);
    return true;
}

bool ProductGridState::tap(int index) {
    if (closed_ || index < 0 || index >= loader_->count()) return false;
    return addProduct(loader_->rowAt(index));
}

bool ProductGridState::submit() {
    if (closed_ || !locationId_) return false;
    const QString code = searchText_.trimmed();
    if (!code.isEmpty()) {
        VariationFilter filter;
        filter.barcode = code;
        filter.inStock = true;
        const Variations::Page page = Variations().get(*locationId_, 0, {}, filter);
        // Only a single exact match is added; no match or several fall through to an ordinary
        // search of the text.
        if (page.outcome.ok && page.rows.size() == 1) {
            const Json &row = page.rows[0];
            const bool added = addProduct(ProductModel().product(row, priceOf(row, sellingPriceGroupId_, usePriceGroup_)));
            searchText_.clear();
            // An unfiltered listing is still right and only needs a redraw; a filtered one is
            // reloaded, now with the emptied search.
            if (listSearch_.isEmpty()) publish();
            else reload();
            return added;
        }
    }
    search();
    return false;
}

QCoro::Task<> ProductGridState::choosePriceGroup(bool usePriceGroup) {
    if (closed_ || usePriceGroup == usePriceGroup_) co_return;
    QPointer<ProductGridState> self(this);
    std::optional<bool> answer;
    // With no asker the answer stays empty and counts as no.
    if (ask) answer = co_await ask();
    if (!self || closed_) co_return;
    if (!answer.value_or(false)) {
        // "no", or the question closed without an answer: nothing changes.
        publish();
        co_return;
    }
    usePriceGroup_ = usePriceGroup;
    // Cart lines keep the prices they were added with, so the lines priced under the old choice
    // are dropped.
    cart_->clear();
    searchText_.clear();
    reload();
}
