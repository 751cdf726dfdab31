#pragma once
// A real local HTTP server that plays the retail back end: fixture data,
// bearer-token and login-form checks, a log of every request and per-endpoint
// fault switches.
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace backend {

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QString method;
    QString path;
    QString query;            // raw query text
    QUrlQuery queryItems;
    HeaderList headers;
    QByteArray body;          // as received
    QMap<QString, QString> form;  // decoded form fields (form posts)
    Json json;                // decoded JSON body (null when none)
    QStringList params;       // captures of the route pattern
    qint64 at = 0;            // ms since epoch when it arrived

    QByteArray header(const QByteArray &name) const;
    QString queryValue(const QString &key) const { return queryItems.queryItemValue(key, QUrl::FullyDecoded); }
};

struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray reason;  // empty: the standard phrase
    bool noReason = false;  // a status line without any phrase, as HTTP/2 has none
    HeaderList headers;

    static Response json(const Json &j, int status = 200);
    static Response html(const QByteArray &html, int status = 200);
    static Response error(int status, const QString &message);
};

// A fault switch for one endpoint.
struct Override {
    enum class Body { Handler, Json, Html, Malformed, Empty, Bytes };
    int status = 0;            // 0: the handler's status
    Body body = Body::Handler;
    Json json;                 // Body::Json
    QByteArray bytes;          // Body::Bytes: sent as they stand (a JSON reply made beforehand)
    QByteArray reason;
    bool noReason = false;     // send the status line without a reason phrase
    int delayMs = 0;           // answer late
    bool drop = false;         // close the connection without an answer
    int skip = 0;              // let this many matching requests through first
    int times = -1;            // apply this many times (-1: always)
    // Apply, then lose the reply: the handler runs as the request arrives (a
    // sale is created, updated or deleted), and only then is the answer
    // switched (status or body), dropped, cut short or delayed.
    bool applyFirst = false;
    int truncateBodyAt = -1;   // send the headers and only this many bytes of the body, then close
    HeaderList headers;        // sent with the answer besides its own (a redirect's Location)
    // A request that the server finishes late: the handler runs only when
    // delayMs is over, whether or not the client still waits for the answer
    // (a create still at work after the client's time-out).
    bool applyLate = false;
    // A request that the server finishes after the client's working time:
    // the connection is dropped at once, and the handler runs only once
    // `finishAfterCount` more requests to `finishAfterPath` (any method) have
    // been answered; say a create that lands between the client's lookups.
    QString finishAfterPath;
    int finishAfterCount = 0;
    // Only the requests that carry this "Authorization" header (one till's
    // own session, a fault on that till's connection alone); empty: all.
    // Switches of different sessions on one path stand side by side.
    QByteArray authorization;
};

class TestBackend : public QAbstractHttpServer {
public:
    using Handler = std::function<Response(Request &)>;

    struct Options {
        QString clientId = QStringLiteral("16");
        QString clientSecret = QStringLiteral("tillvoroDemoClientSecret0123456789abcdef");
        QString fixtureDir;  // empty: the fixtures built into the binary
        // Writes a line to stdout for every request answered:
        //   request <arrived> <answered> <method> <path>[?query]
        // with CLOCK_MONOTONIC nanoseconds, so another process can lay the
        // requests beside its own steps.
        bool traceRequests = false;
        // Answers leave at once (TCP_NODELAY), each in one write of its
        // status line, headers and body. Off, the kernel holds the tail of an
        // answer longer than one segment until the client acknowledges the
        // rest, which a client delaying its acknowledgements does only after
        // about 40 ms (a benchmark's comparison).
        bool noDelay = true;
    };

    TestBackend();
    explicit TestBackend(Options options);
    ~TestBackend() override;

    // Listens on loopback; port 0 picks a free port. Returns the port (0 on failure).
    quint16 start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    // A server that is not there: while on, nothing listens on the port, so
    // every connection is refused (nothing reaches the log); off, it listens
    // on the same port again. False when the port cannot be taken back.
    bool refuseConnections(bool on);
    quint16 port() const { return port_; }
    QString baseUrl() const;
    const Options &options() const { return options_; }
    // Answers at once or with the small-segment delay (Options::noDelay).
    void setNoDelay(bool on) { options_.noDelay = on; }

    // Routes: method and a full-match path pattern (regular expression).
    void route(const QString &method, const QString &pattern, Handler handler, bool authenticated = true);

    // Fault switches, keyed by method ("*" for any) and path; a key with a
    // query ("/x?page=3") matches only requests that carry those query items;
    // a path ending in "*" matches every path that starts with the rest.
    void setOverride(const QString &method, const QString &path, Override o);
    // Also drops the requests still to be finished (Override::finishAfterPath).
    void clearOverrides();

    // A back end that is slow per page: every request of a paged list at
    // `path` ("/connector/api/variation") is answered after a delay between
    // minMs and maxMs, the same for the same page number in every run (a
    // fixed spread over the pages), on top of any override's delay. Requests
    // of several pages at once are each answered after their own delay.
    // maxMs 0 switches it off for that path; clearOverrides() for every path.
    void setPageDelay(const QString &path, int minMs, int maxMs);
    // The delay of page `page` (1 when the request names none) at `path`.
    int pageDelayMs(const QString &path, int page) const;

    // The request log.
    QList<Request> log() const;
    QList<Request> requests(const QString &method, const QString &pathPattern) const;
    int count(const QString &method, const QString &pathPattern) const;
    void clearLog();
    // The requests received whose answer is held back (a delay) on a
    // connection that is still open.
    int heldAnswers() const;

