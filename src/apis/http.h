#pragma once
#include "json.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <optional>

class QNetworkAccessManager;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// A reply that arrived with an HTTP status (any status).
struct HttpReply {
    int status = 0;
    QByteArray reason;       // the reason phrase the server sent
    QByteArray contentType;
    QByteArray body;

    bool ok() const { return status >= 200 && status < 300; }
    // A status that proves nothing about a write: the server may have
    // applied it first (408, 409, 425, 429 and every 5xx).
    static bool provesNothing(int status) {
        return status == 408 || status == 409 || status == 425 || status == 429 || status >= 500;
    }
    // The body as text, decoded by the declared charset; without one, a JSON
    // reply is read as UTF-8 and any other reply as Latin-1.
    QString text() const;
    // The body parsed as JSON, or nullopt when it is not JSON.
    std::optional<Json> json() const;
    // The body as UTF-8 text for a JSON parser (decoded as json() decodes it).
    QByteArray jsonText() const;
};

// Why a request produced no usable reply.
struct HttpFailure {
    enum class Kind {
        ConnectionTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        Cancelled,
        ConnectionError,
        Unknown,          // an unclassified failure of the client
        BadResponse,      // a reply with a failing status: see reply
        Format,           // a body that could not be parsed
        ProgramError,     // a fault of the program, not of the request
        Unexpected,       // anything else
        NotSignedIn,      // nothing was sent: no access token is stored
    };
    Kind kind = Kind::Unknown;
    QString message;                 // technical detail for the developer log
    std::optional<HttpReply> reply;  // set for BadResponse (and for Format when a reply came)
    // Known not to have left the client: the connection was never made (it
    // was refused, the host was not found, no route led there) or TLS was
    // refused before the request, and nothing of the request was written.
    bool notSent = false;
    // The reply was longer than the request's limit (a Format failure): nothing of it was kept.
    bool tooLarge = false;
};

// Either a reply (with any status) or a transport failure.
struct HttpResult {
    std::optional<HttpReply> reply;
    std::optional<HttpFailure> failure;
    explicit operator bool() const { return reply.has_value(); }
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers;
    QByteArray body;
    // The largest reply body taken (bytes); 0: Http::replyLimit(). A longer
    // reply fails the request (Format) and nothing of it is kept.
    qint64 maxReplyBytes = 0;
};

// Plain asynchronous HTTP on the calling thread's own network manager.
// TLS verification stays on; every request has a transfer time-out and a
// reply body limit. Redirects: a request that carries an Authorization
// header follows one only to its own origin (scheme, host and port); a
// request with a body (the login form, every write) follows none; any other
// request follows one unless it leads from https to http. A redirect not
// followed leaves its 3xx reply as the answer and a line in the log.
class Http {
public:
    // Takes the request by reference and copies it before its first suspension
    // (g++ 12 destroys by-value coroutine arguments built from braced temporaries twice).
    static QCoro::Task<HttpResult> send(const HttpRequest &request);
    // Zero bytes allocated after the end of every reply body (not part of
    // it): a parser that reads past the end in wide blocks reads the body
    // in place (CataloguePageReader).
    static constexpr qsizetype kBodyPadding = 64;

    static int timeoutMs();
    static void setTimeoutMs(int ms);  // tests shorten it
    // The body limits of the kinds of reply: a record, a catalogue page and
    // a page of a server list ([network] max_reply_mb, max_catalogue_reply_mb
    // and max_list_page_mb; a list page is held as records in memory, several
    // times its size, so it is bounded closer).
    static qint64 replyLimit();
    static qint64 catalogueReplyLimit();
    static qint64 listPageLimit();
    // The requests sent and not yet answered or failed (tests wait on it).
    static int openRequests();
    static QNetworkAccessManager &manager();  // one per thread
};

// Form-encodes fields in the given order; every byte outside the unreserved
// set is percent-encoded (so "+", "&", "=", "%" and blanks arrive as typed).
QByteArray formEncode(const QList<QPair<QString, QString>> &fields);
