/*
 * Runs the point-of-sale counter with three holders. PosCart keeps the draft lines, the tax and
 * the discount, and derives its totals through SaleTotals. ProductGridState pages the branch's
 * in-stock variations into tiles and adds a tapped or scanned product to the cart it was given.
 * PosScreenState owns that cart and the branch and customer choices, and turns a cash or credit
 * press into a sale saved locally and queued with SaleUploadQueue. It reacts to the queue's
 * signals only for the sale ids it put in uploading_.
 */
#include "states/pos_screen_state.h"
#include "locale/my_localizations.h"
#include "helpers/backoffice_write.h"
#include "apis/customer_api.h"
#include "helpers/catalogue_refresh.h"
#include "helpers/helper.h"
#include "helpers/receipt_printer.h"
#include "helpers/sale_upload_queue.h"
#include "models/contact.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/product_model.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include "models/system.h"
#include "models/variations.h"
#include "platform/sound.h"
#include <QDebug>
#include <QPointer>

namespace {
// The first tax choice, id 0 at amount 0, so a cart with no tax chosen charges none.
Json noTax() { return Json{{"id", 0}, {"name", "no_tax"}, {"amount", 0.0}}; }

// The decimal text a stored figure is shown with: "10" -> "10.0", "7.5" -> "7.5".
QString decimalText(double v) {
    // Six decimals, then the trailing zeros are cut: 10 gives "10.000000", then "10.", then
    // "10.0".
    QString t = QString::number(v, 'f', 6);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t += QLatin1Char('0');
    return t;
}
}  // namespace

// The tax list starts with only the no-tax entry until loadSettings() rebuilds it.
PosCart::PosCart(QObject *parent) : StateHolder(parent, Opens::Ready), taxes_(Json::array({noTax()})) {}

double PosCart::quantityAt(int index) const {
    // An index outside the lines gives 0.
    if (index < 0 || index >= count()) return 0;
    return quantityOf(lines_[index]);
}

double PosCart::quantityOfVariation(qint64 variationId) const {
    double q = 0;
    // Adds up every line of that variation; lines without a variation id never match.
    for (const SaleDraftLine &line : lines_)
        if (line.variationId == std::optional<qint64>(variationId)) q += quantityOf(line);
    return q;
}

bool PosCart::add(const Json &product) {
    SaleDraftLine tapped = SaleDraftLine::of(product);
    for (SaleDraftLine &line : lines_) {
        // Only a product with a variation id can join an existing line; a product without one gets
        // a new line on each tap.
        if (tapped.variationId && line.variationId == tapped.variationId) {
            const double next = quantityOf(line) + 1;
            // the tapped tile carries the stock read last: the line takes it
            line.stockAvailable = tapped.stockAvailable;
            const std::optional<double> limit = line.stockLimit();
            // Example: a limit of 3 with a line at 3 makes next 4. The tap is refused with "3.0
            // Stock Available", and the line keeps its quantity but has already taken the new
            // stock figure.
            if (limit && next > *limit) {
                emit stockRefused(stockMessage(*limit));
                return false;
            }
            // A value that Decimal::fromDouble cannot represent keeps the old quantity.
            line.quantity = Decimal::fromDouble(next).value_or(line.quantity);
            publish();
            return true;
        }
    }
    const std::optional<double> limit = tapped.stockLimit();
    // A new line needs at least one unit of stock; a line without a limit is not restricted.
    if (limit && *limit < 1) {
        emit stockRefused(stockMessage(*limit));
        return false;
    }
    lines_ << tapped;
    publish();
    return true;
}

QString PosCart::stockMessage(double stock) {
    return decimalText(stock) + QStringLiteral(" Stock Available");
}

bool PosCart::setQuantity(int index, double quantity) {
    if (index < 0 || index >= count()) return false;
    SaleDraftLine &line = lines_[index];
    const std::optional<double> limit = line.stockLimit();
    const bool rises = quantity > quantityOf(line);
    const std::optional<Decimal> exact = Decimal::fromDouble(quantity);
    // Refused: zero, negative or NaN quantities (the negated test also catches NaN), values
    // Decimal cannot hold, and a rise above the limit. A lowering passes even when it stays above
    // the limit, and without a limit the message shows noStockLimit.
    if (!(quantity > 0) || !exact || (rises && limit && quantity > *limit)) {
        emit stockRefused(stockMessage(limit.value_or(noStockLimit)));
        return false;
    }
    line.quantity = *exact;
    publish();
    return true;
}

