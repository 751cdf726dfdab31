/*
 * Drives the sales screen's two tabs: a recent tab rebuilt from the locally stored sales, and a
 * server tab paged from the sell list through a PagedLoader whose state serverStatus_ follows.
 * start() fills the customer and location filter choices and builds the recent rows, and
 * setLocations refreshes the permission list before getPermission sets the list address, the
 * status choices and the flags that gate edit, pay and the server list. Filter choices only become
 * a request when onFilter or rereadServer hands listAddress() to the loader. Coroutines keep a
 * QPointer and check isClosed() after each wait, so a closed or destroyed holder publishes
 * nothing.
 */
#include "states/sales_state.h"
#include "apis/api.h"
#include "apis/http.h"
#include "apis/sell_api.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/sale_store.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "platform/url_launcher.h"
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSales, "tillvoro.sales")

namespace {
// The "All" choices use id 0, which listAddress reads as no filter. They sit first in their choice
// lists, where reset() looks for them.
const Json kAllLocation = Json{{"id", 0}, {"name", "All"}};
const Json kAllCustomer = Json{{"id", 0}, {"name", "All"}, {"mobile", ""}};

// A member as it is stored, null when absent.
Json col(const Json &row, const char *key) { return jsonMember(row, key); }

// Gives the contact's text under key, or fallback when that text is empty.
QString nameOr(const Json &contact, const char *key, const QString &fallback) {
    const QString v = jsonText(contact, key);
    return v.isEmpty() ? fallback : v;
}

// The customer of a sale by its contact id; null when none is stored.
Json contactOf(const Json &contactId) {
    // A null id returns before any contact read. A lookup result that is not an object is also
    // turned into null, so callers only test is_null.
    if (contactId.is_null()) return nullptr;
    Contact contacts;
    const Json found = contacts.getCustomerDetailById(contactId);
    return found.is_object() ? found : Json(nullptr);
}

QString locationName(const Json &locationId) {
    // "Unknown" both for a null id and for an id the helper cannot name.
    if (locationId.is_null()) return QStringLiteral("Unknown");
    return Helper::getLocationNameById(locationId).value_or(QStringLiteral("Unknown"));
}
}  // namespace

// The loader reads its pages through readPage. Each filter list starts with only its "All" entry,
// and setCustomers and setLocations append to it.
SalesState::SalesState(QObject *parent)
    : StateHolder(parent, Opens::Ready),
      loader_(PagedLoader::linked([this](const PagedLoader::Request &r) { return readPage(r); }, this)),
      serverStatus_(new LoadStatus(this)),
      chosenLocation_(kAllLocation),
      chosenCustomer_(kAllCustomer),
      locationChoices_(Json::array({kAllLocation})),
      customerChoices_(Json::array({kAllCustomer})) {
    Api api;
    // The unfiltered address serves until permissions are read; getPermission may replace it with
    // one limited to the current user.
    firstPageAddress_ = api.baseUrl + api.apiUrl + QStringLiteral("/sell?order_by_date=desc");
    serverStatus_->follow(loader_);
    serverStatus_->setRetry([this] { loader_->retry(); });
}

SalesState::~SalesState() { close(); }

// The holder is closed first so nothing publishes, then the loader.
void SalesState::close() {
    StateHolder::close();
    loader_->close();
}

void SalesState::start() {
    setCustomers();
    setLocations();  // goes on by itself (permission refresh, first page) while the local sales are read
    refreshSales();
    Helper::syncCallLogs();
}

// ---------------------------------------------------------------- recent tab

SalesState::Status SalesState::checkStatus(const Money &invoiceAmountRef, const Money &pendingAmountRef) {
    // At the currency precision: what is shown is what is compared.
    const Money invoiceAmount = invoiceAmountRef.rounded(), pendingAmount = pendingAmountRef.rounded();
    // Compared after rounding: invoice 50.00 with pending 50.00 is due, pending 20.00 is partial,
    // and pending 0 or less is paid. An invoice of 0 with pending 0 counts as due, because
    // equality is tested first. Only the partial and paid labels are translated.
    if (pendingAmount == invoiceAmount) return {StatusKind::Due, QStringLiteral("due")};
    if (pendingAmount.isPositive()) return {StatusKind::Other, translate(QStringLiteral("partial"))};
    return {StatusKind::Paid, translate(QStringLiteral("paid"))};
}

