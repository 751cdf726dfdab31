/*
 * Awaits a GET of the all-brands end point and turns the reply into a list of brands.
 */
#include "apis/brands_services.h"
#include "api_end_points.h"

QCoro::Task<ApiAnswer<QList<BusinessBrands>>> BrandsServices::getBrands() {
    const ApiResponse response = co_await getData(ApiEndPoints::allBrands());
    co_return readDataList<BusinessBrands>(response, QStringLiteral("brands"));
}
