#include "customer_api.h"

// Placeholder until the customer download is built.
QCoro::Task<Outcome> CustomerApi::get() { co_return Outcome::success(); }
