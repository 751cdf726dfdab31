#pragma once
#include "apis/api.h"
#include "apis/api_handler/api_response.h"

// The business's brands as the brands screen shows them, fetched each time
// the screen opens (the settings download keeps its own copy for filters).
class BrandsServices : public Api {
public:
    // GET "/connector/api/brand" through the base-options client with the
    // stored token: the reply, or the message of the failure.
    QCoro::Task<ApiResponse> getBrands();
};