bool PosCart::decrement(int index) {
    const double q = quantityAt(index);
    // A line at 1 or below is never taken to zero here; removeAt removes a line.
    if (q <= 1) return false;
    return setQuantity(index, q - 1);
}

void PosCart::removeAt(int index) {
    if (index < 0 || index >= count()) return;
    lines_.removeAt(index);
    publish();
}

void PosCart::clear() {
    // Clearing an empty cart publishes nothing.
    if (lines_.isEmpty()) return;
    lines_.clear();
    publish();
}

void PosCart::setTaxId(int id) {
    // Setting the current value publishes nothing.
    if (taxId_ == id) return;
    taxId_ = id;
    publish();
}

// Looks the tax up by id. With duplicate ids the last one wins, and an unknown id or an unreadable
// amount gives a rate of zero.
Decimal PosCart::taxRate() const {
    Decimal rate;
    for (const Json &t : taxes_)
        if (jsonInt(t, "id") == std::optional<qint64>(taxId_))
            rate = Decimal::fromJson(jsonMember(t, "amount")).value_or(Decimal{});
    return rate;
}

void PosCart::setDiscountType(const QString &type) {
    if (discountType_ == type) return;
    discountType_ = type;
    publish();
}

void PosCart::setDiscountText(const QString &text) {
    if (discountText_ == text) return;
    discountText_ = text;
    const Decimal typed = Decimal::parse(text).value_or(Decimal{});
    // A text that does not parse gives zero, and so does a negative value, so the discount is
    // never below zero: "-5" gives 0 while "12.5" stays 12.5, and the typed text is kept as it
    // was.
    discountAmount_ = typed.mantissa < 0 ? Decimal{} : typed;
    publish();
}

// Rebuilds the taxes from the stored "tax" setting behind the no-tax entry, skipping entries
// without an id or a name and reading a missing amount as 0.
void PosCart::loadSettings() {
    Json taxes = Json::array({noTax()});
    const Json stored = System().get(QStringLiteral("tax"));
    if (stored.is_array())
        for (const Json &t : stored) {
            if (jsonMember(t, "id").is_null() || jsonMember(t, "name").is_null()) continue;
            taxes.push_back(Json{{"id", jsonMember(t, "id")}, {"name", jsonMember(t, "name")},
                                 {"amount", jsonNumber(t, "amount", 0.0)}});
        }
    taxes_ = std::move(taxes);
    const Json business = System().get(QStringLiteral("business"));
    if (business.is_array() && !business.empty()) {
        const Json &b = business[0];
        // The first business row gives the default tax; a text that is not an integer reads as 0,
        // the no-tax entry.
        if (b.is_object() && b.contains("default_sales_tax"))
            taxId_ = jsonText(b, "default_sales_tax").trimmed().toInt();
        if (b.is_object() && b.contains("default_sales_discount")) {
            // A default discount is always a percentage, clamped at zero: "10" gives the text
            // "10.0" and an amount of 10.
            discountType_ = QStringLiteral("percentage");
            const double d = qMax(0.0, jsonText(b, "default_sales_discount").trimmed().toDouble());
            discountText_ = decimalText(d);
            discountAmount_ = Decimal::parse(discountText_).value_or(Decimal{});
        }
    }
    publish();
}

Money PosCart::subTotal() const {
    Money s;
    // The sum of every line's amount. The three figures below each run SaleTotals::order on it
    // afresh, so they always follow the current lines, tax and discount.
    for (const SaleDraftLine &line : lines_) s += line.amount();
    return s;
}

Money PosCart::discountValue() const {
    return SaleTotals::order(subTotal(), discountType_, discountAmount_, taxRate()).discount;
}

Money PosCart::taxValue() const { return SaleTotals::order(subTotal(), discountType_, discountAmount_, taxRate()).tax; }

