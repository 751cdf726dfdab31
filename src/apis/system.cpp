#include "system.h"
#include "apis/category_brand.h"
#include "apis/customer_api.h"
#include "apis/payment.h"
#include "models/system.h"
#include <QDebug>

namespace {
System::Row row(const Json &value, std::optional<int> keyId = std::nullopt) {
    return System::Row{keyId, dumpJson(value)};
}

// A fetch that came back with a "data" this fetcher cannot store.
void unexpected(const QString &path, const std::optional<Json> &data) {
    if (data) qDebug().noquote() << "Settings fetch failed:" << path << "unexpected data" << data->type_name();
}
}  // namespace

QCoro::Task<std::optional<Json>> SettingsFetcher::fetchData(const QString &path) {
    const QString where = path;  // copied before the first suspension
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qDebug().noquote() << "Settings fetch skipped, no token stored:" << where;
        co_return std::nullopt;
    }
    const QUrl url(endpoint(where));
    const HttpRequest request{"GET", url, forOrigin(url, getHeader(*token)), {}};
    const HttpResult result = co_await Http::send(request);
    if (!result.reply) {
        qDebug().noquote() << "Settings fetch failed:" << where << (result.failure ? result.failure->message : QString());
        co_return std::nullopt;
    }
    if (!result.reply->ok()) {
        qDebug().noquote() << "Settings fetch failed:" << where << "Status" << result.reply->status;
        co_return std::nullopt;
    }
    const std::optional<Json> body = result.reply->json();
    if (!body || !body->is_object()) {
        qDebug().noquote() << "Settings fetch failed:" << where << "reply is not a JSON object";
        co_return std::nullopt;
    }
    auto it = body->find("data");
    co_return it == body->end() ? Json(nullptr) : *it;
}

QCoro::Task<Json> Business::get() {
    const QString path = QStringLiteral("/business-details");
    const std::optional<Json> data = co_await fetchData(path);
    if (!data || !data->is_object()) {
        unexpected(path, data);
        co_return Json::array();
    }
    const Json stored = Json::array({*data});
    if (!System().replace("business", {row(stored)})) co_return Json::array();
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
    if (it == data->end()) co_return;  // an administrator's record
    if (!it->is_array()) {
        unexpected(path, *it);
        co_return;
    }
    System().replace("user_permissions", {row(*it)});
}

QCoro::Task<Json> Location::get() {
    const QString path = QStringLiteral("/business-location");
    const std::optional<Json> data = co_await fetchData(path);
    if (!data || !data->is_array()) {
        unexpected(path, data);
        co_return Json::array();
    }
    QList<System::Row> methods;
    for (const Json &branch : *data) {
        const std::optional<qint64> id = jsonInt(branch, "id");
        if (!id) {
            qDebug() << "Settings fetch failed: /business-location: a branch without an id";
            co_return Json::array();
        }
        auto pm = branch.find("payment_methods");
        methods.push_back(row(pm == branch.end() ? Json(nullptr) : *pm, int(*id)));
    }
    const bool stored = System().replace(QList<System::KeyRows>{
        System::KeyRows{"location", {row(*data)}},
        System::KeyRows{"payment_method", methods},
    });
    co_return stored ? *data : Json::array();
}

QCoro::Task<Json> SettingsFetcher::fetchList(const QString &path, const QString &key) {
    const QString where = path, stored = key;  // copied before the first suspension
    const std::optional<Json> data = co_await fetchData(where);
    if (!data || !data->is_array()) {
        unexpected(where, data);
        co_return Json::array();
    }
    if (!System().replace(stored, {row(*data)})) co_return Json::array();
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

    co_await businessDone;
    co_await permissionsDone;
    co_await brandDone;
    co_await categoryDone;
    co_await paymentDone;
    co_await taxDone;
    co_await locationDone;
    co_await accountsDone;

    CustomerApi customers;
    const Outcome outcome = co_await customers.get();
    co_return outcome;
}
