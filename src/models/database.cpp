#include "database.h"
#include "models/catalogue_query.h"
#include "models/installation.h"
#include "models/kept_statements.h"
#include "models/payment_database.h"
#include "models/sell_database.h"
#include "models/staging.h"
#include "models/system.h"
#include "platform/documents.h"
#include "platform/memory_trim.h"
#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QEvent>
#include <QTimer>
#include <QDebug>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {
std::optional<int> g_userId;
QString g_connection;  // name of the shared connection
int g_connectionUser = -1;
thread_local QString g_lastError;  // the derived tables' worker has its own

const char *const kCreate[] = {
    "CREATE TABLE system (id INTEGER PRIMARY KEY AUTOINCREMENT, keyId INTEGER default null, key TEXT, value TEXT)",
    "CREATE TABLE contact (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, city TEXT, state TEXT, country TEXT, "
    "address_line_1 TEXT, address_line_2 TEXT, zip_code TEXT, mobile TEXT)",
    "CREATE TABLE variations (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, variation_id INTEGER, "
    "product_name TEXT, product_variation_name TEXT, variation_name TEXT, display_name TEXT, sku TEXT, "
    "sub_sku TEXT, type TEXT, enable_stock INTEGER, brand_id INTEGER, unit_id INTEGER, category_id INTEGER, "
    "sub_category_id INTEGER, tax_id INTEGER, default_sell_price REAL, sell_price_inc_tax REAL, "
    "product_image_url TEXT, selling_price_group BLOB default null, product_description TEXT)",
    "CREATE TABLE variations_location_details (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, "
    "variation_id INTEGER, location_id INTEGER, qty_available REAL)",
    "CREATE TABLE product_locations (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, location_id INTEGER)",
    "CREATE TABLE sell (id INTEGER PRIMARY KEY AUTOINCREMENT, transaction_date TEXT, invoice_no TEXT, "
    "contact_id INTEGER, location_id INTEGER, status TEXT, tax_rate_id INTEGER, discount_amount TEXT, "
    "discount_type TEXT, sale_note TEXT, staff_note TEXT, shipping_details TEXT, is_quotation INTEGER default 0, "
    "shipping_charges TEXT default '0', invoice_amount TEXT, change_return TEXT default '0', "
    "pending_amount TEXT default '0', is_synced INTEGER, transaction_id INTEGER default null, "
    "invoice_url TEXT default null)",
    "CREATE TABLE sell_lines (id INTEGER PRIMARY KEY AUTOINCREMENT, sell_id INTEGER, product_id INTEGER, "
    "variation_id INTEGER, quantity TEXT, unit_price TEXT, tax_rate_id INTEGER, discount_amount TEXT, "
    "discount_type TEXT, note TEXT, is_completed INTEGER)",
    "CREATE TABLE sell_payments (id INTEGER PRIMARY KEY AUTOINCREMENT, sell_id INTEGER, payment_id INTEGER "
    "default null, method TEXT, amount TEXT, note TEXT, account_id INTEGER default null, is_return INTEGER default 0)",
};

// The figures of the sale tables, kept as their exact decimal text (a
// binary double cannot hold 36.30 or 0.1; SQL that adds or compares them
// reads them as numbers).
const char *const kExactColumns[][2] = {
    {"sell", "discount_amount"},   {"sell", "shipping_charges"}, {"sell", "invoice_amount"},
    {"sell", "change_return"},     {"sell", "pending_amount"},   {"sell_lines", "quantity"},
    {"sell_lines", "unit_price"},  {"sell_lines", "discount_amount"}, {"sell_payments", "amount"},
};

bool run(QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        g_lastError = q.lastError().text();
        qWarning().noquote() << "Database statement failed:" << g_lastError;
        return false;
    }
    return true;
}

// Adds a column to a table that lacks it (a file made before the column).
// True when the column was added to an existing table.
bool addMissingColumn(QSqlDatabase &db, const QString &table, const QString &column, const QString &type) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) return false;
    while (q.next())
        if (q.value(1).toString() == column) return false;
    run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
    return true;
}

// One step of the open in a transaction: inside the one already open on the
// connection (the one a new file is made in) under a savepoint, so that a
// step which fails is undone alone; else in a transaction of its own.
bool inOpenStep(QSqlDatabase &db, QString *error, const std::function<bool()> &work) {
    sqlite3 *h = KeptStatements::handleOf(db);
    if (!h || sqlite3_get_autocommit(h)) return inTransaction(db, error, work);
    if (!run(db, "SAVEPOINT open_step")) return false;
    if (work() && run(db, "RELEASE open_step")) return true;
    run(db, "ROLLBACK TO open_step");
    run(db, "RELEASE open_step");
    return false;
}

// The catalogue's substring search: a trigram index over the two searched
// columns of variations, kept up to date by triggers whoever writes the
// table. It keeps no sizes of the texts (nothing ranks the matches), which
// makes it quicker to fill. A file made before it existed, or whose index
// kept the sizes, gets it made and filled from its rows.
void createSearchIndex(QSqlDatabase &db) {
    QSqlQuery exists(db);
    const bool present = exists.exec("SELECT sql FROM sqlite_master WHERE name = 'variations_search'") && exists.next();
    const bool current = present && exists.value(0).toString().contains("columnsize=0");
    exists.finish();
    QStringList statements;
    if (present && !current) statements << "DROP TABLE variations_search";
    statements << DbProvider::searchIndexCreate(QStringLiteral("IF NOT EXISTS variations_search"));
    statements << DbProvider::searchIndexTriggers();
    auto make = [&] {
        bool ok = true;
        for (const QString &s : std::as_const(statements)) ok = ok && run(db, s);
        return ok && (current || run(db, "INSERT INTO variations_search (variations_search) VALUES ('rebuild')"));
    };
    QString error;
    (void)inOpenStep(db, &error, make);
}

