// The catalogue download proper: Variations::refresh() and store() fetch the
// pages from the server and stage them, so they live above both the local
// tables and the server client.
#include "models/variations.h"
#include "config.h"
#include "apis/catalogue_page.h"
#include "apis/variations_api.h"
#include "locale/my_localizations.h"
#include "models/catalogue_query.h"
#include "models/database.h"
#include "models/kept_statements.h"
#include "models/system.h"
#include <QCoroSignal>
#include <QDebug>
#include <QElapsedTimer>
#include <QObject>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>

namespace {

const char *const kTables[] = {"variations", "variations_location_details", "product_locations"};
enum Table { kVariations, kStock, kLocations };
const QString kSearchIndex = QStringLiteral("variations_search");

// The table that one download fills in the user's file, in place of the
// real one until it is published: "staging_<table>".
QString stagingOf(const QString &table) { return QStringLiteral("staging_") + table; }
QString stagingOf(int table) { return stagingOf(QLatin1String(kTables[table])); }


// Runs statements on the handle; false with the error on the first failure.
bool execSql(sqlite3 *db, const QString &sql, QString *error) {
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}
bool execSql(sqlite3 *db, const QStringList &statements, QString *error) {
    for (const QString &sql : statements)
        if (!execSql(db, sql, error)) return false;
    return true;
}

// The first integer of a query's first row (0 when none).
qint64 sqliteInteger(sqlite3 *db, const char *sql, const char *text) {
    sqlite3_stmt *st = nullptr;
    qint64 value = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, text, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return value;
}
// The counter of an autoincrement table: the last id it handed out.
qint64 sequenceOf(sqlite3 *db, const QString &table) {
    return sqliteInteger(db, "SELECT seq FROM main.sqlite_sequence WHERE name = ?", table.toUtf8().constData());
}

// The rows of one table inserted many to a statement (prepared once, its
// values bound by position): each row's values are kept, its texts copied
// (the reader reuses its buffers row after row), until a statement's worth is
// there; flush() inserts the few left one by one.
class BatchInsert {
public:
    static constexpr int kRows = 128;

    BatchInsert() = default;
    ~BatchInsert() { finalize(); }
    BatchInsert(const BatchInsert &) = delete;
    BatchInsert &operator=(const BatchInsert &) = delete;

    // `columns` of `table`, ids first.
    bool prepare(sqlite3 *db, const QString &table, const QStringList &columns, QString *error) {
        finalize();
        columns_ = int(columns.size());
        return prepareFor(db, table, columns, 1, &one_, error) && prepareFor(db, table, columns, kRows, &many_, error);
    }
    void finalize() {
        sqlite3_finalize(one_);
        sqlite3_finalize(many_);
        one_ = many_ = nullptr;
        discard();
    }
    // Forgets the rows kept.
    void discard() {
        kept_.clear();
        texts_.clear();
    }

    // One value of the row being added, in column order.
    void add(const SqlValue &v) {
        Kept k{v.kind, v.integer, v.real, texts_.size(), v.text.size()};
        if (v.kind == SqlValue::Kind::Text) {
            if (v.text.data()) texts_.append(v.text);
            else k.kind = SqlValue::Kind::Null;  // as a text without its bytes binds
        }
        kept_.push_back(k);
    }
    void add(qint64 v) { kept_.push_back(Kept{SqlValue::Kind::Integer, v, 0, 0, 0}); }
    void add(double v) { kept_.push_back(Kept{SqlValue::Kind::Real, 0, v, 0, 0}); }
    // The row added is whole: a full statement's worth goes in.
    bool endRow() {
        if (kept_.size() < size_t(kRows) * size_t(columns_)) return true;
        const bool done = run(many_, 0, kRows);
        discard();
        return done;
    }
    // The rows kept go in.
    bool flush() {
        const size_t rows = kept_.size() / size_t(columns_);
        for (size_t row = 0; row < rows; ++row)
            if (!run(one_, row, 1)) return false;
        discard();
        return true;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(one_))); }

