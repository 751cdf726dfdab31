#pragma once
#include "apis/api.h"

// The back end's expenses: the categories (GET "/expense-categories") and a
// new expense (POST "/expense"). Bodies are never logged.
class ExpenseApi : public Api {
public:
    struct Categories {
        Json list = Json::array();  // {id, name, sub_categories} per category, in reply order
        bool failed = false;        // no usable reply: the list is empty because it could not be read
    };
    // The reply's "data" list; an empty list marked failed when the request
    // fails or the reply is no JSON object with a "data" list.
    QCoro::Task<Categories> get();

    struct Submission {
        enum class Kind {
            Accepted,  // a status from 200 to 299 with a JSON object without "error"
            Refused,   // the back end answered that it did not take it (4xx, or an "error" member)
            Unknown,   // no reply, a server failure (5xx) or a reply that cannot be read:
                       // the expense may or may not have been recorded
        };
        Kind kind = Kind::Unknown;
        Json reply;       // the decoded reply when there is one
        QString message;  // the back end's reason, when it gave one
    };
    QCoro::Task<Submission> create(const Json &payload);
};