// Runs a piece of work from the event loop once the events waiting for it
// are done, and the repaints posted meanwhile too: it is posted below the
// priority Qt gives repaints, so a screen shown after it was posted is
// painted first.
class AfterRepaints final : public QObject {
public:
    static void post(std::function<void()> work) {
        QCoreApplication::postEvent(new AfterRepaints(std::move(work)), new QEvent(QEvent::User),
                                    Qt::LowEventPriority - 1);
    }

protected:
    void customEvent(QEvent *) override {
        const std::function<void()> work = std::move(work_);
        deleteLater();
        if (work) work();
    }

private:
    explicit AfterRepaints(std::function<void()> work) : work_(std::move(work)) {}
    std::function<void()> work_;
};
}  // namespace

namespace {
// Which of the tables made from the catalogue are in step with it.
struct DerivedState {
    bool stock = false, pairs = false, orders = false;
    bool all() const { return stock && pairs && orders; }
};

DerivedState derivedState(QSqlDatabase &db) {
    DerivedState kept;
    QSqlQuery state(db);
    kept.stock = state.exec("SELECT valid FROM variations_stock_state WHERE id = 1") && state.next() &&
                 state.value(0).toInt() == 1;
    state.finish();
    kept.pairs = state.exec("SELECT 1 FROM variations_pairs WHERE pair = ''") && state.next();
    state.finish();
    kept.orders = state.exec("SELECT EXISTS (SELECT 1 FROM variations_order_parts) OR "
                             "NOT EXISTS (SELECT 1 FROM product_locations)") &&
                  state.next() && state.value(0).toBool();
    return kept;
}

// The steps that make those not in step, in this order: the indexes of the
// chosen orders (the stored orders are read through them), one step each,
// then the stock per branch, the stored orders and the pairs of letters.
// A step's `needed` is judged by the state read in its transaction.
struct DerivedStep {
    std::function<bool(const DerivedState &)> needed;
    std::function<bool(QSqlDatabase &, QString *)> write;
};

const std::vector<DerivedStep> &derivedSteps() {
    static const std::vector<DerivedStep> steps = [] {
        std::vector<DerivedStep> list;
        for (const QString &index : DbProvider::catalogueIndexes(DbProvider::CatalogueIndexes::ChosenOrders))
            list.push_back({[](const DerivedState &kept) { return !kept.all(); },
                            [index](QSqlDatabase &db, QString *error) {
                                QSqlQuery q(db);
                                if (q.exec(index)) return true;
                                *error = q.lastError().text();
                                return false;
                            }});
        list.push_back({[](const DerivedState &kept) { return !kept.stock; },
                        [](QSqlDatabase &db, QString *error) { return CatalogueQuery::writeStock(db, std::nullopt, error); }});
        list.push_back({[](const DerivedState &kept) { return !kept.orders; },
                        [](QSqlDatabase &db, QString *error) { return CatalogueQuery::writeOrders(db, error); }});
        list.push_back({[](const DerivedState &kept) { return !kept.pairs; },
                        [](QSqlDatabase &db, QString *error) { return CatalogueQuery::writePairs(db, error); }});
        return list;
    }();
    return steps;
}

// Makes those not in step, inside the caller's transaction.
bool writeDerived(QSqlDatabase &db, const DerivedState &kept, QString *error) {
    for (const DerivedStep &step : derivedSteps())
        if (step.needed(kept) && !step.write(db, error)) return false;
    return true;
}

// The derived tables made after a download, on a thread and a connection
// of their own, each step in a transaction of its own: the window's reads
// go on meanwhile (the build holds the file's write lock only; a step's
// pages stay in its cache until its commit, the short step the readers may
// wait for), the cache holds one step's pages at most (all of them in one
// transaction took 30 MB at 100,000 variations, the largest step takes 9),
// and a transaction of the window waiting for the file has it between two
// steps. A program killed before the last commit leaves the steps not yet
// committed as the download left them, emptied, to be made at the next open
// (the query works the same rows out meanwhile). A lock it cannot have
// (another transaction open on the file) is given up at once and asked for
// again a little later, so that a transaction of the window never waits on
// the build for longer than one step. Stopped (cancelled, then joined)
// before the file is closed or another one opened, and before the program
// ends.
class DerivedWorker {
public:
    static DerivedWorker &instance() {
        static DerivedWorker *worker = [] {
            auto *w = new DerivedWorker;  // kept to the end: stopped by the post routine
            qAddPostRoutine([] { DerivedWorker::instance().stop(); });
            return w;
        }();
        return *worker;
    }

    void start(const QString &file) {
        stop();
        cancel_ = false;
        done_ = false;
        thread_ = std::thread([this, file] {
            build(file);
            done_ = true;
        });
    }

    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancel_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    bool running() const { return thread_.joinable() && !done_; }

private:
    DerivedWorker() = default;