Money PosCart::total() const { return SaleTotals::order(subTotal(), discountType_, discountAmount_, taxRate()).total; }

ProductGridState::ProductGridState(PosCart *cart, QObject *parent)
    : StateHolder(parent), cart_(cart),
      loader_(PagedLoader::numbered(Variations::pageSize,
                                    [this](const PagedLoader::Request &r) { return readPage(r); }, this)) {
    // A change in loading republishes. A failed page keeps the tiles already shown and warns, and
    // each page read may end the loading phase.
    connect(loader_, &PagedLoader::loadingChanged, this, [this] { publish(); });
    connect(loader_, &PagedLoader::failed, this, [this](const QString &error) {
        qWarning().noquote() << "A page of POS products could not be read:" << error;
        followPages();
        tell(Notice::warning(QStringLiteral("Failed to load products")));  // the tiles shown stay
    });
    connect(loader_, &PagedLoader::pageRead, this, &ProductGridState::followPages);
}

QString ProductGridState::stateName() const {
    // Without a branch the name is "no branch" instead of the load phase.
    return locationId_ ? status()->phaseName() : QStringLiteral("no branch");
}

void ProductGridState::followPages() {
    // While a refresh is under way the status is left as it was, so the old tiles keep showing.
    if (isClosed() || loader_->isRefreshing()) return;
    // What a read left: tiles, or none (also after a read that failed: the
    // notice tells it, and the list is read again when the cashier scrolls).
    if (loader_->count() > 0 || loader_->atEnd() || loader_->hasFailed()) status()->setLoaded(loader_->count() == 0);
}

ProductGridState::~ProductGridState() { close(); }

void ProductGridState::close() {
    // The base closes first, so followPages ignores any signal the loader still sends.
    StateHolder::close();
    loader_->close();
}

void ProductGridState::setLocation(std::optional<int> locationId) {
    // Choosing the current branch again does nothing; a new branch drops the price group, so
    // readBranch takes the new branch's group.
    if (isClosed() || locationId == locationId_) return;
    locationId_ = locationId;
    sellingPriceGroupId_.reset();
    readBranch();
    reload();
}

void ProductGridState::readBranch() {
    const Json business = Helper::getFormattedBusinessDetails();
    // The business symbol with a space after it, or nothing when there is none.
    currencySymbol_ = business.is_object() && business.contains("symbol") ? jsonText(business, "symbol") + QLatin1Char(' ')
                                                                          : QString();
    // The price group items always start with the no-group item; the default group is added for
    // each location entry of the branch that has a selling_price_group_id.
    priceGroupItems_ = {{false, QStringLiteral("no_price_group_selected"), true}};
    if (!locationId_) return;
    const Json locations = System().get(QStringLiteral("location"));
    if (!locations.is_array()) return;
    for (const Json &l : locations) {
        if (jsonInt(l, "id") != std::optional<qint64>(*locationId_)) continue;
        if (jsonMember(l, "selling_price_group_id").is_null()) continue;
        priceGroupItems_.append({true, QStringLiteral("default_price_group"), true});
        // The first matching entry sets the group id, and a later one does not replace it.
        if (!sellingPriceGroupId_) sellingPriceGroupId_ = jsonText(l, "selling_price_group_id").trimmed().toInt();
    }
}

void ProductGridState::reload() {
    if (isClosed()) return;
    // reload takes the typed search and goes back to loading, so the tiles are cleared.
    listSearch_ = searchText_;
    status()->setLoading();
    loader_->reload();
    publish();
}

void ProductGridState::refresh() {
    if (isClosed()) return;
    // refresh also takes the typed search, but the rows shown stay until the new ones arrive.
    listSearch_ = searchText_;
    loader_->refresh();
    publish();
}

void ProductGridState::refreshStock() {
    // Without a branch there is nothing to refresh.
    if (isClosed() || !locationId_) return;
    loader_->refresh();  // the search of the rows shown stays, and so do the tiles until the new ones are in
    publish();
}

// Typing only stores the text; nothing is read again until search() or submit().
void ProductGridState::setSearchText(const QString &text) { searchText_ = text; }