private:
    struct Kept {
        SqlValue::Kind kind;
        qint64 integer;
        double real;
        size_t at, size;  // a text's place in texts_
    };

    static bool prepareFor(sqlite3 *db, const QString &table, const QStringList &columns, int rows, sqlite3_stmt **st,
                           QString *error) {
        QString marks = QStringLiteral("(?") + QStringLiteral(", ?").repeated(int(columns.size()) - 1) + ')';
        QStringList values;
        for (int i = 0; i < rows; ++i) values << marks;
        const QByteArray text =
            QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, columns.join(", "), values.join(", ")).toUtf8();
        if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, st, nullptr) ==
            SQLITE_OK)
            return true;
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }

    // Inserts `rows` rows kept from `first` on with `statement`.
    bool run(sqlite3_stmt *statement, size_t first, int rows) {
        const size_t from = first * size_t(columns_), count = size_t(rows) * size_t(columns_);
        for (size_t i = 0; i < count; ++i) {
            const Kept &k = kept_[from + i];
            const int column = int(i) + 1;
            switch (k.kind) {
            case SqlValue::Kind::Null: sqlite3_bind_null(statement, column); break;
            case SqlValue::Kind::Integer: sqlite3_bind_int64(statement, column, k.integer); break;
            case SqlValue::Kind::Real: sqlite3_bind_double(statement, column, k.real); break;
            case SqlValue::Kind::Text:
                sqlite3_bind_text(statement, column, texts_.data() + k.at, int(k.size), SQLITE_STATIC);
                break;
            }
        }
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    sqlite3_stmt *one_ = nullptr, *many_ = nullptr;
    int columns_ = 1;
    std::vector<Kept> kept_;
    std::string texts_;
};

// One download's staging tables in the user's file. Each page goes into
// them in one transaction of its own (pages already in hand together), and a
// search index of the download's own is filled from the staged rows while the
// server keeps the download waiting for its pages (the rows not yet in it
// are put in with the publish); publishing puts them in the place of the
// real tables in one transaction (the real tables dropped, the staging ones
// renamed), so the rows are written once, the search index is made while
// the pages after are on their way, and the catalogue of before stays whole
// until then. Every row
// is given the id the real table would have given it (its counter onwards,
// in the order of the rows), so the ids are those of a plain replace. The
// staging tables go with the object unless published; one that an
// interrupted run left is dropped first.
class CatalogueStaging : public CatalogueRowWriter {
public:
    explicit CatalogueStaging(QSqlDatabase db) : db_(std::move(db)), handle_(KeptStatements::handleOf(db_)) {}
    ~CatalogueStaging() override { drop(); }
    CatalogueStaging(const CatalogueStaging &) = delete;
    CatalogueStaging &operator=(const CatalogueStaging &) = delete;

    bool create(QString *error) {
        if (!handle_) {
            *error = QStringLiteral("the connection is not an SQLite connection");
            return false;
        }
        drop();
        for (int t = 0; t < 3; ++t) {
            // The table's own definition under the staging name.
            QString sql = DbProvider::createStatement(QLatin1String(kTables[t]));
            const QString head = QStringLiteral("CREATE TABLE %1 ").arg(QLatin1String(kTables[t]));
            if (!sql.startsWith(head)) {
                *error = QStringLiteral("no definition of table %1").arg(QLatin1String(kTables[t]));
                return false;
            }
            sql.replace(0, head.size(), QStringLiteral("CREATE TABLE %1 ").arg(stagingOf(t)));
            if (!execSql(handle_, sql, error)) return false;
            last_[t] = sequenceOf(handle_, QLatin1String(kTables[t]));
        }
        if (!execSql(handle_, DbProvider::searchIndexCreate(stagingOf(kSearchIndex)), error)) return false;
        indexed_ = last_[kVariations];
        QStringList variationColumns{QStringLiteral("id")};
        for (const char *c : CatalogueRowWriter::columnNames()) variationColumns << QLatin1String(c);
        return inserts_[kLocations].prepare(handle_, stagingOf(kLocations),
                                            {"id", "product_id", "location_id"}, error) &&
               inserts_[kStock].prepare(handle_, stagingOf(kStock),
                                        {"id", "product_id", "variation_id", "location_id", "qty_available"}, error) &&
               inserts_[kVariations].prepare(handle_, stagingOf(kVariations), variationColumns, error);
    }

    // The rows of a page just read, in a transaction of their own, or, with
    // `more`, left open for the page after it, which is already in hand: the
    // pages staged one right after the other share one commit (each commit
    // waits for the disk), and the publish takes the transaction over. With
    // `indexNow` the rows staged so far go into the search index before the
    // commit (while the page after it is still on its way).
    bool writePage(CataloguePageReader &reader, int pageNo, bool more, bool indexNow, QString *error) {
        bool ok = open_ || begin(error);
        ok = ok && stage(reader, error) && (more || ((!indexNow || index(error)) && commit(error)));
        if (!ok) {
            rollBack();
            qWarning().noquote() << "Catalogue page" << pageNo << "cannot be staged:" << *error;
            *error = translate(QStringLiteral("local_database_error"));
            return false;
        }
        return true;
    }

