#pragma once
#include "apis/api.h"

// Settings fetchers of the catalogue's reference data: product categories
// (with their sub-categories) and brands, stored in the settings store.
// A successful fetch (a 2xx reply whose "data" is a list) replaces the rows
// of its keys, so a second settings download takes effect; a failed one
// leaves the stored rows as they are.
class Category : public Api {
public:
    // "taxonomy" = the "data" list as sent; "sub_categories" = one row
    // {"id", "name"} per sub-category (each id once), keyId its parent_id.
    // The reply's "data" list, or an empty list on failure.
    QCoro::Task<Json> get();
};

class Brand : public Api {
public:
    // "brand" = the "data" list as sent. The list, or an empty list on failure.
    QCoro::Task<Json> get();
};
