#pragma once
#include "apis/api.h"
#include "apis/api_handler/api_answer.h"
#include "models/purchases_model.h"

// The purchases of the back end: the list of the signed-in user's purchases
// in the current business, the suppliers a purchase is made from, and a new
// purchase. Failures come back as messages, never as exceptions; nothing of
// a request body is ever logged (a purchase may carry a card number).
class PurchasesService : public Api {
public:
    // GET "/connector/api/purchases" with user_id, then business_id (the
    // stored business's id): the purchases of the reply, in reply order. A
    // failed request gives its message (logged as "ERROR " and its text), a
    // status other than 200 "Failed to load data - status code: " and the
    // status, and a body that does not read as PurchaseData the words
    // "server_reply_unreadable" (the reason goes to the developer log).
    QCoro::Task<ApiAnswer<QList<Purchase>>> getPurchases();
    // The same GET with the reply of a status from 200 to 299 as it came, or
    // the message of the failure: the lookup of a purchase whose answer was
    // lost matches the list's rows as the server keeps them.
    QCoro::Task<ApiResponse> getPurchasesReply();

    // A supplier a purchase is made from: its id and the name shown (the
    // business name, else the contact id).
    struct Supplier {
        qint64 id = 0;
        QString name;
    };
    // GET "/connector/api/contactapi?type=supplier&per_page=50": the first
    // page of suppliers, at most 50, in reply order. A request that got no
    // reply gives its message, a failing status the error handler's message,
    // and a reply without a "data" list of suppliers that each have a
    // whole-number id and a name the words "server_reply_unreadable".
    QCoro::Task<ApiAnswer<QList<Supplier>>> getSuppliers();
    // The "id" of a list entry as the whole number its text form spells
    // ("7" and 7 alike; none otherwise).
    static std::optional<qint64> wholeId(const Json &entry);

    // POST "/connector/api/purchases" with the body as JSON: the reply as it
    // came (any status), or why none came (no token, no connection, a
    // time-out, the connection closed); the caller reads what it proves.
    QCoro::Task<HttpResult> addPurchases(Json body);

    // The "id" of the stored business, as text ("" when none is stored).
    static QString businessId();
};
