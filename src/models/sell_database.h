#pragma once
#include "models/database.h"
#include "models/db_result.h"
#include <QStringList>
#include <optional>

// The access layer over the sale tables "sell" and "sell_lines" (the payment
// lines are PaymentDatabase's). Rows are lists of column-name-to-value maps;
// every value is bound. A database failure comes back as a failed result.
//
// The stored cart of a new sale is the open lines (is_completed 0) that
// belong to no sale yet (sell_id NULL); the cart of a sale being edited is
// every line of that sale, whatever its state.
class SellDatabase {
public:
    DbProvider dbProvider;

    static const QStringList &sellColumns();
    static const QStringList &lineColumns();

    // Sales newest first; quotations only when `all` is true.
    DbResult<Json> getSells(bool all = false);
    DbResult<Json> getSellBySellId(qint64 sellId);
    DbResult<Json> getNotSyncedSells();
    // Inserts a sale map; the new local sale id.
    DbResult<qint64> storeSell(const Json &sell);
    DbResult<int> updateSells(qint64 sellId, const Json &sell);
    // The sale with its lines and payment lines, in one transaction. An id
    // that does not exist changes nothing and succeeds.
    DbResult<bool> deleteSell(qint64 sellId);
    // The login wipe, in one transaction: removes every synced sale with its
    // lines and payments, the open cart lines and lines or payments of no
    // remaining sale. Unsynced sales (is_synced 0) stay with their lines and
    // payment lines, so nothing that never reached the server is lost.
    DbResult<bool> deleteSellTables();

    // Lines.
    DbResult<qint64> store(const Json &line);
    DbResult<int> update(qint64 lineId, const Json &line);
    // Removes the lines of a variation from a cart: the new sale's cart when
    // sellId is empty, else that sale's lines ("delete" of the sale tables).
    DbResult<int> remove(qint64 variationId, qint64 productId, std::optional<qint64> sellId = std::nullopt);
    // The lines of that variation in the same cart.
    DbResult<Json> checkSellLine(qint64 variationId, std::optional<qint64> sellId);
    // The upload form of a sale's lines: product_id, variation_id, quantity,
    // unit_price, tax_rate_id, discount_amount, discount_type, note.
    DbResult<Json> getSellLines(qint64 sellId);
    // Moves the open cart lines of the new sale (no sell_id yet) into a sale:
    // sets the map's columns on them. Lines of a sale being edited stay there.
    DbResult<int> updateSellLine(const Json &columns);
    // Deletes every open line (is_completed 0).
    DbResult<int> deleteInComplete();
    // The number of lines in the cart as text ("0" when empty).
    DbResult<QString> countSellLines(std::optional<qint64> sellId);
    // The cart's lines (of every location) with the variation's name,
    // sell_price_inc_tax and the stock available at the given location.
    DbResult<Json> getInCompleteLines(qint64 locationId, std::optional<qint64> sellId = std::nullopt);
    // The receipt lines of a sale with name, sell_price_inc_tax, sub_sku and
    // default_sell_price; lines whose variation left the catalogue are missing.
    DbResult<Json> get(std::optional<qint64> sellId);
};
