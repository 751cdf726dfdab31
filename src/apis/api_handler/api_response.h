#pragma once
#include "apis/http.h"
#include "apis/api_handler/load_failure.h"
#include <QString>
#include <optional>

// What a base-options request gives the server client that sent it: the
// reply, or the message of the failure. Exactly one is set.
struct ApiResponse {
    std::optional<HttpReply> response;
    std::optional<QString> error;

    static ApiResponse ofReply(HttpReply r) { return ApiResponse{std::move(r), std::nullopt, std::nullopt}; }
    // Why nothing usable came, when the request itself failed (absent for a
    // message made by the caller).
    std::optional<LoadFailure> failure;

    // A failed request: its message (ApiErrorHandler::userMessage: a reply
    // that could not be read in the user's language) and its reason.
    static ApiResponse ofFailure(const HttpFailure &f);
    // The reason of the failure for the shared failed view (a broken reply
    // when only a message is known).
    LoadFailure loadFailure() const;
    // The decoded body of the reply (null when there is none or it is not JSON).
    Json data() const;
};

// The back end's error body.
struct Errors {
    std::optional<QString> code;
    std::optional<QString> message;
    static Errors fromJson(const Json &j);
};

struct ErrorResponse {
    std::optional<QList<Errors>> errors;  // present only when the body has "errors"
    static ErrorResponse fromJson(const Json &j);
};
