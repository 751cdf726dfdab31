/*
 * Holds the expense form's state: option lists for location, tax, category, sub category, payment
 * method and account, each led by a placeholder entry, built from locally stored system data and
 * from the expense category API. _initializeData fills the lists, offers again an earlier expense
 * that waits for a check, and then clears the loading flag. choose() keeps dependent choices in
 * step: a location reloads categories and payment details, a category rebuilds its sub categories,
 * and a method picks its linked account. onSubmit validates, builds the payload through
 * ExpenseManagement::createExpense and hands BackOfficeWrite::submit a spec that can send the
 * expense and find it in the server's list, then maps the outcome to a SubmitEnd and notices;
 * state changes end in publish().
 */
#include "states/expense_state.h"
#include "apis/expenses.h"
#include "helpers/backoffice_write.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/expenses.h"
#include "models/system.h"
#include "money.h"
#include <QDebug>
#include <QPointer>

namespace {
// The form's texts: key and English fallback.
const QHash<QString, QString> &fallbacks() {
    // Built once on first use; text() passes the English text here as the fallback of
    // safeTranslate, and a key missing from this table falls back to the key itself.
    static const QHash<QString, QString> t = {
        {"expenses", "Expenses"},
        {"clear_form", "Clear Form"},
        {"expense_details", "Expense Details"},
        {"location", "Location"},
        {"tax", "Tax"},
        {"expense_categories", "Expense Category"},
        {"please_select", "Please select"},
        {"sub_categories", "Sub Category"},
        {"expense_amount", "Expense Amount"},
        {"expense_note", "Expense Note"},
        {"payment_details", "Payment Details"},
        {"payment_amount", "Payment Amount"},
        {"payment_method", "Payment Method"},
        {"payment_account", "Payment Account"},
        {"no_options", "No options available"},
        {"expense_summary", "Expense Summary"},
        {"total", "Total"},
        {"submit", "Submit"},
        {"set_location", "set location"},
        {"tax_rate", "Tax rate"},
        {"none", "None"},
        {"select_method", "Select Method"},
        {"select_location", "Please select a location"},
        {"select_category", "Please select a category"},
        {"please_enter_expense_amount", "Please enter expense amount"},
        {"enter_valid_payment_amount", "Payment amount exceeds expense"},
        {"check_connectivity", "Please check your internet connection"},
        {"error_invalid_location", "Invalid location selected"},
        {"expense_added_successfully", "Expense added successfully"},
        {"error_submission", "Failed to submit expense"},
        {"select_payment_method", "Please choose how the expense was paid"},
        {"expense_categories_failed", "The expense categories could not be loaded. Choose the location again to retry."},
        {"write_not_confirmed",
         "The server did not confirm this. It is kept as typed: press \"Check with the server\" to look it up; it is "
         "sent again only if it is missing."},
        {"write_waits_for_check",
         "The server may still be at work on the earlier send, so nothing was sent. It waits for a check: press "
         "\"Check with the server\" again in a minute."},
        {"check_with_server", "Check with the server"},
        {"write_not_reached", "The server could not be reached, so nothing was sent. It is kept as typed: press \"Check with the server\" to send it."},
        {"write_needs_choice", "The server could not say whether it has this, so nothing was sent."},
        {"write_dropped", "It was not sent again. If the server did not get it, it is missing."},
        {"write_sent_late",
         "The server had not shown it within its working time, so it was sent again and is saved. The server may hold "
         "two: check its list for a second copy."},
        {"write_may_be_at_work",
         "The server does not show it yet but may still be making it, so nothing was sent. Press \"Check with the "
         "server\" again later: it is sent again only if the server still does not have it once it cannot be at work "
         "on it any more."},
        {"expense_outcome_unknown",
         "The server did not confirm the expense. It may have been recorded: check before submitting it again."},
    };
    return t;
}

// The sub category placeholder, also shown alone by entries(SubCategory) while the chosen category
// has no sub categories; its id 0 makes idOf and validate treat it as no choice.
const Json kSelect = Json{{"id", 0}, {"name", "Select"}};

// The name is a text key: entryText translates it only while the id is 0 and the name is still
// "set_location".
Json placeholderLocation() { return Json{{"id", 0}, {"name", "set_location"}}; }
// Amount 0, so summary() computes no tax while no rate is chosen.
Json placeholderTax() { return Json{{"id", 0}, {"name", "tax_rate"}, {"amount", 0}}; }
// An empty sub_categories list, so choosing the placeholder leaves the sub category list empty.
Json placeholderCategory() { return Json{{"id", 0}, {"name", "Select"}, {"sub_categories", Json::array()}}; }
// The placeholder method sends the name "name" with a zero payment; a
// payment above zero must name a real method.
Json placeholderMethod() {
    // "placeholder": true is the marker that entryText, validate and onSubmit test; "value" is a
    // text key that entryText translates.
    return Json{{"name", "name"}, {"value", "select_method"}, {"account_id", nullptr}, {"placeholder", true}};
}
// A null id is what entryText shows as "none" and what chooseMethodEntry matches for a method
// without an account.
Json placeholderAccount() { return Json{{"id", nullptr}, {"name", "none"}}; }

// The integer value of a method's account_id (a number or a text), null when
// it has none or it is no integer.
Json accountIdOf(const Json &method) {
    const Json v = jsonMember(method, "account_id");
    if (v.is_number_integer()) return v;
    if (v.is_string()) {
        bool ok = false;
        // Example: " 12 " trims and parses to 12; "12a" fails, logs the warning and yields null.
        const qint64 id = qs(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return Json(id);
        qWarning().noquote() << "A payment method's account is no account id; it links no account";
    }
    return Json(nullptr);
}

// Null gives the empty text, a string its trimmed text, anything else its JSON text, so the number
// 5 and the string " 5" both give "5" and match in setPaymentDetails.
QString idTextExpense(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return qs(v.get<std::string>()).trimmed();
    return qs(v.dump());
}

// What is typed, exact at the business precision; 0 when it spells no number.
Money amountOrZero(const QString &text) { return Money::fromInput(text); }
}  // namespace

// Every list starts with only its placeholder and every choice is that placeholder, so shown() and
// shownIndex() have an entry before any data arrives; the status retry reruns the whole opening.
ExpenseState::ExpenseState(QObject *parent) : StateHolder(parent) {
    status()->setRetry([this] { _initializeData(); });
    locations_ = Json::array({placeholderLocation()});
    taxes_ = Json::array({placeholderTax()});
    categories_ = Json::array({placeholderCategory()});
    subCategories_ = Json::array();
    methods_ = Json::array({placeholderMethod()});
    accounts_ = Json::array({placeholderAccount()});
    location_ = locations_[0];
    tax_ = taxes_[0];
    category_ = categories_[0];
    subCategory_ = kSelect;
    method_ = methods_[0];
    account_ = accounts_[0];
}

ExpenseState::~ExpenseState() = default;

QString ExpenseState::safeTranslate(const QString &key, const QString &fallback) { return ::safeTranslate(key, fallback); }

QString ExpenseState::text(const QString &key) { return safeTranslate(key, fallbacks().value(key, key)); }

// An entry without an integer id counts as 0, the same as a placeholder.
qint64 ExpenseState::idOf(const Json &entry) { return jsonInt(entry, "id").value_or(0); }

// Returns a copy of the list, so callers can't change the stored entries through it.
Json ExpenseState::entries(Field field) const {
    switch (field) {
    case Field::Location: return locations_;
    case Field::Tax: return taxes_;
    case Field::Category: return categories_;
    case Field::SubCategory: return subCategories_.empty() ? Json::array({kSelect}) : subCategories_;
    case Field::Method: return methods_;
    case Field::Account: return accounts_;
    }
    return Json::array();
}

// Entries are compared whole; a choice that is no longer in its list (after a rebuild) falls back
// to index 0, the placeholder.
int ExpenseState::shownIndex(Field field) const {
    const Json list = entries(field);
    const Json *chosen = nullptr;
    switch (field) {
    case Field::Location: chosen = &location_; break;
    case Field::Tax: chosen = &tax_; break;
    case Field::Category: chosen = &category_; break;
    case Field::SubCategory: chosen = &subCategory_; break;
    case Field::Method: chosen = &method_; break;
    case Field::Account: chosen = &account_; break;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == *chosen) return int(i);
    return 0;
}

Json ExpenseState::shown(Field field) const {
    const Json list = entries(field);
    // Null only for an empty list; otherwise the chosen entry or, if it left the list, the first
    // one.
    return list.empty() ? Json(nullptr) : list[size_t(shownIndex(field))];
}

// Placeholders show translated texts; real entries show their stored names, taxes as "name
// (amount%)" and methods by their label in "value".
QString ExpenseState::entryText(Field field, const Json &entry) {
    switch (field) {
    case Field::Location:
        return idOf(entry) == 0 && jsonText(entry, "name") == QLatin1String("set_location") ? text("set_location")
                                                                                              : jsonText(entry, "name");
    case Field::Tax: {
        const QString name = idOf(entry) == 0 ? text("tax_rate") : jsonText(entry, "name");
        return name + QStringLiteral(" (") + jsonText(entry, "amount", QStringLiteral("0")) + QStringLiteral("%)");
    }
    case Field::Category:
    case Field::SubCategory:
        // The placeholder entry keeps its stored name; it is shown in the language.
        return idOf(entry) == 0 && jsonText(entry, "name") == QLatin1String("Select") ? text("please_select")
                                                                                     : jsonText(entry, "name");
    case Field::Method:
        return jsonMember(entry, "placeholder") == Json(true) ? text("select_method") : jsonText(entry, "value");
    case Field::Account:
        return jsonMember(entry, "id").is_null() ? text("none") : jsonText(entry, "name");
    }
    return {};
}

// ---- opening

void ExpenseState::setLocationMap() {
    // Stored rows that are no objects or have no integer id are dropped; the name is copied as
    // text.
    locations_ = Json::array({placeholderLocation()});
    const Json stored = System().get(QStringLiteral("location"));
    if (stored.is_array())
        for (const Json &l : stored)
            if (l.is_object() && jsonInt(l, "id")) locations_.push_back(Json{{"id", l["id"]}, {"name", ss(jsonText(l, "name"))}});
}

void ExpenseState::setTaxMap() {
    // A tax amount stored as text is turned into a number by jsonNumber so summary() can read it.
    const Json stored = System().get(QStringLiteral("tax"));
    taxes_ = Json::array({placeholderTax()});
    if (stored.is_array())
        for (const Json &t : stored) {
            if (!t.is_object() || !jsonInt(t, "id")) continue;
            const Json amount = jsonMember(t, "amount");
            taxes_.push_back(Json{{"id", t["id"]},
                                  {"name", ss(jsonText(t, "name"))},
                                  {"amount", amount.is_number() ? amount : Json(jsonNumber(t, "amount"))}});
        }
}

// Each call takes a new number from categoryLoads_ and only the newest load may write the list;
// the list is reset to the placeholder at once, so no category of an earlier location stays
// choosable while the request runs.
QCoro::Task<> ExpenseState::setExpenseCategories() {
    QPointer<ExpenseState> self(this);
    const int load = ++categoryLoads_;
    categories_ = Json::array({placeholderCategory()});
    ExpenseApi api;
    const ExpenseApi::Categories result = co_await api.get();
    if (!self || load != categoryLoads_) co_return;  // a newer load answers for the list
    Json list = Json::array({placeholderCategory()});
    for (const Json &c : result.list) {
        if (!jsonInt(c, "id")) continue;
        const Json subs = jsonMember(c, "sub_categories");
        list.push_back(Json{{"id", c["id"]}, {"name", ss(jsonText(c, "name"))}, {"sub_categories", subs.is_array() ? subs : Json::array()}});
    }
    categories_ = std::move(list);
    // failedBefore makes the notice fire once when loading turns into failure, not on every failed
    // reload after it.
    const bool failedBefore = categoriesFailed_;
    categoriesFailed_ = result.failed;
    if (result.failed) categoriesFailure_ = result.failure;
    else categoriesFailure_.reset();
    publish();
    // At the opening the failed view tells it; a later reload's failure is told here.
    if (categoriesFailed_ && !failedBefore && !loading_) tell(Notice::of(text("expense_categories_failed"), true));
}

void ExpenseState::setPaymentDetails(qint64 locationId) {
    // The currency symbol is published before the lists are rebuilt; location 0 reads no methods,
    // so only the placeholders remain.
    const Json business = Helper::getFormattedBusinessDetails();
    currencySymbol_ = jsonText(business, "symbol");
    publish();
    const Json stored = locationId != 0 ? System().get(QStringLiteral("payment_method"), int(locationId)) : Json::array();
    const Json methods = stored.is_array() ? stored : Json::array();
    const Json storedAccounts = System().getPaymentAccounts();
    const Json accounts = storedAccounts.is_array() ? storedAccounts : Json::array();

    // Only accounts that some method of this location links through account_id are listed, each id
    // once; example: accounts 3 and 4 with one method whose account_id is "3" list only account 3.
    accounts_ = Json::array({placeholderAccount()});
    QStringList added;
    for (const Json &account : accounts) {
        const QString id = idTextExpense(jsonMember(account, "id"));
        if (id.isEmpty() || added.contains(id)) continue;
        bool linked = false;
        for (const Json &m : methods) linked = linked || (!jsonMember(m, "account_id").is_null() && idTextExpense(m["account_id"]) == id);
        if (!linked) continue;
        added << id;
        accounts_.push_back(Json{{"id", account["id"]}, {"name", ss(jsonText(account, "name"))}});
    }
    methods_ = Json::array({placeholderMethod()});
    for (const Json &m : methods)
        if (m.is_object())
            methods_.push_back(Json{{"name", ss(jsonText(m, "name"))}, {"value", ss(jsonText(m, "label"))}, {"account_id", accountIdOf(m)}});
    // The earlier choices belong to another location's lists, so both fall back to their
    // placeholders.
    method_ = methods_[0];
    account_ = accounts_[0];
    publish();
}

// Loading takes precedence over a failure; the loaded view carries the "saving" text while a
// submission runs.
std::optional<LoadStatus::View> ExpenseState::loadView() const {
    if (loading_) return LoadStatus::View::loading();
    if (openingFailure_) return LoadStatus::View::failed(*openingFailure_);
    return LoadStatus::View::loaded().workingOn(submitting_ ? text("saving") : QString());
}

// The local lists are filled synchronously before the category request is awaited;
// setPaymentDetails(0) leaves only the placeholder method until a location is chosen.
QCoro::Task<> ExpenseState::_initializeData() {
    QPointer<ExpenseState> self(this);
    loading_ = true;
    openingFailure_.reset();
    publish();
    setLocationMap();
    setTaxMap();
    setPaymentDetails(0);
    co_await setExpenseCategories();
    // The state may have been destroyed while the categories loaded; nothing after the await may
    // touch it then.
    if (!self) co_return;
    // An expense of an earlier form that waits for a check is offered again.
    const std::optional<Json> pending = BackOfficeWrite::pendingForm(QStringLiteral("expense"));
    if (pending) offerPending(*pending);
    loading_ = false;
    // Without the categories the form could never pass: the opening failed
    // (a later failed reload, on a branch chosen, is told under the field).
    openingFailure_ = categoriesFailure_;
    publish();
    Helper::syncCallLogs();
    // The user put off the question about it: it is asked again now (the
    // check comes first, so an expense the server shows by now is settled).
    if (pending && !openingFailure_ && BackOfficeWrite::questionOpen(QStringLiteral("expense"))) onSubmit();
}

// Restores an earlier form through choose(), so the dependent rules run in order: the category is
// set before its sub category, and the method before the account, since choosing a method resets
// the account.
void ExpenseState::offerPending(const Json &form) {
    // Chooses the first entry that matches; with no match the field keeps its current choice.
    auto pick = [this](Field field, const std::function<bool(const Json &)> &is) {
        const Json list = entries(field);
        for (size_t i = 0; i < list.size(); ++i)
            if (is(list[i])) {
                choose(field, int(i));
                return;
            }
    };
    // Branch 0 matches no location, so the location stays the placeholder.
    const qint64 branch = jsonInt(form, "location_id").value_or(0);
    for (const Json &l : locations_)
        if (idOf(l) == branch && branch != 0) {
            // The branch's payment details, without reading the categories again.
            location_ = l;
            setPaymentDetails(branch);
        }
    pick(Field::Tax, [&](const Json &e) { return idOf(e) == jsonInt(form, "tax_rate_id").value_or(0); });
    pick(Field::Category, [&](const Json &e) { return idOf(e) == jsonInt(form, "category_id").value_or(0); });
    pick(Field::SubCategory, [&](const Json &e) { return idOf(e) == jsonInt(form, "sub_category_id").value_or(0); });
    pick(Field::Method, [&](const Json &e) { return jsonText(e, "name") == jsonText(form, "method"); });
    pick(Field::Account, [&](const Json &e) { return jsonMember(e, "id") == jsonMember(form, "account_id"); });
    expenseAmount_ = jsonText(form, "expense_amount");
    paymentAmount_ = jsonText(form, "payment_amount");
    note_ = jsonText(form, "note");
    // The next retry button reads "Check with the server", since this expense may already be on
    // the server.
    awaitingCheck_ = true;
    publish();
}

// ---- choices

void ExpenseState::chooseMethodEntry(const Json &method) {
    // The account becomes the one whose id equals the method's account_id, otherwise the
    // placeholder; the placeholder method's null account_id matches the placeholder account.
    method_ = method;
    account_ = accounts_[0];
    for (const Json &a : accounts_)
        if (jsonMember(a, "id") == jsonMember(method, "account_id")) account_ = a;
}

// An index outside the shown list does nothing; any valid choice clears the validation messages.
void ExpenseState::choose(Field field, int index) {
    const Json list = entries(field);
    if (index < 0 || size_t(index) >= list.size()) return;
    const Json entry = list[size_t(index)];
    messages_.clear();
    switch (field) {
    case Field::Location: {
        location_ = entry;
        // The category is reset and published before the reload starts, so the screen never shows
        // a category of the earlier location.
        category_ = placeholderCategory();
        publish();
        setExpenseCategories();  // not waited for
        setPaymentDetails(idOf(entry));
        // methods_ was just rebuilt, so its first entry is the placeholder method and the account
        // falls back with it.
        chooseMethodEntry(methods_[0]);
        break;
    }
    case Field::Tax: tax_ = entry; break;
    case Field::Category: {
        category_ = entry;
        subCategory_ = kSelect;
        subCategories_ = Json::array();
        // Sub categories without an integer id are dropped.
        const Json subs = jsonMember(entry, "sub_categories");
        if (subs.is_array())
            for (const Json &s : subs)
                if (jsonInt(s, "id")) subCategories_.push_back(Json{{"id", s["id"]}, {"name", ss(jsonText(s, "name"))}});
        break;
    }
    case Field::SubCategory: subCategory_ = entry; break;
    case Field::Method: chooseMethodEntry(entry); break;
    case Field::Account: {
        account_ = entry;
        // The method remembers the account until the method list is rebuilt.
        const int m = shownIndex(Field::Method);
        // shownIndex(Method) indexes methods_ itself, and method_ is reassigned to the edited
        // entry so the equality lookup in shownIndex still finds it.
        if (size_t(m) < methods_.size()) {
            methods_[size_t(m)]["account_id"] = jsonMember(entry, "id");
            method_ = methods_[size_t(m)];
        }
        break;
    }
    }
    publish();
}

// An unchanged text publishes nothing.
void ExpenseState::setExpenseAmount(const QString &t) {
    if (t == expenseAmount_) return;
    expenseAmount_ = t;
    publish();
}
void ExpenseState::setPaymentAmount(const QString &t) {
    if (t == paymentAmount_) return;
    paymentAmount_ = t;
    publish();
}
// The note is read by neither summary() nor validate(), so its change publishes nothing.
void ExpenseState::setNote(const QString &t) { note_ = t; }

// ---- summary and checks

QList<ExpenseState::SummaryRow> ExpenseState::summary() const {
    // Untyped or unreadable amounts count as 0; example: an expense of 100 at a tax amount of 5
    // gives a tax of 5 and a total of 105.
    const Money amount = amountOrZero(expenseAmount_);
    const Decimal rate = Decimal::fromJson(jsonMember(shown(Field::Tax), "amount")).value_or(Decimal{});
    const Money tax = amount.percent(rate, Money::precision());
    const Money total = amount + tax;
    const Money payment = amountOrZero(paymentAmount_);
    auto money = [](const Money &a) { return Helper::formatAmount(a); };
    return {
        {text("expense_amount"), money(amount), false},
        {text("tax") + QStringLiteral(" (") + Money::fromDecimal(rate, qMax(0, rate.scale)).toString() + QStringLiteral("%)"), money(tax), false},
        {text("total"), money(total), true},
        {text("payment_amount"), money(payment), false},
    };
}

// Maps a field key to its message; an empty result means the form may be sent.
QHash<QString, QString> ExpenseState::validate() const {
    QHash<QString, QString> out;
    if (idOf(shown(Field::Location)) == 0) out.insert("location", text("select_location"));
    if (idOf(shown(Field::Category)) == 0)
        out.insert("category", categoriesFailed_ ? text("expense_categories_failed") : text("select_category"));
    // Only an empty text is missing here; a text that spells no number passes as 0.
    if (expenseAmount_.isEmpty()) out.insert("expense_amount", text("please_enter_expense_amount"));
    const Money expense = amountOrZero(expenseAmount_);
    // An empty payment counts as 0.00; example: an expense of 50 with a payment of 60 fails on
    // payment_amount, while with no expense typed no payment is too high.
    const Money payment = amountOrZero(paymentAmount_.isEmpty() ? QStringLiteral("0.00") : paymentAmount_);
    if (expense.isPositive() && payment > expense) out.insert("payment_amount", text("enter_valid_payment_amount"));
    // A positive payment needs a real method; a payment of 0 may keep the placeholder.
    if (payment.isPositive() && jsonMember(shown(Field::Method), "placeholder") == Json(true))
        out.insert("payment_method", text("select_payment_method"));
    return out;
}

// ---- submission

BackOfficeWrite::Spec ExpenseState::expenseWrite(const ExpenseManagement::Input &input, const Json &payload) {
    BackOfficeWrite::Spec spec;
    spec.kind = QStringLiteral("expense");
    // What makes the expense this one: everything typed and chosen, not the
    // time. No method is kept as the placeholder's name, as files written
    // before such an expense sent no payment line hold it.
    const QString method = input.methodName.isEmpty() ? QStringLiteral("name") : input.methodName;
    spec.identity = Json{{"location_id", input.locationId},     {"tax_rate_id", input.taxId},
                         {"category_id", input.categoryId},     {"sub_category_id", input.subCategoryId},
                         {"method", ss(method)},       {"account_id", input.accountId ? Json(*input.accountId) : Json(nullptr)},
                         {"final_total", payload["final_total"]}, {"payment", payload["payment"].empty() ? Json(0.0) : payload["payment"][0]["amount"]},
                         {"note", ss(input.note)}};
    const qint64 locationId = input.locationId;
    // Each send is a copy of the payload with the reference number BackOfficeWrite hands in.
    spec.send = [payload](QString ref) -> QCoro::Task<BackOfficeWrite::Sent> {
        Json body = payload;
        body["ref_no"] = ss(ref);  // the server keeps the client's reference number
        ExpenseApi api;
        const HttpResult r = co_await api.create(body);
        // A reply is accepted as made only when it has no "error" member.
        BackOfficeWrite::Sent sent = BackOfficeWrite::read(r, [](int, const Json &reply) { return !reply.contains("error"); });
        // A success status over an "error" member is a refusal.
        if (sent.kind == BackOfficeWrite::Sent::Kind::Unclear && r.reply && r.reply->ok() && sent.reply.is_object() &&
            sent.reply.contains("error")) {
            sent.kind = BackOfficeWrite::Sent::Kind::Refused;
            sent.message = ExpenseApi::reasonOf(sent.reply);
        }
        co_return sent;
    };
    spec.find = [locationId, payload](BackOfficeWriteRow pending,
                                      QList<BackOfficeWriteRow> claimed) -> QCoro::Task<BackOfficeWrite::Lookup> {
        // The days of its transaction date (the list filters by it) and of
        // its first send, each with the days beside it.
        const QDate made = QDateTime::fromMSecsSinceEpoch(pending.madeAt).date();
        const QDate dated = QDate::fromString(jsonText(payload, "transaction_date").left(10), QStringLiteral("yyyy-MM-dd"));
        const QDate from = dated.isValid() ? std::min(dated, made) : made;
        const QDate to = dated.isValid() ? std::max(dated, QDate::currentDate()) : QDate::currentDate();
        ExpenseApi api;
        const QString address = api.listAddress(locationId, from.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")),
                                                to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        const BackOfficeWrite::ListRead rows = co_await BackOfficeWrite::readAllPages(address);
        // A list that could not be read is passed on as unread, not as absent.
        if (!rows) co_return rows.notRead();
        // Rows are matched by ref_no, and otherwise by location, final total, notes and category
        // equal to the payload's.
        co_return BackOfficeWrite::match(*rows, pending, claimed, "ref_no", [&payload](const Json &row) {
            return jsonInt(row, "location_id") == jsonInt(payload, "location_id") &&
                   Money::fromJson(jsonMember(row, "final_total")) == Money::fromJson(payload["final_total"]) &&
                   jsonText(row, "additional_notes") == jsonText(payload, "additional_notes") &&
                   jsonInt(row, "expense_category_id") == jsonInt(payload, "expense_category_id");
        });
    };
    return spec;
}

QCoro::Task<ExpenseState::SubmitEnd> ExpenseState::onSubmit() {
    // The checks run in order: busy, offline, then validation, whose messages are published before
    // anything is sent.
    if (submitting_) co_return SubmitEnd::Busy;  // one submission at a time
    if (!Helper::checkConnectivity()) {
        tell(Notice::of(text("check_connectivity"), true));
        co_return SubmitEnd::Offline;
    }
    messages_ = validate();
    publish();
    if (!messages_.isEmpty()) co_return SubmitEnd::Invalid;

    QPointer<ExpenseState> self(this);
    submitting_ = true;
    publish();
    SubmitEnd end = SubmitEnd::Failed;
    bool sentLate = false;
    const Json location = shown(Field::Location);
    // A second check of the location, after validation, before any payload is built.
    if (idOf(location) == 0) {
        tell(Notice::of(text("error_invalid_location"), true));
    } else {
        ExpenseManagement::Input input;
        input.locationId = idOf(location);
        input.taxId = idOf(shown(Field::Tax));
        input.categoryId = idOf(shown(Field::Category));
        input.subCategoryId = idOf(shown(Field::SubCategory));
        // No method chosen (a payment of 0): no payment line is sent.
        if (jsonMember(shown(Field::Method), "placeholder") != Json(true))
            input.methodName = jsonText(shown(Field::Method), "name");
        // The account's integer id; the placeholder's null id yields none.
        input.accountId = jsonInt(shown(Field::Account), "id");
        input.expenseAmount = expenseAmount_;
        input.paymentAmount = paymentAmount_;
        input.note = note_;
        input.at = clock();
        const std::optional<Json> payload = ExpenseManagement::createExpense(input);
        // createExpense gives no payload for input it cannot turn into one; the expense is then
        // not sent.
        if (!payload) {
            tell(Notice::of(text("error_submission"), true));
        } else {
            BackOfficeWrite::Spec write = expenseWrite(input, *payload);
            // The form stored with a pending write is the identity plus the amounts as typed: the
            // keys offerPending reads back.
            write.form = write.identity;
            write.form["expense_amount"] = ss(expenseAmount_);
            write.form["payment_amount"] = ss(paymentAmount_);
            const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
            // Destroyed during the send: nothing else is touched.
            if (!self) co_return SubmitEnd::Failed;
            // Set from the write's result, so later retry buttons say whether they check first.
            awaitingCheck_ = result.pending();
            switch (result.end) {
            case BackOfficeWrite::End::Sent:
            case BackOfficeWrite::End::Found:
                end = SubmitEnd::Sent;
                sentLate = result.sentLate;
                break;
            case BackOfficeWrite::End::Refused:
                end = SubmitEnd::Refused;
                tell(Notice::error(result.message.isEmpty() ? text("error_submission") : result.message).onBar());
                break;
            case BackOfficeWrite::End::Failed: tell(withRetry(Notice::error(text("error_submission")))); break;
            default:
                // Sent again only after the server is asked whether it has it (the retry does that first).
                end = result.end == BackOfficeWrite::End::Unclear ? SubmitEnd::Unknown : SubmitEnd::WaitsForCheck;
                tell(withRetry(Notice::error(text(result.messageKey()))));
                break;
            }
        }
    }
    // The busy flag is cleared on every path before the success notices and done().
    submitting_ = false;
    publish();
    // done() is emitted only when the expense was sent or found on the server.
    if (end == SubmitEnd::Sent) {
        tell(Notice::of(text("expense_added_successfully"), false));
        if (sentLate) tell(Notice::warning(text("write_sent_late")).inCorner());
        emit done();
    }
    co_return end;
}

Notice ExpenseState::withRetry(const Notice &notice) {
    // The action holds a guarded pointer, so a press after the state is gone does nothing.
    QPointer<ExpenseState> self(this);
    // After a send without a confirmation the action checks with the server first, and says so.
    const QString action = text(awaitingCheck_ ? QStringLiteral("check_with_server") : QStringLiteral("retry"));
    return notice.onBar().withAction(action, QStringLiteral("retryButton"), [self] {
        if (self) self->onSubmit();
    });
}

// Every choice returns to its placeholder and the typed texts are emptied; the loaded lists stay.
void ExpenseState::resetForm() {
    messages_.clear();
    location_ = locations_[0];
    tax_ = taxes_[0];
    category_ = categories_[0];
    subCategory_ = kSelect;
    subCategories_ = Json::array();
    method_ = methods_[0];
    account_ = accounts_[0];
    expenseAmount_.clear();
    paymentAmount_.clear();
    note_.clear();
    publish();
}
#include "moc_expense_state.cpp"
