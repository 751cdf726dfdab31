#pragma once
#include "apis/api.h"

// The signed-in user's record, fetched once right after the login.
class User : public Api {
public:
    struct Result {
        std::optional<Json> user;           // the "data" map
        std::optional<HttpFailure> failure;  // transport, not JSON, no map "data"
    };
    QCoro::Task<Result> get(QString token);
};