void ProductGridState::search() {
    if (!locationId_) return;
    refresh();
}

QCoro::Task<PagedLoader::Page> ProductGridState::readPage(const PagedLoader::Request &request) {
    // The request is copied before the first await, since a reference parameter need not outlive
    // the suspension.
    const PagedLoader::Request req = request;
    QPointer<ProductGridState> self(this);
    if (!locationId_) co_return PagedLoader::Page::of(Json::array());  // no branch: nothing is listed
    // CatalogueRefresh::apply finishes before the local read, so the page lists whatever catalogue
    // it left.
    const Outcome refreshed = co_await CatalogueRefresh::apply(clock());
    // A deleted holder, or a request the loader marks stale, ends with an empty page.
    if (!self || req.stale()) co_return PagedLoader::Page{};
    // A download that could not be made (no server, no network) leaves the
    // stored catalogue as it was: the counter sells from it.
    if (!refreshed.ok) qInfo().noquote() << "The POS grid lists the stored catalogue:" << refreshed.error;
    VariationFilter filter;
    filter.inStock = true;
    // Only the branch's in-stock variations, filtered by the search that reload or refresh took.
    const Variations::Page page = Variations().get(locationId_.value_or(0), req.page, listSearch_, filter);
    if (!page.outcome.ok) co_return PagedLoader::Page::failed(page.outcome.error);
    Json rows = Json::array();
    const ProductModel model;
    // Each row becomes a tile at the price that priceOf chooses.
    for (const Json &row : page.rows) rows.push_back(model.product(row, priceOf(row, sellingPriceGroupId_, usePriceGroup_)));
    co_return PagedLoader::Page::of(std::move(rows));
}

Json ProductGridState::priceOf(const Json &row, std::optional<int> sellingPriceGroupId, bool usePriceGroup) {
    // A price without a group is the one the products screen and the cart
    // charge: the row's price with its tax (sell_price_inc_tax, which the
    // cart keeps without the tax and charges the tax on once). The row's
    // default_sell_price is the price before the tax; handed over as the
    // price with it, the tax would come off it a second time. Only a row
    // without a tax-inclusive price is priced at it.
    const Json groups = jsonMember(row, "selling_price_group");
    const bool withTax = !jsonMember(row, "sell_price_inc_tax").is_null();
    const Json defaultPrice = withTax ? Json(nullptr) : Json(jsonNumber(row, "default_sell_price", 0.0));
    // Falls back to the default price when the row has no groups, no group is chosen, or the price
    // group is not in use.
    if (groups.is_null() || !sellingPriceGroupId || !usePriceGroup) return defaultPrice;
    // The groups may come as JSON text or as an array; text that does not parse to an array also
    // falls back.
    const std::optional<Json> list = groups.is_string() ? parseJson(qs(groups.get<std::string>())) : std::optional<Json>(groups);
    if (!list || !list->is_array()) return defaultPrice;
    return ProductsCubit::groupPrice(row, *sellingPriceGroupId);
}

bool ProductGridState::addProduct(const Json &product) {
    // A missing, zero or negative stock_available refuses the tile before the cart is asked.
    if (!(jsonNumber(product, "stock_available", 0) > 0)) {
        tell(Notice::info(translate(QStringLiteral("out_of_stock"))).inCorner());
        return false;
    }
    if (!cart_->add(product)) return false;  // the cart holds the whole stock already
    tell(Notice::info(translate(QStringLiteral("added_to_cart"))).inCorner());
    return true;
}

bool ProductGridState::tap(int index) {
    // Taps outside the loaded rows are ignored.
    if (isClosed() || index < 0 || index >= loader_->count()) return false;
    return addProduct(loader_->rowAt(index));
}

