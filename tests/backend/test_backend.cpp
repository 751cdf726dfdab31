/*
 * A scriptable HTTP back end for tests, built on a Qt HTTP server and answering from JSON
 * fixtures. Each incoming request is converted to a Request, logged, and checked against the
 * overrides; dispatch then runs the first registered route whose method and anchored path pattern
 * match. Overrides can delay, drop, truncate, replace or park the answer, or apply the request
 * late. Timers and parked requests run later on the server's thread, sharing the log, the override
 * list and the held sockets behind one mutex. Fixture files are parsed once per process, while
 * data() keeps a mutable per-test copy until resetData().
 */
#include "test_backend.h"
#include <QTcpServer>
#include <QScopeGuard>
#include <cstdio>
#include <ctime>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {
// Nanoseconds on the monotonic clock; the request trace prints both the arrival and the answer
// time in this unit.
qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

namespace backend {

namespace {
// Any status not listed gets the reason word "Status".
QByteArray standardReason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Methods not listed become "UNKNOWN"; only a route registered with method "*" can match them.
QString methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "UNKNOWN";
    }
}

// A '+' is turned into a space before percent-decoding, so "%2B" still decodes to a plus; a pair
// without '=' gets an empty value, and for repeated keys the last value wins.
QMap<QString, QString> decodeForm(const QByteArray &body) {
    QMap<QString, QString> out;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty()) continue;
        const int eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(v)));
    }
    return out;
}
}  // namespace

// Compared case-insensitively; the first matching header wins, and an absent one gives an empty
// array.
QByteArray Request::header(const QByteArray &name) const {
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

Response Response::json(const Json &j, int status) {
    Response r;
    r.status = status;
    r.body = QByteArray::fromStdString(j.dump());
    return r;
}

Response Response::html(const QByteArray &html, int status) {
    Response r;
    r.status = status;
    r.body = html;
    r.contentType = "text/html; charset=UTF-8";
    return r;
}

Response Response::error(int status, const QString &message) {
    return json(Json{{"message", message.toStdString()}}, status);
}

TestBackend::TestBackend() : TestBackend(Options{}) {}

TestBackend::TestBackend(Options options) : options_(std::move(options)) { registerAllRoutes(*this); }

TestBackend::~TestBackend() = default;

quint16 TestBackend::start(quint16 port, const QHostAddress &address) {
    // The port is kept for baseUrl and for listening again in refuseConnections.
    port_ = listen(address, port);
    return port_;
}

// On, every server stops listening; off, each one that is not listening listens again on localhost
// at the same port. The result is false if any of those listens fails.
bool TestBackend::refuseConnections(bool on) {
    bool ok = true;
    for (QTcpServer *server : servers()) {
        if (on) server->close();
        else if (!server->isListening()) ok = server->listen(QHostAddress::LocalHost, port_) && ok;
    }
    return ok;
}

// Called after each answered request. Every request parked on that path counts down, and those
// reaching zero are dispatched so their effects take place; their responses are discarded because
// the client's connection was already aborted.
void TestBackend::finishAfter(const QString &path) {
    QList<Request> due;
    for (auto it = unfinished_.begin(); it != unfinished_.end();) {
        if (it->afterPath == path && --it->left <= 0) {
            due << it->request;
            it = unfinished_.erase(it);
        } else {
            ++it;
        }
    }
    for (Request &r : due) dispatch(r);
}

QString TestBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void TestBackend::route(const QString &method, const QString &pattern, Handler handler, bool authenticated) {
    // Patterns are anchored, so a pattern must match the whole path, and routes are tried in the
    // order they were added.
    routes_.push_back(Route{method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)),
                            std::move(handler), authenticated});
}

void TestBackend::setOverride(const QString &method, const QString &path, Override o) {
    QMutexLocker lock(&mutex_);
    OverrideState s;
    s.method = method;
    const int q = path.indexOf('?');
    // A query in the path becomes extra conditions: every item it names must have the same value
    // in the request.
    s.path = q < 0 ? path : path.left(q);
    if (q >= 0) s.query = QUrlQuery(path.mid(q + 1));
    s.o = std::move(o);
    // An override with the same method, path, query and authorization replaces the earlier one;
    // the new one goes to the end of the list.
    overrides_.removeIf([&](const OverrideState &x) {
        return x.method == s.method && x.path == s.path && x.query.toString() == s.query.toString() &&
               x.o.authorization == s.o.authorization;
    });
    overrides_.push_back(s);
}

void TestBackend::clearOverrides() {
    QMutexLocker lock(&mutex_);
    // Page delays and parked requests are dropped as well, so parked requests never run.
    overrides_.clear();
    pageDelays_.clear();
    unfinished_.clear();
}

