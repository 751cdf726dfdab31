// The catalogue download proper: Variations::refresh() and store() fetch the
// pages from the server and stage them, so they live above both the local
// tables and the server client.
#include "models/variations.h"
#include "apis/variations_api.h"
#include "locale/my_localizations.h"
#include "models/catalogue_query.h"
#include "models/database.h"
#include "models/staging.h"
#include "models/system.h"
#include <QCoroSignal>
#include <QDebug>
#include <QObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unordered_set>

namespace {

const char *const kStockColumns = "product_id, variation_id, location_id, qty_available";
const char *const kLocationColumns = "product_id, location_id";
const char *const kTables[] = {"variations", "variations_location_details", "product_locations"};

QString variationColumns() {
    QStringList cols;
    for (const char *c : CatalogueRecord::columnNames()) cols << QLatin1String(c);
    return cols.join(", ");
}

// The connection's SQLite handle, for the download's bulk inserts.
sqlite3 *sqliteHandle(const QSqlDatabase &db) {
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// An INSERT prepared once and run for every row, its values bound by position.
class BulkInsert {
public:
    BulkInsert() = default;
    ~BulkInsert() { sqlite3_finalize(statement_); }
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    bool prepare(sqlite3 *db, const QString &sql, QString *error) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement_,
                               nullptr) == SQLITE_OK)
            return true;
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // Columns count from 1. A text stays where it is until run() has returned.
    void bind(int column, const SqlValue &v) {
        switch (v.kind) {
        case SqlValue::Kind::Null: sqlite3_bind_null(statement_, column); break;
        case SqlValue::Kind::Integer: sqlite3_bind_int64(statement_, column, v.integer); break;
        case SqlValue::Kind::Real: sqlite3_bind_double(statement_, column, v.real); break;
        case SqlValue::Kind::Text:
            sqlite3_bind_text(statement_, column, v.text.data(), int(v.text.size()), SQLITE_STATIC);
            break;
        }
    }
    void bind(int column, double v) { sqlite3_bind_double(statement_, column, v); }
    // Inserts the bound row.
    bool run(QString *error) {
        if (sqlite3_step(statement_) == SQLITE_DONE) {
            sqlite3_reset(statement_);
            return true;
        }
        *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement_)));
        sqlite3_reset(statement_);
        return false;
    }

private:
    sqlite3_stmt *statement_ = nullptr;
};

// The staging copies of the three tables for one download, on the
// connection that the download writes to, with their inserts prepared once.
class Staging {
public:
    explicit Staging(QSqlDatabase db)
        : db_(db), tables_(std::move(db), {kTables[0], kTables[1], kTables[2]}) {}

    bool create(QString *error) {
        if (!tables_.create(error)) return false;
        sqlite3 *handle = sqliteHandle(db_);
        if (!handle) {
            *error = QStringLiteral("the connection is not an SQLite connection");
            return false;
        }
        QStringList marks;
        for (int i = 0; i < CatalogueRecord::columnCount; ++i) marks << "?";
        return location_.prepare(handle, QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?)")
                                             .arg(StagingTables::copyOf("product_locations"), kLocationColumns),
                                 error) &&
               stock_.prepare(handle, QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?)")
                                          .arg(StagingTables::copyOf("variations_location_details"), kStockColumns),
                              error) &&
               variation_.prepare(handle, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(StagingTables::copyOf("variations"), variationColumns(),
                                                   marks.join(", ")),
                                  error);
    }

    // One page in one transaction: each record's product_locations rows (for
    // the first record of a product on this page), its stock rows and its row.
    bool writePage(const CataloguePage &page, int pageNo, QString *error) {
        if (page.rejectedRecord) {
            qWarning().noquote() << "Catalogue record" << page.rejectedRecord << "of page" << pageNo
                                 << "rejected:" << page.problem;
            *error = translate(QStringLiteral("server_reply_unreadable"));
            return false;
        }
        if (inTransaction(db_, error, [&] { return insertPage(page, error); })) return true;
        qWarning().noquote() << "Catalogue page" << pageNo << "cannot be staged:" << *error;
        *error = translate(QStringLiteral("local_database_error"));
        return false;
    }

    // Replaces the three catalogue tables with the staged rows, in one
    // transaction. Their indexes, the search index and the branches' orders
    // are made afresh from the rows once they are in (much faster than
    // keeping them up to date row by row).
    bool publish(const QString &started, QString *error) {
        const QStringList before = DbProvider::searchIndexPause() + DbProvider::orderPause() +
                                   DbProvider::catalogueIndexesDrop();
        const QStringList after = DbProvider::catalogueIndexes() + DbProvider::searchIndexRefill() +
                                  DbProvider::orderTriggers();
        return tables_.publish({{"variations", variationColumns()},
                                {"variations_location_details", kStockColumns},
                                {"product_locations", kLocationColumns}},
                               error, before, after, [this, &started](QString *e) {
                                   return CatalogueQuery::writeOrders(db_, e) && CatalogueQuery::writeStock(db_, started, e) &&
                                          CatalogueQuery::writePairs(db_, e);
                               });
    }

