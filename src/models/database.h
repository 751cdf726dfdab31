#pragma once
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The process-wide id of the signed-in user; chooses the database file.
std::optional<int> currentUserId();
void setCurrentUserId(std::optional<int> id);

// Opens the per-user SQLite file, creates or upgrades its schema, and hands
// out the one shared connection that every table class works through.
class DbProvider {
public:
    static constexpr int schemaVersion = 7;

    // The connection to the current user's file (opened on first use and again
    // after another user signs in). Invalid when it cannot be opened; the next
    // call tries again.
    QSqlDatabase database();
    // Opens (creating or upgrading) the file of that user; invalid on failure.
    // The file's lock ("<file>.lock") is taken first: while another process
    // holds it, the file is not opened (lastError says which process).
    QSqlDatabase initializeDatabase(int userId);

    // Closes the user databases this process opened and gives up their
    // locks, so another process may open them; the next use opens again.
    static void closeDatabase();

    // documents folder text + "DudEder" + id + ".db", no separator between.
    static QString filePath(int userId);
    static QString lastError();

    // The CREATE TABLE statements of the current schema, in creation order.
    static const QStringList &createStatements();
    static QString createStatement(const QString &table);
    // The figures of the sale tables (amounts, prices, quantities, discounts),
    // stored as exact decimal text in TEXT columns: a row map's number or
    // numeric text is written as the decimal it spells ("36.3"), and read
    // back as that text.
    static bool isExactColumn(const QString &table, const QString &column);
    // Indexes the queries rely on and the table of sale creates under way
    // ("sell_create_pending"), made at every open when missing; not part of
    // the stored schema version, so older clients still open the file.
    static const QStringList &indexStatements();
    // The indexes of the three catalogue tables (part of indexStatements),
    // and their drops, for a bulk replace that builds them afresh: all, or
    // those the counter's first lists use (a branch's rows and their stock in
    // the catalogue's own order, the barcode lookup), or those of the orders
    // a cashier may choose (by name, by price), which a download makes after
    // its layout is painted, with the tables made from the catalogue.
    enum class CatalogueIndexes { All, FirstLists, ChosenOrders };
    static QStringList catalogueIndexes(CatalogueIndexes which = CatalogueIndexes::All);
    static QStringList catalogueIndexesDrop();
    // The triggers that empty "variations_order_parts" whenever variations or
    // product_locations change, and "variations_stock" whenever a table that
    // decides a row's stock changes, and their drops (a download pauses them).
    static const QStringList &orderTriggers();
    static QStringList orderPause();
    // The tables made from the catalogue for its query (the stored orders,
    // the stock per branch, the search's pairs of letters), made where they
    // are missing or out of step with it: at every open, and soon after a
    // download has replaced the catalogue and emptied them. The soon one
    // starts from the event loop once the caller is done, on that file if it
    // is still open, and runs off the window's thread (the screens that
    // follow a download are not kept waiting; meanwhile the query works the
    // same rows out from the catalogue tables).
    static void keepDerived(QSqlDatabase &db);
    static void keepDerivedSoon(const QSqlDatabase &db);
    // Whether the soon one is still to come or under way (on a thread and a
    // connection of its own: the window's reads go on meanwhile), and its
    // stop (cancelled, then waited for; the file keeps what it had).
    static bool derivedPending();
    static void stopDerived();
    // The triggers on the sale tables that keep "variations_stock" up to date.
    static const QStringList &stockTriggers();
    // The quantity that the local sale lines take from the stock of a
    // variation at a branch (SQL expressions naming them): open lines and
    // lines of unsynced sales, of sales synced since the stock's download
    // and of synced sales dated after it; quotations never. The stock's time
    // is the one recorded with the stock kept per branch, unless `since`
    // gives another expression.
    static QString stockCount(const QString &variation, const QString &location, const QString &since = QString());
    // The catalogue's search index (a trigram index over display_name and
    // sub_sku of variations, made as `table`) is kept by triggers on
    // variations. A download fills an index of its own beside its staged rows
    // and puts it in the place of this one with them, then puts the triggers
    // back.
    static QString searchIndexCreate(const QString &table);
    static const QStringList &searchIndexTriggers();
    static QStringList searchIndexPause();

    // Makes the file and its journals readable and writable by the user
    // alone (creating an empty file first, so SQLite never creates it with
    // wider rights; SQLite gives its journals the rights of the file).
    static void restrictToOwner(const QString &path);
};