    // False when cancelled while waiting.
    bool pause(int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancel_.load(); });
    }

    void build(const QString &file) {
        static std::atomic<int> serial{0};
        const QString name = QStringLiteral("tillvoro_derived_%1").arg(++serial);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
            db.setDatabaseName(file);
            if (db.open()) {
                buildOn(db);
                db.close();
            } else {
                qWarning().noquote() << "The tables made from the catalogue were not made:" << db.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        MemoryTrim::soon();  // the connection's page cache, freed on this thread
    }

    void buildOn(QSqlDatabase &db) {
        sqlite3 *h = KeptStatements::handleOf(db);
        if (!h) return;
        // Cancelled within a few thousand steps of SQLite's machine.
        sqlite3_progress_handler(
            h, 1000, [](void *cancel) { return static_cast<std::atomic<bool> *>(cancel)->load() ? 1 : 0; }, &cancel_);
        // Its pages kept in memory until the commit: written to the file
        // before, they would keep the window's reads out until it.
        // Quiet: a lock refused is asked for again.
        auto exec = [&db](const char *sql) { return QSqlQuery(db).exec(QLatin1String(sql)); };
        exec("PRAGMA cache_spill = OFF");
        for (const DerivedStep &step : derivedSteps())
            if (!commitStep(db, h, step)) return;
    }

    // One step in a transaction of its own; false when the build ends here
    // (cancelled, or a failure other than a lock refused).
    bool commitStep(QSqlDatabase &db, sqlite3 *h, const DerivedStep &step) {
        auto exec = [&db](const char *sql) { return QSqlQuery(db).exec(QLatin1String(sql)); };
        QString error;
        for (int attempt = 0; attempt < 200 && !cancel_; ++attempt) {
            if (attempt > 0 && !pause(50)) return false;
            if (!exec("BEGIN IMMEDIATE")) continue;  // the file's writer goes first
            const DerivedState kept = derivedState(db);
            const bool ok = !step.needed(kept) || step.write(db, &error);
            if (ok && exec("COMMIT")) return true;
            const int code = sqlite3_extended_errcode(h) & 0xff;
            exec("ROLLBACK");
            if (cancel_) return false;
            if (ok || code == SQLITE_BUSY || code == SQLITE_LOCKED) continue;  // readers still on the file
            if (code == SQLITE_INTERRUPT) return false;
            qWarning().noquote() << "The tables made from the catalogue for its query were not made:" << error;
            return false;
        }
        return false;
    }

    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};
}  // namespace

// A file whose stock per branch, orders or pairs of letters are not in step
// with its catalogue (made before they were kept, emptied by a download that
// replaced the catalogue, or the catalogue changed outside a download) gets
// them made from its tables, after the indexes of the chosen orders that a
// download leaves out of its publish (the stored orders are read through
// them).
void DbProvider::keepDerived(QSqlDatabase &db) {
    const DerivedState kept = derivedState(db);
    if (kept.all()) return;
    // In one transaction (one wait for the disk); without them the query
    // works the same rows out, only slower.
    QString error;
    auto make = [&] { return writeDerived(db, kept, &error); };
    if (!inOpenStep(db, &error, make))
        qWarning().noquote() << "The tables made from the catalogue for its query were not made:" << error;
}

namespace {
QStringList &derivedWaiting() {
    static QStringList files;
    return files;
}

void keepDerivedAfterRepaints(const QString &file) {
    AfterRepaints::post([file] {
        QSqlDatabase open;
        if (!g_connection.isEmpty() && QSqlDatabase::contains(g_connection))
            open = QSqlDatabase::database(g_connection, false);
        const bool stillOpen = open.isOpen() && open.databaseName() == file;
        // A transaction still open on the connection (a nested event loop
        // inside it) goes first: asked again a little later.
        sqlite3 *h = stillOpen ? KeptStatements::handleOf(open) : nullptr;
        if (h && !sqlite3_get_autocommit(h)) {
            QTimer::singleShot(100, QCoreApplication::instance(), [file] { keepDerivedAfterRepaints(file); });
            return;
        }
        derivedWaiting().removeAll(file);
        if (stillOpen) DerivedWorker::instance().start(file);
    });
}
}  // namespace

void DbProvider::keepDerivedSoon(const QSqlDatabase &db) {
    // Several downloads in a row make them once; a file no longer open by
    // then makes them at its next open.
    const QString file = db.databaseName();
    if (derivedWaiting().contains(file)) return;
    derivedWaiting() << file;
    keepDerivedAfterRepaints(file);
}

bool DbProvider::derivedPending() {
    return !derivedWaiting().isEmpty() || DerivedWorker::instance().running();
}

void DbProvider::stopDerived() { DerivedWorker::instance().stop(); }

