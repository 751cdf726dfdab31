/*
 * Downloads the counter's settings. Each SettingsFetcher subclass GETs one endpoint through
 * fetchData, checks the kind of the reply's "data" and replaces its key's rows with
 * System().replace. Whenever it stores nothing, it records a message for the user in failure_.
 * SystemApi::storeSettings starts all eight fetchers at once and waits for each; it then fails on
 * the first of the four required fetchers that recorded a failure. store runs the customer
 * download only after that succeeds.
 */
#include "system.h"
#include "apis/category_brand.h"
#include "apis/customer_api.h"
#include "apis/payment.h"
#include "apis/api_handler/api_error_handler.h"
#include "locale/my_localizations.h"
#include "models/system.h"
#include <QDebug>
#include <limits>

namespace {
// Packs a JSON value as a stored row: the value as text, with keyId set only for rows bound to one
// item, such as one branch's payment methods.
System::Row row(const Json &value, std::optional<int> keyId = std::nullopt) {
    return System::Row{keyId, dumpJson(value)};
}

QString unreadable() { return translate(QStringLiteral("server_reply_unreadable")); }
}  // namespace

// Only the last call's message survives, so failure() holds one cause; the path and the detail go
// to the debug log only.
void SettingsFetcher::fail(const QString &path, const QString &message, const QString &detail) {
    qDebug().noquote() << "Settings fetch failed:" << path << detail;
    failure_ = message;
}

QCoro::Task<std::optional<Json>> SettingsFetcher::fetchData(const QString &path) {
    const QString where = path;  // copied before the first suspension
    // Cleared first so that failure() describes this fetch alone when the same fetcher object is
    // used again.
    failure_.reset();
    const std::optional<QString> token = System().getToken();
    // Without a stored token no request is sent, and the user gets the generic message for an
    // unexpected failure.
    if (!token) {
        fail(where, ApiErrorHandler::getMessage(HttpFailure{HttpFailure::Kind::Unexpected, {}, std::nullopt}),
             QStringLiteral("no token stored, nothing sent"));
        co_return std::nullopt;
    }
    const QUrl url(endpoint(where));
    const HttpRequest request{"GET", url, forOrigin(url, getHeader(*token)), {}};
    const HttpResult result = co_await Http::send(request);
    if (!result.reply) {
        // A result with neither reply nor failure falls back to a default HttpFailure, so the user
        // still gets a message.
        const HttpFailure failure = result.failure.value_or(HttpFailure{});
        fail(where, ApiErrorHandler::userMessage(failure), failure.message);
        co_return std::nullopt;
    }
    if (!result.reply->ok()) {
        // The reply travels with the failure so that the handler can word the message from its
        // status.
        const HttpFailure failure{HttpFailure::Kind::BadResponse, {}, result.reply};
        fail(where, ApiErrorHandler::getMessage(failure), QStringLiteral("Status %1").arg(result.reply->status));
        co_return std::nullopt;
    }
    const std::optional<Json> body = result.reply->json();
    if (!body || !body->is_object()) {
        fail(where, unreadable(), QStringLiteral("reply is not a JSON object"));
        co_return std::nullopt;
    }
    // A missing "data" yields JSON null rather than nullopt. Nullopt means a failure is already
    // recorded, while null lets the caller's kind check record the reply as unreadable.
    auto it = body->find("data");
    co_return it == body->end() ? Json(nullptr) : *it;
}

void SettingsFetcher::unexpected(const QString &path, const std::optional<Json> &data) {
    // Only a present but wrong-kind value adds a failure; for example, null is logged as
    // "unexpected data null".
    if (data) fail(path, unreadable(), QStringLiteral("unexpected data ") + data->type_name());
}

void SettingsFetcher::notStored(const QString &path) {
    fail(path, translate(QStringLiteral("local_database_error")), QStringLiteral("the rows could not be written"));
}

QCoro::Task<Json> Business::get() {
    const QString path = QStringLiteral("/business-details");
    const std::optional<Json> data = co_await fetchData(path);
    if (!data || !data->is_object()) {
        unexpected(path, data);
        co_return Json::array();
    }
    // Stored as a one-element list [data], which is also what the caller receives.
    const Json stored = Json::array({*data});
    if (!System().replace("business", {row(stored)})) {
        notStored(path);
        co_return Json::array();
    }
    co_return stored;
}

QCoro::Task<> Permissions::get() {
    const QString path = QStringLiteral("/user/loggedin");
    const std::optional<Json> data = co_await fetchData(path);
    if (!data || !data->is_object()) {
        unexpected(path, data);
        co_return;
    }
    auto it = data->find("all_permissions");
    // No failure is recorded here, so storeSettings counts a record without the list as a success
    // and the old rows stay.
    if (it == data->end()) co_return;  // an administrator's record
    if (!it->is_array()) {
        unexpected(path, *it);
        co_return;
    }
    if (!System().replace("user_permissions", {row(*it)})) notStored(path);
}

