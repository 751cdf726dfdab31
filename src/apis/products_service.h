#pragma once
#include "apis/api.h"
#include "apis/api_handler/api_response.h"
#include "models/product_item_model.h"

// The server's paged product list, ten products of one location a page (the
// purchase product picker reads it).
class ProductsService : public Api {
public:
    // GET "/connector/api/product" with location_id, page and per_page = 10.
    // The reply of a status from 200 to 299, or the message of the failure
    // (logged as "ERROR " and its text). Without a stored token nothing is sent.
    QCoro::Task<ApiResponse> getProducts(int locationId, int page);

    // The page of a reply with status 200, or why there is none: no reply,
    // another status, a body that is not JSON, or a member of the wrong type
    // anywhere in the page (no partial page is returned).
    struct Page {
        std::optional<ProductItemModel> page;
        QString error;
    };
    static Page readPage(const ApiResponse &response);
};