namespace {

// Files before version 7 kept the sale tables' figures as REAL (binary
// doubles): each of the three tables is made again with TEXT columns and its
// rows carried over, every figure as the decimal text SQLite gives a double
// (15 significant digits: 36.300000000000004 becomes "36.3"); what reads
// them rounds to its precision. The triggers over the sale tables go first
// (a renamed table would take them along) and are made again at the open.
QStringList exactFiguresSteps() {
    QStringList steps;
    for (const QString &create : DbProvider::stockTriggers()) steps << "DROP TRIGGER IF EXISTS " + create.section(' ', 5, 5);
    for (const char *table : {"sell", "sell_lines", "sell_payments"}) {
        const QString name = QLatin1String(table);
        const QStringList &columns = name == "sell"         ? SellDatabase::sellColumns()
                                     : name == "sell_lines" ? SellDatabase::lineColumns()
                                                            : PaymentDatabase::columns();
        QStringList values;
        for (const QString &c : columns)
            values << (DbProvider::isExactColumn(name, c) ? QStringLiteral("CAST(%1 AS TEXT)").arg(c) : c);
        steps << QStringLiteral("ALTER TABLE %1 RENAME TO prev_real_%1").arg(name) << DbProvider::createStatement(name)
              << QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM prev_real_%1").arg(name, columns.join(", "), values.join(", "))
              // the ids go on from where they were (a deleted sale's id is never handed out again)
              << QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'").arg(name)
              << QStringLiteral("UPDATE sqlite_sequence SET name = '%1' WHERE name = 'prev_real_%1'").arg(name)
              << QStringLiteral("DROP TABLE prev_real_%1").arg(name);
    }
    return steps;
}

int userVersion(QSqlDatabase &db) {
    QSqlQuery q(db);
    if (q.exec("PRAGMA user_version") && q.next()) return q.value(0).toInt();
    return -1;
}

// Creates or upgrades the schema inside one exclusive transaction, so a
// failure leaves the file at its old version. A new file's transaction is
// left open (`made`): the rest of its set-up goes into it, the caller commits.
bool migrate(QSqlDatabase &db, bool *made) {
    *made = false;
    const int v = userVersion(db);
    if (v < 0) {
        g_lastError = QStringLiteral("cannot read the schema version");
        return false;
    }
    if (v == DbProvider::schemaVersion) return true;
    if (!run(db, "BEGIN EXCLUSIVE")) return false;
    QStringList steps;
    if (v == 0) {
        steps = DbProvider::createStatements();
    } else if (v < DbProvider::schemaVersion) {
        if (v < 2) {
            steps << "ALTER TABLE sell_lines RENAME TO prev_sell_line;" << DbProvider::createStatement("sell_lines")
                  << "INSERT INTO sell_lines SELECT * FROM prev_sell_line;";
        }
        if (v < 3) {
            steps << "ALTER TABLE variations RENAME  TO prev_variations;" << DbProvider::createStatement("variations")
                  << "INSERT INTO variations SELECT * FROM prev_variations;";
        }
        if (v < 4) steps << DbProvider::createStatement("contact");
        if (v < 5) steps << "ALTER TABLE sell ADD COLUMN invoice_url TEXT DEFAULT null;";
        if (v < 6) steps << "ALTER TABLE sell_payments ADD COLUMN account_id INTEGER DEFAULT null;";
        if (v < 7) steps << exactFiguresSteps();
    }
    steps << QStringLiteral("PRAGMA user_version = %1").arg(DbProvider::schemaVersion);
    for (const QString &s : steps) {
        if (!run(db, s)) {
            run(db, "ROLLBACK");
            return false;
        }
    }
    if (v == 0) {
        *made = true;
        return true;
    }
    if (!run(db, "COMMIT")) {
        run(db, "ROLLBACK");
        return false;
    }
    return true;
}

// One process at a time works on a user's file, whatever program it is: a
// lock file beside it ("DudEder<id>.db.lock"), taken when the file is
// opened and kept while this process may use it. Two processes uploading
// from one file would each send its unsynced sales. A lock whose process
// is gone (killed) is taken over.
std::map<QString, std::unique_ptr<QLockFile>> &heldLocks() {
    static std::map<QString, std::unique_ptr<QLockFile>> locks;
    return locks;
}

bool lockUserFile(const QString &path) {
    auto &locks = heldLocks();
    if (locks.count(path)) return true;
    auto lock = std::make_unique<QLockFile>(path + ".lock");
    lock->setStaleLockTime(0);  // held as long as its process runs
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock->getLockInfo(&pid, &host, &app);
        g_lastError = QStringLiteral("the user's database is in use by another client (process %1)").arg(pid);
        qWarning().noquote() << "Cannot open the database:" << g_lastError;
        return false;
    }
    locks[path] = std::move(lock);
    return true;
}
}  // namespace

std::optional<int> currentUserId() { return g_userId; }
void setCurrentUserId(std::optional<int> id) {
    g_userId = id;
    System::changed();  // another user's settings
}

const QStringList &DbProvider::createStatements() {
    static const QStringList list = [] {
        QStringList l;
        for (const char *s : kCreate) l << QString::fromLatin1(s);
        return l;
    }();
    return list;
}

bool DbProvider::isExactColumn(const QString &table, const QString &column) {
    for (const auto &c : kExactColumns)
        if (table == QLatin1String(c[0]) && column == QLatin1String(c[1])) return true;
    return false;
}

QString DbProvider::createStatement(const QString &table) {
    for (const QString &s : createStatements())
        if (s.startsWith("CREATE TABLE " + table + " ")) return s;
    return {};
}

const QStringList &DbProvider::searchIndexTriggers() {
    static const QStringList list{
        "CREATE TRIGGER IF NOT EXISTS variations_search_insert AFTER INSERT ON variations BEGIN "
        "INSERT INTO variations_search (rowid, display_name, sub_sku) VALUES (new.id, new.display_name, new.sub_sku); END",
        "CREATE TRIGGER IF NOT EXISTS variations_search_delete AFTER DELETE ON variations BEGIN "
        "INSERT INTO variations_search (variations_search, rowid, display_name, sub_sku) "
        "VALUES ('delete', old.id, old.display_name, old.sub_sku); END",
        "CREATE TRIGGER IF NOT EXISTS variations_search_update AFTER UPDATE ON variations BEGIN "
        "INSERT INTO variations_search (variations_search, rowid, display_name, sub_sku) "
        "VALUES ('delete', old.id, old.display_name, old.sub_sku); "
        "INSERT INTO variations_search (rowid, display_name, sub_sku) VALUES (new.id, new.display_name, new.sub_sku); END",
    };
    return list;
}

