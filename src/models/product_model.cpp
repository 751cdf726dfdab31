/*
 * Reads catalogue data into the shapes the cart and screens use: shownName rewrites a stored
 * display name made of a name part and a variation part, and product copies chosen row members
 * into a cart product map, renaming tax_id to tax_rate_id and taking the price from the caller
 * when one is given.
 */
#include "product_model.h"
#include <QStringList>

QString ProductModel::shownName(const QString &displayName) {
    // product_name, one blank, product_variation_name, two blanks, variation_name
    const qsizetype split = displayName.lastIndexOf(QStringLiteral("  "));
    if (split < 0) return displayName;
    QString head = displayName.left(split);
    QString last = displayName.mid(split + 2);
    const bool headNull = head.endsWith(QStringLiteral(" null"));
    const bool lastNull = last == QLatin1String("null");
    if (!headNull && !lastNull) {
        // A product's one variation, named twice alike ("Standard  Standard"):
        // the product's name says it.
        const QString twice = QLatin1Char(' ') + last;
        // Traced: "Espresso Standard  Standard" gives head "Espresso Standard" and last
        // "Standard"; the head ends with " Standard", so "Espresso" is returned. A blank last part
        // never counts as repeated.
        if (!last.trimmed().isEmpty() && head.endsWith(twice)) {
            const QString product = head.chopped(twice.size()).trimmed();
            // When the head is only the repeated name after a blank, the trimmed variation name is
            // shown rather than an empty text.
            return product.isEmpty() ? last.trimmed() : product;
        }
        return displayName;  // every piece named: as stored
    }
    if (headNull) head.chop(5);
    if (lastNull) last.clear();
    QStringList pieces{head.trimmed(), last.trimmed()};
    // Drops a part that trimming left empty, so a name whose two parts are both null yields an
    // empty text rather than a lone blank.
    pieces.removeAll(QString());
    return pieces.join(QLatin1Char(' '));
}

Json ProductModel::product(const Json &row, const Json &price) const {
    auto value = [&](const char *key) {
        // A non-object row, or a key it lacks, gives null for that member, so the map always
        // carries all eleven keys.
        if (!row.is_object()) return Json(nullptr);
        auto it = row.find(key);
        return it == row.end() ? Json(nullptr) : *it;
    };
    return Json{{"variation_id", value("variation_id")},
                {"product_id", value("product_id")},
                {"tax_rate_id", value("tax_id")},
                {"discount_type", value("discount_type")},
                {"quantity", value("quantity")},
                {"discount_amount", value("discount_amount")},
                {"stock_available", value("stock_available")},
                {"display_name", value("display_name")},
                {"product_image_url", value("product_image_url")},
                {"enable_stock", value("enable_stock")},
                {"unit_price", price.is_null() ? value("sell_price_inc_tax") : price}};
}
