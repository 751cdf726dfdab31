#pragma once
#include "apis/api.h"

// Settings fetchers of the catalogue's reference data: product categories
// (with their sub-categories) and brands, stored in the settings store.
class Category : public Api {
public:
    // The reply's "data" list, or an empty list on failure.
    QCoro::Task<Json> get();
};

class Brand : public Api {
public:
    QCoro::Task<Json> get();
};
