/*
 * Holds the configured server and OAuth client values in Api, builds bearer headers, and sends
 * requests through Http::send or, for getData, DioServiceHelper. Each authenticated request reads
 * the stored token from System just before sending and, with none, returns a NotSignedIn failure
 * without sending. forOrigin drops Authorization for any other origin, and pageAddress sends
 * foreign page links to the configured server. getDataMember builds on getSuccessReply: the status
 * is checked first, then the body is decoded as JSON, then its "data" is taken; readListPage turns
 * one list page into a ListPage.
 */
#include "api.h"
#include "api_end_points.h"
#include "apis/api_handler/api_error_handler.h"
#include "apis/api_handler/dio_service_helper.h"
#include "models/system.h"
#include "platform/secret_memory.h"
#include <QDebug>

// The server root is static; the client credentials are read from a Config instance.
Api::Api() {
    Config config;
    baseUrl = Config::baseUrl;
    clientId = config.clientId;
    clientSecret = config.clientSecret;
}

HeaderList Api::getHeader(const QString &token) {
    return {{"Content-Type", "application/json"},
            {"Accept", "application/json"},
            {"Authorization", "Bearer " + token.toUtf8()}};
}

bool Api::isConfiguredOrigin(const QUrl &url) {
    const QUrl base(Config::baseUrl);
    auto port = [](const QUrl &u) { return u.port(u.scheme() == "https" ? 443 : 80); };
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && port(url) == port(base);
}

