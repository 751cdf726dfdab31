#pragma once
#include "apis/http.h"
#include <QString>
#include <optional>

// What a base-options request gives its state holder: the reply, or the
// message of the failure. Exactly one is set.
struct ApiResponse {
    std::optional<HttpReply> response;
    std::optional<QString> error;

    static ApiResponse ofReply(HttpReply r) { return ApiResponse{std::move(r), std::nullopt}; }
    static ApiResponse ofError(QString e) { return ApiResponse{std::nullopt, std::move(e)}; }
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