void TestBackend::setPageDelay(const QString &path, int minMs, int maxMs) {
    QMutexLocker lock(&mutex_);
    // A maxMs of 0 or less removes the delay; minMs is clamped into 0..maxMs.
    if (maxMs <= 0) pageDelays_.remove(path);
    else pageDelays_[path] = {qMax(0, qMin(minMs, maxMs)), maxMs};
}

int TestBackend::pageDelayMs(const QString &path, int page) const {
    QMutexLocker lock(&mutex_);
    const auto it = pageDelays_.find(path);
    if (it == pageDelays_.end()) return 0;
    const auto [lo, hi] = *it;
    // A fixed fraction per page number (Knuth's multiplicative hash), so that
    // two runs see the same slow and fast pages.
    const quint32 spread = quint32(qMax(1, page)) * 2654435761u;
    // spread >> 16 is at most 65535, so the result stays within lo..hi. With lo 100 and hi 300,
    // page 1 gives 40503 and 100 + 200*40503/65535 = 223; page 2 wraps to 15470, giving 147.
    return lo + int(qint64(hi - lo) * (spread >> 16) / 65535);
}

QList<Request> TestBackend::log() const {
    QMutexLocker lock(&mutex_);
    // Returns a copy, so callers can read it while requests keep arriving.
    return log_;
}

QList<Request> TestBackend::requests(const QString &method, const QString &pathPattern) const {
    const QRegularExpression re(QRegularExpression::anchoredPattern(pathPattern));
    QList<Request> out;
    for (const Request &r : log())
        if ((method == "*" || r.method == method) && re.match(r.path).hasMatch()) out.push_back(r);
    return out;
}

int TestBackend::count(const QString &method, const QString &pathPattern) const {
    return int(requests(method, pathPattern).size());
}

void TestBackend::clearLog() {
    QMutexLocker lock(&mutex_);
    log_.clear();
}

int TestBackend::heldAnswers() const {
    QMutexLocker lock(&mutex_);
    int n = 0;
    for (const QPointer<QTcpSocket> &s : held_)
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

void TestBackend::hold(const QPointer<QTcpSocket> &socket) {
    QMutexLocker lock(&mutex_);
    held_.push_back(socket);
}

void TestBackend::release(const QPointer<QTcpSocket> &socket) {
    QMutexLocker lock(&mutex_);
    // A closed connection's entry is null by now: any null one stands for it.
    held_.removeOne(socket);
}

Json &TestBackend::data(const QString &name) {
    auto it = data_.find(name);
    // On first use the fixture is copied in, and later changes stay until resetData.
    if (it != data_.end()) return *it;
    return *data_.insert(name, fixture(name));
}

const Json &TestBackend::fixture(const QString &name) {
    // Each file is read and parsed once per process: a test process resets
    // the data before every test, and parsing the catalogue again each time
    // cost more than copying what was parsed.
    auto it = files_.find(name);
    // A missing or invalid file is cached as null too, and its warning is printed once.
    if (it != files_.end()) return *it;
    const QString path = options_.fixtureDir.isEmpty() ? QStringLiteral(":/fixtures/%1.json").arg(name)
                                                       : options_.fixtureDir + "/" + name + ".json";
    QFile f(path);
    Json j = nullptr;
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray text = f.readAll();
        j = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (j.is_discarded()) {
            qWarning("fixture %s is not JSON", qPrintable(path));
            j = nullptr;
        }
    } else {
        qWarning("fixture %s not found", qPrintable(path));
    }
    return *files_.insert(name, std::move(j));
}

void TestBackend::resetData() {
    // Parsed files, issued tokens and the request log are kept.
    data_.clear();
    kind_ = Kind();
    salesRounding_ = SalesRounding::UnitWithTax;
}

int TestBackend::saleCount() {
    const Json &sells = data("sells");
    return sells.is_array() ? int(sells.size()) : 0;
}

QString TestBackend::issueToken(const Json &user) {
    // A rising counter followed by a random 64-bit value in base 36, which tokenPattern
    // recognises.
    const QString token = QStringLiteral("tok%1x%2").arg(++tokenCounter_).arg(QRandomGenerator::global()->generate64(), 0, 36);
    tokens_.insert(token, user);
    return token;
}

QString TestBackend::tokenPattern() { return QStringLiteral("\\btok\\d+x[0-9a-z]{4,}\\b"); }

void TestBackend::revokeTokens() { tokens_.clear(); }

Json TestBackend::userForToken(const QByteArray &authorization) const {
    // The "Bearer " prefix is case-sensitive; anything else, or an unknown token, gives null.
    if (!authorization.startsWith("Bearer ")) return nullptr;
    const QString token = QString::fromUtf8(authorization.mid(7));
    auto it = tokens_.find(token);
    return it == tokens_.end() ? Json(nullptr) : *it;
}