QCoro::Task<Json> Location::get() {
    const QString path = QStringLiteral("/business-location");
    const std::optional<Json> data = co_await fetchData(path);
    if (!data || !data->is_array()) {
        unexpected(path, data);
        co_return Json::array();
    }
    // A branch without an id cannot be chosen or hold payment methods: it
    // is left out, the other branches are kept.
    Json branches = Json::array();
    QList<System::Row> methods;
    for (const Json &branch : *data) {
        const std::optional<qint64> id = jsonInt(branch, "id");
        // keyId is an int, so an id outside its range is dropped like a missing one: 3000000000
        // exceeds 2147483647 and that branch is skipped.
        if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) {
            qWarning().noquote() << "Settings fetch" << path << ": a branch without a usable id was left out";
            continue;
        }
        auto pm = branch.find("payment_methods");
        // Each kept branch gets exactly one payment-method row, JSON null when it lists none, so
        // both keys cover the same branches.
        methods.push_back(row(pm == branch.end() ? Json(nullptr) : *pm, int(*id)));
        branches.push_back(branch);
    }
    if (branches.empty()) {
        // Nothing to sell from: keep the branches of before.
        fail(path, translate(QStringLiteral("no_business_location")), QStringLiteral("no branch in the reply"));
        co_return Json::array();
    }
    // Both keys go to replace in one call, so the branches and their payment methods are written
    // together.
    const bool stored = System().replace(QList<System::KeyRows>{
        System::KeyRows{"location", {row(branches)}},
        System::KeyRows{"payment_method", methods},
    });
    if (!stored) {
        notStored(path);
        co_return Json::array();
    }
    co_return branches;
}

QCoro::Task<Json> SettingsFetcher::fetchList(const QString &path, const QString &key) {
    const QString where = path, stored = key;  // copied before the first suspension
    const std::optional<Json> data = co_await fetchData(where);
    if (!data || !data->is_array()) {
        unexpected(where, data);
        co_return Json::array();
    }
    if (!System().replace(stored, {row(*data)})) {
        notStored(where);
        co_return Json::array();
    }
    co_return *data;
}

QCoro::Task<Json> Tax::get() {
    const QString path = QStringLiteral("/tax"), key = QStringLiteral("tax");
    const Json list = co_await fetchList(path, key);
    co_return list;
}

QCoro::Task<Json> PaymentAccounts::get() {
    const QString path = QStringLiteral("/payment-accounts"), key = QStringLiteral("payment_accounts");
    const Json list = co_await fetchList(path, key);
    co_return list;
}

QCoro::Task<Outcome> SystemApi::store() {
    const Outcome settings = co_await storeSettings();
    // Customers are fetched only when every required setting was stored; otherwise the settings
    // failure is the outcome.
    if (!settings.ok) co_return settings;
    CustomerApi customers;
    const Outcome outcome = co_await customers.get();
    co_return outcome;
}

QCoro::Task<Outcome> SystemApi::storeSettings() {
    // The fetchers live in this frame until every request has completed.
    Business business;
    Permissions permissions;
    Brand brand;
    Category category;
    Payment payment;
    Tax tax;
    Location location;
    PaymentAccounts paymentAccounts;

    // Started in this order, each running up to its request before the next
    // starts, so all eight are in flight together.
    QCoro::Task<Json> businessDone = business.get();
    QCoro::Task<> permissionsDone = permissions.get();
    QCoro::Task<Json> brandDone = brand.get();
    QCoro::Task<Json> categoryDone = category.get();
    QCoro::Task<Json> paymentDone = payment.get();
    QCoro::Task<Json> taxDone = tax.get();
    QCoro::Task<Json> locationDone = location.get();
    QCoro::Task<Json> accountsDone = paymentAccounts.get();

    // These waits only fix the order of waiting. Every request is already running, so the whole
    // takes as long as the slowest fetcher, and one fetcher's failure stops none of the others.
    co_await businessDone;
    co_await permissionsDone;
    co_await brandDone;
    co_await categoryDone;
    co_await paymentDone;
    co_await taxDone;
    co_await locationDone;
    co_await accountsDone;

    // The counter cannot work without the business, the user's permissions,
    // the taxes and the branches: a failure of one of them fails the
    // download (its key keeps the rows of before), and the customers are
    // not fetched. The other fetchers absorb their failures.
    for (const SettingsFetcher *needed : {static_cast<const SettingsFetcher *>(&business),
                                          static_cast<const SettingsFetcher *>(&permissions),
                                          static_cast<const SettingsFetcher *>(&tax),
                                          static_cast<const SettingsFetcher *>(&location)}) {
        // The first failing fetcher in the order business, permissions, taxes, branches supplies
        // the message; failures of brand, category and payment are not looked at.
        if (needed->failure()) co_return Outcome::failed(*needed->failure());
    }
    co_return Outcome::success();
}

QCoro::Task<> System::refreshPermissionList() {
    // Permissions.get replaces "user_permissions" only with a list it has
    // received; a failed fetch leaves the stored list as it was.
    Permissions permissions;
    // The fetcher's failure() is not read, so a failed refresh goes unnoticed by the caller.
    co_await permissions.get();
}
