#include "dio_service_helper.h"
#include "apis/api.h"
#include "config.h"

namespace {
HttpResult judge(HttpResult r, bool isPost) {
    if (!r.reply) return r;
    if (!r.reply->ok()) {
        HttpFailure f{HttpFailure::Kind::BadResponse, QStringLiteral("status %1").arg(r.reply->status), r.reply};
        return HttpResult{std::nullopt, f};
    }
    if (!r.reply->body.trimmed().isEmpty() && !r.reply->json()) {
        // A reply that cannot be decoded: for a GET a broken reply (the
        // connection was fine), shown as such. A POST replaces it with its own
        // format failure ("Unable to process the data"); that failure is not
        // one of the client's, so the error mapping shows it as an unexpected
        // error.
        HttpFailure f;
        f.kind = isPost ? HttpFailure::Kind::Unexpected : HttpFailure::Kind::Format;
        f.message = isPost ? QStringLiteral("Unable to process the data") : QStringLiteral("The server's reply could not be read");
        f.reply = r.reply;
        return HttpResult{std::nullopt, f};
    }
    return r;
}
}  // namespace

QCoro::Task<HttpResult> DioServiceHelper::getData(QString path, HeaderList headers, QUrlQuery query) {
    QUrl url(Config::baseUrl + path);
    if (!query.isEmpty()) url.setQuery(query);
    const HttpRequest req{"GET", url, Api::forOrigin(url, headers), {}};
    HttpResult r = co_await Http::send(req);
    co_return judge(std::move(r), false);
}

QCoro::Task<HttpResult> DioServiceHelper::post(QString path, Json body, HeaderList headers) {
    QUrl url(Config::baseUrl + path);
    const HttpRequest req{"POST", url, Api::forOrigin(url, headers), QByteArray::fromStdString(body.dump())};
    HttpResult r = co_await Http::send(req);
    co_return judge(std::move(r), true);
}
