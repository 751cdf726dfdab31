/*
 * Fetches the signed-in user's record with the given token and returns its "data" map. It returns
 * an HttpFailure instead: either the transport's own, or one built here when the body holds no map
 * under "data".
 */
#include "user.h"
#include "api_end_points.h"

QCoro::Task<User::Result> User::get(QString token) {
    QUrl url(ApiEndPoints::getUser());
    const HttpRequest req{"GET", url, forOrigin(url, getHeader(token)), {}};
    HttpResult r = co_await Http::send(req);
    Result out;
    if (!r.reply) {
        out.failure = r.failure;
        co_return out;
    }
    auto body = r.reply->json();
    if (!body || !body->is_object() || !(*body).contains("data") || !(*body)["data"].is_object()) {
        HttpFailure f;
        // Format for a 2xx reply, BadResponse for any other status.
        f.kind = r.reply->ok() ? HttpFailure::Kind::Format : HttpFailure::Kind::BadResponse;
        f.message = QStringLiteral("user reply without a user record (status %1)").arg(r.reply->status);
        f.reply = r.reply;
        out.failure = f;
        co_return out;
    }
    out.user = (*body)["data"];
    co_return out;
}