// Case-insensitive: "PAID" is Paid, "Due" is Due, and anything else, such as "partial" or
// "overdue", is Other.
SalesState::StatusKind SalesState::checkStatusColor(const QString &status) {
    const QString s = status.toLower();
    if (s == QLatin1String("paid")) return StatusKind::Paid;
    if (s == QLatin1String("due")) return StatusKind::Due;
    return StatusKind::Other;
}

// A missing or null flag reads as 0, so the row is not a quotation.
bool SalesState::isQuotation(const Json &row) { return jsonInt(row, "is_quotation").value_or(0) != 0; }

void SalesState::sells() {
    if (isClosed()) return;
    // Cleared before the read, so a failed read publishes an empty list rather than the old rows.
    recentRows_ = Json::array();
    const auto rows = SaleStore::rows(SaleStore::Rows::All);
    if (!rows) {
        qCWarning(lcSales).noquote() << "Could not read the local sales:" << rows.error;
        publish();
        return;
    }
    for (const SaleRecord &sell : *rows) {
        // Any unsynced sale lowers allSynced_. Only a sync that completes raises it again.
        if (sell.isSynced.value_or(0) == 0) allSynced_ = false;
        const Json contact = contactOf(jsonOrNull(sell.contactId));
        Json row = Json::object();
        // These keys are read back by editArguments, payArguments, canPay and canCall, so renaming
        // one here breaks those readers.
        row["id"] = sell.id;
        row["transaction_date"] = ss(sell.transactionDate.value_or(QString()));
        row["invoice_no"] = jsonOrNull(sell.invoiceNo);
        row["customer_name"] = ss(nameOr(contact, "name", QStringLiteral("Unknown")));
        row["mobile"] = ss(jsonText(contact, "mobile"));
        row["contact_id"] = jsonOrNull(sell.contactId);
        row["location_id"] = jsonOrNull(sell.locationId);
        row["location_name"] = ss(locationName(jsonOrNull(sell.locationId)));
        row["status"] = jsonOrNull(sell.status);
        row["tax_rate_id"] = jsonOrNull(sell.taxRateId);
        row["discount_type"] = jsonOrNull(sell.discountType);
        row["sale_note"] = jsonOrNull(sell.saleNote);
        row["staff_note"] = jsonOrNull(sell.staffNote);
        // the stored discount's exact text as the number it spells
        row["discount_amount"] = sell.discountAmount ? sell.discountAmount->toJson() : Json(nullptr);
        // Read once at the currency precision (a pending 7.1e-15 of an old
        // double sum is 0: paid, nothing to pay).
        row["invoice_amount"] = sell.invoiceAmount.value_or(Money()).toJson();
        row["pending_amount"] = sell.pendingAmount.value_or(Money()).toJson();
        // A missing flag stores 0, the same as unsynced.
        row["is_synced"] = sell.isSynced.value_or(0);
        row["is_quotation"] = sell.isQuotation.value_or(0);
        row["invoice_url"] = jsonOrNull(sell.invoiceUrl);
        row["transaction_id"] = jsonOrNull(sell.transactionId);
        recentRows_.push_back(std::move(row));
    }
    // Unreadable business details leave the symbol empty instead of failing the whole list.
    try {
        currencySymbol_ = jsonText(Helper::getFormattedBusinessDetails(), "symbol");
    } catch (...) {
        currencySymbol_.clear();
    }
    publish();
}

std::optional<LoadStatus::View> SalesState::loadView() const {
    // The tab always counts as loaded; the sync text shows only while syncing_ is set.
    return LoadStatus::View::loaded().workingOn(syncing_ ? translate(QStringLiteral("sync_in_progress")) : QString());
}