ProductGridState::Entry ProductGridState::submit() {
    // Without a branch, submit reads nothing and reports Searched.
    if (isClosed() || !locationId_) return Entry::Searched;
    const QString code = searchText_.trimmed();
    if (!code.isEmpty()) {
        VariationFilter filter;
        filter.barcode = code;
        filter.inStock = true;
        const Variations::Page page = Variations().get(*locationId_, 0, {}, filter);
        VariationFilter inStock;
        inStock.inStock = true;
        // A scanned code names its product; else the part of a name (or of
        // a code) that only one product in stock has.
        const Variations::Page named = page.outcome.ok && page.rows.size() == 1
                                           ? page
                                           : Variations().get(*locationId_, 1, code, inStock);
        // Decided when both reads worked and at most one row is named. A code matching one barcode
        // adds that product; a text matching no in-stock product emits unknownCode. Several rows
        // go on to Choose.
        if (page.outcome.ok && named.outcome.ok && named.rows.size() <= 1) {
            bool added = false;
            if (named.rows.empty()) {
                // Neither a code nor a name of the branch's products in stock:
                // the cashier is told, and the field is empty for the next scan.
                emit unknownCode(code);
            } else {
                const Json &row = named.rows[0];
                added = addProduct(ProductModel().product(row, priceOf(row, sellingPriceGroupId_, usePriceGroup_)));
            }
            // The field empties for the next scan; the list is read again only if a search was
            // filtering it, otherwise a publish redraws the empty field.
            searchText_.clear();
            if (listSearch_.isEmpty()) publish();
            else refresh();
            if (named.rows.empty()) return Entry::Unknown;
            return added ? Entry::Added : Entry::NotAdded;
        }
        // Several matches: the list is searched by the code, so the cashier can choose.
        if (page.outcome.ok && named.outcome.ok) {
            search();
            return Entry::Choose;
        }
    }
    // An empty field or a failed read lists by the search text.
    search();
    return Entry::Searched;
}

QCoro::Task<> ProductGridState::choosePriceGroup(bool usePriceGroup) {
    // Choosing the current setting does nothing; any change must be confirmed by ask().
    if (isClosed() || usePriceGroup == usePriceGroup_) co_return;
    QPointer<ProductGridState> self(this);
    std::optional<bool> answer;
    // Without an ask function the answer stays empty, and the change is refused.
    if (ask) answer = co_await ask();
    if (!self || isClosed()) co_return;
    if (!answer.value_or(false)) {
        // "no", or the question closed without an answer: nothing changes.
        publish();
        co_return;
    }
    usePriceGroup_ = usePriceGroup;
    // A yes empties the cart and the search and reloads the tiles at the new prices.
    cart_->clear();
    searchText_.clear();
    reload();
}

namespace {
const QString kSuccessSound = QStringLiteral("audios/success.mp3");
const QString kErrorSound = QStringLiteral("audios/error.mp3");
}  // namespace

PosScreenState::PosScreenState(QObject *parent)
    : StateHolder(parent), cart_(new PosCart(this)), selectedCustomer_(walkInCustomer()) {
    // Each list keeps an id-0 placeholder at index 0, which fetchBranches and fetchCustomers copy
    // from [0] when they rebuild.
    branches_.push_back(Json{{"id", 0}, {"name", ss(branchPlaceholder())}, {"selling_price_group_id", 0}});
    customers_.push_back(Json{{"id", 0}, {"name", ss(customerPlaceholder())}, {"mobile", " - "}});
    // The queue is shared; onUploadFinished and the told handler act only on sale ids in
    // uploading_.
    connect(&SaleUploadQueue::instance(), &SaleUploadQueue::finished, this, &PosScreenState::onUploadFinished);
    // What the server made of a counter sale that the cashier must know (its
    // total differs from the till's: both figures), after F9 and F8 alike.
    connect(&SaleUploadQueue::instance(), &SaleUploadQueue::told, this, [this](qint64 sellId, const QString &text) {
        if (!isClosed() && uploading_.contains(sellId)) tell(Notice::of(text, true).inCorner());
    });
}

PosScreenState::~PosScreenState() { close(); }

Json PosScreenState::walkInCustomer() { return Json{{"id", 1}, {"name", "Walk-In Customer"}, {"mobile", ""}}; }

void PosScreenState::initializeData() {
    const Json business = Helper::getFormattedBusinessDetails();
    currencySymbol_ = business.is_object() && business.contains("symbol") ? jsonText(business, "symbol") + QLatin1Char(' ')
                                                                          : QString();
    // Choosing a branch below may clear the cart's lines but keeps the settings just loaded.
    cart_->loadSettings();
    fetchBranches();
    fetchCustomers();
    publish();
}

