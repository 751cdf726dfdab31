#pragma once
#include "json.h"
#include "models/json_record.h"

// One line of the product stock report, as the back end sends it: eleven
// texts and two integers. A member of another kind (a number where a text
// is expected) fails the line; a missing or null text reads "....".
struct ProductStockReportModel {
    std::optional<QString> totalSold, stockPrice, stock, unit, product, categoryName, locationName, sku, type,
        alertQuantity;
    std::optional<qint64> productId, enableStock;
    std::optional<QString> unitPrice;

    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("total_sold", s.totalSold);
        v("stock_price", s.stockPrice);
        v("stock", s.stock);
        v("unit", s.unit);
        v("product", s.product);
        v("category_name", s.categoryName);
        v("location_name", s.locationName);
        v("sku", s.sku);
        v("type", s.type);
        v("alert_quantity", s.alertQuantity);
        v("product_id", s.productId);
        v("enable_stock", s.enableStock);
        v("unit_price", s.unitPrice);
    }
    JSON_RECORD(ProductStockReportModel)

    // The text shown for a field: the value, or "...." when there is none.
    static QString shown(const std::optional<QString> &field) { return field.value_or(QStringLiteral("....")); }
    // The shown text of a table column by its key ("product", "stock", ...,
    // "location_nname", "unit_pricee" as the table names them).
    QString column(const QString &key) const;
};