QStringList DbProvider::searchIndexPause() {
    return {"DROP TRIGGER IF EXISTS variations_search_insert", "DROP TRIGGER IF EXISTS variations_search_delete",
            "DROP TRIGGER IF EXISTS variations_search_update"};
}

QString DbProvider::searchIndexCreate(const QString &table) {
    // The rows' texts come from variations (whatever the index is called
    // while a download fills it); nothing ranks the matches, so it keeps no
    // sizes of the texts, which makes it quicker to fill.
    return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(display_name, sub_sku, content='variations', "
                          "content_rowid='id', tokenize='trigram', columnsize=0)")
        .arg(table);
}

namespace {
// The indexes of the three catalogue tables, by name, and whether they
// serve an order a cashier chooses.
struct CatalogueIndex {
    const char *name;
    const char *on;
    bool chosenOrder;
};
const CatalogueIndex kCatalogueIndexes[] = {
    // the catalogue query: products sold at a branch, stock rows of a branch
    {"idx_product_locations_product_location", "product_locations (product_id, location_id)", false},
    {"idx_variations_location_details_variation_location", "variations_location_details (variation_id, location_id)",
     false},
    // the catalogue's orders by name and by price (the id breaks ties, as
    // the index's last column) and the barcode lookup, a LIKE that ignores
    // ASCII case
    {"idx_variations_name", "variations (product_name)", true},
    {"idx_variations_name_desc", "variations (product_name DESC)", true},
    {"idx_variations_price", "variations (sell_price_inc_tax)", true},
    {"idx_variations_price_desc", "variations (sell_price_inc_tax DESC)", true},
    {"idx_variations_sub_sku", "variations (sub_sku COLLATE NOCASE)", false},
};
}  // namespace

QStringList DbProvider::catalogueIndexes(CatalogueIndexes which) {
    QStringList list;
    for (const CatalogueIndex &index : kCatalogueIndexes)
        if (which == CatalogueIndexes::All || index.chosenOrder == (which == CatalogueIndexes::ChosenOrders))
            list << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2").arg(QLatin1String(index.name), QLatin1String(index.on));
    return list;
}

QStringList DbProvider::catalogueIndexesDrop() {
    QStringList list;
    for (const CatalogueIndex &index : kCatalogueIndexes)
        list << QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index.name));
    return list;
}

const QStringList &DbProvider::orderTriggers() {
    // Any change of what decides a branch's rows or their order drops the
    // stored orders (the next download makes them again); any change of what
    // decides a row's stock drops the stock kept per branch (made again by
    // the next download or open of the file).
    static const QStringList list = [] {
        QStringList l;
        const char *const stockChanges[][2] = {
            {"variations_stock_v_insert", "INSERT ON variations"},
            {"variations_stock_v_delete", "DELETE ON variations"},
            {"variations_stock_v_update", "UPDATE OF id, product_id, variation_id, enable_stock ON variations"},
            {"variations_stock_vld_insert", "INSERT ON variations_location_details"},
            {"variations_stock_vld_delete", "DELETE ON variations_location_details"},
            {"variations_stock_vld_update", "UPDATE ON variations_location_details"},
            {"variations_stock_pl_insert", "INSERT ON product_locations"},
            {"variations_stock_pl_delete", "DELETE ON product_locations"},
            {"variations_stock_pl_update", "UPDATE ON product_locations"},
        };
        // and any change of the searched texts drops their pairs of letters
        const char *const pairChanges[][2] = {
            {"variations_pairs_v_insert", "INSERT ON variations"},
            {"variations_pairs_v_delete", "DELETE ON variations"},
            {"variations_pairs_v_update", "UPDATE OF id, display_name, sub_sku ON variations"},
        };
        // A derived table emptied by any of these changes (while it holds rows).
        auto emptiedBy = [&l](const char *table, const auto &changes) {
            for (const auto &c : changes)
                l << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 "
                                    "WHEN EXISTS (SELECT 1 FROM %3) BEGIN DELETE FROM %3; END")
                         .arg(QLatin1String(c[0]), QLatin1String(c[1]), QLatin1String(table));
        };
        emptiedBy("variations_pairs", pairChanges);
        for (const auto &c : stockChanges)
            l << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 "
                                "WHEN (SELECT valid FROM variations_stock_state WHERE id = 1) = 1 BEGIN "
                                "UPDATE variations_stock_state SET valid = 0; DELETE FROM variations_stock; "
                                "DELETE FROM variations_stock_parts; END")
                     .arg(QLatin1String(c[0]), QLatin1String(c[1]));
        const char *const changes[][2] = {
            {"variations_order_parts_v_insert", "INSERT ON variations"},
            {"variations_order_parts_v_delete", "DELETE ON variations"},
            {"variations_order_parts_v_update", "UPDATE OF id, product_id, product_name, sell_price_inc_tax ON variations"},
            {"variations_order_parts_pl_insert", "INSERT ON product_locations"},
            {"variations_order_parts_pl_delete", "DELETE ON product_locations"},
            {"variations_order_parts_pl_update", "UPDATE ON product_locations"},
        };
        emptiedBy("variations_order_parts", changes);
        return l;
    }();
    return list;
}