void PosScreenState::fetchBranches() {
    Json list = Json::array({branches_[0]});
    const Json locations = System().get(QStringLiteral("location"));
    if (locations.is_array())
        for (const Json &l : locations) {
            // Only locations whose is_active reads "1" as text are offered.
            if (jsonText(l, "is_active") != QLatin1String("1")) continue;
            if (jsonMember(l, "id").is_null() || jsonMember(l, "name").is_null()) continue;
            const Json group = jsonMember(l, "selling_price_group_id");
            list.push_back(Json{{"id", jsonMember(l, "id")}, {"name", jsonMember(l, "name")},
                                {"selling_price_group_id", group.is_null() ? Json(0) : group}});
        }
    branches_ = std::move(list);
    // With exactly one real branch (the placeholder plus one) and none chosen yet, that branch is
    // chosen at once.
    if (branches_.size() == 2 && !locationId_) onBranchSelected(int(jsonInt(branches_[1], "id").value_or(0)));
}

void PosScreenState::fetchCustomers() {
    Json list = Json::array({customers_[0]});
    const Json rows = pos::Contact().get();
    if (rows.is_array())
        for (const Json &row : rows) {
            if (jsonMember(row, "id").is_null() || jsonMember(row, "name").is_null()) continue;
            const Json mobile = jsonMember(row, "mobile");
            list.push_back(Json{{"id", jsonMember(row, "id")}, {"name", jsonMember(row, "name")},
                                {"mobile", mobile.is_null() ? Json(" - ") : mobile}});
        }
    customers_ = std::move(list);
}

Json PosScreenState::searchCustomers(const QString &text) const {
    // A blank text returns every customer; name and mobile are both compared in lower case.
    const QString needle = text.trimmed().toLower();
    Json out = Json::array();
    for (const Json &c : customers_)
        if (needle.isEmpty() || jsonText(c, "name").toLower().contains(needle) ||
            jsonText(c, "mobile").toLower().contains(needle))
            out.push_back(c);
    return out;
}

void PosScreenState::onBranchSelected(int id) {
    if (locationId_ == id) return;  // the branch already chosen: the cart stays
    if (submitting_) return;        // the sale under way keeps its branch's cart
    locationId_ = id;
    cart_->clear();
    publish();
}

QCoro::Task<bool> PosScreenState::chooseBranch(int id) {
    if (isClosed() || locationId_ == id) co_return false;
    // Only a cart with lines asks first, and only when askBranchChange is set; otherwise the
    // switch happens at once.
    if (!cart_->isEmpty() && askBranchChange) {
        QPointer<PosScreenState> self(this);
        const std::optional<bool> answer = co_await askBranchChange();
        if (!self || isClosed()) co_return false;
        if (!answer.value_or(false)) {
            publish();  // the selector shows the branch still chosen
            co_return false;
        }
    }
    const std::optional<int> before = locationId_;
    onBranchSelected(id);
    // True only when the branch really changed, since onBranchSelected refuses while a sale is
    // being submitted.
    co_return locationId_ != before;
}

void PosScreenState::onCustomerSelected(const Json &entry) {
    selectedCustomer_ = entry;
    publish();
}

void PosScreenState::onDateTimeChanged(const QDateTime &dateTime) {
    chosenDate_ = dateTime;
    publish();
}

// A refusal from the cart is not reported from here; the cart's stockRefused signal tells it.
void PosScreenState::onProductSelected(const Json &product) { cart_->add(product); }

// Readies the counter for the next customer: no lines, no typed discount, the walk-in customer;
// the tax stays.
void PosScreenState::onPaymentCompleted() {
    cart_->clear();
    cart_->setDiscountText(QString());
    selectedCustomer_ = walkInCustomer();
    publish();
}

