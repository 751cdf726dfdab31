#pragma once
#include "apis/http.h"
#include <QString>

// Why a screen's data could not be had, in the four situations a user can
// tell apart (and act on): the server answered with something that cannot
// be read, the server refused the request, it did not answer in time, or it
// could not be reached at all; and, beside them, no user signed in.
struct LoadFailure {
    enum class Kind { BrokenReply, Refused, TimedOut, NoConnection, NotSignedIn, TooLarge };
    Kind kind = Kind::BrokenReply;
    int status = 0;        // Refused: the HTTP status
    QString serverWords;   // Refused: the server's own message meant for the user, when it gave one
    QString detail;        // the technical detail, for the developer log only

    // A request that gave no usable reply.
    static LoadFailure of(const HttpFailure &failure);
    // A reply: a failing status is a refusal; a success status whose body
    // the caller could not read is a broken reply.
    static LoadFailure ofReply(const HttpReply &reply);
    // Either of the above.
    static LoadFailure of(const HttpResult &result);
    static LoadFailure brokenReply(QString detail);

    // The translation key of the words shown for the kind.
    QString reasonKey() const;
    // What the shared failed view shows under the words: the status and the
    // server's message of a refusal (empty for the other kinds).
    QString shownDetail() const;
    // One sentence for a notice or a form: the server's words of a refusal
    // when it gave some, else the words of the kind (with the status of a
    // refusal), in the current language.
    QString userText() const;
    // The words meant for the user in a refusal's body (a validation error's
    // first message, else its "message" or "error" text); none for a server
    // fault (5xx) or a refused token.
    static QString serverWordsOf(const HttpReply &reply);
    // One line for the developer log.
    QString logLine() const;

    bool operator==(const LoadFailure &) const = default;
};
