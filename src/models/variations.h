#pragma once
#include "outcome.h"
#include "json.h"
#include "models/database.h"
#include <QCoroTask>
#include <optional>

// The optional filters and orders of a catalogue page.
struct VariationFilter {
    // Only rows whose sub_sku is this code (ASCII case ignored); "%" and "_"
    // in a code are matched as themselves.
    std::optional<QString> barcode;
    std::optional<int> brandId;        // absent or 0: no filter
    std::optional<int> categoryId;     // absent or 0: no filter
    std::optional<int> subCategoryId;  // absent or 0: no filter
    std::optional<int> byAlphabets;    // product_name: 0 ascending, 1 descending, else no order
    std::optional<int> byPrice;        // sell_price_inc_tax: 0 ascending, 1 descending, else no order
    bool inStock = false;              // only rows with stock_available above 0
};

// The local catalogue: the variations, their stock per branch and the
// branches that sell each product, mirrored from the server, and the
// stock-aware page query over them.
class Variations {
public:
    static constexpr int pageSize = 10;

    DbProvider dbProvider;

    // Downloads the whole catalogue and replaces the local one. One download
    // runs at a time per user: a caller that comes while the current user's
    // download runs waits for it and gets its outcome. A download belongs to
    // the user (and file) it started for and stops, failing, when another
    // user signs in. On failure the previous catalogue stays as it was. The
    // caller stamps "product_last_sync" after a success. Defined with the
    // download in helpers/catalogue_download.cpp (it talks to the server).
    QCoro::Task<Outcome> refresh();

    // Empties the three catalogue tables (in one transaction).
    bool deleteVariationDetails();
    // The number of rows of "variations" (-1 when the database cannot be read).
    int checkProductTable();

    struct Page {
        Outcome outcome;
        Json rows = Json::array();  // catalogue rows: every column of variations + stock_available
    };
    // At most ten rows of one branch, skipping (page - 1) * 10 (page 0 reads
    // like page 1). searchTerm (empty: none) matches a part of display_name
    // or sub_sku. Fails when no catalogue download time is recorded.
    Page get(int locationId, int page, const QString &searchTerm = {}, const VariationFilter &filter = {});

    // The texts that a page of the server is stored as (exposed for tests).
    static QString displayName(const Json &record);
    static std::optional<QString> sellingPriceGroupText(const Json &record);
    // A LIKE pattern that matches the text literally, for "ESCAPE '\'".
    static QString likeLiteral(const QString &text);

private:
    // The download proper, run by refresh() only: every page into staging
    // tables, strictly one page after another, then the three tables
    // replaced in one transaction.
    QCoro::Task<Outcome> store();
};
