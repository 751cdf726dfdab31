/*
 * Holds the state of a screen where a customer pays toward their due. start fills the customer,
 * method and account lists, then the location list, from stored settings. pickCustomer fetches the
 * chosen customer's due from the server, and only after a successful fetch does it set
 * paidCustomerId_, which the payment body uses. chooseLocation reloads that location's methods and
 * accounts. onSubmit validates the amount and choices, then submits through BackOfficeWrite, with
 * a lookup that matches server rows by the note holding the client's reference.
 */
#include "states/contact_payment_state.h"
#include "locale/my_localizations.h"
#include "helpers/backoffice_write.h"
#include "apis/contact_payment.h"
#include "helpers/helper.h"
#include "models/contact_model.h"
#include "models/system.h"
#include "money.h"
#include <QPointer>
#include <cmath>

namespace {
// The text of an id as the stored settings may hold it (a number or a text).
QString idTextContactPayment(const Json &id) {
    // "12" gives "12", 12.0 gives "12", and 12.5 or null give empty text.
    if (id.is_string()) return qs(id.get<std::string>()).trimmed();
    if (id.is_number_integer()) return qs(id.dump());
    if (id.is_number()) {
        const double v = id.get<double>();
        if (std::floor(v) == v) return QString::number(qint64(v));
    }
    return {};
}

Json integerOrNullContactPayment(const Json &v) {
    const QString text = idTextContactPayment(v);
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Anything that is no whole number gives null.
    return ok ? Json(n) : Json(nullptr);
}

// An amount exactly as the text spells it (the due has four decimals);
// nullopt for text that is no number.
std::optional<Money> exact(const QString &text) {
    const std::optional<Decimal> value = Decimal::parse(text);
    // A value with more than six decimals is refused; others keep every decimal they spell, so
    // "120.5000" is compared exactly.
    if (!value || value->scale > 6) return std::nullopt;
    return Money::fromDecimal(*value, 6);
}
}  // namespace

// Every chosen value starts at a placeholder entry, so the lists and choices are never empty
// before start.
ContactPaymentState::ContactPaymentState(QObject *parent)
    : StateHolder(parent, Opens::Ready),
      chosenCustomer_(selectCustomerEntry()),
      locations_(Json::array({setLocationEntry()})),
      chosenLocation_(setLocationEntry()),
      placeholder_(placeholderMethod()),
      accounts_(Json::array({noAccount()})),
      chosenAccount_(noAccount()) {
    // "retry" of a due that failed: the same customer asked again.
    status()->setRetry([this] { pickCustomer(chosenCustomer_); });
}

ContactPaymentState::~ContactPaymentState() { close(); }

// An id of 0 marks the placeholder, meaning that nothing is chosen yet.
Json ContactPaymentState::selectCustomerEntry() { return Json{{"id", 0}, {"name", "Select Customer"}, {"mobile", " - "}}; }
Json ContactPaymentState::setLocationEntry() { return Json{{"id", 0}, {"name", "Set Location"}}; }
Json ContactPaymentState::placeholderMethod() { return Json{{"name", "name"}, {"value", "value"}, {"account_id", nullptr}}; }
Json ContactPaymentState::noAccount() { return Json{{"id", nullptr}, {"name", "None"}}; }

void ContactPaymentState::start() {
    // Methods are read for chosenLocation_, which is still the placeholder at this point.
    selectCustomer();
    setPaymentDetails();
    setLocationMap();
}

void ContactPaymentState::selectCustomer() {
    Json list = Json::array({selectCustomerEntry()});
    // The placeholder stays first, ahead of the stored contacts.
    for (const Json &c : Contact().get())
        list.push_back(Json{{"id", jsonMember(c, "id")}, {"name", jsonMember(c, "name")}, {"mobile", jsonMember(c, "mobile")}});
    customers_ = std::move(list);
    publish();
}