Json TestBackend::page(const Json &items, const Request &req, const QString &baseUrl, int defaultPerPage,
                       int maxPerPage) {
    return page(elementsOf(items), req, baseUrl, defaultPerPage, maxPerPage);
}

Json TestBackend::page(const std::vector<const Json *> &items, const Request &req, const QString &baseUrl,
                       int defaultPerPage, int maxPerPage) {
    // A missing, zero or non-numeric per_page falls back to 1 or the default, and it is capped
    // only when maxPerPage is positive.
    int perPage = qMax(1, req.queryValue("per_page").isEmpty() ? defaultPerPage : req.queryValue("per_page").toInt());
    if (maxPerPage > 0) perPage = qMin(perPage, maxPerPage);
    const int total = int(items.size());
    // Rounds up: 31 items at 15 a page give 3 pages, and an empty list still has 1 page.
    const int lastPage = qMax(1, (total + perPage - 1) / perPage);
    const int current = qMax(1, req.queryValue("page").isEmpty() ? 1 : req.queryValue("page").toInt());
    Json data = Json::array();
    // Page 3 of 31 items at 15 a page holds item 30 only; a page past the last holds nothing, and
    // its next link is null.
    for (int i = (current - 1) * perPage; i < qMin(total, current * perPage); ++i) data.push_back(*items[size_t(i)]);
    auto link = [&](int p) -> Json {
        // Links keep every other query item and only replace page.
        QUrlQuery q(req.queryItems);
        q.removeAllQueryItems("page");
        q.addQueryItem("page", QString::number(p));
        return (baseUrl + req.path + "?" + q.toString(QUrl::FullyEncoded)).toStdString();
    };
    Json links{{"first", link(1)}, {"last", link(lastPage)},
               {"prev", current > 1 ? link(current - 1) : Json(nullptr)},
               {"next", current < lastPage ? link(current + 1) : Json(nullptr)}};
    Json meta{{"current_page", current}, {"from", total ? (current - 1) * perPage + 1 : 0},
              {"last_page", lastPage}, {"path", (baseUrl + req.path).toStdString()},
              {"per_page", perPage}, {"to", qMin(total, current * perPage)}, {"total", total}};
    return Json{{"data", data}, {"links", links}, {"meta", meta}};
}

Response TestBackend::dispatch(Request &req) {
    // The first route, in registration order, that matches the method (or "*") and the path wins.
    for (Route &r : routes_) {
        if (r.method != req.method && r.method != "*") continue;
        const auto m = r.pattern.match(req.path);
        if (!m.hasMatch()) continue;
        req.params = m.capturedTexts().mid(1);
        // Authentication is checked only after a match, so an unknown path answers 404 even
        // without a token.
        if (r.authenticated && userForToken(req.header("Authorization")).is_null())
            return Response::error(401, "Unauthenticated.");
        return r.handler(req);
    }
    return Response::error(404, "Not Found");
}

