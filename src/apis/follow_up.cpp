/*
 * Follow-up client calls. The two GETs accept only a success status whose JSON body holds a "data"
 * list; the POST and PUT log how they failed and return the reply unchanged. The helpers above
 * give the logged reason (the status, or the transport's message) and test whether a success reply
 * is a real answer from the server.
 */
#include "apis/follow_up.h"
#include "models/follow_up_model.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFollowUp, "tillvoro.followup")

namespace {
QString why(const HttpResult &r) {
    if (r.reply) return QStringLiteral("status %1").arg(r.reply->status);
    return r.failure ? r.failure->message : QString();
}
// A success status with a body that is not JSON (a proxy's or portal's
// page) is no answer of the server: nothing says the follow-up was saved.
bool answered(const HttpReply &reply) { return !reply.ok() || reply.json().has_value(); }
}  // namespace

QCoro::Task<FollowUpApi::Categories> FollowUpApi::getFollowUpCategories() {
    const HttpResult r = co_await getAuthorized(QUrl(endpoint(QStringLiteral("/taxonomy?type=followup_category"))));
    std::optional<Json> body;
    if (r.reply && r.reply->ok()) body = r.reply->json();
    const Json data = body ? jsonMember(*body, "data") : Json(nullptr);
    if (!data.is_array()) {
        qCWarning(lcFollowUp).noquote() << "Failed to load the follow-up categories:" << why(r);
        co_return Categories{std::nullopt, LoadFailure::of(r)};
    }
    QList<Category> list;
    // Entries whose id categoryId rejects are dropped. An empty "data" array gives a set but empty
    // list, not a failure.
    for (const Json &c : data)
        if (const std::optional<qint64> id = FollowUpModel::categoryId(jsonMember(c, "id")))
            list.append({*id, jsonText(c, "name")});
    co_return Categories{std::move(list), {}};
}

QCoro::Task<std::optional<Json>> FollowUpApi::getSpecifiedFollowUp(qint64 id) {
    const HttpResult r = co_await getAuthorized(QUrl(endpoint(QStringLiteral("/crm/follow-ups/%1").arg(id))));
    std::optional<Json> body;
    if (r.reply && r.reply->ok()) body = r.reply->json();
    const Json data = body ? jsonMember(*body, "data") : Json(nullptr);
    // "data" must be a non-empty array whose first element is an object; the elements after it are
    // ignored. {"data":[]} gives nullopt.
    if (!data.is_array() || data.empty() || !data[0].is_object()) {
        qCWarning(lcFollowUp).noquote() << "Failed to load follow-up" << id << ":" << why(r);
        co_return std::nullopt;
    }
    co_return data[0];
}

QCoro::Task<HttpResult> FollowUpApi::addFollowUp(const Json &bodyRef) {
    // The body is copied before the first co_await, so the caller's reference may end while the
    // request is out.
    const Json body = bodyRef;
    HttpResult r = co_await sendAuthorized("POST", QUrl(endpoint(QStringLiteral("/crm/follow-ups"))), body);
    // A 200 carrying an HTML page counts as "not confirmed", like a missing reply. A 422 with any
    // body counts as "not taken".
    if (!r.reply || !answered(*r.reply)) qCWarning(lcFollowUp).noquote() << "The follow-up was not confirmed:" << why(r);
    else if (!r.reply->ok()) qCWarning(lcFollowUp).noquote() << "The follow-up was not taken:" << why(r);
    co_return r;
}

QCoro::Task<HttpResult> FollowUpApi::update(const Json &bodyRef, const QString &idRef) {
    const Json body = bodyRef;
    const QString id = idRef;
    // The id is percent-encoded as one path segment, so "a/b" is sent as "a%2Fb".
    const QUrl url(endpoint(QStringLiteral("/crm/follow-ups/") + QString::fromLatin1(QUrl::toPercentEncoding(id))));
    HttpResult r = co_await sendAuthorized("PUT", url, body);
    if (!r.reply || !answered(*r.reply)) qCWarning(lcFollowUp).noquote() << "Follow-up" << id << "was not confirmed:" << why(r);
    else if (!r.reply->ok()) qCWarning(lcFollowUp).noquote() << "Follow-up" << id << "was not taken:" << why(r);
    co_return r;
}

QString FollowUpApi::listAddress(const QString &from, const QString &to) const {
    return endpoint(QStringLiteral("/crm/follow-ups?start_date=%1&end_date=%2&per_page=50").arg(from, to));
}
