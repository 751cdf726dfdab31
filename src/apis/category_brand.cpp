#include "category_brand.h"

// Placeholder until the catalogue reference data is fetched.
QCoro::Task<Json> Category::get() { co_return Json::array(); }
QCoro::Task<Json> Brand::get() { co_return Json::array(); }
