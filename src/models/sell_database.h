#pragma once
#include "models/database.h"
#include "models/db_result.h"
#include "models/send_clock.h"
#include <QMap>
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
    // The sale with its lines, payment lines and create mark, in one
    // transaction. An id that does not exist changes nothing and succeeds.
    DbResult<bool> deleteSell(qint64 sellId);
    // The login wipe, in one transaction: removes every synced sale with its
    // lines and payments, the open cart lines and lines or payments of no
    // remaining sale. Unsynced sales (is_synced 0) stay with their lines,
    // payment lines and create marks, so nothing that never reached the
    // server is lost or sent twice; so do synced sales that share their
    // invoice number with a create whose outcome is unknown (the lookup must
    // know their server ids are taken).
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
    // Makes the open lines of a sale (added while it was edited) its completed lines.
    DbResult<int> completeSellLines(qint64 sellId);
    // Deletes the open lines (is_completed 0) of one cart: the new sale's
    // (no sell_id) when sellId is empty, else those of that sale. Completed
    // lines and other carts stay.
    DbResult<int> deleteInComplete(std::optional<qint64> sellId = std::nullopt);
    // The number of lines in the cart as text ("0" when empty).
    DbResult<QString> countSellLines(std::optional<qint64> sellId);
    // The cart's lines (of every location) with the variation's name,
    // sell_price_inc_tax and the stock available at the given location.
    DbResult<Json> getInCompleteLines(qint64 locationId, std::optional<qint64> sellId = std::nullopt);
    // Its statement and values to bind (SaleStore::cartLines reads the same
    // rows as typed lines).
    static QString inCompleteLinesQuery(qint64 locationId, std::optional<qint64> sellId, QVariantList &binds);
    // The receipt lines of a sale with name, sell_price_inc_tax, sub_sku and
    // default_sell_price; lines whose variation left the catalogue are missing.
    DbResult<Json> get(std::optional<qint64> sellId);

    // Sale creates under way: a mark is written (and committed) before the
    // create is sent and removed once a reply proves the outcome, so a sale
    // whose create may have reached the server is looked up there before it
    // is ever posted again.
    // `sent` is the sale item of the create body, kept to recognise the sale
    // on the server by what was sent.
    DbResult<bool> markCreateStarted(qint64 sellId, const Json &sent);
    DbResult<bool> clearCreateStarted(qint64 sellId);
    // The sale item of the create under way, or null when none is.
    DbResult<Json> createStarted(qint64 sellId);
    // The server ids that local sales already hold.
    DbResult<QList<qint64>> serverIds();

    // Sends whose outcome is not known, by method ("POST", "PUT", "DELETE"):
    // a mark with the time the request left (SendTime: the wall time and the
    // monotonic time beside it) is
    // committed before it leaves and removed once a reply proves the
    // outcome. A create's mark is written and cleared with its create mark.
    DbResult<bool> markSendStarted(qint64 sellId, const QString &method);
    DbResult<bool> clearSendStarted(qint64 sellId, const QString &method);
    // The server answered without proving the outcome: it is done with the
    // request, so nothing need wait for it (the time becomes 0).
    DbResult<bool> settleSendStarted(qint64 sellId, const QString &method);
    // The marks of a sale: method -> the time its request left (wall 0: answered).
    DbResult<QMap<QString, SendTime>> sendsStarted(qint64 sellId);
    // Deletes the sale here as deleteSell does, keeping what its create sent
    // (and when) for a later lookup: a sale deleted while its create's
    // outcome is unknown, whose server copy is deleted once found. In one
    // transaction.
    DbResult<bool> deleteKeepingServerCheck(qint64 sellId);
    // Those sales: rows of sell_id, invoice_no, started (ms since the epoch
    // the create left; 0 when it was answered), mono, boot and cut (the
    // monotonic time of the send, how it ended and its hold, SendTime), told
    // (markDeleteTold) and sent (the create's sale item), oldest first.
    DbResult<Json> deletesPending();
    // Synced sales with an update whose outcome is not known: the update
    // that settles the server's rounding (the only update sent to a synced
    // sale), to be checked and sent again. Ids, oldest first.
    DbResult<QList<qint64>> settlesPending();
    DbResult<bool> clearDeletePending(qint64 sellId);
    // The create of the sale got no answer because its connection was cut
    // (SendTime::cut), not because the client's time-out ran out.
    DbResult<bool> markCreateCut(qint64 sellId);
    // The create's time-out ran out while the server kept the connection.
    DbResult<bool> markCreateSlow(qint64 sellId);
    // The hold stated for such a create (SendTime::holdMs), for the sale or
    // for the sale deleted here.
    DbResult<bool> stateCreateHold(qint64 sellId, qint64 holdMs);
    // The cashier was told that the server may still show a sale deleted
    // here (the row's "told" is 1 from then on).
    DbResult<bool> markDeleteTold(qint64 sellId);
    // The send time of such a row.
    static SendTime deleteSendTime(const Json &row);

    // A sale whose send the server refused to a user (401, 403), in the
    // session named by `session` (a digest of its token).
    // `told`: a sync of all sales named it to the cashier.
    struct SendRefusal {
        qint64 userId = 0;
        QString session;
        int status = 0;
        bool told = false;
    };
    DbResult<bool> markSendRefused(qint64 sellId, qint64 userId, const QString &session, int status, bool told);
    DbResult<std::optional<SendRefusal>> sendRefused(qint64 sellId);
    DbResult<bool> markRefusalTold(qint64 sellId);
    DbResult<bool> clearSendRefused(qint64 sellId);

    // A sale deleted on the server becomes a sale never sent: no server id,
    // receipt address, server payment ids, change-return line or marks; the
    // next upload creates it anew. In one transaction.
    DbResult<bool> forgetServerCopy(qint64 sellId);
};
