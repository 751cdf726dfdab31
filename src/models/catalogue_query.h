#pragma once
#include "models/variations.h"
#include <QSqlDatabase>
#include <optional>

// The catalogue page query behind Variations::get, and what it keeps between
// calls on one connection:
// - its prepared statements (owned by Qt's driver, which finalizes them when
//   the connection closes; a closed or reopened connection starts afresh);
// - the download stamp;
// - where earlier pages of the same list ended, so that a later page
//   continues after the last row of the page before it instead of walking
//   every earlier row (OFFSET is used only from the nearest remembered end);
// - which pages of a list are known to be past its end.
// All but the statements are dropped as soon as anything in the file changes
// (a write on this connection, or a commit by any other one), so a page is
// always what the plain query gives on the file as it is.
namespace CatalogueQuery {

Variations::Page page(QSqlDatabase db, int locationId, int page, const QString &searchTerm,
                      const VariationFilter &filter);

// Stores each branch's variation ids in each single catalogue order in
// "variations_order_parts" (replacing what it held), so that a page far down a
// branch is read by its position. Run by the download, in its transaction,
// once the catalogue tables are filled; triggers empty the table whenever
// those tables change afterwards.
bool writeOrders(QSqlDatabase db, QString *error);

// Makes each branch's stock of each of its variations afresh in
// "variations_stock" from the catalogue tables and the local sales, and marks
// it in step. `downloaded` is the time the catalogue's stock was fetched
// (local time, as the settings store writes it); without it the time
// recorded before is kept, else the "product_last_sync" stamp is taken. Run
// inside the caller's transaction (the download's, or the open of a file).
bool writeStock(QSqlDatabase db, const std::optional<QString> &downloaded, QString *error);

// Empties the three tables above for a catalogue just replaced (the stock's
// time set to `downloaded`, when its figures were fetched), so that the
// query works everything out from the catalogue tables until they are made
// again (DbProvider::keepDerived). Run inside the caller's transaction.
bool clearDerived(QSqlDatabase db, const QString &downloaded, QString *error);

// Makes "variations_pairs" afresh: each pair of letters of the searched
// texts with the rows that hold it, for searches of pieces too short for
// the search index. Run inside the caller's transaction.
bool writePairs(QSqlDatabase db, QString *error);

// Forgets the remembered page ends and the stamp of every connection (the
// statements stay): the next page is found as on a first visit.
void forgetPositions();

}  // namespace CatalogueQuery