HeaderList Api::forOrigin(const QUrl &url, HeaderList headers) {
    if (isConfiguredOrigin(url)) return headers;
    // The header name is matched case-insensitively, so "authorization" is dropped too.
    headers.removeIf([](const auto &h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    return headers;
}

QUrl Api::pageAddress(const QString &next, const QUrl &current) {
    QUrl url = current.resolved(QUrl(next));
    if (isConfiguredOrigin(url)) return url;
    const QUrl base(Config::baseUrl);
    url.setScheme(base.scheme());
    url.setUserInfo({});
    url.setHost(base.host());
    // A configured root with no port gives -1 here, which clears any port the link named.
    url.setPort(base.port());
    qWarning().noquote() << "A page link names another server; fetching" << url.path()
                         << "from the configured server";
    return url;
}

QString Api::storedToken() {
    auto token = System().getToken();
    return token.value_or(QString());
}

QCoro::Task<HttpResult> Api::getListPage(QString address, QUrl firstPage) {
    const QString token = storedToken();
    HttpRequest http;
    http.url = pageAddress(address, firstPage);
    http.headers = forOrigin(http.url, {{"content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}});
    // List pages get their own reply size limit from Http::listPageLimit.
    http.maxReplyBytes = Http::listPageLimit();
    HttpResult result = co_await Http::send(http);
    co_return result;
}

QCoro::Task<Api::ListPage> Api::readListPage(QString address, QUrl firstPage) {
    const HttpResult result = co_await getListPage(std::move(address), std::move(firstPage));
    ListPage page;
    page.failure = LoadFailure::of(result);
    // "status N" when a reply came, else the transport's message, else empty.
    page.why = result.reply ? QStringLiteral("status %1").arg(result.reply->status)
               : result.failure ? result.failure->message
                                : QString();
    if (!result.reply) co_return page;
    page.status = result.reply->status;
    // Only a success reply is decoded; a failing one keeps its status with object still false.
    std::optional<Json> body = result.reply->ok() ? result.reply->json() : std::nullopt;
    if (!body || !body->is_object()) co_return page;
    page.object = true;
    // The records are taken out of the reply, not copied: a page is held
    // once, as its records.
    if (const auto data = body->find("data"); data != body->end() && data->is_array()) page.records = std::move(*data);
    if (const auto links = body->find("links"); links != body->end() && links->is_object()) {
        page.linked = true;
        // A null "next", as on a last page, leaves page.next null.
        if (const auto next = links->find("next"); next != links->end() && next->is_string()) page.next = *next;
    }
    co_return page;
}

QCoro::Task<Api::LoginResult> Api::login(QString username, QString password) {
    HttpRequest req;
    req.method = "POST";
    req.url = QUrl(ApiEndPoints::loginUrl());
    req.headers = {{"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    req.body = formEncode({{"grant_type", "password"},
                           {"client_id", clientId},
                           {"client_secret", clientSecret},
                           {"username", username},
                           {"password", password}});
    HttpResult r = co_await Http::send(req);
    // The form held the password and the client secret: gone once sent.
    SecretMemory::wipe(req.body);
    SecretMemory::wipe(password);
    LoginResult out;
    // No reply: the transport failure is passed on and nothing is decoded.
    if (!r.reply) {
        out.failure = r.failure;
        co_return out;
    }
    out.reply = r.reply;
    // The body is decoded before the status is looked at: a body that is not
    // JSON fails the login whatever the status.
    auto body = r.reply->json();
    if (!body) {
        out.failure = HttpFailure{HttpFailure::Kind::Format, QStringLiteral("login reply is not JSON"), r.reply};
        co_return out;
    }
    // Any other status with a JSON body leaves both result and failure empty; for example, a 500
    // reply with a JSON body.
    if (r.reply->status == 200)
        out.result = Json{{"success", true}, {"access_token", jsonMember(*body, "access_token")}};
    else if (r.reply->status == 401)
        out.result = Json{{"success", false}, {"error", jsonMember(*body, "error")}};
    co_return out;
}

namespace {
// What an authenticated request gives when no token is stored: nothing is
// sent (a bare "Bearer " would only be refused).
HttpResult noTokenStored(const QUrl &url) {
    qDebug().noquote() << "Request not sent, no access token is stored:" << url.path();
    HttpResult r;
    r.failure = HttpFailure{HttpFailure::Kind::NotSignedIn, QStringLiteral("no access token is stored"), std::nullopt, true};
    return r;
}
}  // namespace

QCoro::Task<HttpResult> Api::getAuthorized(QUrl url, qint64 maxReplyBytes) {
    const std::optional<QString> token = System().getToken();
    if (!token) co_return noTokenStored(url);
    // The fields are method, url, headers, body (empty) and reply limit, in that order.
    const HttpRequest req{"GET", url, forOrigin(url, getHeader(*token)), {}, maxReplyBytes};
    HttpResult r = co_await Http::send(req);
    co_return r;
}

QCoro::Task<Api::DataReply> Api::getSuccessReply(const QString &path) {
    const HttpResult r = co_await getAuthorized(QUrl(endpoint(path)));
    DataReply out;
    if (!r.reply) {
        // "no reply" is used when no failure message came with the missing reply.
        out.error = failed(r.failure ? r.failure->message : QStringLiteral("no reply"));
        out.failure = LoadFailure::of(r);
        co_return out;
    }
    out.status = r.reply->status;
    if (!r.reply->ok()) {
        // A failing status is a refusal, whatever its body holds.
        out.error = failed(QStringLiteral("status %1").arg(out.status));
        out.failure = LoadFailure::ofReply(*r.reply);
        co_return out;
    }
    out.reply = *r.reply;
    co_return out;
}

void Api::notJson(DataReply &out) const {
    out.error = failed(QStringLiteral("the reply (status %1) is not JSON").arg(out.status));
    out.failure = LoadFailure::ofReply(*out.reply);
    // Clearing reply lets callers that test reply see the call as failed.
    out.reply.reset();
}

QCoro::Task<Api::DataReply> Api::getDataMember(const QString &path) {
    DataReply out = co_await getSuccessReply(path);
    if (!out.reply) co_return out;
    std::optional<Json> body = out.reply->json();
    if (!body) {
        notJson(out);
        co_return out;
    }
    // Moved out, not copied: a report's "data" may hold thousands of records.
    if (body->is_object())
        if (auto it = body->find("data"); it != body->end()) out.data = std::move(*it);
    co_return out;
}

void Api::DataReply::failedReply(const QString &why) {
    error = failed(why);
    // With a reply the failure comes from it; without one it is a broken reply, and in both cases
    // detail is set to the same reason.
    failure = reply ? LoadFailure::ofReply(*reply) : LoadFailure::brokenReply(why);
    failure->detail = why;
}

QString Api::failed(const QString &why) {
    qWarning().noquote() << "ERROR" << why;
    return why;
}

QCoro::Task<HttpResult> Api::sendAuthorized(QByteArray method, QUrl url, Json body) {
    // A null body is sent as empty text rather than the word null.
    const QByteArray text = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    HttpResult r = co_await sendAuthorizedText(method, url, text);
    co_return r;
}

QCoro::Task<HttpResult> Api::sendAuthorizedText(QByteArray method, QUrl url, QByteArray body) {
    const std::optional<QString> token = System().getToken();
    if (!token) co_return noTokenStored(url);
    const HttpRequest req{method, url, forOrigin(url, getHeader(*token)), body};
    HttpResult r = co_await Http::send(req);
    co_return r;
}

QCoro::Task<ApiResponse> Api::getData(const QString &path, const QUrlQuery &query) {
    // Copies taken before the first suspension.
    const QString address = path;
    const QUrlQuery items = query;
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "ERROR no access token is stored";
        co_return ApiResponse::ofFailure(HttpFailure{HttpFailure::Kind::NotSignedIn, QStringLiteral("no access token is stored"), std::nullopt, true});
    }
    const HeaderList headers = getHeader(*token);
    // The headers are built once from the token read above, before the request suspends.
    HttpResult result = co_await DioServiceHelper::getData(address, headers, items);
    if (!result.reply) {
        qWarning().noquote() << "ERROR" << result.failure->message;
        co_return ApiResponse::ofFailure(*result.failure);
    }
    // A reply that came is handed to ApiResponse::ofReply to read.
    co_return ApiResponse::ofReply(*result.reply);
}