void SalesState::refreshSales() {
    if (isClosed()) return;
    sells();
    // The local list is rebuilt even offline; being offline only adds a notice.
    if (!Helper::checkConnectivity()) tell(Notice::info(translate(QStringLiteral("check_connectivity"))));
}

// Editing carries only the sale id, the quotation flag and the location. Paying also carries the
// amounts, customer, discount and tax.
Json SalesState::editArguments(const Json &row) {
    Helper::ArgumentValues v;
    v.sellId = col(row, "id");
    v.isQuotation = col(row, "is_quotation");
    return Helper::argument(col(row, "location_id"), v);
}

Json SalesState::payArguments(const Json &row) {
    Helper::ArgumentValues v;
    v.invoiceAmount = col(row, "invoice_amount");
    v.customerId = col(row, "contact_id");
    v.discountAmount = col(row, "discount_amount");
    v.discountType = col(row, "discount_type");
    v.isQuotation = col(row, "is_quotation");
    v.taxId = col(row, "tax_rate_id");
    v.sellId = col(row, "id");
    return Helper::argument(col(row, "location_id"), v);
}

void SalesState::edit(const Json &row) {
    // Does nothing without the sell.update permission as read by getPermission.
    if (!isClosed() && editPermission_) emit openRoute(QStringLiteral("/cart"), editArguments(row));
}

void SalesState::pay(const Json &row) {
    if (!isClosed() && canPay(row)) emit openRoute(QStringLiteral("/checkout"), payArguments(row));
}

bool SalesState::canPay(const Json &row) const {
    // A pending amount of "12.50" can be paid with the edit permission; "0.00" or a negative one
    // cannot.
    return editPermission_ && Money::read(row, "pending_amount").isPositive();
}

// Calling needs everything paying needs, plus a non-empty mobile.
bool SalesState::canCall(const Json &row) const { return canPay(row) && !jsonText(row, "mobile").isEmpty(); }

QCoro::Task<ReceiptOutcome> SalesState::printRecent(const Json &rowRef, ReceiptAction action) {
    // The row is copied because the caller's reference may not stay valid across the wait.
    const Json row = rowRef;
    const qint64 id = jsonInt(row, "id").value_or(0);
    QPointer<SalesState> self(this);
    const ReceiptOutcome outcome = co_await ReceiptPrinter::printSale(id, col(row, "tax_rate_id"), action);
    // The receipt printer's refusal is the cashier's to read.
    if (self && !isClosed() && outcome.errorKey == QLatin1String("receipt_not_printed")) tell(Notice::info(translate(outcome.errorKey)));
    co_return outcome;
}

// Any other outcome name, including an empty one, maps to "sale_not_deleted".
QString SalesState::deleteFailureKey(const QString &serverOutcome) {
    if (serverOutcome == QLatin1String("unclear")) return QStringLiteral("sale_delete_unclear");
    if (serverOutcome == QLatin1String("not_reached")) return QStringLiteral("sale_delete_not_reached");
    return QStringLiteral("sale_not_deleted");
}

QCoro::Task<bool> SalesState::deleteRecent(const Json &rowRef) {
    const Json row = rowRef;
    QPointer<SalesState> self(this);
    const qint64 id = jsonInt(row, "id").value_or(0);
    // A sale the server holds is deleted there first: offline nothing is deleted.
    if (jsonInt(row, "transaction_id") && !Helper::checkConnectivity()) {
        tell(Notice::info(translate(QStringLiteral("check_connectivity"))));
        co_return false;
    }
    Sell sell;
    const SellDeleteResult result = co_await sell.deleteSale(id);
    // When the holder is gone, the result is still returned, but with no notice and no reread.
    if (!self || isClosed()) co_return result.ok;
    if (!result.ok) {
        // The cashier is told that the sale stays; why is in the developer log.
        qCWarning(lcSales).noquote() << "Sale" << id << "kept:" << result.error;
        tell(Notice::error(translate(deleteFailureKey(result.serverOutcome))));
        co_return false;
    }
    // Rebuilt from storage so the deleted sale leaves the list.
    sells();
    co_return true;
}