void ContactPaymentState::setLocationMap() {
    Json list = Json::array();
    const Json stored = System().get(QStringLiteral("location"));
    if (stored.is_array())
        for (const Json &l : stored)
            if (l.is_object()) list.push_back(Json{{"id", jsonMember(l, "id")}, {"name", jsonMember(l, "name")}});
    // The "Set Location" entry is dropped from the list, while chosenLocation_ keeps it until
    // chooseLocation picks a stored one.
    locations_ = std::move(list);
    publish();
}

void ContactPaymentState::setPaymentDetails() {
    currencySymbol_ = jsonText(Helper::getFormattedBusinessDetails(), "symbol");
    publish();
    System system;
    const std::optional<qint64> locationId = jsonInt(chosenLocation_, "id");
    // A location without an id has no methods.
    Json stored = locationId ? system.get(QStringLiteral("payment_method"), int(*locationId)) : Json::array();
    if (!stored.is_array()) stored = Json::array();
    Json accounts = Json::array({noAccount()});
    Json storedAccounts = system.getPaymentAccounts();
    QStringList taken;
    if (storedAccounts.is_array())
        for (const Json &a : storedAccounts) {
            const QString id = idTextContactPayment(jsonMember(a, "id"));
            // The same rule as at checkout: an account is listed only once, and only if one of
            // this location's methods names its id.
            if (id.isEmpty() || taken.contains(id)) continue;
            bool named = false;
            for (const Json &m : stored) named = named || idTextContactPayment(jsonMember(m, "account_id")) == id;
            if (!named) continue;
            taken << id;
            accounts.push_back(Json{{"id", jsonMember(a, "id")}, {"name", jsonMember(a, "name")}});
        }
    accounts_ = std::move(accounts);
    Json methods = Json::array();
    for (const Json &m : stored)
        if (m.is_object())
            methods.push_back(Json{{"name", jsonMember(m, "name")},
                                   {"value", jsonMember(m, "label")},
                                   {"account_id", integerOrNullContactPayment(jsonMember(m, "account_id"))}});
    methods_ = std::move(methods);
    // Keeps the chosen index within the new list: 3 with two methods becomes 1, and no methods
    // gives -1.
    chosenMethodIndex_ = methods_.empty() ? -1 : qMin(qMax(chosenMethodIndex_, 0), int(methods_.size()) - 1);
    publish();
}

Json ContactPaymentState::searchCustomers(const QString &text) const {
    Json out = Json::array();
    // Names match case-insensitively; mobiles match as an exact substring.
    const QString lower = text.toLower();
    for (const Json &c : customers_)
        if (jsonText(c, "name").toLower().contains(lower) || jsonText(c, "mobile").contains(text)) out.push_back(c);
    return out;
}

QCoro::Task<> ContactPaymentState::pickCustomer(Json entry) {
    const Json picked = entry;
    QPointer<ContactPaymentState> self(this);
    // The counter marks the latest pick, so a reply to an earlier pick can be told apart.
    const int pick = ++pick_;
    chosenCustomer_ = picked;
    // Until this customer's due has loaded, no payment can be made for anyone.
    paidCustomerId_ = 0;
    due_ = QStringLiteral("0.00");
    amountError_.clear();
    publish();
    loadingDue_ = false;  // the due of an earlier pick is no longer waited for
    const qint64 id = jsonInt(picked, "id").value_or(0);
    // The placeholder (id 0) loads nothing and clears any failure.
    if (id == 0 || isClosed()) {
        dueFailure_.reset();  // nobody's due: the screen asks for a customer
        publish();
        co_return;
    }
    if (!Helper::checkConnectivity()) {
        // Offline is shown in place of the due, so retry can ask again.
        dueFailure_ = LoadFailure{LoadFailure::Kind::NoConnection, 0, {}, QStringLiteral("offline")};
        publish();
        tell(Notice::info(translate(QStringLiteral("check_connectivity"))));
        co_return;
    }
    loadingDue_ = true;
    dueFailure_.reset();
    publish();
    ContactPaymentApi api;
    const ContactPaymentApi::Due due = co_await api.getCustomerDue(id);
    if (!self || isClosed()) co_return;
    // The newer pick owns loadingDue_ and the screen, so this reply must leave them alone.
    if (pick != pick_) co_return;  // another customer was picked meanwhile: that pick goes on
    loadingDue_ = false;
    if (!due.text) {
        // Shown in place of the due, with "retry"; never as a due of 0.
        dueFailure_ = due.failure;
        publish();
        co_return;
    }
    due_ = *due.text;
    paidCustomerId_ = id;
    // The typed amount is cleared and formReset emitted, so the form starts afresh for this
    // customer.
    amount.clear();
    awaitingCheck_ = false;  // another customer's due: another payment
    emit formReset();
    publish();
}

