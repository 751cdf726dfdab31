// The per-user database file: its name, schema, upgrades and the user switch.
#include "test_env.h"
#include "test_registry.h"
#include "models/database.h"
#include "models/db_result.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "platform/documents.h"
#include <QFile>
#include <QtEndian>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {
QStringList tables(QSqlDatabase db) {
    QStringList t = db.tables();
    t.removeAll("sqlite_sequence");
    t.sort();
    return t;
}
QStringList columns(QSqlDatabase db, const QString &table) {
    QStringList c;
    const QSqlRecord r = db.record(table);
    for (int i = 0; i < r.count(); ++i) c << r.fieldName(i);
    return c;
}
int version(QSqlDatabase db) {
    QSqlQuery q(db);
    q.exec("PRAGMA user_version");
    return q.next() ? q.value(0).toInt() : -1;
}
// Builds a user file from a script of an older client version.
void makeFile(int userId, const QString &script) {
    QFile f(QString(QT_TESTCASE_SOURCEDIR) + "/core/fixtures/" + script);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QString name = QStringLiteral("fixture_%1").arg(userId);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(DbProvider::filePath(userId));
        QVERIFY(db.open());
        for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.trimmed().isEmpty() || line.startsWith("--")) continue;
            QSqlQuery q(db);
            QVERIFY2(q.exec(line), qPrintable(line));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
int count(QSqlDatabase db, const QString &table) {
    QSqlQuery q(db);
    q.exec("SELECT COUNT(*) FROM " + table);
    return q.next() ? q.value(0).toInt() : -1;
}
// The eight tables of the schema and the marks of sale sends under way.
// with the catalogue's search index (a virtual table and its four tables),
// and the tables made from the catalogue for its query
const QStringList kTables{"backoffice_write_forms", "backoffice_writes", "contact", "installation_identity", "product_locations", "sell", "sell_create_pending", "sell_delete_pending", "sell_lines", "sell_payments",
                          "sell_send_pending", "sell_send_refused", "sell_synced_after_download", "system", "unprinted_receipts", "variations", "variations_location_details",
                          "variations_order_parts", "variations_pairs", "variations_search",
                          "variations_search_config", "variations_search_data", "variations_search_idx", "variations_stock", "variations_stock_parts", "variations_stock_state"};
}  // namespace

class DatabaseTest : public QObject {
    Q_OBJECT
private slots:
    void init() { TestEnv::reset(); }

    void fileName() {
        Documents::setOverride("/home/u/Documents");
        QCOMPARE(DbProvider::filePath(7), QString("/home/u/DocumentsDudEder7.db"));
        Documents::setOverride("/home/u/Documents/");
        QCOMPARE(DbProvider::filePath(7), QString("/home/u/Documents/DudEder7.db"));
    }

