/*
 * Holds and drives the checkout screen's state. init reads the route arguments and, when they name
 * a stored sale, loads its payment lines, shipping, notes and current payable amount. It then
 * fills the branch's payment methods and accounts and recomputes the totals. Each edit builds a
 * new CheckoutState with copyWith and publishes it only when it differs from the current one.
 * calculateMultiPayment must follow every change to a payment amount or to the invoice amount, so
 * that totalPaying, pendingAmount and changeReturn stay in step. finishInvoice runs onSubmit (one
 * whole-sale save, then an upload when online), then printInvoice, then emits finished with the
 * next route.
 */
#include "states/checkout_cubit.h"
#include "helpers/counter_printer.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/sale_store.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include "models/system.h"
#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

Q_LOGGING_CATEGORY(lcCheckout, "tillvoro.checkout")

namespace {
// Assigns only when a value is given, so a CheckoutChanges field left empty keeps the current one.
template <class T>
void take(T &field, const std::optional<T> &value) {
    if (value) field = *value;
}
// Overload for optional fields: an optional field can be given a value this way, but it can never
// be reset to none.
template <class T>
void take(std::optional<T> &field, const std::optional<T> &value) {
    if (value) field = *value;
}

// A stored id, or a text spelling one, as an integer; null otherwise.
Json integerOrNull(const Json &v) {
    // Integers are returned unchanged.
    if (v.is_number_integer()) return v;
    // Other numbers are truncated toward zero, so 7.9 becomes 7.
    if (v.is_number()) return Json(qint64(v.get<double>()));
    if (v.is_string()) {
        bool ok = false;
        // The text is trimmed before parsing, so " 12 " gives 12, while "12a" fails and falls
        // through to null.
        const qint64 n = qs(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return nullptr;
}

// Ids are compared as this text across the stored method and account lists, so 5 and "5" match.
QString idText(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return qs(v.get<std::string>()).trimmed();
    // A number is truncated first, so 5.0 and 5 both give "5".
    if (v.is_number()) return QString::number(qint64(v.get<double>()));
    // Any other type (object, boolean) is compared by its JSON dump.
    return qs(v.dump());
}

// The cash of payment lines: the lines "cash" of more than 0.
Money cashOf(const QList<SalePaymentRecord> &lines) {
    Money cash;
    for (const SalePaymentRecord &l : lines) {
        // A line without an amount counts as 0.
        const Money amount = l.amount.value_or(Money());
        // The method is matched case-insensitively, so "Cash" counts. Zero and negative lines are
        // ignored.
        if (amount.isPositive() && l.method.value_or(QString()).compare(QLatin1String("cash"), Qt::CaseInsensitive) == 0)
            cash += amount;
    }
    return cash;
}
}  // namespace


CheckoutState CheckoutState::copyWith(const CheckoutChanges &c) const {
    // Starts from a copy, so every field not named in c keeps its value. The route arguments
    // cannot be set this way; callers set them on the returned copy.
    CheckoutState s = *this;
    take(s.payments, c.payments);
    take(s.paymentMethods, c.paymentMethods);
    take(s.paymentAccounts, c.paymentAccounts);
    take(s.deletedPaymentIds, c.deletedPaymentIds);
    take(s.totalPaying, c.totalPaying);
    take(s.invoiceAmount, c.invoiceAmount);
    take(s.pendingAmount, c.pendingAmount);
    take(s.changeReturn, c.changeReturn);
    take(s.symbol, c.symbol);
    take(s.transactionDate, c.transactionDate);
    take(s.invoiceType, c.invoiceType);
    take(s.isLoading, c.isLoading);
    take(s.saleCreated, c.saleCreated);
    take(s.printInvoice, c.printInvoice);
    take(s.printWebInvoice, c.printWebInvoice);
    take(s.sellNote, c.sellNote);
    take(s.staffNote, c.staffNote);
    take(s.shippingDetails, c.shippingDetails);
    take(s.shippingCharges, c.shippingCharges);
    take(s.sellId, c.sellId);
    take(s.error, c.error);
    return s;
}

CheckoutCubit::CheckoutCubit(QObject *parent) : StateHolder(parent, Opens::Ready) {
    state_.transactionDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

CheckoutCubit::~CheckoutCubit() { close(); }

void CheckoutCubit::emitState(const CheckoutState &state) {
    // Nothing is published after close. An equal state is dropped through the defaulted
    // operator==, so repeating a change with the same values does not notify the screen.
    if (isClosed() || state == state_) return;
    state_ = state;
    publish();
}

std::optional<LoadStatus::View> CheckoutCubit::loadView() const {
    // While loading, the working label reads "saving" once onSubmit has set saleCreated, and
    // "loading" before that.
    if (!state_.isLoading) return LoadStatus::View::loaded();
    return LoadStatus::View::loaded().workingOn(
        translate(state_.saleCreated ? QStringLiteral("saving") : QStringLiteral("loading")));
}

QString CheckoutCubit::nextRoute() const {
    return routeSellId() ? QStringLiteral("/sale") : QStringLiteral("/layout");
}

QCoro::Task<> CheckoutCubit::init(const Json &argumentsRef) {
    const SaleRouteArguments arguments = SaleRouteArguments::of(argumentsRef);
    QPointer<CheckoutCubit> self(this);
    // Shows the working page before any settings or stored rows are read.
    change({.isLoading = true});
    const QString symbol = jsonText(Helper::getFormattedBusinessDetails(), "symbol");
    const Money routeAmount = arguments.invoiceAmount;
    // The route's amount is the invoice amount of a new sale. For a stored sale, loadStoredSale
    // replaces it with storedPayable's figure.
    CheckoutState routed = state_.copyWith({.invoiceAmount = routeAmount, .symbol = symbol, .isLoading = true});
    // The arguments must be set on the copy because copyWith has no field for them. routeSellId
    // and orStored read them from here on.
    routed.arguments = arguments;
    emitState(routed);
    if (const auto id = routeSellId()) {
        // Taken before loadStoredSale, because storedPayable reads the cart page's changes from
        // edit_.
        edit_ = SaleEdit::hold(*id);
        if (!loadStoredSale(*id, routeAmount)) {
            // After a failed load, methods and accounts are not loaded and state_.sellId stays
            // empty; onSubmit refuses that case.
            change({.isLoading = false, .error = translate(QStringLiteral("something_went_wrong"))});
            tell(Notice::of(translate(QStringLiteral("something_went_wrong")), true).inCorner());
            co_return;
        }
    }
    // A route without a location reads the methods of location 0.
    co_await setPaymentAccounts(arguments.locationId.value_or(0));
    // The holder may have been destroyed during the await; touching it then would use freed
    // memory.
    if (!self) co_return;
    // Recomputes the totals against the payment line setPaymentAccounts may have added and the
    // final invoice amount.
    calculateMultiPayment();
    change({.isLoading = false});
}

bool CheckoutCubit::takesCash() const {
    // With 50 kept in cash before and cash lines of 80 now, this is true; with 50 still, it is
    // true only if change is given back.
    return cashOf(state_.payments) > storedCash_ || state_.changeReturn.isPositive();
}

// The stored sale the route names: its payment lines (with their ids) as
// they kept the money, shipping, notes and date, so that saving updates it
// with what is shown. Payment lines of 0 (a sale on credit records one)
// carry nothing and go; what stays due is offered as a new line once the
// methods are known.
bool CheckoutCubit::loadStoredSale(qint64 sellId, const Money &routeAmount) {
    Q_UNUSED(routeAmount);
    // A failed read carries an error. A read that finds no such sale gives an empty value; both
    // are reported and refused.
    const auto stored = SaleStore::load(sellId);
    if (!stored || !*stored) {
        qCWarning(lcCheckout).noquote() << "The sale" << sellId << "to pay is not stored:"
                                        << (stored ? QStringLiteral("no such sale") : stored.error);
        return false;
    }
    // What the sale's lines kept, not what was handed over: a 100 note for
    // 73.06 stands as 73.06, and the change given back goes with it. The
    // server's change line stays, to hold this checkout's own change (0
    // when none is given), so the server is told of it by its id.
    QList<qint64> emptyLines;
    // keptLines can add line ids to emptyLines; those become deletedPaymentIds, which the save
    // removes.
    const QList<SalePaymentRecord> lines = (*stored)->keptLines(&emptyLines);
    returnLine_.reset();
    // Only the first change-return line with an id is kept aside. It is taken off the removal list
    // so that onSubmit rewrites it with this checkout's change.
    for (const SalePaymentRecord &p : (*stored)->payments)
        if (p.isChangeReturn() && p.id) {
            returnLine_ = p;
            emptyLines.removeAll(p.id);
            break;
        }
    // The row is kept for orStored and storedPayable only; its lines and payments are cleared
    // because the payments now live in the state.
    storedSale_ = **stored;
    storedSale_->lines.clear();
    storedSale_->payments.clear();
    // Counted from the kept lines before rounding, so takesCash compares against what was stored.
    storedCash_ = cashOf(lines);
    QList<SalePaymentRecord> payments;
    for (const SalePaymentRecord &l : lines) {
        // A line that rounds to zero is dropped, and its id (if any) is removed on save.
        const Money amount = l.amount.value_or(Money()).rounded();
        if (amount.isZero()) {
            if (l.id) emptyLines << l.id;
            continue;
        }
        SalePaymentRecord p = SalePaymentRecord::of(l.method.value_or(QString()), amount,
                                                    l.note.value_or(QString()), l.accountId);
        // The original optional method replaces the text given to of, so a line stored without a
        // method stays without one.
        p.method = l.method;
        // The stored id makes the save update this line rather than add a new one.
        p.id = l.id;
        payments << p;
    }
    // Must follow the assignment of storedSale_ above, which storedPayable reads.
    const auto amount = storedPayable(sellId);
    // On failure nothing is published, and init reports the error.
    if (!amount) return false;
    CheckoutState s = state_.copyWith({.payments = payments, .deletedPaymentIds = emptyLines,
                                       .invoiceAmount = *amount, .sellId = sellId});
    // The invoice amount from storedPayable already includes this shipping; updateShippingCharges
    // relies on the two agreeing.
    s.shippingCharges = storedSale_->shippingCharges.value_or(Money()).rounded();
    s.shippingDetails = storedSale_->shippingDetails;
    s.sellNote = storedSale_->saleNote;
    s.staffNote = storedSale_->staffNote;
    const QString date = storedSale_->transactionDate.value_or(QString());
    // The stored date replaces the creation time only when it is not empty.
    if (!date.isEmpty()) s.transactionDate = date;
    emitState(s);
    return true;
}

// What the stored sale comes to now: its lines (with the cart page's
// unsaved changes) less the order discount plus the order tax (the route's,
// else the stored ones) plus its stored shipping. A sale whose lines and
// order values are as stored keeps its stored invoice amount.
std::optional<Money> CheckoutCubit::storedPayable(qint64 sellId) const {
    const SaleRouteArguments &a = state_.arguments;
    // Cart lines are read for the route's location, else the stored one, else 0.
    const auto branch = orStored(a.locationId, &SaleRecord::locationId);
    const auto stored = SaleStore::cartLines(branch.value_or(0), sellId);
    if (!stored) {
        qCWarning(lcCheckout).noquote() << "The lines of sale" << sellId << "cannot be read:" << stored.error;
        return std::nullopt;
    }
    // Any unsaved cart edit, or any line added during the edit, forces recomputation.
    bool changed = edit_ && edit_->hasChanges();
    for (const SaleCartLine &line : *stored)
        if (line.open) changed = true;  // added during the edit
    const std::optional<QString> type = orStored(a.discountType, &SaleRecord::discountType);
    const std::optional<Decimal> discount = orStored(a.discountAmount, &SaleRecord::discountAmount);
    const std::optional<qint64> tax = orStored(a.taxId, &SaleRecord::taxRateId);
    // A route value equal to the stored one counts as unchanged. A missing discount type or tax
    // counts as empty text or 0 on both sides; discounts are compared as optionals.
    changed = changed || type.value_or(QString()) != storedSale_->discountType.value_or(QString()) ||
              discount != storedSale_->discountAmount || tax.value_or(0) != storedSale_->taxRateId.value_or(0);
    // Unchanged sales keep their stored invoice amount exactly, so no rounding in a recomputation
    // can move a settled total.
    if (!changed) return storedSale_->invoiceAmount.value_or(Money());

    const Json taxes = System().get(QStringLiteral("tax"));
    // The cart page's edits are applied over the stored lines before summing.
    const QList<SaleCartLine> lines = edit_ ? edit_->applied(*stored) : *stored;
    const Money sum = SaleTotals::linesSum(QList<SaleLineRecord>(lines.begin(), lines.end()), taxes);
    // The lines' sum is reduced by the discount (of the given type), and the order tax rate is
    // found among the stored taxes.
    const SaleTotals::Order order = SaleTotals::order(sum, type.value_or(QString()), discount.value_or(Decimal{}),
                                                      SaleTotals::rateOf(taxes, jsonOrNull(tax)));
    // Shipping is rounded the same way loadStoredSale rounds it into the state.
    return order.total + storedSale_->shippingCharges.value_or(Money()).rounded();
}

QCoro::Task<> CheckoutCubit::setPaymentAccounts(qint64 locationId) {
    System system;
    // A branch whose methods are missing or not a list has none.
    Json stored = system.get(QStringLiteral("payment_method"), int(locationId));
    // Missing or non-list settings give no methods, and also no accounts beyond "None".
    if (!stored.is_array()) stored = Json::array();
    Json accounts = system.getPaymentAccounts();
    if (!accounts.is_array()) accounts = Json::array();

    Json methods = Json::array();
    for (const Json &m : stored) {
        // Non-object entries are skipped. A method's label becomes its "value", and its account id
        // is normalised to an integer or null.
        if (!m.is_object()) continue;
        methods.push_back(Json{{"name", jsonMember(m, "name")},
                               {"value", jsonMember(m, "label")},
                               {"account_id", integerOrNull(jsonMember(m, "account_id"))}});
    }
    // "None" is always offered first.
    Json offered = Json::array({Json{{"id", nullptr}, {"name", "None"}}});
    QStringList taken;
    // An account is offered only if some method of this branch names it by id. Accounts with an
    // empty id, or with an id already taken, are skipped.
    for (const Json &a : accounts) {
        const QString id = idText(jsonMember(a, "id"));
        if (id.isEmpty() || taken.contains(id)) continue;
        bool named = false;
        for (const Json &m : stored)
            if (idText(jsonMember(m, "account_id")) == id) named = true;
        if (!named) continue;
        taken << id;
        offered.push_back(Json{{"id", jsonMember(a, "id")}, {"name", jsonMember(a, "name")}});
    }
    change({.paymentMethods = methods, .paymentAccounts = offered});
    // A new sale starts with one line of the whole amount. A stored sale
    // keeps its own payment lines; one that has none (a quotation, a sale
    // on credit) starts with a line of what it still owes.
    Money due = state_.invoiceAmount;
    // For a stored sale, the due is the invoice less its kept lines: an invoice of 100 with 60
    // kept leaves 40.
    if (state_.sellId)
        for (const SalePaymentRecord &p : state_.payments) due -= p.amount.value_or(Money());
    // A new sale gets a line of the whole invoice amount, with the first method and its account. A
    // stored sale gets one only when it has no lines and still owes something. With no methods, no
    // line is added.
    if (!methods.empty() && (!state_.sellId || (state_.payments.empty() && due.isPositive())))
        addPayment(jsonText(methods[0], "name"), jsonIntOf(methods[0]["account_id"]), due);
    co_return;
}

void CheckoutCubit::addPayment(const QString &method, std::optional<qint64> accountId, const Money &amount) {
    QList<SalePaymentRecord> payments = state_.payments;
    // The amount is rounded to the currency precision, as stored lines are.
    payments << SalePaymentRecord::of(method, amount.rounded(), QString(), accountId);
    change({.payments = payments});
    calculateMultiPayment();
}

void CheckoutCubit::removePayment(int index, std::optional<qint64> storedId) {
    if (index < 0 || index >= state_.payments.size()) return;
    QList<qint64> deleted = state_.deletedPaymentIds;
    // The caller passes the stored line's id; a line added here has none, so nothing is queued for
    // removal.
    if (storedId) deleted << *storedId;
    QList<SalePaymentRecord> payments = state_.payments;
    payments.removeAt(index);
    change({.payments = payments, .deletedPaymentIds = deleted});
    calculateMultiPayment();
}

void CheckoutCubit::updatePaymentAmount(int index, const QString &text) {
    if (index < 0 || index >= state_.payments.size()) return;
    QList<SalePaymentRecord> payments = state_.payments;
    // Whatever the text parses to replaces the amount.
    payments[index].amount = Money::fromInput(text);
    change({.payments = payments});
    calculateMultiPayment();
}

void CheckoutCubit::updatePaymentMethod(int index, const QString &name) {
    // Without any method there is no entry to take an account from, so nothing changes.
    if (index < 0 || index >= state_.payments.size() || state_.paymentMethods.empty()) return;
    // A name not found among the methods still becomes the line's method, but it takes the account
    // of the first method.
    Json entry = state_.paymentMethods[0];
    for (const Json &m : state_.paymentMethods)
        if (jsonText(m, "name") == name) {
            entry = m;
            break;
        }
    QList<SalePaymentRecord> payments = state_.payments;
    payments[index].method = name;
    // Choosing a method resets the line's account to that method's account.
    payments[index].accountId = jsonIntOf(jsonMember(entry, "account_id"));
    change({.payments = payments});
}

void CheckoutCubit::updatePaymentAccount(int index, qint64 accountId) {
    if (index < 0 || index >= state_.payments.size()) return;
    QList<SalePaymentRecord> payments = state_.payments;
    // Amounts do not change here, so no recomputation is needed.
    payments[index].accountId = accountId;
    change({.payments = payments});
}

void CheckoutCubit::updatePaymentNote(int index, const QString &note) {
    if (index < 0 || index >= state_.payments.size()) return;
    QList<SalePaymentRecord> payments = state_.payments;
    payments[index].note = note;
    change({.payments = payments});
}

void CheckoutCubit::calculateMultiPayment() {
    Money total;
    // A line without an amount adds 0.
    for (const SalePaymentRecord &p : state_.payments) total += p.amount.value_or(Money());
    const Money invoice = state_.invoiceAmount;
    Money change, pending;
    // Against an invoice of 73.06, paying 100 gives change 26.94 and pending 0; paying 50 gives
    // pending 23.06 and change 0.
    if (total > invoice) change = total - invoice;
    else if (total < invoice) pending = invoice - total;
    // this-> is needed because the local Money named change hides the member function.
    this->change({.totalPaying = total, .pendingAmount = pending, .changeReturn = change});
}

void CheckoutCubit::updateShippingCharges(const QString &text) {
    const Money charge = Money::fromInput(text);
    // The invoice amount includes shipping, so the old charge is taken out before the new one is
    // added: 110 with shipping 10, then a charge of 15, gives 115.
    const Money amount = state_.invoiceAmount - state_.shippingCharges.value_or(Money()) + charge;
    change({.invoiceAmount = amount, .shippingCharges = charge});
    calculateMultiPayment();
}

void CheckoutCubit::updateShippingDetails(const QString &text) { change({.shippingDetails = text}); }
void CheckoutCubit::updateTransactionDate(const QString &text) { change({.transactionDate = text}); }
void CheckoutCubit::setPrintInvoice(bool print) { change({.printInvoice = print}); }
void CheckoutCubit::updateSellNote(const QString &text) { change({.sellNote = text}); }
void CheckoutCubit::updateStaffNote(const QString &text) { change({.staffNote = text}); }

QCoro::Task<> CheckoutCubit::updateInvoiceType(const QString &typeRef) {
    const QString type = typeRef;
    const bool web = type == QLatin1String("Web");
    // A web receipt needs the server; offline, the type stays as it was.
    if (web && !Helper::checkConnectivity()) {
        tell(Notice::of(translate(QStringLiteral("check_connectivity")), true).inCorner());
        co_return;
    }
    change({.invoiceType = type, .printWebInvoice = web});
}

QCoro::Task<bool> CheckoutCubit::onSubmit() {
    // After a successful save, a further call returns true without writing again.
    if (saved_) co_return true;
    QPointer<CheckoutCubit> self(this);
    // saleCreated switches the working label to "saving"; the last error is cleared so it cannot
    // outlive this attempt.
    CheckoutState loading = state_.copyWith({.isLoading = true, .saleCreated = true});
    loading.error.reset();
    emitState(loading);

    // Each failure stops the loading page, records why, and leaves the typed values in place.
    auto fail = [this](const QString &why) {
        qCWarning(lcCheckout).noquote() << "The checkout was not saved:" << why;
        change({.isLoading = false, .error = why});
        return false;
    };
    // The route named a sale that did not load; saving now would store a second sale.
    if (routeSellId() && !state_.sellId) co_return fail(QStringLiteral("the sale to pay is not stored"));
    if (state_.invoiceAmount.overflowed() || state_.pendingAmount.overflowed() || state_.changeReturn.overflowed())
        co_return fail(translate(QStringLiteral("amount_overflow")));
    const SaleRouteArguments &a = state_.arguments;
    // Every sale needs a positive branch, from the route or the stored row.
    const std::optional<qint64> branch = orStored(a.locationId, &SaleRecord::locationId);
    if (!branch || *branch <= 0) co_return fail(QStringLiteral("the sale has no branch"));

    Sell sell;
    // The invoice number is built from the current user (0 when none) and the current time.
    const QString invoiceNo = Sell::invoiceNumber(currentUserId().value_or(0), QDateTime::currentDateTime());
    SaleRecord sale = SaleRecord::made(orStored(a.customerId, &SaleRecord::contactId),
                                       orStored(a.discountAmount, &SaleRecord::discountAmount).value_or(Decimal{}),
                                       orStored(a.discountType, &SaleRecord::discountType), state_.invoiceAmount,
                                       invoiceNo, 0, *branch, state_.pendingAmount, QStringLiteral("final"),
                                       orStored(a.taxId, &SaleRecord::taxRateId), state_.transactionDate);
    sale.changeReturn = state_.changeReturn;
    sale.saleNote = state_.sellNote;
    sale.staffNote = state_.staffNote;
    sale.shippingCharges = state_.shippingCharges.value_or(Money());
    sale.shippingDetails = state_.shippingDetails;
    sale.payments = state_.payments;
    // The stored change line takes this checkout's change, which is 0 when none is given, and
    // keeps its id.
    if (returnLine_) {
        SalePaymentRecord change = *returnLine_;
        change.amount = state_.changeReturn;
        sale.payments << change;
    }
    SaleSave save;
    save.sellId = state_.sellId;
    save.sale = std::move(sale);
    save.removedPaymentIds = state_.deletedPaymentIds;
    // Line changes from the cart page are sent only when a stored sale is updated.
    if (edit_ && state_.sellId) {
        // The cart page's changes to the stored lines, in the same transaction.
        save.changedLines = edit_->changedLines();
        save.removedLineIds = edit_->removedLineIds();
    }
    const auto saved = sell.saveSale(save);
    if (!saved) co_return fail(saved.error);
    // Set before the upload, so a failed or abandoned upload never leads to a second save.
    saved_ = true;
    if (edit_) edit_->saved();
    const qint64 sellId = saved->sellId;
    // The saved id is published so that printInvoice can find the sale.
    change({.sellId = sellId});

    // Offline, the sale stays saved locally and no upload is tried.
    if (Helper::checkConnectivity()) {
        const SellUploadReport report = co_await sell.createApiSell(sellId);
        // The sale is already saved, so the result is still true.
        if (!self) co_return true;
        if (!report.ok()) {
            // A damaged entry's error is preferred, then a failed entry's, then the database
            // error.
            QString why = report.databaseError;
            if (!report.failed.isEmpty()) why = report.failed.first().error;
            if (!report.damaged.isEmpty()) why = report.damaged.first().error;
            qCWarning(lcCheckout).noquote() << "Sale" << sellId << "was saved but not uploaded:" << why;
            tell(Notice::warning(translate(QStringLiteral("sale_saved_not_sent"))).inCorner().about(NoticeTopic::KeptHere));
        }
        // The server's total differs from the till's: both figures.
        if (const QString told = report.noticeText(); !told.isEmpty()) tell(Notice::of(told, true).inCorner());
    }
    // sellId is published again together with the end of loading.
    change({.isLoading = false, .sellId = sellId});
    co_return true;
}

QCoro::Task<ReceiptOutcome> CheckoutCubit::printInvoice() {
    ReceiptOutcome outcome;
    // Printing needs a saved sale; without one, the error is recorded and nothing is printed.
    if (!state_.sellId) {
        outcome.error = QStringLiteral("no sale was saved");
        change({.error = outcome.error});
        co_return outcome;
    }
    QPointer<CheckoutCubit> self(this);
    const qint64 sellId = *state_.sellId;
    const Json taxId = jsonOrNull(orStored(state_.arguments.taxId, &SaleRecord::taxRateId));
    // With printing off, the receipt is shared as a PDF.
    const ReceiptAction action = state_.printInvoice ? ReceiptAction::Print : ReceiptAction::SharePdf;
    // Cash taken here (a new sale, a stored sale or a quotation paid now)
    // opens the counter's cash drawer after the receipt, or alone when no
    // receipt is printed; cash taken before does not.
    const bool cash = takesCash();
    outcome = co_await ReceiptPrinter::printSale(sellId, taxId, action, state_.printWebInvoice, cash);
    if (!self) co_return outcome;
    // When no receipt goes to the printer, the drawer is opened on its own, and only if the
    // counter printer is enabled.
    if (cash && action != ReceiptAction::Print && CounterPrinter::instance().enabled()) {
        const CounterPrinter::JobOutcome opened = co_await CounterPrinter::instance().openDrawer();
        if (!self) co_return outcome;
        // A drawer that fails to open is reported without changing the outcome.
        if (!opened.printed) tell(Notice::of(translate(opened.errorKey), true).inCorner());
    }
    if (!outcome.ok()) {
        change({.error = outcome.error});
        tell(Notice::of(translate(outcome.errorKey.isEmpty() ? QStringLiteral("something_went_wrong") : outcome.errorKey), true).inCorner());
    }
    co_return outcome;
}

QCoro::Task<> CheckoutCubit::finishInvoice() {
    // finishing_ is cleared only after a failed save, so after success every further press does
    // nothing.
    if (finishing_ || isClosed()) co_return;
    finishing_ = true;
    QPointer<CheckoutCubit> self(this);
    const bool saved = co_await onSubmit();
    if (!self) co_return;
    if (!saved) {
        // Nothing was written: everything typed stays and the cashier may try again.
        finishing_ = false;
        // Shows onSubmit's error, or a generic message when none was recorded.
        tell(Notice::of(state_.error.value_or(translate(QStringLiteral("something_went_wrong"))), true).inCorner());
        co_return;
    }
    // A failed receipt does not stop the checkout; printInvoice has already reported it.
    co_await printInvoice();
    if (!self || isClosed()) co_return;
    // Emitted only while the holder is still open.
    emit finished(nextRoute());
}
#include "moc_checkout_cubit.cpp"
