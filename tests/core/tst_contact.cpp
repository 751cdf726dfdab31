// The local contact table: conversion of server records, batch and single writes, lookups.
#include "test_env.h"
#include "test_registry.h"
#include "models/contact.h"
#include "models/contact_model.h"
#include <QSqlQuery>
#include <QTest>

namespace {
// Builds one record as the server sends it. The address fields are fixed, and "type" is a key that
// the stored row does not keep. The business name defaults to JSON null, so the plain name is the
// one stored.
Json recordContact(const Json &id, const Json &name, const Json &business = nullptr) {
    return Json{{"id", id}, {"name", name}, {"supplier_business_name", business}, {"city", "Uppsala"},
                {"state", "Uppland"}, {"country", "Sweden"}, {"address_line_1", "Kungsgatan 1"},
                {"address_line_2", nullptr}, {"zip_code", "75321"}, {"mobile", "+46 70 1"}, {"type", "customer"}};
}
// Counts rows through the same connection the table class opens for the current user, so it reads
// that user's file. It returns -1 if the count query yields no row.
int rowCount() {
    QSqlQuery q(Contact().dbProvider.database());
    q.exec("SELECT COUNT(*) FROM contact");
    return q.next() ? q.value(0).toInt() : -1;
}
}  // namespace

class ContactTest : public QObject {
    Q_OBJECT
private slots:
    // Dropping every named connection after the reset keeps a connection from an earlier round
    // pointing at an old file. User 1 is the user that filePath(1) checks expect later.
    void init() {
        TestEnv::reset();
        // the next table access opens the user's file in this round's folder
        for (const QString &name : QSqlDatabase::connectionNames()) QSqlDatabase::removeDatabase(name);
        setCurrentUserId(1);
    }