void ContactPaymentState::chooseLocation(int index) {
    if (index < 0 || index >= int(locations_.size())) return;
    chosenLocation_ = locations_[size_t(index)];
    // The index is reset to 0, and setPaymentDetails clamps it to the new list.
    chosenMethodIndex_ = 0;
    setPaymentDetails();
    // Must follow setPaymentDetails, which replaces accounts_.
    accountOfMethod();
    publish();
}

void ContactPaymentState::chooseMethod(int index) {
    if (index < 0 || index >= int(methods_.size())) return;
    chosenMethodIndex_ = index;
    accountOfMethod();
    publish();
}

void ContactPaymentState::accountOfMethod() {
    const QString accountId = idTextContactPayment(jsonMember(chosenMethod(), "account_id"));
    // Defaults to "None"; a method without an account id never matches an account.
    chosenAccount_ = noAccount();
    for (const Json &a : accounts_)
        if (!accountId.isEmpty() && idTextContactPayment(jsonMember(a, "id")) == accountId) chosenAccount_ = a;
}

void ContactPaymentState::chooseAccount(int index) {
    if (index < 0 || index >= int(accounts_.size())) return;
    chosenAccount_ = accounts_[size_t(index)];
    // The method entry keeps the account: choosing the method again brings it back.
    if (chosenMethodIndex_ >= 0 && chosenMethodIndex_ < int(methods_.size()))
        methods_[size_t(chosenMethodIndex_)]["account_id"] = integerOrNullContactPayment(jsonMember(chosenAccount_, "id"));
    publish();
}

std::optional<QString> ContactPaymentState::validateAmount(const QString &text, const QString &due) {
    const QString invalid = QStringLiteral("enter_valid_payment_amount");
    const std::optional<Decimal> typed = Decimal::parse(text);
    // More decimals than the currency has is no amount that can be paid
    // (the field keeps the currency's).
    const int p = Money::precision();
    // With a precision of 2, "1.005" is refused, as is any text that is no number.
    if (!typed || typed->scale > p) return invalid;
    const std::optional<Money> value = exact(text), limit = exact(due);
    // The amount must be at least one smallest unit (0.01 at precision 2) and at most the due:
    // "120.50" against a due of "120.5000" passes.
    if (!value || !limit || *value < Money::fromUnits(1, p) || *value > *limit) return invalid;
    return std::nullopt;
}

Json ContactPaymentState::paymentBody(const QDateTime &at) const {
    const Json &method = chosenMethod();
    return Json{{"contact_id", paidCustomerId_},
                {"amount", Money::fromInput(amount, Money::precision()).toJson()},
                {"method", jsonMember(method, "name")},
                {"account_id", jsonMember(method, "account_id")},
                {"paid_on", ss(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))}};
}

