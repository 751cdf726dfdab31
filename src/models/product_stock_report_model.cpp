/*
 * Maps a report table's column key to the shown text of one report line, each text field falling
 * back to "...." when absent.
 */
#include "models/product_stock_report_model.h"

QString ProductStockReportModel::column(const QString &key) const {
    if (key == QLatin1String("product")) return shown(product);
    if (key == QLatin1String("stock")) return shown(stock);
    if (key == QLatin1String("total_sold")) return shown(totalSold);
    if (key == QLatin1String("stock_price")) return shown(stockPrice);
    if (key == QLatin1String("sku")) return shown(sku);
    if (key == QLatin1String("category_name")) return shown(categoryName);
    if (key == QLatin1String("location_nname")) return shown(locationName);
    if (key == QLatin1String("alert_quantity")) return shown(alertQuantity);
    if (key == QLatin1String("unit")) return shown(unit);
    if (key == QLatin1String("unit_pricee")) return shown(unitPrice);
    if (key == QLatin1String("type")) return shown(type);
    // Keys are compared exactly; any key not listed above, including the record's own
    // "location_name" and "unit_price", yields an empty text rather than "....", and the two
    // integer fields have no column.
    return QString();
}