    // Replaces the three catalogue tables and the search index with the
    // staged ones and the rows of the last page, in one transaction (nothing
    // else runs on the connection meanwhile): the last page's rows staged,
    // the real tables and index dropped (their indexes and triggers with
    // them), the staged ones renamed into their place, the counters set as a
    // plain replace leaves them, the indexes of the counter's first lists and
    // the search index's triggers made, and the tables derived from the old
    // rows emptied. Those, and the
    // indexes of the orders a cashier may choose, are made once the caller is
    // done (DbProvider::keepDerivedSoon): the sign-in's layout does not wait
    // for them, and the counter's first search finds them in place.
    bool publish(CataloguePageReader &lastPage, const QString &started, QString *error) {
        if (!open_ && !begin(error)) return false;
        bool ok = stage(lastPage, error);
        for (BatchInsert &insert : inserts_) insert.finalize();
        ok = ok && index(error) && swapTables(error);
        ok = ok && execSql(handle_,
                           DbProvider::catalogueIndexes(DbProvider::CatalogueIndexes::FirstLists) +
                               DbProvider::searchIndexTriggers() + DbProvider::orderTriggers(),
                           error);
        ok = ok && withFastDelete([&] { return CatalogueQuery::clearDerived(db_, started, error); });
        if (!ok) {
            rollBack();
            return false;
        }
        if (!commit(error)) return false;
        DbProvider::keepDerivedSoon(db_);
        return true;
    }

