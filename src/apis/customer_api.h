#pragma once
#include "apis/api.h"

// The background customer download into the local contact table, and
// customer creation.
class CustomerApi : public Api {
public:
    // Completes when the settings download may stop waiting; fails with the
    // error of a failing worker.
    QCoro::Task<Outcome> get();
};
