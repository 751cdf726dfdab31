#include "payment.h"

// Placeholder until the sale area fetches payment methods.
QCoro::Task<Json> Payment::get() { co_return Json::array(); }