    // Each expected row has exactly nine keys in the table's column order. Keys missing from the
    // input come out null, keys outside the table, such as "extra", are dropped, and a non-null
    // business name takes the place of "name".
    void contactModel_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("row");
        QTest::newRow("business name wins")
            << R"({"id":4,"name":"Lars Berg","supplier_business_name":"Nordic Traders AB","mobile":"1","extra":1})"
            << R"({"id":4,"name":"Nordic Traders AB","city":null,"state":null,"country":null,"address_line_1":null,"address_line_2":null,"zip_code":null,"mobile":"1"})";
        QTest::newRow("null business name")
            << R"({"mobile":"2","supplier_business_name":null,"name":"Zoe Adams","id":2,"city":"Gävle"})"
            << R"({"id":2,"name":"Zoe Adams","city":"Gävle","state":null,"country":null,"address_line_1":null,"address_line_2":null,"zip_code":null,"mobile":"2"})";
        // Values are not coerced. The text id "9", the numeric zip 75321 and the empty state ""
        // all pass through with their JSON types unchanged.
        QTest::newRow("values copied as sent")
            << R"({"id":"9","name":null,"zip_code":75321,"state":"","address_line_2":"lgh 2"})"
            << R"({"id":"9","name":null,"city":null,"state":"","country":null,"address_line_1":null,"address_line_2":"lgh 2","zip_code":75321,"mobile":null})";
    }
    void contactModel() {
        QFETCH(QString, input);
        QFETCH(QString, row);
        // Comparing dumped text checks key order and value types together, not just equality of
        // the parsed objects.
        QCOMPARE(qs(Contact::contactModel(Json::parse(ss(input))).dump()), row);
    }

    // Inserting the same page twice must not duplicate rows: three ids give three rows. Id 4 is
    // stored under its business name.
    void samePageTwiceKeepsOneRowPerId() {
        Contact contact;
        const Json page = Json::array({recordContact(2, "Zoe"), recordContact(3, "anna"), recordContact(4, "Lars", "Nordic Traders AB")});
        QVERIFY(contact.insertContact(page).ok);
        QVERIFY(contact.insertContact(page).ok);
        QCOMPARE(rowCount(), 3);
        QCOMPARE(qs(contact.getCustomerDetailById(4)["name"].get<std::string>()), QString("Nordic Traders AB"));
        // a later page replaces the stored row of the same id
        QVERIFY(contact.insertContact(Json::array({recordContact(3, "Anna Lindqvist")})).ok);
        QCOMPARE(rowCount(), 3);
        QCOMPARE(qs(contact.getCustomerDetailById(3)["name"].get<std::string>()), QString("Anna Lindqvist"));
    }

    // get() returns only id, name and mobile. The expected order is null first, then "Bo", "Zed",
    // "anna", which is a case-sensitive ascending sort on name where uppercase comes before
    // lowercase.
    void getOrdersByNameAndKeepsThreeColumns() {
        Contact contact;
        QVERIFY(contact.insertContact(Json::array({recordContact(1, "anna"), recordContact(2, "Zed"), recordContact(3, nullptr),
                                                   recordContact(4, "Bo")})).ok);
        const Json rows = contact.get();
        QCOMPARE(qs(rows.dump()), QString(R"([{"id":3,"name":null,"mobile":"+46 70 1"},)"
                                          R"({"id":4,"name":"Bo","mobile":"+46 70 1"},)"
                                          R"({"id":2,"name":"Zed","mobile":"+46 70 1"},)"
                                          R"({"id":1,"name":"anna","mobile":"+46 70 1"}])"));
    }

    // Each id is JSON text that is parsed before the lookup. The string "5" finds the row stored
    // under number 5, while 6 and null find nothing.
    void getCustomerDetailById_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("number") << "5" << true;
        QTest::newRow("decimal text") << "\"5\"" << true;
        QTest::newRow("absent id") << "6" << false;
        QTest::newRow("null") << "null" << false;
    }
    void getCustomerDetailById() {
        QFETCH(QString, id);
        QFETCH(bool, found);
        Contact contact;
        QVERIFY(contact.insertContact(Json::array({recordContact(5, "Erik")})).ok);
        const Json row = contact.getCustomerDetailById(Json::parse(ss(id)));
        // A miss is reported as a JSON null rather than as an empty object.
        QCOMPARE(!row.is_null(), found);
        if (found)
            QCOMPARE(qs(row.dump()), QString(R"({"id":5,"name":"Erik","city":"Uppsala","state":"Uppland","country":"Sweden",)"
                                             R"("address_line_1":"Kungsgatan 1","address_line_2":null,"zip_code":"75321","mobile":"+46 70 1"})"));
    }

    // A customer created at the counter whose id the download already stored
    // replaces that row instead of failing.
    void singleRowReplacesDownloadedRow() {
        // Here contactModel's single object, not an array, goes to insertContact. With id 40
        // already stored, it must replace that row and keep one row, and then the new id 41 adds a
        // second row.
        Contact contact;
        QVERIFY(contact.insertContact(Json::array({recordContact(40, "Old name")})).ok);
        const Outcome o = contact.insertContact(Contact::contactModel(recordContact(40, "New name")));
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(rowCount(), 1);
        QCOMPARE(qs(contact.getCustomerDetailById(40)["name"].get<std::string>()), QString("New name"));
        QVERIFY(contact.insertContact(Contact::contactModel(recordContact(41, "Fresh"))).ok);
        QCOMPARE(rowCount(), 2);
    }

    // A record without a usable id is not given one of the database's choosing.
    void recordsWithoutIdAreSkipped() {
        Contact contact;
        // Three records are skipped: the null id, the text "x7", and the bare string that is not
        // an object. The decimal text "8" counts as usable, so ids 7 and 8 remain.
        QTest::ignoreMessage(QtWarningMsg, "Skipped 3 contact record(s) without a usable id");
        const Json page = Json::array({recordContact(7, "Kept"), recordContact(nullptr, "No id"), recordContact("x7", "Text id"),
                                       recordContact("8", "Text eight"), Json("not a record")});
        QVERIFY(contact.insertContact(page).ok);
        QCOMPARE(rowCount(), 2);
        QVERIFY(!contact.getCustomerDetailById(8).is_null());
        // On the single-object path, a missing id makes insertContact fail with an error message
        // and leaves the table untouched.
        const Outcome single = contact.insertContact(Contact::contactModel(recordContact(nullptr, "No id")));
        QVERIFY(!single.ok);
        QVERIFY(!single.error.isEmpty());
        QCOMPARE(rowCount(), 2);
    }

    // An empty page succeeds and writes nothing. emptyContact returns the number of rows it
    // deleted, here 2. A bare string is neither a page nor a record, so it fails.
    void emptyBatchAndEmptyTable() {
        Contact contact;
        QVERIFY(contact.insertContact(Json::array()).ok);
        QCOMPARE(rowCount(), 0);
        QVERIFY(contact.insertContact(Json::array({recordContact(1, "a"), recordContact(2, "b")})).ok);
        QCOMPARE(contact.emptyContact(), 2);
        QCOMPARE(contact.get().size(), size_t(0));
        QCOMPARE(pos::Contact().get().size(), size_t(0));
        QVERIFY(!contact.insertContact(Json("text")).ok);
    }

    // Rows are inserted as 9 and then 2, yet pos::Contact returns them ordered by id. Each row has
    // all nine columns in table order.
    void posContactGivesEveryColumnInTableOrder() {
        QVERIFY(Contact().insertContact(Json::array({recordContact(9, "Nine"), recordContact(2, "Two")})).ok);
        pos::Contact small;
        const Json rows = small.get();
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0]["id"], Json(2));  // rowid order of the integer key
        QCOMPARE(rows[1]["id"], Json(9));
        QStringList keys;
        for (const auto &[k, v] : rows[0].items()) keys << qs(k);
        QCOMPARE(keys, QStringList({"id", "name", "city", "state", "country", "address_line_1", "address_line_2",
                                    "zip_code", "mobile"}));
        QVERIFY(small.database().isOpen());
        // The connection belongs to user 1's file, as set in init.
        QCOMPARE(small.database().databaseName(), DbProvider::filePath(1));
    }

    // Every table class follows the signed-in user's file.
    void followsTheCurrentUser() {
        // A row written for user 1 is invisible once user 2 is current, and it is visible again
        // after switching back. Each new table object opens the current user's file.
        QVERIFY(Contact().insertContact(Json::array({recordContact(1, "of user one")})).ok);
        setCurrentUserId(2);
        QCOMPARE(Contact().get().size(), size_t(0));
        QCOMPARE(pos::Contact().database().databaseName(), DbProvider::filePath(2));
        setCurrentUserId(1);
        QCOMPARE(Contact().get().size(), size_t(1));
    }
};

TILLVORO_TEST(ContactTest, "contact")
#include "tst_contact.moc"