QCoro::Task<> SalesState::sync() {
    QPointer<SalesState> self(this);
    // syncing_ blocks a second press while an upload runs.
    if (isClosed() || syncing_) co_return;
    if (!Helper::checkConnectivity()) {
        tell(Notice::error(translate(QStringLiteral("check_connectivity"))).inCorner());
        co_return;
    }
    // Publishing here makes loadView show the sync text during the upload.
    syncing_ = true;
    publish();
    Sell sell;
    const SellUploadReport report = co_await sell.createApiSell(std::nullopt, true);
    if (!self || isClosed()) co_return;
    // Cleared before the outcome is judged, so the working text goes even when an error notice
    // follows.
    syncing_ = false;
    publish();
    // The run "completes" only when nothing waits for upload any more.
    const auto left = SaleStore::unsyncedCount();
    // Done needs a good report and an unsynced count read as exactly 0. A count that cannot be
    // read counts as not done.
    const bool done = report.ok() && left && *left == 0;
    if (done) allSynced_ = true;
    sells();
    if (!done && left && report.onlyNamedLeft(*left)) {
        // Each waiting sale named with the time it goes (or left to the
        // till it was made on, said below): nothing failed.
        if (!report.waiting.isEmpty())
            tell(Notice::info(translate(QStringLiteral("sales_waiting_named")).arg(report.waitingTimes())));
    } else if (!done && report.waitsForCheck()) {
        // Which sales wait, and why: an earlier send may still be at the
        // server, which is asked again at the next sync.
        tell(Notice::error(report.waitingText()));
    } else {
        // When neither special case applies, the outcome is a plain success or failure notice in
        // the corner.
        tell((done ? Notice::success(translate(QStringLiteral("sync_completed")))
                     : Notice::error(translate(QStringLiteral("sync_failed")))).inCorner());
    }
    // Numbers met by other sales on the server, sales refused to this user,
    // sales sent again after the working time.
    if (const QString told = report.noticeText(); !told.isEmpty()) tell(Notice::error(told));
    // Each gone sale that is still stored is announced with its invoice number, and resolveGone
    // takes the answer. Sales no longer stored are skipped.
    for (const SellUploadReport::Failure &gone : report.gone) {
        const auto row = SaleStore::row(gone.sellId);
        if (row && *row) emit goneFromServer(gone.sellId, (*row)->invoiceNo.value_or(QString()));
    }
}

// Without sendAnew the local sale is deleted. With it, the sale is reset for sending and uploaded
// at once when online. A failed reset stops before the list is reread.
QCoro::Task<> SalesState::resolveGone(qint64 sellId, bool sendAnew) {
    QPointer<SalesState> self(this);
    if (isClosed()) co_return;
    if (!sendAnew) {
        const auto dropped = SellDatabase().deleteSell(sellId);
        if (!dropped) tell(Notice::error(dropped.error));
        sells();
        co_return;
    }
    const auto reset = Sell::sendAnew(sellId);
    if (!reset) {
        tell(Notice::error(reset.error));
        co_return;
    }
    // Offline, the reset sale stays waiting for the next sync.
    if (Helper::checkConnectivity()) {
        const SellUploadReport report = co_await Sell().createApiSell(sellId);
        if (!self || isClosed()) co_return;
        if (!report.ok()) tell(Notice::error(translate(QStringLiteral("sync_failed"))).inCorner());
    }
    sells();
}

// ---------------------------------------------------------------- server tab

void SalesState::setCustomers() {
    // Customers are appended after the "All" entry. A read that throws, or one that is not an
    // array, leaves only "All".
    if (isClosed()) return;
    Contact contacts;
    Json all;
    try {
        all = contacts.get();
    } catch (const std::exception &e) {
        qCWarning(lcSales) << "Could not read the customers:" << e.what();
    }
    if (all.is_array())
        for (const Json &c : all)
            customerChoices_.push_back(
                Json{{"id", col(c, "id")}, {"name", col(c, "name")}, {"mobile", col(c, "mobile")}});
    publish();
}

