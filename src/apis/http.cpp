#include "http.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThreadStorage>
#include <QTimer>
#include <QCoroNetworkReply>
#include <QPointer>
#include <atomic>

namespace {
std::atomic<int> g_timeoutMs{30000};

QByteArray charsetOf(const QByteArray &contentType) {
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray c = p.mid(8).trimmed();
            if (c.size() >= 2 && c.startsWith('"') && c.endsWith('"')) c = c.mid(1, c.size() - 2);
            return c;
        }
    }
    return {};
}

HttpFailure::Kind classify(QNetworkReply::NetworkError e) {
    using E = QNetworkReply::NetworkError;
    switch (e) {
    case E::TimeoutError: return HttpFailure::Kind::ConnectionTimeout;
    case E::SslHandshakeFailedError: return HttpFailure::Kind::BadCertificate;
    case E::OperationCanceledError: return HttpFailure::Kind::Cancelled;
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::UnknownNetworkError:
        return HttpFailure::Kind::ConnectionError;
    default: return HttpFailure::Kind::Unknown;
    }
}
}  // namespace

QString HttpReply::text() const {
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    if (contentType.toLower().contains("json") || charset.toLower() == "utf-8") return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

std::optional<Json> HttpReply::json() const {
    const QByteArray charset = charsetOf(contentType).toLower();
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8") {
        if (charset.isEmpty() && !contentType.toLower().contains("json")) return parseJson(text().toUtf8());
        return parseJson(body);
    }
    return parseJson(text().toUtf8());
}

int Http::timeoutMs() { return g_timeoutMs.load(); }
void Http::setTimeoutMs(int ms) { g_timeoutMs = ms; }

QNetworkAccessManager &Http::manager() {
    static QThreadStorage<QNetworkAccessManager *> storage;
    if (!storage.hasLocalData()) storage.setLocalData(new QNetworkAccessManager);
    return *storage.localData();
}

QCoro::Task<HttpResult> Http::send(const HttpRequest &requestRef) {
    const HttpRequest request = requestRef;
    QNetworkRequest r(request.url);
    for (const auto &[k, v] : request.headers) r.setRawHeader(k, v);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    r.setTransferTimeout(0);  // our own timer below tells connect, send and receive apart

    QNetworkAccessManager &nam = manager();
    QNetworkReply *raw = nullptr;
    if (request.method == "GET") raw = nam.get(r);
    else if (request.method == "POST") raw = nam.post(r, request.body);
    else if (request.method == "PUT") raw = nam.put(r, request.body);
    else if (request.method == "DELETE" && request.body.isEmpty()) raw = nam.deleteResource(r);
    else raw = nam.sendCustomRequest(r, request.method, request.body);
    std::unique_ptr<QNetworkReply> reply(raw);

    struct Progress { bool sent = false; bool headers = false; bool bytes = false; bool timedOut = false; };
    auto progress = std::make_shared<Progress>();
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [progress] { progress->sent = true; });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [progress] { progress->headers = true; });
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [progress](qint64 s, qint64) {
        if (s > 0) progress->bytes = true;
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, progress] {
        progress->timedOut = true;
        raw->abort();
    });
    // Any data keeps the transfer alive, as a transfer time-out should.
    QObject::connect(raw, &QNetworkReply::downloadProgress, &timer, [&timer] { timer.start(); });
    QObject::connect(raw, &QNetworkReply::uploadProgress, &timer, [&timer] { timer.start(); });
    timer.start(timeoutMs());

    if (!raw->isFinished()) co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();

    HttpResult result;
    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (progress->timedOut) {
        HttpFailure f;
        if (progress->headers) f.kind = HttpFailure::Kind::ReceiveTimeout;
        else if (progress->sent) f.kind = HttpFailure::Kind::ReceiveTimeout;
        else if (progress->bytes) f.kind = HttpFailure::Kind::SendTimeout;
        else f.kind = HttpFailure::Kind::ConnectionTimeout;
        f.message = QStringLiteral("timed out after %1 ms").arg(timeoutMs());
        result.failure = f;
        co_return result;
    }
    if (statusAttr.isValid() && statusAttr.toInt() > 0) {
        HttpReply rep;
        rep.status = statusAttr.toInt();
        rep.reason = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        rep.contentType = raw->rawHeader("Content-Type");
        rep.body = raw->readAll();
        result.reply = rep;
        co_return result;
    }
    HttpFailure f;
    f.kind = raw->error() == QNetworkReply::NoError ? HttpFailure::Kind::Unknown : classify(raw->error());
    f.message = raw->errorString();
    result.failure = f;
    co_return result;
}

QByteArray formEncode(const QList<QPair<QString, QString>> &fields) {
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}
