#pragma once
// A page of the server's variation list, decoded in one pass straight into
// the rows that the catalogue mirror writes (no JSON tree of the page).
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

// A value as it is bound to a column, kept as the JSON value arrived:
// numbers and texts as they are (the REAL and INTEGER columns turn numeric
// texts into numbers), true and false as 1 and 0, lists and maps as their
// JSON text.
struct SqlValue {
    enum class Kind : unsigned char { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    long long integer = 0;
    double real = 0;
    std::string text;
};

// One variation record of the page, as rows.
struct CatalogueRecord {
    // The columns of "variations" after its id, in the order they are written.
    static constexpr int columnCount = 20;
    static const std::array<const char *, columnCount> &columnNames();

    std::array<SqlValue, columnCount> columns;
    // product_id in its JSON form: records whose texts are equal are one product.
    std::string productKey;
    // The "id" of every product_locations entry that has one, in order.
    std::vector<SqlValue> locationIds;
    int locationsWithoutId = 0;  // entries that are no map or have no id
    struct Stock {
        SqlValue productId, variationId, locationId;
        double quantity = 0;
    };
    std::vector<Stock> stock;  // one per variation_location_details entry
};

struct CataloguePage {
    std::vector<CatalogueRecord> records;
    std::optional<QString> next;  // links.next when it is a text
    // The first record that cannot be stored (counted from 1) and why; 0 when
    // every record can. The records after it are not decoded.
    int rejectedRecord = 0;
    QString problem;

    // The page from the reply's JSON text (UTF-8); nullopt when the text is
    // not JSON or holds no "data" list. A key given twice counts with its
    // last value.
    static std::optional<CataloguePage> parse(const QByteArray &utf8);
};
