/*
 * Builds the LoadFailure behind a failed screen from an HTTP failure, a result or a reply, and
 * turns it into words. of and ofReply sort the failure into a kind and read a refusal's status and
 * the server's own words through refusalWordsOf. reasonKey, shownDetail and userText then give the
 * translated text for the user, and logLine gives the developer line from the kind and the detail.
 */
#include "apis/api_handler/load_failure.h"
#include "apis/api_handler/api_error_handler.h"
#include "locale/my_localizations.h"

namespace {
// The words of a refusal meant for the user: a validation error's first
// message, else the body's "message" or "error" text. A server fault (5xx)
// or a refused token carries none worth showing.
QString refusalWordsOf(const HttpReply &reply) {
    // Bodies of a 401 or a 5xx are never shown, so a 503 with a "message" gives no words and the
    // status is shown instead.
    if (reply.status == 401 || reply.status >= 500) return {};
    const std::optional<Json> body = reply.json();
    if (!body || !body->is_object()) return {};
    const Json errors = jsonMember(*body, "errors");
    // For validation errors keyed by field, the first member holding a text, or a list starting
    // with a text, wins; members of other shapes are skipped.
    if (errors.is_object())
        for (const auto &item : errors.items()) {
            const Json &list = item.value();
            if (list.is_array() && !list.empty() && list[0].is_string()) return qs(list[0].get<std::string>());
            if (list.is_string()) return qs(list.get<std::string>());
        }
    if (errors.is_array() && !errors.empty()) {
        const Json &first = errors[0];
        if (first.is_string()) return qs(first.get<std::string>());
        const Json message = jsonMember(first, "message");
        if (message.is_string()) return qs(message.get<std::string>());
    }
    // Blank texts are passed over, so {"message":" ","error":"Denied"} gives "Denied".
    for (const char *key : {"message", "error", "msg"}) {
        const Json v = jsonMember(*body, key);
        if (v.is_string() && !qs(v.get<std::string>()).trimmed().isEmpty()) return qs(v.get<std::string>());
    }
    return {};
}
}  // namespace

LoadFailure LoadFailure::brokenReply(QString detail) {
    LoadFailure f;
    f.kind = Kind::BrokenReply;
    f.detail = std::move(detail);
    return f;
}

LoadFailure LoadFailure::ofReply(const HttpReply &reply) {
    // A 2xx status reaches here only when the caller could not read its body, so it is a broken
    // reply rather than a refusal.
    if (reply.ok()) return brokenReply(QStringLiteral("the reply (status %1) cannot be read").arg(reply.status));
    LoadFailure f;
    f.kind = Kind::Refused;
    f.status = reply.status;
    f.serverWords = refusalWordsOf(reply);
    f.detail = QStringLiteral("status %1 %2").arg(reply.status).arg(QString::fromLatin1(reply.reason));
    return f;
}

LoadFailure LoadFailure::of(const HttpFailure &failure) {
    using K = HttpFailure::Kind;
    LoadFailure f;
    f.detail = failure.message;
    switch (failure.kind) {
    case K::BadResponse:
        // With its reply, a bad response is judged by the status; without one nothing shows a
        // refusal, so it counts as a broken reply.
        if (failure.reply) return ofReply(*failure.reply);
        f.kind = Kind::BrokenReply;
        break;
    case K::Format:
        // Only a Format failure flagged tooLarge gets its own kind; every other one is a broken
        // reply.
        f.kind = failure.tooLarge ? Kind::TooLarge : Kind::BrokenReply;
        break;
    case K::ConnectionTimeout:
    case K::SendTimeout:
    case K::ReceiveTimeout:
        f.kind = Kind::TimedOut;
        break;
    case K::NotSignedIn:
        f.kind = Kind::NotSignedIn;
        break;
    case K::ConnectionError:
    case K::BadCertificate:
    case K::Cancelled:
    case K::Unknown:
    case K::Unexpected:
    case K::ProgramError:
        // A reply that came but could not be taken is a broken reply; without
        // one the server was not reached.
        f.kind = failure.reply ? Kind::BrokenReply : Kind::NoConnection;
        break;
    }
    return f;
}

LoadFailure LoadFailure::of(const HttpResult &result) {
    if (result.reply) return ofReply(*result.reply);
    if (result.failure) return of(*result.failure);
    // A result with neither a reply nor a failure is treated as a server that was not reached.
    return LoadFailure{Kind::NoConnection, 0, {}, QStringLiteral("no reply")};
}

QString LoadFailure::reasonKey() const {
    switch (kind) {
    case Kind::BrokenReply: return QStringLiteral("load_failed_broken_reply");
    case Kind::Refused: return QStringLiteral("load_failed_refused");
    case Kind::TimedOut: return QStringLiteral("load_failed_timeout");
    case Kind::NoConnection: return QStringLiteral("load_failed_no_connection");
    case Kind::NotSignedIn: return QStringLiteral("load_failed_not_signed_in");
    case Kind::TooLarge: return QStringLiteral("load_failed_too_large");
    }
    return QStringLiteral("load_failed_broken_reply");
}

QString LoadFailure::shownDetail() const {
    if (kind != Kind::Refused) return {};
    const QString phrase = ApiErrorHandler::standardReason(status);
    // E.g. 404 with the words "No such order" gives "No such order (404 Not Found)", and 418
    // without words gives "418".
    QString code = phrase.isEmpty() ? QString::number(status) : QStringLiteral("%1 %2").arg(status).arg(phrase);
    return serverWords.isEmpty() ? code : serverWords + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString LoadFailure::serverWordsOf(const HttpReply &reply) { return refusalWordsOf(reply); }

QString LoadFailure::userText() const {
    if (kind == Kind::Refused && !serverWords.isEmpty()) return serverWords;
    if (kind == Kind::Refused)
        return safeTranslate(QStringLiteral("load_failed_refused_status"), QStringLiteral("The server refused the request (%1)."))
            .arg(QChar(0x2068) + shownDetail() + QChar(0x2069));
    return safeTranslate(reasonKey(), QStringLiteral("The server's reply could not be read."));
}

QString LoadFailure::logLine() const {
    // The names follow the order of the Kind enumerators, because the kind's integer value indexes
    // this array.
    static const char *names[] = {"broken reply", "refused", "timed out", "no connection", "not signed in", "too large"};
    return QString::fromLatin1(names[int(kind)]) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}