BackOfficeWrite::Spec ContactPaymentState::paymentWrite(const Json &body) {
    BackOfficeWrite::Spec spec;
    spec.kind = QStringLiteral("contact_payment");
    // One payment of this customer, amount, method and account (not its time).
    spec.identity = Json{{"contact_id", body["contact_id"]},
                         {"amount", body["amount"]},
                         {"method", body["method"]},
                         {"account_id", body["account_id"]}};
    spec.send = [body](QString ref) -> QCoro::Task<BackOfficeWrite::Sent> {
        Json sent = body;
        sent["note"] = ss(ref);  // the payment's note holds the client's reference
        ContactPaymentApi api;
        const HttpResult r = co_await api.postContactPayment(std::move(sent));
        co_return BackOfficeWrite::read(r, [](int, const Json &) { return true; });
    };
    spec.find = [body](BackOfficeWriteRow pending,
                       QList<BackOfficeWriteRow> claimed) -> QCoro::Task<BackOfficeWrite::Lookup> {
        const BackOfficeWrite::ListRead rows =
            co_await BackOfficeWrite::readAllPages(ContactPaymentApi::paymentsAddress(jsonInt(body, "contact_id").value_or(0)));
        if (!rows) co_return rows.notRead();
        // A row matches on its note (the reference), and also on the same amount and method.
        co_return BackOfficeWrite::match(*rows, pending, claimed, "note", [&body](const Json &row) {
            return Money::fromJson(jsonMember(row, "amount")) == Money::fromJson(body["amount"]) &&
                   jsonText(row, "method") == jsonText(body, "method");
        });
    };
    return spec;
}

std::optional<LoadStatus::View> ContactPaymentState::loadView() const {
    // The due's loading and its failure both take the place of the form; otherwise the form shows
    // "saving" while sending.
    if (loadingDue_) return LoadStatus::View::loading();
    if (dueFailure_) return LoadStatus::View::failed(*dueFailure_);
    return LoadStatus::View::loaded().workingOn(sending_ ? translate(QStringLiteral("saving")) : QString());
}

QCoro::Task<> ContactPaymentState::onSubmit() {
    // Refuses a second submit while one is sending or while a due is still loading.
    if (sending_ || loadingDue_ || isClosed()) co_return;
    QPointer<ContactPaymentState> self(this);
    if (!Helper::checkConnectivity()) {
        tell(Notice::info(translate(QStringLiteral("check_connectivity"))));
        co_return;
    }
    amountError_.clear();
    // The amount is checked only when a customer's due is shown; otherwise the customer check
    // below reports the problem.
    if (detailsShown())
        if (auto error = validateAmount(amount, due_)) {
            amountError_ = *error;
            publish();
            co_return;
        }
    publish();
    // A location must be chosen, and the placeholder's id of 0 does not count.
    if (jsonInt(chosenLocation_, "id").value_or(0) == 0) {
        tell(Notice::info(translate(QStringLiteral("error_invalid_location"))));
        co_return;
    }
    if (!detailsShown()) {
        tell(Notice::info(translate(QStringLiteral("please_pick_customer"))));
        co_return;
    }
    if (methods_.empty() || chosenMethodIndex_ < 0) {
        tell(Notice::info(translate(QStringLiteral("please_choose_payment_method"))));
        co_return;
    }
    sending_ = true;
    publish();
    const Json body = paymentBody(clock());
    const BackOfficeWrite::Spec write = paymentWrite(body);
    const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
    if (!self || isClosed()) co_return;
    sending_ = false;
    // Records whether the write is still waiting to be confirmed.
    awaitingCheck_ = result.pending();
    publish();
    switch (result.end) {
    // Sent and Found both end in paid. The other ends report an error and return without emitting
    // it.
    case BackOfficeWrite::End::Sent:
    case BackOfficeWrite::End::Found:
        if (result.sentLate) tell(Notice::warning(translate(QStringLiteral("write_sent_late"))).inCorner());
        break;
    case BackOfficeWrite::End::Refused:
        if (result.message.isEmpty()) tell(Notice::error(translate(QStringLiteral("payment_refused"))).onBar());
        else tell(Notice::error(result.message).onBar());
        co_return;
    case BackOfficeWrite::End::Failed: tell(Notice::error(translate(QStringLiteral("payment_refused"))).onBar()); co_return;
    default: tell(Notice::error(translate(result.messageKey())).onBar()); co_return;
    }
    emit paid();
}
#include "moc_contact_payment_state.cpp"
