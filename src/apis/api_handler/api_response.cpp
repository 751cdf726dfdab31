/*
 * Reads an ApiResponse's reply and the back end's error bodies. ofFailure and loadFailure pair a
 * failed request's user message with its LoadFailure reason, falling back to a broken reply when
 * only a message is known.
 */
#include "api_response.h"
#include "api_error_handler.h"

Json ApiResponse::data() const {
    if (!response) return nullptr;
    auto j = response->json();
    return j ? *j : Json(nullptr);
}

Errors Errors::fromJson(const Json &j) {
    Errors e;
    if (!j.is_object()) return e;
    if (j.contains("code") && !j["code"].is_null()) e.code = jsonText(j, "code");
    if (j.contains("message") && !j["message"].is_null()) e.message = jsonText(j, "message");
    return e;
}

ErrorResponse ErrorResponse::fromJson(const Json &j) {
    ErrorResponse r;
    if (!j.is_object() || !j.contains("errors")) return r;
    QList<Errors> list;
    const Json &errs = j["errors"];
    if (errs.is_array())
        for (const Json &e : errs) list.push_back(Errors::fromJson(e));
    else if (errs.is_object())
        for (const auto &[k, v] : errs.items()) {
            Errors e;
            e.code = qs(k);
            if (v.is_string()) e.message = qs(v.get<std::string>());
            else if (v.is_array() && !v.empty() && v[0].is_string()) e.message = qs(v[0].get<std::string>());
            list.push_back(e);
        }
    r.errors = list;
    return r;
}

ApiResponse ApiResponse::ofFailure(const HttpFailure &f) {
    return ApiResponse{std::nullopt, ApiErrorHandler::userMessage(f), LoadFailure::of(f)};
}

LoadFailure ApiResponse::loadFailure() const {
    if (failure) return *failure;
    return LoadFailure::brokenReply(error.value_or(QString()));
}
