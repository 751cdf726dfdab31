/*
 * Runs the catalogue page as one plain SQL query, for tests to hold the catalogue query against.
 * An inner select gives every variation sold at the branch its stock_available and applies the
 * brand, category, sub-category, search and barcode filters. The outer select keeps only rows in
 * stock when asked, sorts them and cuts out one page, and the rows come back as a JSON array of
 * objects keyed by column name.
 */
#include "catalogue_reference.h"
#include "models/database.h"
#include "models/system.h"
#include <QSqlQuery>
#include <QSqlRecord>

Json referencePage(int locationId, int page, const QString &searchTerm, const VariationFilter &filter) {
    // Stock: a variation with no location row counts 9999 when enable_stock is 0 and 0 when it is
    // 1; otherwise the lowest-id detail row's qty_available, less the quantities of the branch's
    // non-quotation sells that are uncompleted, unsynced, dated after the stored stock download,
    // or synced after it.
    QString sql = QStringLiteral(
        "SELECT * FROM (SELECT V.*, "
        "CASE WHEN VLD.id IS NULL THEN (CASE V.enable_stock WHEN 0 THEN 9999 WHEN 1 THEN 0 END) "
        "ELSE VLD.qty_available - COALESCE((SELECT SUM(SL.quantity) FROM sell_lines SL "
        "JOIN sell S ON S.id = SL.sell_id WHERE SL.variation_id = V.variation_id AND S.location_id = ? "
        "AND S.is_quotation = 0 AND (SL.is_completed = 0 OR S.is_synced IS NOT 1 OR S.transaction_date > "
        "COALESCE((SELECT downloaded FROM variations_stock_state WHERE id = 1), ?) "
        "OR EXISTS (SELECT 1 FROM sell_synced_after_download A WHERE A.sell_id = S.id))), 0) END AS stock_available "
        "FROM variations V "
        "LEFT JOIN variations_location_details VLD ON VLD.id = (SELECT D.id FROM variations_location_details D "
        "WHERE D.variation_id = V.variation_id AND D.location_id = ? ORDER BY D.id LIMIT 1) "
        "WHERE EXISTS (SELECT 1 FROM product_locations PL WHERE PL.product_id = V.product_id "
        "AND PL.location_id = ?)");
    // Binds follow the order of the ? marks: sell location, download-time fallback, detail
    // location, product location.
    QVariantList binds{locationId, *System().getProductLastSync(), locationId, locationId};
    auto idFilter = [&](const std::optional<int> &id, const char *column) {
        // An absent id and an id of 0 both add no condition.
        if (!id || *id == 0) return;
        sql += QStringLiteral(" AND V.%1 = ?").arg(column);
        binds << *id;
    };
    idFilter(filter.brandId, "brand_id");
    idFilter(filter.categoryId, "category_id");
    idFilter(filter.subCategoryId, "sub_category_id");
    if (!searchTerm.isEmpty()) {
        sql += " AND (V.display_name LIKE ? ESCAPE '\\' OR V.sub_sku LIKE ? ESCAPE '\\')";
        const QString pattern = "%" + Variations::likeLiteral(searchTerm) + "%";
        binds << pattern << pattern;
    }
    if (filter.barcode) {
        sql += " AND V.sub_sku LIKE ? ESCAPE '\\'";
        binds << Variations::likeLiteral(*filter.barcode);
    }
    sql += ") AS catalogue";
    if (filter.inStock) sql += " WHERE stock_available > 0";
    QStringList order;
    auto direction = [](const std::optional<int> &d) -> QString {
        // 0 sorts ascending, 1 descending; any other value, or none, adds no sort key.
        return d == 0 ? QStringLiteral(" ASC") : d == 1 ? QStringLiteral(" DESC") : QString();
    };
    if (!direction(filter.byAlphabets).isEmpty()) order << "product_name" + direction(filter.byAlphabets);
    if (!direction(filter.byPrice).isEmpty()) order << "sell_price_inc_tax" + direction(filter.byPrice);
    // The id goes last so that rows with equal names or prices keep one order from page to page.
    order << "id ASC";
    sql += " ORDER BY " + order.join(", ") + " LIMIT ? OFFSET ?";
    // Page 1 gives offset 0 and page 3 gives 2 * pageSize; page 0 or below is clamped to 0.
    binds << Variations::pageSize << qMax(0, (page - 1) * Variations::pageSize);

    QSqlQuery q(DbProvider().database());
    // A query that fails to prepare or to run ends the test process through qFatal.
    if (!q.prepare(sql)) qFatal("reference query: %s", qPrintable(sql));
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec()) qFatal("reference query failed");
    Json rows = Json::array();
    while (q.next()) {
        Json row = Json::object();
        // NULL stays null, integers become JSON integers, doubles numbers, blobs their raw bytes,
        // and everything else its text.
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            const std::string name = ss(q.record().fieldName(i));
            if (v.isNull()) row[name] = nullptr;
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) row[name] = v.toLongLong();
            else if (v.typeId() == QMetaType::Double) row[name] = v.toDouble();
            else if (v.typeId() == QMetaType::QByteArray) row[name] = v.toByteArray().toStdString();
            else row[name] = ss(v.toString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

