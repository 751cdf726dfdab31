#pragma once
// What the catalogue query gives for a branch and filters, every page read,
// as variation ids: what a list of the catalogue shows once paged to its end.
#include "models/variations.h"
#include <QList>

namespace cataloguetest {

inline QList<qint64> variationIds(const Json &rows) {
    QList<qint64> ids;
    for (const Json &r : rows) ids << jsonInt(r, "variation_id").value_or(-1);
    return ids;
}

inline QList<qint64> expectedIds(int location, const QString &search, const VariationFilter &filter) {
    QList<qint64> ids;
    for (int page = 1;; ++page) {
        const Variations::Page p = Variations().get(location, page, search, filter);
        ids << variationIds(p.rows);
        if (p.rows.size() < size_t(Variations::pageSize)) break;
    }
    return ids;
}

inline VariationFilter inStockOnly() {
    VariationFilter f;
    f.inStock = true;
    return f;
}

}  // namespace cataloguetest