QString DbProvider::stockCount(const QString &variation, const QString &location, const QString &since) {
    return QStringLiteral(
               "COALESCE((SELECT SUM(SL.quantity) FROM sell_lines SL JOIN sell S ON S.id = SL.sell_id "
               "WHERE SL.variation_id = %1 AND S.location_id = %2 AND S.is_quotation = 0 "
               "AND (SL.is_completed = 0 OR S.is_synced IS NOT 1 OR S.transaction_date > %3 "
               "OR EXISTS (SELECT 1 FROM sell_synced_after_download A WHERE A.sell_id = S.id))), 0)")
        .arg(variation, location,
             since.isEmpty() ? QStringLiteral("(SELECT downloaded FROM variations_stock_state WHERE id = 1)") : since);
}

const QStringList &DbProvider::stockTriggers() {
    // The rows of variations_stock that a change of the sale tables may
    // touch are worked out again, whoever writes: the sale's save, edit,
    // delete and upload change its stock in their own transactions.
    static const QStringList list = [] {
        const QString recount =
            "UPDATE variations_stock SET stock = qty - " +
            stockCount(QStringLiteral("variations_stock.variation_id"), QStringLiteral("variations_stock.location_id")) +
            " WHERE stocked = 1 AND ";
        auto ofLine = [&](const char *row) {
            return recount + QStringLiteral("variation_id = %1.variation_id AND location_id = "
                                            "(SELECT location_id FROM sell WHERE id = %1.sell_id); ")
                                 .arg(QLatin1String(row));
        };
        auto ofSale = [&](const QString &locations, const QString &sales) {
            return recount + QStringLiteral("location_id IN (%1) AND variation_id IN "
                                            "(SELECT variation_id FROM sell_lines WHERE sell_id IN (%2)); ")
                                 .arg(locations, sales);
        };
        return QStringList{
            "CREATE TRIGGER IF NOT EXISTS variations_stock_parts_update AFTER UPDATE OF stock ON variations_stock "
            "WHEN coalesce(old.stock > 0, 0) IS NOT coalesce(new.stock > 0, 0) BEGIN "
            "INSERT OR IGNORE INTO variations_stock_parts (location_id, part, n) VALUES (new.location_id, new.id >> 8, 0); "
            "UPDATE variations_stock_parts SET n = n + (CASE WHEN coalesce(new.stock > 0, 0) THEN 1 ELSE -1 END) "
            "WHERE location_id = new.location_id AND part = new.id >> 8; END",
            "CREATE TRIGGER IF NOT EXISTS variations_stock_line_insert AFTER INSERT ON sell_lines BEGIN " +
                ofLine("new") + "END",
            "CREATE TRIGGER IF NOT EXISTS variations_stock_line_delete AFTER DELETE ON sell_lines BEGIN " +
                ofLine("old") + "END",
            "CREATE TRIGGER IF NOT EXISTS variations_stock_line_update AFTER UPDATE ON sell_lines "
            "WHEN old.sell_id IS NOT new.sell_id OR old.variation_id IS NOT new.variation_id "
            "OR old.quantity IS NOT new.quantity OR old.is_completed IS NOT new.is_completed BEGIN " +
                ofLine("old") + ofLine("new") + "END",
            "CREATE TRIGGER IF NOT EXISTS variations_stock_sell_insert AFTER INSERT ON sell BEGIN " +
                ofSale("new.location_id", "new.id") + "END",
            "CREATE TRIGGER IF NOT EXISTS variations_stock_sell_delete AFTER DELETE ON sell BEGIN "
            "DELETE FROM sell_synced_after_download WHERE sell_id = old.id; " +
                ofSale("old.location_id", "old.id") + "END",
            "CREATE TRIGGER IF NOT EXISTS variations_stock_sell_update AFTER UPDATE ON sell "
            "WHEN old.id IS NOT new.id OR old.location_id IS NOT new.location_id "
            "OR old.is_quotation IS NOT new.is_quotation OR old.transaction_date IS NOT new.transaction_date "
            "OR old.is_synced IS NOT new.is_synced BEGIN "
            // a sale that reaches the server after the stock was downloaded
            // is not in its figure
            "INSERT OR REPLACE INTO sell_synced_after_download (sell_id, at) SELECT new.id, "
            "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') WHERE new.is_synced = 1 AND old.is_synced IS NOT 1; " +
                ofSale("old.location_id, new.location_id", "old.id, new.id") + "END",
        };
    }();
    return list;
}

QStringList DbProvider::orderPause() {
    QStringList list;
    for (const QString &create : orderTriggers())
        list << "DROP TRIGGER IF EXISTS " + create.section(' ', 5, 5);
    return list;
}

