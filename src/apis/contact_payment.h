#pragma once
#include "apis/api.h"
#include <optional>

// The contact payment screen's server client: a customer's due and a
// payment against it. The bearer token is read before each call.
class ContactPaymentApi : public Api {
public:
    // GET "/contactapi/" + id: the reply body decoded as JSON; nullopt when
    // no reply came, the status is not 2xx or the body is not JSON.
    QCoro::Task<std::optional<Json>> getCustomerDue(qint64 customerId);
    // POST "/contactapi-payment" with the payment body: the reply's HTTP
    // status; nullopt when no reply came, or a success status came without
    // a JSON body (the outcome is then unknown).
    QCoro::Task<std::optional<int>> postContactPayment(Json body);

    // The due of a due reply: data -> first element -> sell_due as text, when
    // it is a number or a text that reads as one; nullopt otherwise.
    static std::optional<QString> sellDue(const Json &reply);
};
