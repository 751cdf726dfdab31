#pragma once
#include "apis/api.h"
#include "apis/api_handler/load_failure.h"

// The shipping status update of one sale.
class ShipmentApi : public Api {
public:
    // What a status update came to.
    struct Update {
        enum class End {
            Done,        // a 2xx reply in JSON without "error"
            NotReached,  // the request never reached the server: nothing changed
            Unclear,     // another answer, or none in time: it may have been applied
            Refused      // a 4xx, or "error" in a success: nothing changed
        };
        End end = End::Unclear;
        LoadFailure failure;  // Refused: why, with the server's words when it gave some
    };
    // POST base URL + "/connector/api/update-shipping-status" with the body as
    // JSON and the bearer headers; anything but Done is logged with the
    // body's sale "id" and the status or the transport's reason.
    QCoro::Task<Update> updateShipmentStatus(const Json &body);
};