QCoro::Task<> SalesState::setLocations() {
    QPointer<SalesState> self(this);
    if (isClosed()) co_return;
    System system;
    // Locations come from the locally stored system data, so the choices are filled before the
    // permission refresh is awaited.
    const Json locations = system.get(QStringLiteral("location"));
    if (locations.is_array())
        for (const Json &l : locations)
            if (l.is_object()) locationChoices_.push_back(Json{{"id", col(l, "id")}, {"name", col(l, "name")}});
    publish();
    co_await system.refreshPermissionList();
    if (!self || isClosed()) co_return;
    getPermission();
    // The first server page loads only once a view permission is granted.
    if (viewPermission_) onFilter();
}

void SalesState::getPermission() {
    auto addStatus = [this](const QString &status) {
        if (!statusChoices_.contains(status)) statusChoices_ << status;
    };
    auto viewAll = [&] {
        if (statusChoices_ == QStringList{QStringLiteral("all")})
            for (const char *s : {"paid", "due", "partial", "overdue"}) statusChoices_ << QString::fromLatin1(s);
        chosenStatus_ = QStringLiteral("all");
        viewPermission_ = true;
    };
    editPermission_ = Helper::getPermission(QStringLiteral("sell.update"));
    deletePermission_ = Helper::getPermission(QStringLiteral("sell.delete"));
    if (Helper::getPermission(QStringLiteral("view_paid_sells_only"))) {
        addStatus(QStringLiteral("paid"));
        chosenStatus_ = QStringLiteral("paid");
    }
    if (Helper::getPermission(QStringLiteral("view_due_sells_only"))) {
        addStatus(QStringLiteral("due"));
        chosenStatus_ = QStringLiteral("due");
    }
    if (Helper::getPermission(QStringLiteral("view_partial_sells_only"))) {
        addStatus(QStringLiteral("partial"));
        chosenStatus_ = QStringLiteral("partial");
    }
    if (Helper::getPermission(QStringLiteral("view_overdue_sells_only"))) {
        addStatus(QStringLiteral("overdue"));
        chosenStatus_ = QStringLiteral("all");
    }
    Api api;
    const QString base = api.baseUrl + api.apiUrl + QStringLiteral("/sell?order_by_date=desc");
    if (Helper::getPermission(QStringLiteral("direct_sell.view"))) {
        firstPageAddress_ = base;
        viewAll();
    } else if (Helper::getPermission(QStringLiteral("view_own_sell_only"))) {
        // Limited to the current user's id, or 0 when there is none.
        firstPageAddress_ = base + QStringLiteral("&user_id=") + QString::number(currentUserId().value_or(0));
        viewAll();
    }
    permissionRead_ = true;
    publish();
}

// For example, location 3, customer "All", status "all" and choices all/paid/due give the base
// address plus "&location_id=3&payment_status=paid,due". Dates are added only when both are set. A
// single chosen status is percent-encoded; the joined list is not.
QString SalesState::listAddress() const {
    QString address = firstPageAddress_;
    const qint64 location = jsonInt(chosenLocation_, "id").value_or(0);
    if (location != 0) address += QStringLiteral("&location_id=") + QString::number(location);
    const qint64 customer = jsonInt(chosenCustomer_, "id").value_or(0);
    if (customer != 0) address += QStringLiteral("&contact_id=") + QString::number(customer);
    if (chosenStatus_ == QLatin1String("all"))
        address += QStringLiteral("&payment_status=") + statusChoices_.mid(1).join(QLatin1Char(','));
    else
        address += QStringLiteral("&payment_status=") + QString::fromUtf8(QUrl::toPercentEncoding(chosenStatus_));
    if (startDate_ && endDate_)
        address += QStringLiteral("&start_date=") + *startDate_ + QStringLiteral("&end_date=") + *endDate_;
    return address;
}