void TestBackend::write(QTcpSocket *socket, const Response &r, int truncateBodyAt) {
    // noReason leaves the reason empty; otherwise a set reason wins over the standard one.
    const QByteArray reason = r.noReason ? QByteArray() : r.reason.isEmpty() ? standardReason(r.status) : r.reason;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason + "\r\n";
    if (!r.contentType.isEmpty()) out += "Content-Type: " + r.contentType + "\r\n";
    for (const auto &[k, v] : r.headers) out += k + ": " + v + "\r\n";
    // Content-Length always announces the full body, so a truncated answer ends with a disconnect
    // before the announced length.
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    socket->setSocketOption(QAbstractSocket::LowDelayOption, options_.noDelay ? 1 : 0);
    if (truncateBodyAt >= 0) {
        out += r.body.left(truncateBodyAt);
        socket->write(out);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    out += r.body;
    socket->write(out);
    socket->flush();
}

bool TestBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    Request req;
    req.method = methodName(request.method());
    req.path = request.url().path();
    req.query = request.url().query(QUrl::FullyEncoded);
    req.queryItems = request.query();
    req.headers = request.headers();
    req.body = request.body();
    req.at = QDateTime::currentMSecsSinceEpoch();
    const qint64 arrived = monotonicNs();
    // The form and JSON decodings are independent; a body that is not JSON leaves json null.
    if (req.header("Content-Type").startsWith("application/x-www-form-urlencoded")) req.form = decodeForm(req.body);
    if (!req.body.isEmpty()) {
        Json j = Json::parse(req.body.constData(), req.body.constData() + req.body.size(), nullptr, false);
        req.json = j.is_discarded() ? Json(nullptr) : j;
    }

    std::optional<Override> applied;
    {
        QMutexLocker lock(&mutex_);
        // Each request is logged before overrides are checked, so dropped, delayed and parked
        // requests are logged as well.
        log_.push_back(req);
        for (OverrideState &s : overrides_) {
            if (s.method != "*" && s.method != req.method) continue;
            // An override path ending in '*' matches any path that starts with the text before the
            // star.
            if (s.path.endsWith(QLatin1Char('*')) ? !req.path.startsWith(s.path.chopped(1)) : s.path != req.path) continue;
            bool queryOk = true;
            for (const auto &[k, v] : s.query.queryItems())
                if (req.queryItems.queryItemValue(k) != v) queryOk = false;
            if (!queryOk) continue;
            if (!s.o.authorization.isEmpty() && req.header("Authorization") != s.o.authorization) continue;
            ++s.seen;
            // The first matching override decides the outcome even while it is skipping or used
            // up; the search stops there and later overrides are not tried.
            if (s.seen <= s.o.skip) break;
            if (s.o.times >= 0 && s.applied >= s.o.times) break;
            ++s.applied;
            applied = s.o;
            break;
        }
    }

    // Apply, then lose the reply: the request takes effect now, whatever
    // happens to its answer.
    auto handled = std::make_shared<std::optional<Response>>();
    // With applyFirst the route runs before any delay, so its effect is in place even if the
    // answer is lost.
    if (applied && applied->applyFirst && !applied->applyLate) *handled = dispatch(req);

    auto answer = [this, req, applied, handled, arrived](QTcpSocket *sock) mutable {
        // The trace line is printed on every way out, including dropped and parked requests.
        const auto trace = qScopeGuard([&] {
            if (!options_.traceRequests) return;
            std::printf("request %lld %lld %s %s%s%s\n", static_cast<long long>(arrived),
                        static_cast<long long>(monotonicNs()), qPrintable(req.method), qPrintable(req.path),
                        req.query.isEmpty() ? "" : "?", qPrintable(req.query));
            std::fflush(stdout);
        });
        if (applied && applied->drop) {
            sock->abort();
            return;
        }
        if (applied && !applied->finishAfterPath.isEmpty()) {
            // The request is parked until finishAfterCount answered requests on finishAfterPath
            // have gone by; the client only sees the connection close.
            unfinished_.push_back(Unfinished{req, applied->finishAfterPath, applied->finishAfterCount});
            sock->abort();
            return;
        }
        Response r;
        // A replacement body skips the route entirely unless applyFirst already ran it.
        if (applied && applied->body != Override::Body::Handler) {
            switch (applied->body) {
            case Override::Body::Json: r = Response::json(applied->json); break;
            case Override::Body::Html:
                r = Response::html("<!DOCTYPE html><html><head><title>Server Error</title></head>"
                                   "<body><h1>Whoops, looks like something went wrong.</h1></body></html>");
                break;
            case Override::Body::Malformed:
                r.body = "{\"data\": [1, 2,";
                break;
            case Override::Body::Empty: r.body.clear(); break;
            case Override::Body::Bytes: r.body = applied->bytes; break;
            case Override::Body::Handler: break;
            }
        } else {
            r = *handled ? **handled : dispatch(req);
        }
        // Status, reason and extra headers from the override apply to both replaced and routed
        // answers.
        if (applied && applied->status) r.status = applied->status;
        if (applied && !applied->reason.isEmpty()) r.reason = applied->reason;
        if (applied && applied->noReason) r.noReason = true;
        if (applied) r.headers += applied->headers;
        write(sock, r, applied ? applied->truncateBodyAt : -1);
        // Each answered request may release parked requests waiting on its path.
        finishAfter(req.path);
    };

    // The override's delay and the path's page delay are added; a request without a page parameter
    // counts as page 1.
    const int delayMs = (applied ? applied->delayMs : 0) +
                        pageDelayMs(req.path, req.queryValue("page").isEmpty() ? 1 : req.queryValue("page").toInt());
    if (applied && applied->applyLate && delayMs > 0) {
        // The server works on past the client's time-out: the request takes
        // effect then, and is answered if the connection is still open.
        QPointer<QTcpSocket> guard(socket);
        hold(guard);
        // With applyLate the route runs only when the timer fires. It runs even if the client has
        // gone, but the answer is written only if the socket still exists.
        QTimer::singleShot(delayMs, this, [this, guard, answer, handled, req]() mutable {
            release(guard);
            Request late = req;
            *handled = dispatch(late);
            if (guard) answer(guard.data());
        });
    } else if (delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        hold(guard);
        QTimer::singleShot(delayMs, this, [this, guard, answer]() mutable {
            release(guard);
            if (guard) answer(guard.data());
        });
    } else {
        // Without a delay, the answer is written before this function returns.
        answer(socket);
    }
    // Every request is reported as handled.
    return true;
}

void TestBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) {
    write(socket, Response::error(404, "Not Found"));
}

}  // namespace backend
