/*
 * Holds the local catalogue's helpers. They turn server records into the texts stored in the
 * catalogue: the display name and the price-group list. They also escape text for LIKE patterns,
 * empty and count the catalogue tables, and fetch one page. A page read first checks that the
 * database is open, then leaves the query itself to CatalogueQuery::page.
 */
#include "variations.h"
#include "models/catalogue_query.h"
#include "locale/my_localizations.h"
#include "models/staging.h"
#include "models/system.h"
#include <QCoroSignal>
#include <QDebug>
#include <QObject>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unordered_set>

namespace {
const char *const kTables[] = {"variations", "variations_location_details", "product_locations"};

// Returns a reference to a shared static null Json when the key is absent, so callers can hold the
// result as a reference without a copy.
const Json &member(const Json &obj, const char *key) {
    static const Json none;
    auto it = obj.find(key);
    return it == obj.end() ? none : *it;
}

// Only writes into error when the statement fails; on success the caller's error text is left
// untouched.
bool execVariations(QSqlDatabase &db, const QString &sql, QString *error) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    *error = q.lastError().text();
    return false;
}

}  // namespace

QString Variations::displayName(const Json &record) {
    auto text = [&](const char *key) {
        const Json &v = member(record, key);
        // A value that is not a string (a number, null) is written as its JSON text from dump, so
        // a numeric 12 becomes "12".
        return v.is_string() ? qs(v.get<std::string>()) : qs(v.dump());
    };
    // One space after the product name and two before the variation name: "Shirt", "Size", "M"
    // give "Shirt Size  M".
    return text("product_name") + " " + text("product_variation_name") + "  " + text("variation_name");
}

std::optional<QString> Variations::sellingPriceGroupText(const Json &record) {
    const Json &groups = member(record, "selling_price_group");
    // A missing, non-array or empty member gives nullopt rather than an empty list text.
    if (!groups.is_array() || groups.empty()) return std::nullopt;
    Json list = Json::array();
    // Each group becomes {"key": price_group_id, "value": price_inc_tax}; a member missing from a
    // group is stored as null.
    for (const Json &g : groups) list.push_back(Json{{"key", member(g, "price_group_id")}, {"value", member(g, "price_inc_tax")}});
    return qs(list.dump());
}

QString Variations::likeLiteral(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped too, because it is the ESCAPE character, so "10%_a" becomes
        // "10\%\_a".
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

bool Variations::deleteVariationDetails() {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return false;
    QString error;
    return inTransaction(db, &error, [&] {
        // Stops at the first DELETE that fails, leaving that table's error text in error.
        for (const char *table : kTables)
            if (!execVariations(db, QStringLiteral("DELETE FROM %1").arg(table), &error)) return false;
        return true;
    });
}

int Variations::checkProductTable() {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return -1;
    QSqlQuery q(db);
    // A failed query and a missing result row both give -1, which keeps them apart from an empty
    // table (0).
    if (!q.exec("SELECT count(*) FROM variations") || !q.next()) return -1;
    return q.value(0).toInt();
}

Variations::Page Variations::get(int locationId, int page, const QString &searchTerm, const VariationFilter &filter) {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) {
        Page out;
        // With the database closed, the message depends on whether a catalogue download time is
        // recorded.
        out.outcome = System().getProductLastSync()
                          ? Outcome::failed(QStringLiteral("The local database cannot be opened: %1").arg(DbProvider::lastError()))
                          : Outcome::failed(QStringLiteral("No catalogue download is recorded"));
        return out;
    }
    return CatalogueQuery::page(db, locationId, page, searchTerm, filter);
}