    bool location(const SqlValue &productId, const SqlValue &locationId) override {
        BatchInsert &i = inserts_[kLocations];
        i.add(++last_[kLocations]);
        i.add(productId);
        i.add(locationId);
        return ended(i);
    }
    bool stock(const SqlValue &productId, const SqlValue &variationId, const SqlValue &locationId,
               double quantity) override {
        BatchInsert &i = inserts_[kStock];
        i.add(++last_[kStock]);
        i.add(productId);
        i.add(variationId);
        i.add(locationId);
        i.add(quantity);
        return ended(i);
    }
    bool variation(const std::array<SqlValue, columnCount> &columns) override {
        BatchInsert &i = inserts_[kVariations];
        i.add(++last_[kVariations]);
        for (const SqlValue &v : columns) i.add(v);
        return ended(i);
    }

private:
    bool begin(QString *error) {
        if (!execSql(handle_, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
        open_ = true;
        std::copy(std::begin(last_), std::end(last_), std::begin(atBegin_));
        indexedAtBegin_ = indexed_;
        return true;
    }
    bool commit(QString *error) {
        if (!execSql(handle_, QStringLiteral("COMMIT"), error)) {
            rollBack();
            return false;
        }
        open_ = false;
        return true;
    }
    // The open transaction's rows undone, and the ids they were given.
    void rollBack() {
        if (!open_) return;
        QString ignored;
        execSql(handle_, QStringLiteral("ROLLBACK"), &ignored);
        open_ = false;
        std::copy(std::begin(atBegin_), std::end(atBegin_), std::begin(last_));
        indexed_ = indexedAtBegin_;
    }

    // The rows of a page, inside the caller's transaction.
    bool stage(CataloguePageReader &reader, QString *error) {
        bool ok = reader.write(*this);
        for (BatchInsert &insert : inserts_) {
            if (ok && !insert.flush()) {
                failure_ = insert.error();
                ok = false;
            }
            insert.discard();
        }
        if (!ok) {
            *error = failure_;
            return false;
        }
        if (reader.locationsWithoutId())
            qWarning().noquote() << "Catalogue: skipped" << reader.locationsWithoutId()
                                 << "product location(s) without an id";
        return true;
    }

    // The staged rows not yet in the download's search index put in it (the
    // texts its trigger would take from them), inside the caller's
    // transaction: one pass over them costs about what the index's rebuild
    // costs for them.
    bool index(QString *error) {
        if (indexed_ == last_[kVariations]) return true;
        const QString sql = QStringLiteral("INSERT INTO %1 (rowid, display_name, sub_sku) SELECT id, display_name, sub_sku "
                                           "FROM %2 WHERE id > %3 ORDER BY id")
                                .arg(stagingOf(kSearchIndex), stagingOf(kVariations))
                                .arg(indexed_);
        if (!execSql(handle_, sql, error)) return false;
        indexed_ = last_[kVariations];
        return true;
    }

    bool ended(BatchInsert &insert) {
        if (insert.endRow()) return true;
        failure_ = insert.error();
        return false;
    }

    // The counter of each table as a plain replace leaves it: the last id
    // given, or the one before when the table took no row.
    QStringList sequenceRows() const {
        QStringList sql;
        for (int t = 0; t < 3; ++t) {
            sql << QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = '%1'").arg(QLatin1String(kTables[t]));
            if (last_[t] > 0)
                sql << QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) VALUES ('%1', %2)")
                           .arg(QLatin1String(kTables[t]))
                           .arg(last_[t]);
        }
        return sql;
    }

    // Runs `work` with the pages it frees left as they are rather than
    // overwritten with zeros first (the build's secure delete would write and
    // journal every one of them: 50 ms of the 20,000-row publish for the old
    // catalogue, 30-50 ms at 50,000 for the derived tables). Only for pages
    // that hold the business's catalogue or figures made from it, which the
    // file keeps anyway, and no secret: every other delete on the connection
    // stays secure.
    template <typename Work> bool withFastDelete(Work work) {
        const qint64 secureDelete = sqliteInteger(handle_, "PRAGMA secure_delete", nullptr);
        QString ignored;
        execSql(handle_, QStringLiteral("PRAGMA secure_delete = FAST"), &ignored);
        const bool done = work();
        execSql(handle_, QStringLiteral("PRAGMA secure_delete = %1").arg(secureDelete), &ignored);
        return done;
    }

    bool swapTables(QString *error) {
        // The old catalogue's tables go without their pages being zeroed.
        QStringList sql;
        for (int t = 0; t < 3; ++t) sql << QStringLiteral("DROP TABLE %1").arg(QLatin1String(kTables[t]));
        sql << QStringLiteral("DROP TABLE IF EXISTS %1").arg(kSearchIndex);
        if (!withFastDelete([&] { return execSql(handle_, sql, error); })) return false;
        sql.clear();
        for (int t = 0; t < 3; ++t)
            sql << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(stagingOf(t), QLatin1String(kTables[t]));
        sql << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(stagingOf(kSearchIndex), kSearchIndex);
        return execSql(handle_, sql + sequenceRows(), error);
    }

    void drop() {
        if (!handle_ || !db_.isOpen()) return;
        for (BatchInsert &insert : inserts_) insert.finalize();
        rollBack();  // a download that stopped between two pages staged together
        QString ignored;
        for (int t = 0; t < 3; ++t) execSql(handle_, QStringLiteral("DROP TABLE IF EXISTS %1").arg(stagingOf(t)), &ignored);
        execSql(handle_, QStringLiteral("DROP TABLE IF EXISTS %1").arg(stagingOf(kSearchIndex)), &ignored);
    }

    QSqlDatabase db_;
    sqlite3 *handle_ = nullptr;
    qint64 last_[3] = {0, 0, 0};  // the last id given (staged, or the real table's counter)
    qint64 atBegin_[3] = {0, 0, 0};  // last_ when the open transaction began
    bool open_ = false;              // a transaction of staged pages is open
    QString failure_;
    BatchInsert inserts_[3];
    qint64 indexed_ = 0;         // the last id of variations put in the staged search index
    qint64 indexedAtBegin_ = 0;  // indexed_ when the open transaction began
};

// The download in progress; later callers wait for its outcome.
class RunningDownload : public QObject {
    Q_OBJECT
public:
    Outcome outcome;
signals:
    void finished();
};

// The running download of each user (by database): a refresh joins only a
// download of its own user.
std::map<std::optional<int>, std::shared_ptr<RunningDownload>> g_running;

// A page the download waited this long for (ms) tells of a server that takes
// its time: from then on, the staged pages go into the search index whenever
// the next page is not in hand yet. Indexed page by page, the index costs
// more in all (its pending entries are written out at each page's commit)
// than in one pass with the publish, so against a server that answers at
// once it is left to the publish. (The first page, asked alone, shows the
// server's own time; a page answered at once can still wait some tens of ms
// behind the window's other work.)
constexpr qint64 kSlowPageMs = 250;

const QString kUserChanged = QStringLiteral("The catalogue download was stopped: the signed-in user changed");

// The pages of one download on their way: how many are still unanswered,
// and what asks for more when one is answered (cleared when the download
// ends, whatever requests are still open).
struct PagesOnTheirWay {
    size_t unanswered = 0;
    bool failed = false;  // a page failed: nothing more is asked for
    std::function<void()> answered;
};

// A page request that tells the download when its answer is in, so the
// next page is asked for then, not only once the pages before it are stored.
QCoro::Task<VariationsApi::PageResult> tellWhenAnswered(QCoro::Task<VariationsApi::PageResult> request,
                                                        std::shared_ptr<PagesOnTheirWay> onTheirWay) {
    const std::shared_ptr<PagesOnTheirWay> way = std::move(onTheirWay);
    VariationsApi::PageResult result = co_await request;
    --way->unanswered;
    if (!result.outcome.ok) way->failed = true;
    if (!way->failed && way->answered) way->answered();
    co_return result;
}

// A page's paging with its "next" kept only when it leads to a page not
// read yet: none on the page "last_page" names (or after it), and none when
// "next" is empty or names a page already read (the page itself or one before
// it), which would ask the same pages for ever.
CataloguePageReader::Paging onward(CataloguePageReader::Paging paging, int pageNo, const QString &pageAddress,
                                   const std::set<QString> &read) {
    if (!paging.next) return paging;
    if (paging.lastPage && pageNo >= *paging.lastPage) {
        paging.next.reset();
        return paging;
    }
    const char *why = nullptr;
    if (paging.next->trimmed().isEmpty()) why = "is empty";
    else if (const QString to = VariationsApi::pageAddress(*paging.next, QUrl(pageAddress)).toString();
             to == pageAddress || read.count(to))
        why = "names a page already read";
    if (why) {
        qWarning().noquote() << "Catalogue page" << pageNo << ": its next link" << why << "; the download ends there";
        paging.next.reset();
    }
    return paging;
}

}  // namespace

