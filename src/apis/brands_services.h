#pragma once
#include "apis/api.h"
#include "apis/api_handler/api_answer.h"
#include "models/brand_model.h"

// The business's brands as the brands screen shows them, fetched each time
// the screen opens (the settings download keeps its own copy for filters).
class BrandsServices : public Api {
public:
    // GET "/connector/api/brand" through the base-options client with the
    // stored token: the brands of the reply's "data" list, in reply order;
    // or the message of the failure, or unreadableData() for a reply
    // without a readable list.
    QCoro::Task<ApiAnswer<QList<BusinessBrands>>> getBrands();
};