private:
    bool insertPage(const CataloguePage &page, QString *error) {
        std::unordered_set<std::string> productsSeen;  // product ids of this page, in their JSON form
        int locationsWithoutId = 0;
        for (const CatalogueRecord &r : page.records) {
            const SqlValue &productId = r.columns[0];
            if (productsSeen.insert(r.productKey).second) {
                // Only the branch id is read: an entry without one names no
                // branch and is left out, the rest of the record is kept.
                locationsWithoutId += r.locationsWithoutId;
                for (const SqlValue &id : r.locationIds) {
                    location_.bind(1, productId);
                    location_.bind(2, id);
                    if (!location_.run(error)) return false;
                }
            }
            for (const CatalogueRecord::Stock &s : r.stock) {
                stock_.bind(1, s.productId);
                stock_.bind(2, s.variationId);
                stock_.bind(3, s.locationId);
                stock_.bind(4, s.quantity);
                if (!stock_.run(error)) return false;
            }
            for (int col = 0; col < CatalogueRecord::columnCount; ++col) variation_.bind(col + 1, r.columns[size_t(col)]);
            if (!variation_.run(error)) return false;
        }
        if (locationsWithoutId)
            qWarning().noquote() << "Catalogue: skipped" << locationsWithoutId << "product location(s) without an id";
        return true;
    }

    QSqlDatabase db_;
    StagingTables tables_;
    // after tables_: finalized before the copies are dropped
    BulkInsert location_, stock_, variation_;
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

const QString kUserChanged = QStringLiteral("The catalogue download was stopped: the signed-in user changed");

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
    Staging staging(db);
    QString error;
    if (!staging.create(&error)) {
        qWarning().noquote() << "Cannot prepare the catalogue download:" << error;
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    VariationsApi api;
    QString address = api.firstPage();
    // The stock figures are the server's as of the first page: a synced
    // sale dated after this is not counted in them yet.
    const QString started = System::dateTimeText(QDateTime::currentDateTime());
    for (int pageNo = 1;; ++pageNo) {
        if (currentUserId() != owner) co_return Outcome::failed(kUserChanged);
        VariationsApi::PageResult result = co_await api.get(address);
        if (currentUserId() != owner) {
            qInfo().noquote() << "Catalogue download stopped at page" << pageNo << ": the signed-in user changed";
            co_return Outcome::failed(kUserChanged);
        }
        if (!result.outcome.ok) {
            qWarning().noquote() << "Catalogue download failed at page" << pageNo << ":" << result.outcome.error;
            co_return result.outcome;
        }
        if (!db.isOpen()) {
            qWarning().noquote() << "The local database was closed during the catalogue download";
            co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
        }
        if (!staging.writePage(result.page, pageNo, &error)) co_return Outcome::failed(error);
        if (!result.page.next) break;
        address = VariationsApi::pageAddress(*result.page.next, QUrl(address)).toString();
    }
    if (!staging.publish(started, &error)) {
        qWarning().noquote() << "Catalogue not replaced:" << error;
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    co_return Outcome::success();
}

#include "catalogue_download.moc"