const QStringList &DbProvider::indexStatements() {
    static const QStringList list = [] {
        QStringList l = catalogueIndexes();
        l << // the local lines of a variation, for the stock left
            "CREATE INDEX IF NOT EXISTS idx_sell_lines_variation ON sell_lines (variation_id)"
          // a sale's lines and payments (every save, edit, upload and delete
          // reads them by sale)
          << "CREATE INDEX IF NOT EXISTS idx_sell_lines_sell ON sell_lines (sell_id)"
          << "CREATE INDEX IF NOT EXISTS idx_sell_payments_sell ON sell_payments (sell_id)"
          // a sale whose create was sent and whose outcome is not known yet:
          // the upload looks it up on the server before it posts it again
          << "CREATE TABLE IF NOT EXISTS sell_create_pending (sell_id INTEGER PRIMARY KEY, invoice_no TEXT, "
             "started TEXT, sent TEXT)"
          // sends (create, update, delete) whose outcome is not known yet,
          // with the time each left: nothing more is sent for that sale while
          // the server may still be at work on it
          << "CREATE TABLE IF NOT EXISTS sell_send_pending (sell_id INTEGER, method TEXT, started INTEGER, "
             "mono INTEGER, boot TEXT, PRIMARY KEY (sell_id, method))"
          // sales deleted here while their create's outcome was unknown, with
          // what the create sent and when (0: it was answered): a later sync
          // deletes the server's copy when a lookup finds it
          << "CREATE TABLE IF NOT EXISTS sell_delete_pending (sell_id INTEGER PRIMARY KEY, invoice_no TEXT, "
             "started INTEGER, sent TEXT, mono INTEGER, boot TEXT)"
          // sales whose send the server refused to the signed-in user (401,
          // 403): not sent again in that user's session ("session", a digest
          // of its token, never the token); "told" once a sync named it
          << "CREATE TABLE IF NOT EXISTS sell_send_refused (sell_id INTEGER PRIMARY KEY, user_id INTEGER, "
             "session TEXT, status INTEGER, told INTEGER NOT NULL DEFAULT 0)"
          // the till's identity and what it was checked with (Installation)
          << "CREATE TABLE IF NOT EXISTS installation_identity (id INTEGER PRIMARY KEY CHECK (id = 1), "
             "installation TEXT NOT NULL, machine TEXT, file TEXT, notice INTEGER NOT NULL DEFAULT 0)"
          // back-office writes (expenses, payments, follow-ups, visits,
          // customers, purchases) whose outcome the server has not proved,
          // and the recently confirmed ones with their server ids
          << "CREATE TABLE IF NOT EXISTS backoffice_writes (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
             "ref TEXT NOT NULL UNIQUE, identity TEXT NOT NULL, made_at INTEGER, sent_at INTEGER, "
             "confirmed INTEGER NOT NULL DEFAULT 0, server_id TEXT, sent_mono INTEGER, sent_boot TEXT, asked INTEGER)"
          << "CREATE INDEX IF NOT EXISTS idx_backoffice_writes_kind ON backoffice_writes (kind, confirmed, identity)"
          // what the form of a pending write held as typed, so a reopened
          // screen offers it again (a table of its own: files made before it
          // keep theirs as they were)
          << "CREATE TABLE IF NOT EXISTS backoffice_write_forms (write_id INTEGER PRIMARY KEY, form TEXT NOT NULL)"
          // each branch's variation ids in each catalogue order, made at a
          // download, in parts of 64 ("part" 0 on; "ids" holds them as 8-byte
          // little-endian integers), so a page reads a part or two. Earlier
          // files kept each order whole in one row: that table and its
          // triggers go (the orders are made again from the catalogue).
          << "DROP TRIGGER IF EXISTS variations_order_v_insert" << "DROP TRIGGER IF EXISTS variations_order_v_delete"
          << "DROP TRIGGER IF EXISTS variations_order_v_update" << "DROP TRIGGER IF EXISTS variations_order_pl_insert"
          << "DROP TRIGGER IF EXISTS variations_order_pl_delete" << "DROP TRIGGER IF EXISTS variations_order_pl_update"
          << "DROP TABLE IF EXISTS variations_order"
          << "CREATE TABLE IF NOT EXISTS variations_order_parts (location_id INTEGER, sort INTEGER, part INTEGER, "
             "ids BLOB, PRIMARY KEY (location_id, sort, part)) WITHOUT ROWID"
          // each branch's stock of each variation it sells, as the catalogue
          // page shows it ("stock"), made from the catalogue at a download
          // (and at the open of a file that has none) and kept up to date by
          // the triggers on the sale tables; "stocked" and "qty" are the
          // branch's stock row (the server's figure) when there is one
          << "CREATE TABLE IF NOT EXISTS variations_stock (location_id INTEGER, variation_id INTEGER, id INTEGER, "
             "stocked INTEGER, qty, stock, PRIMARY KEY (location_id, variation_id, id)) WITHOUT ROWID"
          << "CREATE INDEX IF NOT EXISTS idx_variations_stock_in ON variations_stock (location_id, id) WHERE stock > 0"
          // how many rows of each branch are in stock, by parts of 256 ids
          // ("part" = id >> 8), so that a page far down the rows in stock
          // starts in its part instead of walking every row before it
          << "CREATE TABLE IF NOT EXISTS variations_stock_parts (location_id INTEGER, part INTEGER, n INTEGER, "
             "PRIMARY KEY (location_id, part)) WITHOUT ROWID"
          // whether variations_stock is in step with the catalogue ("valid"),
          // and the time the catalogue's stock was downloaded: a synced sale
          // dated after it is not in the server's figure yet
          << "CREATE TABLE IF NOT EXISTS variations_stock_state (id INTEGER PRIMARY KEY CHECK (id = 1), "
             "downloaded TEXT, valid INTEGER)"
          // sales that reached the server since the catalogue's stock was
          // downloaded, with the local time they did: each still counts
          << "CREATE TABLE IF NOT EXISTS sell_synced_after_download (sell_id INTEGER PRIMARY KEY, at TEXT)"
          // for a search whose pieces are shorter than the search index's
          // three letters: each pair of letters of display_name and sub_sku
          // (ASCII letters in lower case) with the ids of the rows that hold
          // it, ascending, as varint differences; the row of pair '' says
          // the table is made
          << "CREATE TABLE IF NOT EXISTS variations_pairs (pair TEXT PRIMARY KEY, ids BLOB) WITHOUT ROWID"
          // receipts the counter's receipt printer could not print, kept
          // for a reprint from the sales list (the sale and its order tax)
          << "CREATE TABLE IF NOT EXISTS unprinted_receipts (sell_id INTEGER PRIMARY KEY, tax_id TEXT, reason TEXT, "
             "kept_at TEXT)";
        l << orderTriggers() << stockTriggers();
        return l;
    }();
    return list;
}

