#pragma once
#include "apis/http.h"
#include "config.h"
#include "outcome.h"
#include "apis/api_handler/api_response.h"
#include "apis/api_handler/load_failure.h"
#include <QCoroTask>
#include <QUrlQuery>

// The base of the server clients: server root, API path and OAuth client
// credentials, the bearer headers, and the password-grant login.
class Api {
public:
    Api();
    virtual ~Api() = default;

    QString baseUrl;
    QString apiUrl = QStringLiteral("/connector/api");
    QString clientId;
    QString clientSecret;  // never logged

    // "Content-Type", "Accept" = "application/json", "Authorization" = "Bearer " + token.
    static HeaderList getHeader(const QString &token);

    // {"success": true, "access_token": ...} for 200, {"success": false, "error": ...}
    // for 401, null for any other status. A transport failure or a body that is
    // not JSON fails the call (failure set).
    struct LoginResult {
        std::optional<Json> result;
        std::optional<HttpFailure> failure;
        std::optional<HttpReply> reply;  // the reply as it came, when one came (for the message shown)
    };
    QCoro::Task<LoginResult> login(QString username, QString password);

    // The headers without "Authorization" unless the url has the configured
    // server's scheme, host and port: the token never leaves for another host.
    static HeaderList forOrigin(const QUrl &url, HeaderList headers);
    static bool isConfiguredOrigin(const QUrl &url);
    // Where a paged list's "next" link is fetched: a relative link is resolved
    // against the current page; a link that names another server than the
    // configured one keeps its path and query but is sent to the configured
    // scheme, host and port, so the token never leaves for another address.
    static QUrl pageAddress(const QString &next, const QUrl &current);

    // The stored token (empty when none is stored).
    static QString storedToken();
    // One page of a server list that a screen requests itself: GET of the
    // page's address (resolved as pageAddress does against the list's first
    // page) with "content-Type" = "application/json" and the bearer token.
    static QCoro::Task<HttpResult> getListPage(QString address, QUrl firstPage);
    // One page of a server list read once: its records, where the next page
    // is, and why none came. The holders and the lookups read these members,
    // never the reply.
    struct ListPage {
        int status = 0;                // the reply's status (0: no reply came)
        bool object = false;           // a success status whose body is a JSON object
        std::optional<Json> records;   // the body's "data", when a list
        bool linked = false;           // the body has a "links" map
        Json next;                     // "links"."next" when a text, else null
        QString why;                   // for the log: "status N" or the transport's reason
        LoadFailure failure;           // why, for the screen

        bool successStatus() const { return status >= 200 && status < 300; }
    };
    // getListPage, read as a ListPage.
    static QCoro::Task<ListPage> readListPage(QString address, QUrl firstPage);

protected:
    // baseUrl + apiUrl + path
    QString endpoint(const QString &path) const { return baseUrl + apiUrl + path; }
    // Authenticated requests with the stored token, read just before sending.
    // With no token stored nothing is sent: the result is a failure.
    // maxReplyBytes 0: the limit of a record or list page (Http::replyLimit).
    QCoro::Task<HttpResult> getAuthorized(QUrl url, qint64 maxReplyBytes = 0);
    QCoro::Task<HttpResult> sendAuthorized(QByteArray method, QUrl url, Json body);
    // The same with a body already written out (sent as it stands).
    QCoro::Task<HttpResult> sendAuthorizedText(QByteArray method, QUrl url, QByteArray body);
    // GET of an API path through the base-options client (DioServiceHelper)
    // with the stored token: the reply of a status from 200 to 299, or the
    // message that ApiErrorHandler gives for the failure (logged as "ERROR "
    // and its text). Without a stored token nothing is sent.
    QCoro::Task<ApiResponse> getData(const QString &path, const QUrlQuery &query = {});
    // GET of an API path with the stored token, for a JSON reply: its
    // "data" member (null when it has none) and the status, or why nothing
    // could be read (no token, no reply, a failing status, a body that is
    // not JSON). Every
    // reason given, here or by the caller through failed(), goes to the
    // developer log as "ERROR " and the text.
    struct DataReply {
        Json data;
        int status = 0;
        QString error;  // empty when a JSON body came
        // Why, for the screen (set with error; a caller that finds the body
        // unusable makes it with failedReply).
        std::optional<LoadFailure> failure;
        std::optional<HttpReply> reply;  // the reply, when a JSON body (getSuccessReply: a success status) came
        // A JSON body the caller cannot use: a refusal for a failing status,
        // else a broken reply (the reason is logged as failed() logs it).
        void failedReply(const QString &why);
    };
    QCoro::Task<DataReply> getDataMember(const QString &path);
    // The same GET with the body left for the caller to read: reply set
    // with a success status, else error and failure as above (data null).
    QCoro::Task<DataReply> getSuccessReply(const QString &path);
    // For a body the caller could not read as JSON: the same reason and
    // failure getDataMember gives it.
    void notJson(DataReply &out) const;
    static QString failed(const QString &why);
};