    void newFile() {
        setCurrentUserId(5);
        QSqlDatabase db = DbProvider().database();
        QVERIFY(db.isOpen());
        QVERIFY(QFile::exists(Documents::path() + "DudEder5.db"));
        QCOMPARE(tables(db), kTables);
        QCOMPARE(version(db), 7);
        QCOMPARE(columns(db, "sell").last(), QString("invoice_url"));
        QCOMPARE(columns(db, "sell_payments"),
                 QStringList({"id", "sell_id", "payment_id", "method", "amount", "note", "account_id", "is_return"}));
        QCOMPARE(columns(db, "variations").size(), 21);
        // Declared defaults.
        QSqlQuery q(db);
        QVERIFY(q.exec("INSERT INTO sell (invoice_no) VALUES ('x')"));
        QVERIFY(q.exec("SELECT is_quotation, shipping_charges, change_return, pending_amount, transaction_id FROM sell"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toDouble(), 0.0);
        QVERIFY(q.value(4).isNull());
    }

    // A new file is made whole in one commit (one wait for the disk): its
    // tables and indexes, the till's identity, the search index and the
    // tables made from the (empty) catalogue. The header's file change
    // counter counts the commits.
    void newFileInOneCommit() {
        setCurrentUserId(5);
        QSqlDatabase db = DbProvider().database();
        QVERIFY(db.isOpen());
        QFile file(DbProvider::filePath(5));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(28);
        QCOMPARE(header.size(), 28);
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 24), 1u);
        QVERIFY(!QFile::exists(DbProvider::filePath(5) + "-journal"));
        QCOMPARE(version(db), 7);
        QCOMPARE(count(db, "installation_identity"), 1);
        // the stock's state (kept from the first download on) and the pairs
        // of letters of no rows
        QCOMPARE(count(db, "variations_stock_state"), 1);
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT COUNT(*) FROM variations_pairs WHERE pair = ''") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.exec("SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') AND name IN "
                       "('idx_variations_name', 'idx_variations_price_desc', 'idx_sell_lines_sell', "
                       "'variations_search_insert', 'variations_stock_sell_update') ORDER BY name"));
        QStringList made;
        while (q.next()) made << q.value(0).toString();
        QCOMPARE(made, QStringList({"idx_sell_lines_sell", "idx_variations_name", "idx_variations_price_desc",
                                    "variations_search_insert", "variations_stock_sell_update"}));
        // The search index works on the rows written after.
        QVERIFY(q.exec("INSERT INTO variations (id, display_name, sub_sku) VALUES (1, 'Kaffee', 'K-1')"));
        QVERIFY(q.exec("SELECT rowid FROM variations_search WHERE variations_search MATCH 'ffe'") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // The file holds customers' names, phones and addresses: it and its
    // journal are readable by the user alone, whatever the umask; an older
    // file made with wider rights is narrowed when it is opened.
    void fileMode() {
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto mode = [](const QString &path) {
            return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        };
        setCurrentUserId(5);
        QSqlDatabase db = DbProvider().database();
        QVERIFY(db.isOpen());
        const QString path = DbProvider::filePath(5);
        QCOMPARE(mode(path), ownerOnly);
        QSqlQuery q(db);
        QVERIFY(q.exec("BEGIN"));
        QVERIFY(q.exec("INSERT INTO contact (name) VALUES ('Ann')"));
        QVERIFY(QFile::exists(path + "-journal"));
        QCOMPARE(mode(path + "-journal"), ownerOnly);
        QVERIFY(q.exec("COMMIT"));

        makeFile(6, "schema_v5.sql");
        QFile::setPermissions(DbProvider::filePath(6), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        setCurrentUserId(6);
        QVERIFY(DbProvider().database().isOpen());
        QCOMPARE(mode(DbProvider::filePath(6)), ownerOnly);
    }

    void upgrade_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("extraTables");
        QTest::newRow("v1") << 1 << QStringList{"prev_sell_line", "prev_variations"};
        QTest::newRow("v2") << 2 << QStringList{"prev_variations"};
        QTest::newRow("v3") << 3 << QStringList{};
        QTest::newRow("v4") << 4 << QStringList{};
        QTest::newRow("v5") << 5 << QStringList{};
        QTest::newRow("v6") << 6 << QStringList{};
    }
    void upgrade() {
        QFETCH(int, from);
        QFETCH(QStringList, extraTables);
        makeFile(40 + from, QStringLiteral("schema_v%1.sql").arg(from));
        setCurrentUserId(40 + from);
        QSqlDatabase db = DbProvider().database();
        QVERIFY2(db.isOpen(), qPrintable(DbProvider::lastError()));
        QCOMPARE(version(db), 7);
        QStringList expected = kTables + extraTables;
        expected.sort();
        QCOMPARE(tables(db), expected);
        // The search index was filled from the rows the file already had.
        QVERIFY(QSqlQuery(db).exec("INSERT INTO variations_search (variations_search) VALUES ('integrity-check')"));
        QVERIFY(columns(db, "sell").contains("invoice_url"));
        QVERIFY(columns(db, "sell_payments").contains("account_id"));
        // The new tables have the current declarations; old rows came along.
        QCOMPARE(db.record("sell_lines").count(), 11);
        QCOMPARE(count(db, "sell_lines"), 1);
        QCOMPARE(count(db, "variations"), 1);
        QCOMPARE(count(db, "sell"), 1);
        QCOMPARE(count(db, "sell_payments"), 1);
        QCOMPARE(count(db, "contact"), 0);
        QCOMPARE(System().get("business")[0]["name"], Json("Old Shop"));
        // the figures are decimal text now
        QSqlQuery figures(db);
        QVERIFY(figures.exec("SELECT typeof(S.invoice_amount), typeof(L.unit_price), typeof(P.amount) "
                             "FROM sell S, sell_lines L, sell_payments P"));
        QVERIFY(figures.next());
        QCOMPARE(figures.value(0).toString() + figures.value(1).toString() + figures.value(2).toString(),
                 QString("texttexttext"));
        figures.finish();
        QSqlQuery q(db);
        q.exec("SELECT sql FROM sqlite_master WHERE name = 'variations'");
        QVERIFY(q.next());
        QVERIFY(q.value(0).toString().contains("selling_price_group BLOB default null"));
    }

    // A file of version 6 (REAL figures, the triggers and indexes its client
    // made) keeps its sale whole: its figures read back as exact text, a
    // double stored for 36.30 goes out as 36.3 at precision 2, the sale
    // tables' triggers work again and a deleted sale's id is not handed out.
    void realFiguresBecomeText() {
        makeFile(62, "schema_v6.sql");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v6_open");
            db.setDatabaseName(DbProvider::filePath(62));
            QVERIFY(db.open());
            for (const QString &s : DbProvider::indexStatements()) QVERIFY2(QSqlQuery(db).exec(s), qPrintable(s));
            db.close();
        }
        QSqlDatabase::removeDatabase("v6_open");
        setCurrentUserId(62);
        QSqlDatabase db = DbProvider().database();
        QVERIFY2(db.isOpen(), qPrintable(DbProvider::lastError()));
        QCOMPARE(version(db), 7);
        const Json sale = (*SellDatabase().getSellBySellId(3))[0];
        QCOMPARE(sale["invoice_amount"], Json("36.3"));
        QCOMPARE(sale["pending_amount"], Json("0.0"));
        const Json lines = *SellDatabase().getSellLines(3);
        QCOMPARE(lines[0]["quantity"], Json("3.0"));
        QCOMPARE(lines[0]["unit_price"], Json("12.1"));
        const auto stored3 = SaleStore::load(3);
        QVERIFY2(stored3 && *stored3, qPrintable(stored3.error));
        const Json item = Sell::createBody(**stored3)["sells"][0];
        QCOMPARE(item["payments"][0]["amount"].dump(), std::string("36.3"));
        QCOMPARE(item["products"][0]["unit_price"].dump(), std::string("12.1"));
        QCOMPARE(item["products"][0]["quantity"].dump(), std::string("3.0"));
        QCOMPARE(Money::read(sale, "invoice_amount").toString(), QString("36.30"));

        // new rows: the stock trigger runs, ids go on after 9, figures as exact
        // text (a text as it is, a number by its shortest text)
        const Json row{{"transaction_date", "2025-01-03 09:00:00"}, {"location_id", 1}, {"invoice_amount", 0.1},
                       {"pending_amount", "0.10"}, {"is_synced", 0}};
        const auto id = SellDatabase().storeSell(row);
        QVERIFY2(id, qPrintable(id.error));
        QCOMPARE(*id, qint64(10));
        const auto line = SellDatabase().store(Json{{"sell_id", 10}, {"product_id", 10}, {"variation_id", 100},
                                                    {"quantity", 2}, {"unit_price", 1e15}, {"is_completed", 1}});
        QVERIFY2(line, qPrintable(line.error));
        const Json stored = (*SellDatabase().getSellBySellId(10))[0];
        QCOMPARE(stored["invoice_amount"], Json("0.1"));
        QCOMPARE(stored["pending_amount"], Json("0.10"));
        QCOMPARE((*SellDatabase().getSellLines(10))[0]["unit_price"], Json("1000000000000000"));
        QSqlQuery triggers(db);
        QVERIFY(triggers.exec("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'variations_stock_line_%'"));
        QVERIFY(triggers.next());
        QCOMPARE(triggers.value(0).toInt(), 3);
    }

    // A failing step leaves the file at its old version, with nothing half done.
    void failedUpgradeRollsBack() {
        makeFile(60, "schema_v5.sql");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "break");
            db.setDatabaseName(DbProvider::filePath(60));
            QVERIFY(db.open());
            QSqlQuery(db).exec("ALTER TABLE sell_payments ADD COLUMN account_id INTEGER");
            db.close();
        }
        QSqlDatabase::removeDatabase("break");
        setCurrentUserId(60);
        QVERIFY(!DbProvider().database().isOpen());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(DbProvider::filePath(60));
            QVERIFY(db.open());
            QCOMPARE(version(db), 5);
            db.close();
        }
        QSqlDatabase::removeDatabase("check");
    }

    void newerVersionOpens() {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(DbProvider::filePath(61));
            QVERIFY(db.open());
            for (const QString &s : DbProvider::createStatements()) QSqlQuery(db).exec(s);
            QSqlQuery(db).exec("PRAGMA user_version = 9");
            db.close();
        }
        QSqlDatabase::removeDatabase("newer");
        setCurrentUserId(61);
        QSqlDatabase db = DbProvider().database();
        QVERIFY(db.isOpen());
        QCOMPARE(version(db), 7);
    }

    // A file whose search index kept the sizes of the texts (as files made
    // before did) gets the index without them, filled from its rows, when it
    // is opened; its searches find what they found.
    void searchIndexWithSizesRemade() {
        setCurrentUserId(8);
        {
            QSqlDatabase db = DbProvider().database();
            QSqlQuery q(db);
            QVERIFY(q.exec("DROP TABLE variations_search"));
            QVERIFY(q.exec("CREATE VIRTUAL TABLE variations_search USING fts5(display_name, sub_sku, "
                           "content='variations', content_rowid='id', tokenize='trigram')"));
            QVERIFY(q.exec("INSERT INTO variations (display_name, sub_sku) VALUES ('Arabica Coffee Beans', 'AB-1'), "
                           "('Green Tea', 'GT-2')"));
            QVERIFY(tables(db).contains("variations_search_docsize"));
        }
        DbProvider::closeDatabase();
        QSqlDatabase db = DbProvider().database();
        QVERIFY(db.isOpen());
        QCOMPARE(tables(db), kTables);
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT sql FROM sqlite_master WHERE name = 'variations_search'") && q.next());
        QVERIFY2(q.value(0).toString().contains("columnsize=0"), qPrintable(q.value(0).toString()));
        QVERIFY(q.exec("INSERT INTO variations_search (variations_search) VALUES ('integrity-check')"));
        for (const auto &[term, found] : {std::pair{"\"Coffee Bean\"", 1}, std::pair{"\"t-2\"", 2}, std::pair{"\"tea\"", 2}}) {
            QVERIFY(q.exec(QString("SELECT group_concat(rowid) FROM variations_search WHERE variations_search MATCH '%1'").arg(term)));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), found);
        }
        // and it follows the rows, as before
        QVERIFY(q.exec("UPDATE variations SET display_name = 'Black Tea' WHERE id = 1"));
        QVERIFY(q.exec("SELECT group_concat(rowid) FROM variations_search WHERE variations_search MATCH '\"tea\"'") && q.next());
        QCOMPARE(q.value(0).toString(), QString("1,2"));
    }

    // A file kept before a create's outcome was recorded in its send mark:
    // its marks count as creates the server was slow with, which wait the
    // whole working time; a mark made now records none until an outcome.
    void olderSendMarksCountAsSlow() {
        setCurrentUserId(61);
        QVERIFY(DbProvider().database().isOpen());
        DbProvider::closeDatabase();
        const QString name = QStringLiteral("older_marks");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(DbProvider::filePath(61));
            QVERIFY(db.open());
            for (const char *sql : {"DROP TABLE sell_send_pending",
                                    "CREATE TABLE sell_send_pending (sell_id INTEGER, method TEXT, started INTEGER, "
                                    "mono INTEGER, boot TEXT, PRIMARY KEY (sell_id, method))",
                                    "INSERT INTO sell_send_pending VALUES (5, 'POST', 1700000000000, 12, 'b')"})
                QVERIFY2(QSqlQuery(db).exec(QLatin1String(sql)), sql);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        setCurrentUserId(61);
        QVERIFY(DbProvider().database().isOpen());
        const SendTime older = SellDatabase().sendsStarted(5)->value("POST");
        QVERIFY(older.slow && !older.cut);
        QVERIFY(*SellDatabase().markSendStarted(6, "POST"));
        const SendTime now = SellDatabase().sendsStarted(6)->value("POST");
        QVERIFY(!now.slow && !now.cut && !now.answered());
    }

    void userSwitch() {
        setCurrentUserId(7);
        System().insert("note", "\"seven\"");
        setCurrentUserId(9);
        System().insert("note", "\"nine\"");
        QCOMPARE(System().get("note"), Json("nine"));
        QCOMPARE(DbProvider().database().databaseName(), DbProvider::filePath(9));
        setCurrentUserId(7);
        QCOMPARE(System().get("note"), Json("seven"));
        QSqlQuery q(DbProvider().database());
        q.exec("SELECT COUNT(*) FROM system");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // The sale tables' statements stay prepared on the connection: after a
    // close (sign-out) and an open of another file under the same
    // connection, or of another user's file, they read the file open now.
    void keptStatementsFollowTheConnection() {
        const QString sql = QStringLiteral("SELECT value FROM system WHERE key = ?");
        auto notes = [&] {
            auto r = saledb::select(sql, {QStringLiteral("note")});
            return r ? *r : Json("failed: " + r.error.toStdString());
        };
        setCurrentUserId(7);
        System().insert("note", "\"seven\"");
        QCOMPARE(notes().size(), size_t(1));
        DbProvider::closeDatabase();
        QVERIFY(QFile::remove(DbProvider::filePath(7)));
        QCOMPARE(notes(), Json::array());  // a new file, not the closed one
        System().insert("note", "\"again\"");
        setCurrentUserId(9);
        System().insert("note", "\"nine\"");
        QCOMPARE(notes()[0]["value"], Json("\"nine\""));
        setCurrentUserId(7);
        QCOMPARE(notes()[0]["value"], Json("\"again\""));
    }
};

TILLVORO_TEST(DatabaseTest, "database")
#include "tst_database.moc"