QString DbProvider::filePath(int userId) {
    return Documents::path() + "DudEder" + QString::number(userId) + ".db";
}

QString DbProvider::lastError() { return g_lastError; }

void DbProvider::restrictToOwner(const QString &path) {
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(ownerOnly);
            file.close();
        }
    }
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString p = path + QLatin1String(suffix);
        if (QFile::exists(p) && QFile::permissions(p) != ownerOnly) QFile::setPermissions(p, ownerOnly);
    }
}

QSqlDatabase DbProvider::initializeDatabase(int userId) {
    const QString name = QStringLiteral("tillvoro_user_%1").arg(userId);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && db.databaseName() == filePath(userId)) {
            g_connection = name;
            g_connectionUser = userId;
            return db;
        }
    }
    if (Documents::path().isEmpty()) {
        g_lastError = QStringLiteral("no documents folder");
        return {};
    }
    if (!QSqlDatabase::isDriverAvailable("QSQLITE")) {
        g_lastError = QStringLiteral("the SQLite driver is not available");
        return {};
    }
    stopDerived();  // nothing closed or opened under it
    if (!lockUserFile(filePath(userId))) return {};
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase("QSQLITE", name);
    if (db.isOpen()) db.close();  // the documents folder moved (tests): open the file at the new path
    db.setDatabaseName(filePath(userId));
    // A save that comes while the catalogue's derived tables are being made
    // waits for their commit: however slow the machine, it is never refused
    // for a lock the build holds (SQLite's own wait would give up at 5 s).
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
    // It holds customers' names, phones and addresses.
    restrictToOwner(filePath(userId));
    if (!db.open()) {
        g_lastError = db.lastError().text();
        qWarning().noquote() << "Cannot open the database:" << g_lastError;
        return {};
    }
    // Set before any transaction: inside one it would do nothing.
    QSqlQuery(db).exec("PRAGMA foreign_keys = OFF");
    // A new file is made in one transaction, from its tables to its derived
    // tables: one wait for the disk instead of one for each step.
    bool made = false;
    if (!migrate(db, &made)) {
        db.close();
        return {};
    }
    // In one transaction (a new file's own): made in a new file, each index
    // would pay a commit of its own.
    const bool batched = !made && db.transaction();
    for (const QString &s : indexStatements()) run(db, s);
    // The monotonic send times, added to the send marks of older files.
    for (const char *table : {"sell_send_pending", "sell_delete_pending"})
        for (const auto &[column, type] : {std::pair{"mono", "INTEGER"}, std::pair{"boot", "TEXT"}})
            addMissingColumn(db, QLatin1String(table), QLatin1String(column), QLatin1String(type));
    // A create whose connection was cut before any answer (not a time-out):
    // the server could only be making it at its own pace.
    // The marks an older file kept had no outcome recorded: they count as
    // creates the server was slow with (2), which wait the working time.
    for (const char *table : {"sell_send_pending", "sell_delete_pending"}) {
        if (addMissingColumn(db, QLatin1String(table), QStringLiteral("cut"), QStringLiteral("INTEGER")))
            run(db, QStringLiteral("UPDATE %1 SET cut = 2").arg(QLatin1String(table)));
        addMissingColumn(db, QLatin1String(table), QStringLiteral("hold"), QStringLiteral("INTEGER"));
    }
    // A sale deleted here whose server copy may still appear: the cashier was told.
    addMissingColumn(db, QStringLiteral("sell_delete_pending"), QStringLiteral("told"), QStringLiteral("INTEGER"));
    // The identities this till's file carried before it was copied or moved.
    addMissingColumn(db, QStringLiteral("installation_identity"), QStringLiteral("renewed_from"), QStringLiteral("TEXT"));
    for (const auto &[column, type] :
         {std::pair{"sent_mono", "INTEGER"}, std::pair{"sent_boot", "TEXT"}, std::pair{"asked", "INTEGER"}})
        addMissingColumn(db, QStringLiteral("backoffice_writes"), QLatin1String(column), QLatin1String(type));
    if (batched && !db.commit()) db.rollback();
    // A copied or moved file gets a new till identity before its next sale.
    if (!Installation::check(db, filePath(userId), userId))
        qWarning().noquote() << "The till's identity could not be checked; the preferences' identity serves";
    createSearchIndex(db);
    keepDerived(db);
    if (made && !run(db, "COMMIT")) {
        run(db, "ROLLBACK");
        qWarning().noquote() << "The new database could not be made:" << g_lastError;
        db.close();
        return {};
    }
    g_connection = name;
    g_connectionUser = userId;
    return db;
}

QSqlDatabase DbProvider::database() {
    const int user = g_userId.value_or(0);
    if (!g_connection.isEmpty() && g_connectionUser == user && QSqlDatabase::contains(g_connection)) {
        QSqlDatabase db = QSqlDatabase::database(g_connection, false);
        if (db.isOpen() && db.databaseName() == filePath(user)) return db;
    }
    return initializeDatabase(user);
}

void DbProvider::closeDatabase() {
    stopDerived();
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("tillvoro_user_"))) QSqlDatabase::database(name, false).close();
    g_connection.clear();
    g_connectionUser = -1;
    heldLocks().clear();  // each lock is released as it goes
}
