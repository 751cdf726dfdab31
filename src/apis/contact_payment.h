#pragma once
#include "apis/api.h"
#include "apis/api_handler/load_failure.h"
#include <optional>

// The contact payment screen's server client: a customer's due and a
// payment against it. The bearer token is read before each call.
class ContactPaymentApi : public Api {
public:
    // A customer's due (sellDue of the reply), or why it could not be had.
    struct Due {
        std::optional<QString> text;
        LoadFailure failure;  // when text is unset
    };
    // GET "/contactapi/" + id: the due; the failure when no reply came, the
    // status is not 2xx, or the body is not JSON or names no due.
    QCoro::Task<Due> getCustomerDue(qint64 customerId);
    // POST "/contactapi-payment" with the payment body: the reply as it came
    // (any status), or the transport's failure; the caller reads what it proves.
    QCoro::Task<HttpResult> postContactPayment(Json body);
    // The address of the list of a customer's payments (the lookup of a
    // payment whose answer was lost), fifty a page.
    static QString paymentsAddress(qint64 customerId);

    // The due of a due reply: data -> first element -> sell_due as text, when
    // it is a number or a text that reads as one; nullopt otherwise.
    static std::optional<QString> sellDue(const Json &reply);
};
