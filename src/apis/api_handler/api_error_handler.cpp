/*
 * Maps a failed request to the English message the user sees. getMessage gives a fixed phrase for
 * each failure kind and passes a bad response with its reply to badResponse, which reads the
 * status and the body. userMessage wraps getMessage so that a Format failure is logged and shown
 * by a translated key instead. standardReason gives the phrase for the four statuses badResponse
 * shows by phrase.
 */
#include "api_error_handler.h"
#include "api_response.h"
#include "locale/my_localizations.h"
#include <QDebug>

namespace {
// The first element of a list as text: a text as it is, an error record by its
// message (or code), anything else in its JSON form.
QString firstErrorText(const Json &first) {
    if (first.is_string()) return qs(first.get<std::string>());
    // An object with neither a non-null message nor a non-null code falls through to its JSON
    // dump, so {} is shown as "{}".
    if (first.is_object()) {
        Errors e = Errors::fromJson(first);
        if (e.message) return *e.message;
        if (e.code) return *e.code;
    }
    return qs(first.dump());
}

QString badResponse(const HttpReply &reply) {
    // A missing or undecodable body becomes JSON null, so every is_object check below fails and
    // only the status and the fallback texts remain.
    const Json body = reply.json().value_or(Json(nullptr));
    switch (reply.status) {
    case 403: {
        // Only the status goes to the log: the body may hold card data.
        qDebug().noquote() << "The server refused the request: status 403";
        if (body.is_object() && body.contains("errors")) {
            const Json &errs = body["errors"];
            if (errs.is_array() && !errs.empty()) return firstErrorText(errs[0]);
            // For an errors object keyed by field, only its first member in iteration order
            // counts, so {"email":["taken"]} shows "taken".
            if (errs.is_object() && !errs.empty()) {
                const Json &v = errs.begin().value();
                return v.is_array() && !v.empty() ? firstErrorText(v[0]) : firstErrorText(v);
            }
            if (errs.is_string()) return qs(errs.get<std::string>());
        }
        // A null message is skipped, so the fallback text with the status is shown instead.
        if (body.is_object() && body.contains("message") && !body["message"].is_null())
            return jsonText(body, "message");
        return QStringLiteral("Failed to load data - status code: 403");
    }
    case 404:
    case 429:
    case 500:
    case 503:
        // The server's own phrase; a reply without one (HTTP/2) gets the standard phrase.
        return reply.reason.isEmpty() ? ApiErrorHandler::standardReason(reply.status) : QString::fromLatin1(reply.reason);
    default: {
        // Any other status reads the back end's error body and uses only its first entry, message
        // before code. An absent or empty list, or an entry with neither, gives the status text,
        // e.g. 400 gives "Failed to load data - status code: 400".
        ErrorResponse er = ErrorResponse::fromJson(body);
        if (!er.errors || er.errors->isEmpty())
            return QStringLiteral("Failed to load data - status code: %1").arg(reply.status);
        const Errors &e = er.errors->first();
        if (e.message) return *e.message;
        if (e.code) return *e.code;
        return QStringLiteral("Failed to load data - status code: %1").arg(reply.status);
    }
    }
}
}  // namespace

QString ApiErrorHandler::getMessage(const HttpFailure &failure) {
    using K = HttpFailure::Kind;
    switch (failure.kind) {
    case K::ProgramError: return QStringLiteral("is not a subtype of exception");
    case K::Unexpected: return QStringLiteral("Unexpected error occurred");
    case K::ConnectionTimeout: return QStringLiteral("Connection timeout with API server");
    case K::SendTimeout: return QStringLiteral("Send timeout with server");
    case K::ReceiveTimeout: return QStringLiteral("Receive timeout in connection with API server");
    case K::BadCertificate: return QStringLiteral("Connection to API server failed due to Bad Certificate");
    case K::Cancelled: return QStringLiteral("Request to API server was cancelled");
    case K::ConnectionError: return QStringLiteral("Connection to API server failed due to internet connection");
    case K::Unknown: return QStringLiteral("Connection to API server failed due to Unknown Error");
    case K::NotSignedIn: return QStringLiteral("No access token is stored; please sign in again");
    case K::Format: return failure.message;
    case K::BadResponse:
        // A bad-response failure without its reply leaves nothing to read, so it gets the
        // unknown-error text.
        if (failure.reply) return badResponse(*failure.reply);
        return QStringLiteral("Connection to API server failed due to Unknown Error");
    }
    return QStringLiteral("Unexpected error occurred");
}

QString ApiErrorHandler::userMessage(const HttpFailure &failure) {
    // A Format failure's technical message and reply status go to the warning log rather than to
    // the user.
    if (failure.kind != HttpFailure::Kind::Format) return getMessage(failure);
    qWarning().noquote() << "The server's reply could not be read:" << failure.message
                         << (failure.reply ? QStringLiteral("(status %1)").arg(failure.reply->status) : QString());
    return translate(QStringLiteral("server_reply_unreadable"));
}

QString ApiErrorHandler::standardReason(int status) {
    switch (status) {
    case 404: return QStringLiteral("Not Found");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 503: return QStringLiteral("Service Unavailable");
    // badResponse asks only for the four statuses above; LoadFailure::shownDetail shows the bare
    // number when this is empty.
    default: return QString();
    }
}
