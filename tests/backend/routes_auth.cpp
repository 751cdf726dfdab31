/*
 * The test back end's login routes: a password grant that checks the form's content type, grant
 * type, client id and secret, and then the user's name and password against the "users" fixture,
 * plus the logged-in user read through the issued token.
 */
#include "test_backend.h"

namespace backend {

// POST /oauth/token (password grant) and GET /connector/api/user/loggedin.
void registerAuthRoutes(TestBackend &b) {
    b.route("POST", "/oauth/token", [&b](Request &req) {
        // A wrong content type and a grant other than "password" get the same 400 body.
        if (!req.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
            return Response::json(Json{{"error", "unsupported_grant_type"},
                                       {"message", "The authorization grant type is not supported."}}, 400);
        if (req.form.value("grant_type") != "password")
            return Response::json(Json{{"error", "unsupported_grant_type"},
                                       {"message", "The authorization grant type is not supported."}}, 400);
        // Both values are compared with the server's options, so a run without --client-secret
        // accepts only whatever default those options hold.
        if (req.form.value("client_id") != b.options().clientId ||
            req.form.value("client_secret") != b.options().clientSecret)
            return Response::json(Json{{"error", "invalid_client"}, {"message", "Client authentication failed"}}, 401);
        // The first fixture user whose username and password both match gets the token, issued for
        // its "user" record.
        for (const Json &u : b.data("users")) {
            if (QString::fromStdString(u.value("username", "")) == req.form.value("username") &&
                QString::fromStdString(u.value("password", "")) == req.form.value("password")) {
                const QString token = b.issueToken(u["user"]);
                // 31,536,000 seconds is 365 days. The refresh token is the access token with "r-"
                // in front.
                return Response::json(Json{{"token_type", "Bearer"},
                                           {"expires_in", 31536000},
                                           {"access_token", token.toStdString()},
                                           {"refresh_token", "r-" + token.toStdString()}});
            }
        }
        return Response::json(Json{{"error", "invalid_grant"},
                                   {"error_description", "The user credentials were incorrect."},
                                   {"message", "The user credentials were incorrect."}}, 401);
    }, false);

    b.route("GET", "/connector/api/user/loggedin", [&b](Request &req) {
        Json user = b.userForToken(req.header("Authorization"));
        // The user's current fixture record, so tests may change it between reads.
        for (const Json &u : b.data("users")) {
            const Json record = u.value("user", Json::object());
            // The defaults differ (-1 and -2) so that a record without an id never matches a user
            // without one. A user that is not an object stays as userForToken returned it.
            if (user.is_object() && record.value("id", -1) == user.value("id", -2)) user = record;
        }
        return Response::json(Json{{"data", user}});
    });
}

}  // namespace backend