QCoro::Task<Outcome> Variations::refresh() {
    const std::optional<int> user = currentUserId();
    if (auto it = g_running.find(user); it != g_running.end()) {
        const std::shared_ptr<RunningDownload> running = it->second;
        co_await qCoro(running.get(), &RunningDownload::finished);
        co_return running->outcome;
    }
    const auto running = std::make_shared<RunningDownload>();
    g_running[user] = running;
    Outcome outcome = co_await store();
    running->outcome = outcome;
    g_running.erase(user);
    emit running->finished();
    co_return outcome;
}

QCoro::Task<Outcome> Variations::store() {
    // The whole download belongs to the user (and file) current when it
    // started. When another user signs in meanwhile it stops: its pages would
    // be asked for with that user's token and written into this file.
    const std::optional<int> owner = currentUserId();
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) {
        qWarning().noquote() << "The local database cannot be opened:" << DbProvider::lastError();
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    // Once the first page has said how many pages there are, the pages after
    // it are asked for a few at a time (Config::pagesInFlight), each at the
    // address of the first page's "next" with its own page number; they are
    // read and staged in page order, as they come in, and each freed slot
    // asks for the next page before the page in hand is stored. A list the
    // first page gives no count for, or one that grew meanwhile, goes on
    // page after page by each page's "next".
    CataloguePageReader reader;
    VariationsApi api;
    QString address = api.firstPage();
    // The stock figures are the server's as of the first page: a synced
    // sale dated after this is not counted in them yet.
    const QString started = System::dateTimeText(QDateTime::currentDateTime());
    //
    // At most pagesInFlight requests are unanswered at a time, and a freed
    // slot asks for the next page as soon as an answer is in; the pages
    // answered and not yet stored are at most as many again.
    std::map<int, QCoro::Task<VariationsApi::PageResult>> asked;
    const auto onTheirWay = std::make_shared<PagesOnTheirWay>();
    const auto stopAsking = qScopeGuard([onTheirWay] { onTheirWay->answered = nullptr; });
    auto ask = [&](int page, const QString &url) {
        ++onTheirWay->unanswered;
        return asked.emplace(page, tellWhenAnswered(api.get(url), onTheirWay)).first;
    };
    ask(1, address);
    // The staging tables are made while the first page is on its way.
    CatalogueStaging staging(db);
    QString error;
    if (!staging.create(&error)) {
        qWarning().noquote() << "Cannot prepare the catalogue download:" << error;
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    int known = 0;     // the pages the first page counted
    int nextToAsk = 0; // the next of them to ask for
    QUrl numbered;     // the address of page 2, for the others' addresses
    const size_t inFlight = size_t(qBound(1, Config::pagesInFlight, 8));
    bool asking = false;  // an answer that comes at once does not ask again from inside the loop
    auto askAhead = [&] {
        if (asking) return;
        asking = true;
        while (!onTheirWay->failed && nextToAsk > 0 && nextToAsk <= known && onTheirWay->unanswered < inFlight &&
               asked.size() < 2 * inFlight) {
            const int page = nextToAsk++;
            QUrl url = numbered;
            QUrlQuery query(url);
            query.removeAllQueryItems(QStringLiteral("page"));
            query.addQueryItem(QStringLiteral("page"), QString::number(page));
            url.setQuery(query);
            ask(page, url.toString());
        }
        asking = false;
    };
    onTheirWay->answered = [&] {
        if (currentUserId() == owner) askAhead();
    };
    std::set<QString> read;  // the addresses of the pages read
    bool slowServer = false;  // a page has kept the download waiting (kSlowPageMs)
    for (int pageNo = 1;; ++pageNo) {
        if (currentUserId() != owner) co_return Outcome::failed(kUserChanged);
        auto it = asked.find(pageNo);
        if (it == asked.end()) it = ask(pageNo, address);
        QElapsedTimer waited;
        waited.start();
        VariationsApi::PageResult result = co_await it->second;
        slowServer = slowServer || waited.elapsed() >= kSlowPageMs;
        asked.erase(it);
        if (currentUserId() != owner) {
            qInfo().noquote() << "Catalogue download stopped at page" << pageNo << ": the signed-in user changed";
            co_return Outcome::failed(kUserChanged);
        }
        if (!result.outcome.ok) {
            qWarning().noquote() << "Catalogue download failed at page" << pageNo << ":" << result.outcome.error;
            co_return result.outcome;
        }
        // The pages after it are asked for once the page's count and "next"
        // are known, before its records are checked and stored: for the
        // first page before it is read (its paging found by a quick pass),
        // for the others once read.
        const QString pageAddress = address;
        read.insert(pageAddress);
        auto askAfter = [&](const CataloguePageReader::Paging &paging) {
            if (!paging.next) return;
            address = VariationsApi::pageAddress(*paging.next, QUrl(pageAddress)).toString();
            if (pageNo == 1 && paging.lastPage.value_or(0) > 2) {
                known = *paging.lastPage;
                numbered = QUrl(address);
                nextToAsk = 2;
            }
            if (pageNo < known) askAhead();
            else if (!asked.count(pageNo + 1)) ask(pageNo + 1, address);
        };
        std::optional<CataloguePageReader::Paging> early;
        if (pageNo == 1 && (early = reader.peekPaging(result.json))) {
            early = onward(*early, pageNo, pageAddress, read);
            askAfter(*early);
        }
        if (!reader.readWithoutChecks(result.json)) {
            qWarning().noquote() << "Catalogue page" << pageNo << "is not a variation list";
            co_return Outcome::failed(translate(QStringLiteral("server_reply_unreadable")));
        }
        result.json = QByteArray();  // the page is in the reader now
        const CataloguePageReader::Paging paging =
            onward({reader.next(), reader.lastPage()}, pageNo, pageAddress, read);
        if (early && *early != paging) {
            // Both readings follow the same rules; should they still differ,
            // the read counts, and the pages asked on the quick pass go.
            qWarning().noquote() << "Catalogue page 1: its paging read two ways; the pages asked for are asked again";
            asked.clear();
            known = nextToAsk = 0;
            address = pageAddress;
            early.reset();
        }
        if (!early) askAfter(paging);
        const std::optional<QString> &next = paging.next;
        reader.checkRecords();
        if (reader.rejectedRecord()) {
            qWarning().noquote() << "Catalogue record" << reader.rejectedRecord() << "of page" << pageNo
                                 << "rejected:" << reader.problem();
            co_return Outcome::failed(translate(QStringLiteral("server_reply_unreadable")));
        }
        if (!db.isOpen()) {
            qWarning().noquote() << "The local database was closed during the catalogue download";
            co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
        }
        if (!next) break;  // the last page goes in with the publish (pages asked beyond it are dropped)
        const auto following = asked.find(pageNo + 1);
        const bool inHand = following != asked.end() && following->second.isReady();
        if (!staging.writePage(reader, pageNo, inHand, slowServer, &error)) co_return Outcome::failed(error);
    }
    if (!staging.publish(reader, started, &error)) {
        qWarning().noquote() << "Catalogue not replaced:" << error;
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    co_return Outcome::success();
}

#include "catalogue_download.moc"
