#pragma once
#include "apis/api.h"
#include "apis/api_handler/api_response.h"

// The purchases of the back end: the list of the signed-in user's purchases
// in the current business, the suppliers a purchase is made from, and a new
// purchase. Failures come back as messages, never as exceptions; nothing of
// a request body is ever logged (a purchase may carry a card number).
class PurchasesService : public Api {
public:
    // GET "/connector/api/purchases" with user_id, then business_id (the
    // stored business's id). The reply of a status from 200 to 299, or the
    // message of the failure (logged as "ERROR " and its text).
    QCoro::Task<ApiResponse> getPurchases();

    // GET "/connector/api/contactapi?type=supplier&per_page=50": the first
    // page of suppliers, at most 50. The reply with any status, or the
    // message of a request that got none.
    QCoro::Task<ApiResponse> getSuppliers();

    // POST "/connector/api/purchases" with the body as JSON: the reply as it
    // came (any status), or why none came (no token, no connection, a
    // time-out, the connection closed); the caller reads what it proves.
    QCoro::Task<HttpResult> addPurchases(Json body);

    // The "id" of the stored business, as text ("" when none is stored).
    static QString businessId();
};
