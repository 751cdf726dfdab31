#pragma once
#include "apis/http.h"
#include <QString>

// Turns a failed request into the fixed English message shown to the user.
class ApiErrorHandler {
public:
    static QString getMessage(const HttpFailure &failure);

    // The text the sign-in and the set-up show for a failure: the message
    // above, except for a reply that could not be read, whose technical
    // detail goes to the developer log and which shows the translated
    // "server_reply_unreadable".
    static QString userMessage(const HttpFailure &failure);

    // The standard reason phrase of the statuses that are shown by their
    // phrase (404, 429, 500, 503); HTTP/2 replies carry none.
    static QString standardReason(int status);
};
