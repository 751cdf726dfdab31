#include "apis/brands_services.h"
#include "api_end_points.h"

QCoro::Task<ApiResponse> BrandsServices::getBrands() {
    const QString path = ApiEndPoints::allBrands();
    ApiResponse response = co_await getData(path);
    co_return response;
}
