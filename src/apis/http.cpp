#include "http.h"
#include "apis/session_watch.h"
#include "config.h"
#include "platform/memory_trim.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThreadStorage>
#include <QTimer>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QIODevice>
#include <QPointer>
#include <QScopeGuard>
#include <atomic>
#include <cstring>

namespace {
std::atomic<int> g_timeoutMs{30000};
std::atomic<int> g_openRequests{0};

// The body of a request that must reach the server at most once. Qt's HTTP/1
// channel sends the current request again (up to three times) when the
// connection closes before the reply has arrived, also for POST, PUT and
// DELETE, and there is no request attribute to stop it; before each new send
// it rewinds the upload device and gives up with ContentReSendError when that
// fails. This device cannot be rewound, so a request goes out once and a lost
// reply stays a failure the caller can reason about.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(const QByteArray &body, QObject *parent) : QIODevice(parent), body_(body) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return body_.size(); }
    bool reset() override { return false; }
    bool seek(qint64 pos) override { return pos >= this->pos() && QIODevice::seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = qMin(maxSize, qint64(body_.size()) - pos());
        if (n <= 0) return n == 0 ? 0 : -1;
        memcpy(data, body_.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray body_;
};

bool carriesBearer(const HeaderList &headers) {
    for (const auto &[name, value] : headers)
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Bearer ") &&
            value.size() > 7)
            return true;
    return false;
}

bool isSafeMethod(const QByteArray &method) {
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

bool carriesAuthorization(const HeaderList &headers) {
    for (const auto &h : headers)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0) return true;
    return false;
}

int portOf(const QUrl &u) { return u.port(u.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80); }

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Scheme, host and port: what the log says of an address (no path, query or user).
QString originText(const QUrl &u) {
    return QStringLiteral("%1://%2:%3").arg(u.scheme(), u.host()).arg(portOf(u));
}

// Why the request is not to follow a redirect to `to`, or empty when it is.
QString redirectRefusal(const HttpRequest &request, const QUrl &to) {
    if (!isSafeMethod(request.method)) return QStringLiteral("a request with a body is never sent again");
    if (carriesAuthorization(request.headers))
        return sameOrigin(request.url, to) ? QString() : QStringLiteral("it leads away from the server the request's token is for");
    if (request.url.scheme().compare("https", Qt::CaseInsensitive) == 0 &&
        to.scheme().compare("https", Qt::CaseInsensitive) != 0)
        return QStringLiteral("it leads from https to an unencrypted address");
    return {};
}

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
    case E::ContentReSendError:  // the connection closed after the request went out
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
// Errors that come before any byte of the request can reach the server:
// no connection was made (refused, no such host, no route: Qt reports an
// unreachable network as an unknown network error) or the TLS handshake
// failed. The caller checks that nothing was written.
bool neverConnected(QNetworkReply::NetworkError e) {
    using E = QNetworkReply::NetworkError;
    switch (e) {
    case E::ConnectionRefusedError:
    case E::HostNotFoundError:
    case E::UnknownNetworkError:
    case E::SslHandshakeFailedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyNotFoundError:
        return true;
    default: return false;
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

std::optional<Json> HttpReply::json() const { return parseJson(jsonText()); }

QByteArray HttpReply::jsonText() const {
    const QByteArray charset = charsetOf(contentType).toLower();
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8") {
        if (charset.isEmpty() && !contentType.toLower().contains("json")) return text().toUtf8();
        return body;
    }
    return text().toUtf8();
}

int Http::timeoutMs() { return g_timeoutMs.load(); }
void Http::setTimeoutMs(int ms) { g_timeoutMs = ms; }
int Http::openRequests() { return g_openRequests.load(); }
qint64 Http::replyLimit() { return qint64(Config::maxReplyMb) << 20; }
qint64 Http::catalogueReplyLimit() { return qint64(Config::maxCatalogueReplyMb) << 20; }
qint64 Http::listPageLimit() { return qint64(qMin(Config::maxListPageMb, Config::maxReplyMb)) << 20; }

QNetworkAccessManager &Http::manager() {
    static QThreadStorage<QNetworkAccessManager *> storage;
    if (!storage.hasLocalData()) storage.setLocalData(new QNetworkAccessManager);
    return *storage.localData();
}

namespace {
constexpr qsizetype kLongReplyBytes = 256 * 1024;

// A reply's body taken as it comes in, into one buffer of the length the
// server announced, with Http::kBodyPadding zeros allocated after its end:
// the network's own buffers go chunk by chunk instead of holding the whole
// body until a copy of it is made at the end, and a JSON parser that reads
// in wide blocks parses it where it lies instead of copying it again.
class BodyBuffer {
public:
    explicit BodyBuffer(qint64 limit) : limit_(limit) {}
    // The length announced (a longer one than the limit is refused anyway).
    void expect(qint64 length) {
        if (length > body_.size() && length <= limit_) body_.reserve(qsizetype(length) + Http::kBodyPadding);
    }
    // What came in since.
    void take(QIODevice &from) {
        for (qint64 n; (n = from.bytesAvailable()) > 0;) {
            const qsizetype at = body_.size();
            if (body_.capacity() < at + n + Http::kBodyPadding)
                body_.reserve(qMax<qsizetype>(at + n, 2 * at) + Http::kBodyPadding);
            body_.resize(at + n);
            const qint64 got = from.read(body_.data() + at, n);
            body_.resize(at + qMax<qint64>(0, got));
            if (got <= 0) break;
        }
    }
    // A redirect followed: its body is not the answer's.
    void clear() { body_.clear(); }
    QByteArray finish(QIODevice &from) {
        take(from);
        if (body_.capacity() - body_.size() < Http::kBodyPadding) body_.reserve(body_.size() + Http::kBodyPadding);
        std::memset(body_.data() + body_.size(), 0, size_t(Http::kBodyPadding));
        return std::move(body_);
    }

private:
    qint64 limit_;
    QByteArray body_;
};
}  // namespace

QCoro::Task<HttpResult> Http::send(const HttpRequest &requestRef) {
    const HttpRequest request = requestRef;
    ++g_openRequests;
    const auto closed = qScopeGuard([] { --g_openRequests; });
    QNetworkRequest r(request.url);
    for (const auto &[k, v] : request.headers) r.setRawHeader(k, v);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    r.setTransferTimeout(0);  // our own timer below tells connect, send and receive apart

    // A request that changes something on the server goes out on a new
    // connection of its own (a kept-alive connection the server has closed in
    // the meantime would otherwise fail it) with a body that cannot be sent a
    // second time: one send is one request on the wire.
    std::unique_ptr<QNetworkAccessManager> ownManager;
    if (!isSafeMethod(request.method)) ownManager = std::make_unique<QNetworkAccessManager>();
    QNetworkAccessManager &nam = ownManager ? *ownManager : manager();
    QNetworkReply *raw = nullptr;
    if (request.method == "GET") {
        raw = nam.get(r);
    } else if (ownManager) {
        auto *body = new OneShotBody(request.body, nullptr);
        if (request.method == "POST") raw = nam.post(r, body);
        else if (request.method == "PUT") raw = nam.put(r, body);
        else raw = nam.sendCustomRequest(r, request.method, body);  // DELETE: an empty body that cannot be resent
        body->setParent(raw);
    } else {
        raw = nam.sendCustomRequest(r, request.method, request.body);
    }
    std::unique_ptr<QNetworkReply> reply(raw);

    struct Progress {
        bool sent = false; bool headers = false; bool bytes = false; bool timedOut = false;
        bool tooLarge = false;
        std::optional<HttpReply> refusedRedirect;  // the 3xx answer of a redirect not followed
    };
    auto progress = std::make_shared<Progress>();
    const qint64 limit = request.maxReplyBytes > 0 ? request.maxReplyBytes : replyLimit();
    auto tooLarge = [raw, progress, limit](qint64 size) {
        if (size <= limit || progress->tooLarge) return;
        progress->tooLarge = true;
        raw->abort();
    };
    BodyBuffer body(limit);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &body] { body.take(*raw); });
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [progress] { progress->sent = true; });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, progress, tooLarge, &body] {
        progress->headers = true;
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) tooLarge(length.toLongLong());
        if (length.isValid()) body.expect(length.toLongLong());
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [tooLarge](qint64 received, qint64) { tooLarge(received); });
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, progress, &request, &body](const QUrl &target) {
        const QUrl to = request.url.resolved(target);
        const QString why = redirectRefusal(request, to);
        if (why.isEmpty()) {
            body.clear();
            emit raw->redirectAllowed();
            return;
        }
        HttpReply answer;
        answer.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.reason = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        progress->refusedRedirect = answer;
        qWarning().noquote() << "Redirect not followed:" << request.method << originText(request.url) + request.url.path()
                             << "answered" << answer.status << "towards" << originText(to) << "-" << why;
        raw->abort();
    });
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
    if (progress->refusedRedirect) {
        result.reply = progress->refusedRedirect;
        co_return result;
    }
    if (progress->tooLarge) {
        qWarning().noquote() << "Reply refused:" << originText(request.url) + request.url.path() << "sent more than"
                             << limit << "bytes";
        HttpFailure f;
        f.kind = HttpFailure::Kind::Format;
        f.message = QStringLiteral("The server's reply is larger than the %1 MB this till takes").arg(qMax<qint64>(1, limit >> 20));
        f.tooLarge = true;
        result.failure = f;
        co_return result;
    }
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
        rep.body = body.finish(*raw);
        // The network's buffers of a long reply are freed with it, on the
        // thread that read it: their pages go back to the system soon after.
        if (rep.body.size() >= kLongReplyBytes) MemoryTrim::soon();
        // A bearer token the server no longer accepts: the session has ended.
        if (rep.status == 401 && carriesBearer(request.headers)) SessionWatch::instance().refused();
        result.reply = rep;
        co_return result;
    }
    HttpFailure f;
    f.kind = raw->error() == QNetworkReply::NoError ? HttpFailure::Kind::Unknown : classify(raw->error());
    f.notSent = !progress->sent && !progress->bytes && neverConnected(raw->error());
    if (f.kind == HttpFailure::Kind::BadCertificate)
        qWarning().noquote() << "Certificate refused:" << originText(request.url) << "-" << raw->errorString();
    f.message = raw->error() == QNetworkReply::ContentReSendError
                    ? QStringLiteral("the connection closed after the request was sent; it is not sent again")
                    : raw->errorString();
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