QCoro::Task<PosSubmitResult> PosScreenState::cashSubmit(bool sellOnCredit) {
    PosSubmitResult result;
    // A press during another submit, or after close, returns the default result.
    if (submitting_ || isClosed()) co_return result;  // Ignored
    if (cart_->isEmpty()) {
        tell(Notice::error(translate(QStringLiteral("cart_empty"))).inCorner());
        result.kind = PosSubmitResult::Kind::EmptyCart;
        co_return result;
    }
    // An invalid total is one that overflowed or fell below zero, and the notice key says which.
    if (!cart_->totalIsValid()) {
        tell(Notice::error(translate(cart_->total().overflowed() ? QStringLiteral("amount_overflow")
                                                                : QStringLiteral("total_below_zero")))
                 .inCorner());
        result.kind = PosSubmitResult::Kind::InvalidTotal;
        co_return result;
    }
    // submitting_ blocks another press and a branch change until the sale is saved or refused.
    submitting_ = true;
    publish();

    // What the sale is made of, as it stands at the press.
    const QDateTime pressed = clock();
    // Every figure is copied now, so the sale matches the moment of the press whatever the cart
    // does later.
    const QList<SaleDraftLine> lines = cart_->lines();
    const Money total = cart_->total();
    const Decimal discountAmount = cart_->discountAmount();
    const QString discountType = cart_->discountType();
    const int taxId = cart_->taxId();
    const Json customer = selectedCustomer_;
    const qint64 locationId = locationId_.value_or(0);
    // The chosen date if one was set, else the time of the press.
    const QString date = System::dateTimeText(chosenDate_ ? *chosenDate_ : pressed);
    const QString invoiceNo = Sell::invoiceNumber(currentUserId().value_or(0), pressed);

    Sell sell;
    SaleSave save;
    // On credit the whole total is due, the status is "pending" and the card payment is zero; a
    // cash sale is "final", with the total paid in cash.
    SaleRecord sale = SaleRecord::made(jsonInt(customer, "id"), discountAmount, discountType, total, invoiceNo, 0,
                                       locationId, sellOnCredit ? total : Money::zero(),
                                       sellOnCredit ? QStringLiteral("pending") : QStringLiteral("final"), taxId, date);
    sale.lines = Sell::chargedLines(lines);
    sale.payments << SalePaymentRecord::of(sellOnCredit ? QStringLiteral("card") : QStringLiteral("cash"),
                                           sellOnCredit ? Money::zero() : total);
    save.sale = std::move(sale);
    // Only what the total charged: lines left open in the stored cart (the
    // products screen's) stay there for their own sale.
    save.takeOverCart = false;
    // The sale is saved on this computer before any upload.
    const DbResult<SaleSaveResult> saved = sell.saveSale(save);
    if (!saved) {
        // Nothing was written: the cart stays for another try.
        qWarning().noquote() << "The POS sale could not be saved:" << saved.error;
        SoundPlayer::instance().play(kErrorSound);
        tell(Notice::error(saved.error).inCorner());
        submitting_ = false;
        publish();
        result.kind = PosSubmitResult::Kind::Failed;
        result.error = saved.error;
        co_return result;
    }
    result.kind = PosSubmitResult::Kind::Saved;
    result.sellId = saved->sellId;
    // The sale is whole on disk: the counter is free for the next customer
    // while its upload waits for its turn behind the screen.
    onPaymentCompleted();
    // The id is recorded before it is queued, so its finished signal is recognised.
    uploading_ << result.sellId;
    SaleUploadQueue::instance().enqueue(result.sellId);
    // The notice waits for the upload's end: one notice, in the words of
    // how the sale ended (sent, or kept here for the next sync).
    SoundPlayer::instance().play(kSuccessSound);
    submitting_ = false;
    publish();
    // The tax id goes out with the sale id, the pair that printInvoice takes.
    emit saleSaved(result.sellId, Json(taxId));
    co_return result;
}