void SalesState::onFilter() {
    if (isClosed() || !viewPermission_) return;
    filterOpen_ = false;
    // Closes the filter panel and reloads from the new address.
    loader_->reload(listAddress());
    publish();
}

void SalesState::rereadServer() {
    // Does nothing until the loader has started, so it never causes the first page read.
    if (isClosed() || !viewPermission_ || !loader_->isStarted()) return;
    loader_->refresh(listAddress());
    publish();
}

void SalesState::reset() {
    // Relies on each choice list holding its first entry; an empty status list gives an empty
    // status.
    chosenLocation_ = locationChoices_.at(0);
    chosenCustomer_ = customerChoices_.at(0);
    chosenStatus_ = statusChoices_.value(0);
    startDate_.reset();
    endDate_.reset();
    onFilter();
}

void SalesState::toggleFilter() {
    filterOpen_ = !filterOpen_;
    publish();
}

void SalesState::chooseLocation(int index) {
    // An index out of range keeps the current choice but still publishes.
    if (index >= 0 && index < int(locationChoices_.size())) chosenLocation_ = locationChoices_.at(size_t(index));
    publish();
}

void SalesState::chooseCustomer(int index) {
    if (index >= 0 && index < int(customerChoices_.size())) chosenCustomer_ = customerChoices_.at(size_t(index));
    publish();
}

void SalesState::chooseStatus(int index) {
    if (index >= 0 && index < statusChoices_.size()) chosenStatus_ = statusChoices_.at(index);
    publish();
}

void SalesState::setDates(const std::optional<QString> &start, const std::optional<QString> &end) {
    startDate_ = start;
    endDate_ = end;
    publish();
}

QString SalesState::dateRangeText() const {
    // Both ends are needed: with only one set, the text is the placeholder and listAddress adds no
    // dates.
    if (!startDate_ || !endDate_) return QStringLiteral("Date range");
    return *startDate_ + QStringLiteral("   -   ") + *endDate_;
}

// With final_total "100" and line amounts 60 and 50, the paid sum 110 is capped to 100. With no
// lines it is 0. A line amount that reads as no number returns the whole total. A total that reads
// as no number gives nullopt, and serverRow drops the record.
std::optional<double> SalesState::paidAmount(const Json &record) {
    const Json total = col(record, "final_total");
    bool ok = false;
    const double totalValue = total.is_string() ? qs(total.get<std::string>()).trimmed().toDouble(&ok)
                              : total.is_number() ? (ok = true, total.get<double>())
                                                  : 0.0;
    if (!ok) return std::nullopt;
    double sum = 0;
    const Json lines = col(record, "payment_lines");
    if (lines.is_array())
        for (const Json &line : lines) {
            const Json amount = col(line, "amount");
            bool good = amount.is_number();
            double v = good ? amount.get<double>() : 0.0;
            if (amount.is_string()) v = qs(amount.get<std::string>()).trimmed().toDouble(&good);
            if (!good) return totalValue;
            sum += v;
        }
    return sum > totalValue ? totalValue : sum;
}

std::optional<Json> SalesState::serverRow(const Json &record) const {
    if (!record.is_object()) return std::nullopt;
    const auto paid = paidAmount(record);
    if (!paid) return std::nullopt;
    const Json contact = contactOf(col(record, "contact_id"));
    Json row = Json::object();
    row["id"] = col(record, "id");
    row["location_name"] = ss(locationName(col(record, "location_id")));
    // A sale without a stored contact shows "Unknown" and has no mobile.
    row["contact_name"] = contact.is_null() ? "Unknown" : ss(jsonText(contact, "name"));
    row["mobile"] = contact.is_null() ? Json(nullptr) : col(contact, "mobile");
    row["invoice_no"] = col(record, "invoice_no");
    row["invoice_url"] = col(record, "invoice_url");
    row["date_time"] = col(record, "transaction_date");
    row["invoice_amount"] = col(record, "final_total");
    QString status = jsonText(record, "payment_status");
    // With a null payment_status the sale's status is shown instead, or "unknown" when that is
    // missing too.
    if (col(record, "payment_status").is_null()) status = jsonText(record, "status", QStringLiteral("unknown"));
    row["status"] = ss(status);
    row["paid_amount"] = ss(Helper::formatCurrency(*paid));
    row["is_quotation"] = ss(jsonText(record, "is_quotation"));
    return row;
}