    // Fixture data: loaded from fixtures/<name>.json on first use; tests may
    // change it (a second download then sees the new values).
    Json &data(const QString &name);
    void resetData();  // back to the files (as read at their first use), and the full kind of server

    // The kind of server played (resetData() goes back to the full one).
    struct Kind {
        // The lists of expenses (GET "/expense") and of a contact's payments
        // (GET "/contactapi-payment"): without them those routes answer 405,
        // as a server that serves only the documented lists does.
        bool extraLists = true;
        // The client's "ref_no" of an expense or a purchase is kept; else the
        // server writes its own over it.
        bool keepsRefNo = true;
    };
    const Kind &kind() const { return kind_; }
    void setKind(const Kind &kind) { kind_ = kind; }
    // The number of sales the back end holds (created and not deleted).
    int saleCount();

    // How the back end rounds a sale's figures on the way to its total (real
    // servers differ and none says which it uses): each line's unit with its
    // tax and each line's amount at 4 decimals; only the total at 4 decimals
    // (everything before it exact); each line's amount with its tax rounded
    // to the business's currency precision ("currency_precision" of
    // data("business"), 2 without one), the order discount and tax at 4
    // decimals; nothing at all (the total exact, as many decimals as it takes). The
    // sale's payment status follows the total it makes.
    enum class SalesRounding { UnitWithTax, TotalOnly, WholeLines, None };
    SalesRounding salesRounding() const { return salesRounding_; }
    void setSalesRounding(SalesRounding rounding) { salesRounding_ = rounding; }

    // Tokens handed out by the login; tests may add their own. Every token
    // matches tokenPattern(), so a scan of the logs can find them.
    QString issueToken(const Json &user);
    static QString tokenPattern();
    void revokeTokens();
    // The user record a token belongs to (null when the token is unknown).
    Json userForToken(const QByteArray &authorization) const;

    // Fixture helpers shared by the route files.
    // One page of the list: "per_page" items (defaultPerPage when the
    // request names none; at most maxPerPage when that is above 0).
    static Json page(const Json &items, const Request &req, const QString &baseUrl, int defaultPerPage,
                     int maxPerPage = 0);
    // The same over records held elsewhere (only the page's are copied).
    static Json page(const std::vector<const Json *> &items, const Request &req, const QString &baseUrl,
                     int defaultPerPage, int maxPerPage = 0);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    SalesRounding salesRounding_ = SalesRounding::UnitWithTax;
    struct Route {
        QString method;
        QRegularExpression pattern;
        Handler handler;
        bool authenticated;
    };
    struct OverrideState {
        QString method;
        QString path;
        QUrlQuery query;
        Override o;
        int seen = 0;
        int applied = 0;
    };
    Response dispatch(Request &req);
    void write(QTcpSocket *socket, const Response &r, int truncateBodyAt = -1);
    void hold(const QPointer<QTcpSocket> &socket);
    void release(const QPointer<QTcpSocket> &socket);

    Options options_;
    quint16 port_ = 0;
    QList<Route> routes_;
    QList<OverrideState> overrides_;
    QHash<QString, QPair<int, int>> pageDelays_;  // path -> min, max ms
    QList<Request> log_;
    struct Unfinished {
        Request request;
        QString afterPath;
        int left = 0;
    };
    QList<Unfinished> unfinished_;  // requests the server finishes after later ones
    void finishAfter(const QString &path);
    QList<QPointer<QTcpSocket>> held_;  // one entry per answer held back
    mutable QMutex mutex_;
    const Json &fixture(const QString &name);  // the file as parsed
    QHash<QString, Json> data_;
    Kind kind_;
    QHash<QString, Json> files_;  // name -> the file as parsed (never changed)
    QHash<QString, Json> tokens_;  // token -> user
    int tokenCounter_ = 0;
};

// A member of a JSON map, or null when it is absent or the value is no map.
inline Json member(const Json &obj, const char *key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? Json(nullptr) : *it;
}

// The elements of a JSON array, as pointers into it (none when it is no array).
inline std::vector<const Json *> elementsOf(const Json &array) {
    std::vector<const Json *> out;
    if (!array.is_array()) return out;
    out.reserve(array.size());
    for (const Json &item : array) out.push_back(&item);
    return out;
}

// Each area of the back end adds its routes here.
void registerAllRoutes(TestBackend &b);
void registerAuthRoutes(TestBackend &b);
void registerSettingsRoutes(TestBackend &b);
void registerContactsRoutes(TestBackend &b);
void registerProductListRoutes(TestBackend &b);
void registerSalesRoutes(TestBackend &b);
void registerCatalogueRoutes(TestBackend &b);
void registerReceiptRoutes(TestBackend &b);
void registerImageRoutes(TestBackend &b);
void registerPurchasesRoutes(TestBackend &b);
void registerStaffRoutes(TestBackend &b);
void registerVisitRoutes(TestBackend &b);
void registerReportRoutes(TestBackend &b);
void registerCrmRoutes(TestBackend &b);

// The contact lists' search and sort (routes_contacts.cpp), shared by the
// customer, supplier and lead lists: the matching records of `contacts`, in
// the asked order, pointing into it.
std::vector<const Json *> searchContacts(std::vector<const Json *> contacts, const Request &req);

// A catalogue of the given number of variation records made by repeating the
// records of `base` (the "variations" fixture) with fresh product and
// variation ids and suffixed names and barcodes; for benchmarks.
Json scaledCatalogue(const Json &base, int variations);

}  // namespace backend
