#pragma once
#include "apis/api.h"
#include "apis/api_handler/load_failure.h"

// The back end's expenses: the categories (GET "/expense-categories") and a
// new expense (POST "/expense"). Bodies are never logged.
class ExpenseApi : public Api {
public:
    struct Categories {
        Json list = Json::array();  // {id, name, sub_categories} per category, in reply order
        bool failed = false;        // no usable reply: the list is empty because it could not be read
        LoadFailure failure;        // why, when failed
    };
    // The reply's "data" list; an empty list marked failed when the request
    // fails or the reply is no JSON object with a "data" list.
    QCoro::Task<Categories> get();

    // POST "/expense" with the payload: the reply as it came (any status),
    // or the transport's failure; the caller reads what it proves.
    QCoro::Task<HttpResult> create(const Json &payload);
    // The address of the expenses list of a branch whose transaction dates
    // fall on the days from `from` to `to` ("yyyy-MM-dd"), fifty a page.
    QString listAddress(qint64 locationId, const QString &from, const QString &to) const;
    // The reason a refusal gives: error.message, error (a text), or message.
    static QString reasonOf(const Json &reply);
};