QCoro::Task<PagedLoader::Page> SalesState::readPage(const PagedLoader::Request &requestRef) {
    // The request is copied because the reference may not stay valid across the wait.
    const PagedLoader::Request request = requestRef;
    QPointer<SalesState> self(this);
    const QUrl first(firstPageAddress_);
    const Api::ListPage read = co_await Api::readListPage(request.address, first);
    // A stale request or a gone holder yields a "dropped" failure, and its rows are not used.
    if (!self || request.stale()) co_return PagedLoader::Page::failed(QStringLiteral("dropped"));
    if (!read.object) {
        qCWarning(lcSales).noquote() << "Failed to load sales:" << read.why;
        // A first page's failure is the tab's failed view; a later one is told here.
        if (loader_->count() > 0) tell(Notice::info(translate(QStringLiteral("failed_to_load_sales"))));
        co_return PagedLoader::Page::failed(read.failure);
    }
    // A reply without records gives an empty page that still carries the next address.
    const Json none = Json::array();
    const Json &data = read.records ? *read.records : none;
    Json rows = Json::array();
    for (const Json &record : data) {
        auto row = serverRow(record);
        if (!row) {
            // The rows before the bad record stay; the next page is still the next one.
            qCWarning(lcSales).noquote() << "Sale" << rows.size() + 1 << "of a page of" << data.size() << "could not be read; the page ends before it";
            tell(Notice::info(translate(QStringLiteral("failed_to_load_sales"))));
            break;
        }
        rows.push_back(std::move(*row));
    }
    co_return PagedLoader::Page::of(std::move(rows), read.next);
}

bool SalesState::canCallServer(const Json &row) const {
    // "Paid" in any case cannot be called; a due row with a mobile can. Unlike canCall, no
    // permission is needed.
    return !jsonText(row, "mobile").isEmpty() && jsonText(row, "status").toLower() != QLatin1String("paid");
}

QCoro::Task<ReceiptOutcome> SalesState::printServer(const Json &rowRef, ReceiptAction action) {
    const Json row = rowRef;
    QPointer<SalesState> self(this);
    const ReceiptOutcome outcome =
        co_await ReceiptPrinter::printServerSale(jsonText(row, "invoice_url"), jsonText(row, "invoice_no"), action);
    // Every non-empty error key is told here, unlike printRecent.
    if (self && !isClosed() && !outcome.errorKey.isEmpty()) tell(Notice::info(translate(outcome.errorKey)));
    co_return outcome;
}

QCoro::Task<bool> SalesState::deleteServer(qint64 id) {
    QPointer<SalesState> self(this);
    if (isClosed()) co_return false;
    SellApi api;
    const Json reply = co_await api.remove(id);
    if (!self || isClosed()) co_return false;
    // Any "error" member in the reply counts as a refusal, and the row stays.
    if (reply.contains("error")) {
        qCWarning(lcSales).noquote() << "Server sale" << id << "kept:" << jsonText(reply, "error");
        tell(Notice::error(translate(deleteFailureKey(SellApi::outcomeName(api.outcome(reply))))));
        co_return false;
    }
    // By id: a reload meanwhile may have moved the row, or taken it away.
    for (int i = 0; i < loader_->count(); ++i)
        if (jsonInt(loader_->rowAt(i), "id") == id) {
            loader_->removeAt(i);
            break;
        }
    // The notice and the publish come only after the row has been looked for, whether or not it
    // was found.
    tell(Notice::info(translate(QStringLiteral("sell_deleted"))));
    publish();
    co_return true;
}
#include "moc_sales_state.cpp"