// Each sale this screen queued is handled once: removeOne ignores the ids of other screens and
// repeats of an id, and the sent flag is not used.
void PosScreenState::onUploadFinished(qint64 sellId, bool sent, bool uploaded, const QString &error) {
    Q_UNUSED(sent)
    if (isClosed() || !uploading_.removeOne(sellId)) return;
    if (!error.isEmpty()) {
        // Saved, not uploaded: it stays unsynced for the next sync. The
        // cashier reads that in words of the counter; the server's or the
        // network's own text goes to the developer log.
        qWarning().noquote() << "The POS sale" << sellId << "was saved but not uploaded:" << error;
        SoundPlayer::instance().play(kErrorSound);
        // The KeptHere topic puts this notice under the corner's rule: it is dropped or not queued
        // while the session-ended notice is up.
        tell(Notice::error(translate(QStringLiteral("sale_saved_not_sent"))).inCorner().about(NoticeTopic::KeptHere));
    } else {
        // Sent, or saved offline for the next sync: the sale is done.
        tell(Notice::info(translate(QStringLiteral("invoice_success"))).inCorner());
    }
    // Listeners get the uploaded flag whether or not an error was told.
    emit uploadFinished(sellId, uploaded);
    publish();
}

QCoro::Task<PosScreenState::AddCustomerResult> PosScreenState::addCustomer(const QString &nameText,
                                                                         const QString &phoneText) {
    // Copies of the texts, since the references need not outlive the await.
    const QString name = nameText, phone = phoneText;
    AddCustomerResult out;
    // Without connectivity nothing is sent, and the error is a key for the screen to translate.
    if (!Helper::checkConnectivity()) {
        out.error = QStringLiteral("check_connectivity");
        out.errorIsKey = true;
        co_return out;
    }
    QPointer<PosScreenState> self(this);
    const Json body{{"type", "customer"},      {"prefix", ""},         {"first_name", ss(name)},
                    {"middle_name", ""},       {"last_name", ""},      {"mobile", ss(phone)},
                    {"address_line_1", ""},    {"address_line_2", ""}, {"city", ""},
                    {"state", ""},             {"country", ""},        {"zip_code", ""}};
    const BackOfficeWrite::Spec write = BackOfficeWrite::newCustomer(body);
    const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
    if (!self || isClosed()) co_return out;
    const Json data = result.record;
    // A write that is not done, or a record without an id, fails. A message key wins over the
    // server's message, and with neither the error is something_went_wrong; awaitingCheck passes
    // on result.pending().
    if (!result.done() || !data.is_object() || !jsonInt(data, "id")) {
        out.error = result.message;
        out.errorIsKey = out.error.isEmpty();
        if (!result.messageKey().isEmpty()) {
            out.error = result.messageKey();
            out.errorIsKey = true;
        } else if (out.errorIsKey) {
            out.error = QStringLiteral("something_went_wrong");
        }
        out.awaitingCheck = result.pending();
        co_return out;
    }
    // The server's record is stored locally as a contact; if storing fails, that is logged and the
    // customer is still selected.
    const Json row = ::Contact::contactModel(data);
    const Outcome stored = ::Contact().insertContact(row);
    if (!stored.ok) qWarning().noquote() << "The new customer could not be stored locally:" << stored.error;
    const Json mobile = jsonMember(row, "mobile");
    const Json storedName = jsonMember(row, "name");
    // The entry falls back to the typed name and phone where the stored row has none.
    out.entry = Json{{"id", jsonMember(row, "id")}, {"name", storedName.is_null() ? Json(ss(name)) : storedName},
                     {"mobile", mobile.is_null() ? Json(ss(phone)) : mobile}};
    out.ok = true;
    // The new customer joins the choices and becomes the selection.
    customers_.push_back(out.entry);
    selectedCustomer_ = out.entry;
    publish();
    co_return out;
}

QCoro::Task<> PosScreenState::printInvoice(qint64 sellId, const Json &taxIdValue) {
    const Json taxId = taxIdValue;
    // The server's receipt page once the sale is there; a slow upload gives the local receipt.
    co_await SaleUploadQueue::instance().waitFor(sellId, receiptWaitMs);
    const ReceiptOutcome printed = co_await ReceiptPrinter::printSale(sellId, taxId, ReceiptAction::Print);
    if (!printed.ok()) qWarning().noquote() << "The receipt of sale" << sellId << "could not be printed:" << printed.error;
}
#include "moc_pos_screen_state.cpp"
