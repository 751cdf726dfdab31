// The settings store: oldest row wins, missing keys, the administrator rule,
// the date-time texts, whole-key replacement and the protected token.
#include "test_env.h"
#include "test_registry.h"
#include "models/database.h"
#include "models/system.h"
#include "platform/token_protection.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

namespace {
// Parses literal JSON text into a value, so the comparisons below are between parsed values and
// not between texts that may differ in spacing.
Json j(const char *text) { return Json::parse(text); }

// Reads the stored texts of every row of a key straight from the system table in id order, past
// System's decoding, so tests see exactly what was written; a failed query gives an empty list.
QStringList rawValues(const QString &key) {
    QSqlQuery q(DbProvider().database());
    q.prepare("SELECT value FROM system WHERE key = ? ORDER BY id");
    q.addBindValue(key);
    QStringList out;
    if (q.exec())
        while (q.next()) out << q.value(0).toString();
    return out;
}
}  // namespace

class SystemTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test: the environment is reset and user 1 is set current.
    void init() {
        TestEnv::reset();
        setCurrentUserId(1);
    }

    void oldestRowWins() {
        System system;
        // Two rows under one key are accepted, and get returns the first inserted, here
        // [{"id":1}], not the latest.
        QVERIFY(system.insert("tax", dumpJson(j(R"([{"id":1}])"))) > 0);
        QVERIFY(system.insert("tax", dumpJson(j(R"([{"id":2}])"))) > 0);
        QCOMPARE(system.get("tax"), j(R"([{"id":1}])"));
        // With a sub-key only the rows of that sub-key count, oldest first.
        system.insert("payment_method", "[\"b1\"]", 2);
        system.insert("payment_method", "[\"a1\"]", 1);
        system.insert("payment_method", "[\"a2\"]", 1);
        QCOMPARE(system.get("payment_method", 1), j(R"(["a1"])"));
        QCOMPARE(system.get("payment_method", 2), j(R"(["b1"])"));
        // Without a sub-key every row of the key counts, so the oldest overall wins: ["b1"] went
        // in first under sub-key 2, ahead of both sub-key 1 rows.
        QCOMPARE(system.get("payment_method"), j(R"(["b1"])"));
    }

    // A key with no row, or whose stored text is not JSON, reads as an empty array through get and
    // as nothing through tryGet; only tryGet tells absent from empty.
    void missingOrUnreadableKey() {
        System system;
        QCOMPARE(system.get("brand"), Json::array());
        QVERIFY(system.get("brand").is_array());
        QVERIFY(!system.tryGet("brand"));
        QCOMPARE(system.get("payment_method", 7), Json::array());
        system.insert("taxonomy", "{not json");
        QCOMPARE(system.get("taxonomy"), Json::array());
        QVERIFY(!system.tryGet("taxonomy"));
        // The typed readers for sync times and the token give an empty optional on a fresh store.
        QVERIFY(!system.getProductLastSync());
        QVERIFY(!system.callLogLastSyncDateTime());
        QVERIFY(!system.getToken());
    }

    // Rows pin the administrator rule: only a JSON boolean true in is_admin grants ["all"],
    // whatever the stored list says; 1 and the text "true" fall through to the list, and a missing
    // record or a list that is not an array gives [].
    void getPermission_data() {
        QTest::addColumn<QString>("user");         // "" stores no user record
        QTest::addColumn<QString>("permissions");  // "" stores no list
        QTest::addColumn<QString>("expected");
        QTest::newRow("admin, no list") << R"({"id":1,"is_admin":true})" << "" << R"(["all"])";
        QTest::newRow("admin ignores the list") << R"({"id":1,"is_admin":true})" << R"(["sell.view"])" << R"(["all"])";
        QTest::newRow("is_admin 1 is no admin") << R"({"id":1,"is_admin":1})" << R"(["sell.view"])" << R"(["sell.view"])";
        QTest::newRow("is_admin 1 without list") << R"({"id":1,"is_admin":1})" << "" << "[]";
        QTest::newRow("is_admin text") << R"({"id":1,"is_admin":"true"})" << R"(["a","b"])" << R"(["a","b"])";
        QTest::newRow("is_admin false") << R"({"id":2,"is_admin":false})" << R"(["all","x"])" << R"(["all","x"])";
        QTest::newRow("no user record") << "" << "" << "[]";
        QTest::newRow("list that is not a list") << R"({"id":2})" << R"({"sell.view":true})" << "[]";
    }
    void getPermission() {
        QFETCH(QString, user);
        QFETCH(QString, permissions);
        QFETCH(QString, expected);
        System system;
        // Empty columns store nothing, so the missing-record and missing-list rows run against a
        // bare store.
        if (!user.isEmpty()) system.insertUserDetails(*parseJson(user));
        if (!permissions.isEmpty()) system.insert("user_permissions", permissions);
        QCOMPARE(system.getPermission(), *parseJson(expected));
    }

    // The list readers give [] both when the key is absent and when the stored value is not a
    // non-empty array: brand holds an object, so getBrands is [] although a row exists.
    void nonEmptyListReaders() {
        System system;
        QCOMPARE(system.getPaymentAccounts(), Json::array());
        system.insert("payment_accounts", "[]");
        system.insert("brand", R"({"id":1})");
        system.insert("taxonomy", R"([{"id":4,"name":"Drinks"}])");
        QCOMPARE(system.getPaymentAccounts(), Json::array());
        QCOMPARE(system.getBrands(), Json::array());
        QCOMPARE(system.getCategories(), j(R"([{"id":4,"name":"Drinks"}])"));
    }

    // getSubCategories returns the matching rows themselves, each with keyId, key and value, value
    // left as JSON text; sub-key 7 gives Tea then Coffee, the Juice row under 8 is left out, and
    // an unused sub-key gives [].
    void subCategoriesAreRawRows() {
        System system;
        system.insert("sub_categories", R"({"id":11,"name":"Tea"})", 7);
        system.insert("sub_categories", R"({"id":12,"name":"Coffee"})", 7);
        system.insert("sub_categories", R"({"id":13,"name":"Juice"})", 8);
        const Json rows = system.getSubCategories(7);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0]["keyId"], Json(7));
        QCOMPARE(rows[0]["key"], Json("sub_categories"));
        QVERIFY(rows[0]["value"].is_string());  // still JSON text for the caller to decode
        QCOMPARE(Json::parse(rows[1]["value"].get<std::string>())["name"], Json("Coffee"));
        QCOMPARE(system.getSubCategories(9), Json::array());
    }

    // replace drops every row of each named key, across all its sub-keys, before writing the given
    // rows, and leaves other keys alone.
    void replaceTakesEveryRowOfTheKey() {
        System system;
        system.insert("payment_method", "[1]", 1);
        system.insert("payment_method", "[2]", 2);
        system.insert("location", R"([{"id":1}])");
        system.insert("tax", "[]");
        QVERIFY(system.replace(QList<System::KeyRows>{
            {"location", {{std::nullopt, R"([{"id":3}])"}}},
            {"payment_method", {{3, R"(["cash"])"}, {4, "null"}}},
        }));
        QCOMPARE(system.get("location"), j(R"([{"id":3}])"));
        QCOMPARE(rawValues("payment_method"), QStringList({R"(["cash"])", "null"}));
        // Sub-key 1 went with the replace and reads [] like a missing key, while sub-key 4 holds
        // the text null and reads back as JSON null, not [].
        QCOMPARE(system.get("payment_method", 1), Json::array());
        QCOMPARE(system.get("payment_method", 4), Json(nullptr));
        QCOMPARE(rawValues("tax"), QStringList({"[]"}));  // other keys untouched
        // An empty row list removes every row of the key.
        QVERIFY(system.replace("tax", {}));
        QVERIFY(rawValues("tax").isEmpty());
        // deleteKey removes the one location row; empty then clears what is left, the two
        // payment_method rows since tax went above, and returns 2.
        QCOMPARE(system.deleteKey("location"), 1);
        QCOMPARE(system.empty(), 2);
    }

    void productLastSync() {
        System system;
        // With no row the stamp writes one; with rows present it overwrites each of them instead
        // of adding, so below the count stays 2 and both texts match.
        system.insertProductLastSyncDateTimeNow();
        QCOMPARE(rawValues("product_last_sync").size(), 1);
        // Two rows (an older file): both take the new time.
        system.insert("product_last_sync", "2020-01-01 00:00:00.000");
        system.insertProductLastSyncDateTimeNow();
        const QStringList values = rawValues("product_last_sync");
        QCOMPARE(values.size(), 2);
        QCOMPARE(values[0], values[1]);
        // The stored text is date and time to the millisecond, and it parses and prints back to
        // the same text.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}$)").match(values[0]).hasMatch());
        QCOMPARE(*system.getProductLastSync(), values[0]);
        const auto parsed = System::parseDateTimeText(values[0]);
        QVERIFY(parsed);
        QCOMPARE(System::dateTimeText(*parsed), values[0]);
    }

    // Reading keeps at most milliseconds, cutting 123456 microseconds to .123, adds .000 when
    // there is no fraction, and rejects text that is not a date, a day the calendar lacks such as
    // February 30, and a trailing zone letter.
    void dateTimeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // "" when unreadable
        QTest::newRow("milliseconds") << "2026-12-14 10:28:45.123" << "2026-12-14 10:28:45.123";
        QTest::newRow("microseconds") << "2026-12-14 10:28:45.123456" << "2026-12-14 10:28:45.123";
        QTest::newRow("no fraction") << "2026-12-14 10:28:45" << "2026-12-14 10:28:45.000";
        QTest::newRow("not a date") << "yesterday" << "";
        QTest::newRow("no such day") << "2026-02-30 10:28:45.000" << "";
        QTest::newRow("zone suffix") << "2026-12-14 10:28:45.123Z" << "";
    }
    void dateTimeText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto parsed = System::parseDateTimeText(text);
        QCOMPARE(parsed.has_value(), !expected.isEmpty());
        if (parsed) {
            // Every accepted text parses as local time.
            QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
            QCOMPARE(System::dateTimeText(*parsed), expected);
        }
    }

    // The token is written in protected form: the stored text holds neither the token nor a piece
    // of it, and get treats it as unreadable, so only getToken returns it.
    void tokenIsStoredProtected() {
        System system;
        const QString token = "tok-9f8e7d6c5b4a-secret";
        QVERIFY(system.insertToken(token) > 0);
        const QStringList raw = rawValues("token");
        QCOMPARE(raw.size(), 1);
        QVERIFY(raw[0] != token);
        QVERIFY(!raw[0].contains(token));
        QVERIFY(!raw[0].contains("secret"));
        QVERIFY(TokenProtection::isProtected(raw[0]));
        QCOMPARE(system.get("token"), Json::array());  // not readable as a setting either
        QCOMPARE(*system.getToken(), token);
        const QFileInfo key(TokenProtection::keyFile());
        QVERIFY(key.exists());
        // The key file must grant no read or write to group or others.
        QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                      QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // Another user key cannot open it.
        TokenProtection::setKeyFile(TestEnv::dir() + "/other-user/token.key");
        // After switching to a key file in another folder and protecting a throwaway text, the
        // token stored under the first key no longer opens and getToken returns nothing.
        TokenProtection::protect("make a key");
        QVERIFY(!system.getToken());
    }

    void plainTokenIsStillRead() {
        System system;
        // A token stored as plain text, without protection, is returned as it stands.
        system.insert("token", "plain-token-from-an-older-version");
        QCOMPARE(*system.getToken(), QString("plain-token-from-an-older-version"));
    }
};

TILLVORO_TEST(SystemTest, "system")
#include "tst_system.moc"
