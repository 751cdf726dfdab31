#pragma once
#include "apis/http.h"
#include <QString>

// Turns a failed request into the fixed English message shown to the user.
class ApiErrorHandler {
public:
    static QString getMessage(const HttpFailure &failure);
};
