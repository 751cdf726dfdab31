// The settings download against the test back end: first and second runs,
// failing endpoints that keep the stored rows, fetches in flight together and
// the permission refresh.
#include "test_env.h"
#include "test_registry.h"
#include "apis/system.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/system.h"
#include <QCoroTask>
#include <QSqlQuery>
#include <QTest>

namespace {
const QString kSettingsDownloadApi = QStringLiteral("/connector/api");
const char *const kPaths[] = {"/business-details", "/user/loggedin", "/business-location", "/tax", "/payment-accounts"};

// Every row of the key as {keyId, value}, in table order.
Json rowsSettingsDownload(const QString &key) {
    QSqlQuery q(DbProvider().database());
    q.prepare("SELECT keyId, value FROM system WHERE key = ? ORDER BY id");
    q.addBindValue(key);
    Json out = Json::array();
    if (q.exec())
        while (q.next())
            out.push_back(Json{{"keyId", q.value(0).isNull() ? Json(nullptr) : Json(q.value(0).toInt())},
                               {"value", ss(q.value(1).toString())}});
    return out;
}

// What the download wrote, key by key.
Json snapshotSettingsDownload() {
    Json s;
    for (const char *key : {"business", "user_permissions", "location", "payment_method", "tax", "payment_accounts"})
        s[key] = rowsSettingsDownload(key);
    return s;
}

Outcome download() { return QCoro::waitFor(SystemApi::store()); }

// New values for every settings endpoint.
void changeFixtures() {
    auto &b = TestEnv::backend();
    b.data("business")["name"] = "Tillvoro Corner Store & Cafe";
    b.data("business")["currency_precision"] = 3;
    for (Json &u : b.data("users"))
        if (u["username"] == "cashier") u["user"]["all_permissions"] = Json::array({"sell.view"});
    Json &branches = b.data("business_locations");
    branches.erase(1);  // the second branch closes
    branches[0]["name"] = "Main Street Flagship";
    branches[0]["payment_methods"] = Json::parse(R"([{"name":"cash","label":"Cash","account_id":1}])");
    b.data("tax_rates")[0]["amount"] = 20;
    b.data("payment_accounts").push_back(Json{{"id", 4}, {"name", "Petty Cash"}});
}
}  // namespace

class SettingsDownloadTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(TestEnv::start(TestEnv::User, "cashier", "cashier1234"));
        // A small customer list in a few pages: the customer download runs in
        // every set-up here, and its own suite covers the full list.
        TestEnv::backend().data("customers")["generated"] = 93;
        TestEnv::backend().data("customers")["page_size"] = 40;
    }

    void firstDownload() {
        QVERIFY(download().ok);
        auto &b = TestEnv::backend();
        for (const char *path : kPaths) {
            const auto reqs = b.requests("GET", kSettingsDownloadApi + path);
            QCOMPARE(reqs.size(), 1);
            QVERIFY(reqs[0].header("Authorization").startsWith("Bearer tok"));
            QCOMPARE(reqs[0].header("Accept"), QByteArray("application/json"));
        }
        System system;
        const Json business = system.get("business");
        QCOMPARE(business.size(), size_t(1));
        QCOMPARE(business[0]["name"], Json("Tillvoro Corner Store"));
        QCOMPARE(business[0]["currency"]["symbol"], Json("€"));
        QCOMPARE(system.get("user_permissions"), b.data("users")[1]["user"]["all_permissions"]);
        QCOMPARE(system.get("location"), b.data("business_locations"));
        QCOMPARE(system.get("tax"), b.data("tax_rates"));
        QCOMPARE(system.getPaymentAccounts(), b.data("payment_accounts"));
        // One payment-method row per branch, in branch order; the branch without
        // payment methods gets JSON null.
        const Json methods = rowsSettingsDownload("payment_method");
        QCOMPARE(methods.size(), size_t(3));
        QCOMPARE(methods[0]["keyId"], Json(1));
        QCOMPARE(methods[1]["keyId"], Json(2));
        QCOMPARE(methods[2]["keyId"], Json(3));
        QCOMPARE(system.get("payment_method", 2), b.data("business_locations")[1]["payment_methods"]);
        QCOMPARE(system.get("payment_method", 3), Json(nullptr));
        // What the screens read from it.
        QVERIFY(Helper::getPermission("direct_sell.access"));
        QVERIFY(!Helper::getPermission("sell.delete"));
        QCOMPARE(*Helper::getLocationNameById(2), QString("Harbour Kiosk"));
        QCOMPARE(Helper::getFormattedBusinessDetails()["taxLabel"], Json("VAT : "));
        QCOMPARE(*Helper::calculateTotal(0, "fixed", 1, 100), QString("119.00"));
    }

    // A second download (the manual sync does not empty the table) takes effect.
    void secondDownloadTakesNewValues() {
        QVERIFY(download().ok);
        changeFixtures();
        QVERIFY(download().ok);
        System system;
        QCOMPARE(system.get("business")[0]["name"], Json("Tillvoro Corner Store & Cafe"));
        QCOMPARE(Helper::getFormattedBusinessDetails()["currencyPrecision"], Json(3));
        QCOMPARE(system.get("user_permissions"), Json::parse(R"(["sell.view"])"));
        QVERIFY(!Helper::getPermission("direct_sell.access"));
        QCOMPARE(system.get("location").size(), size_t(2));
        QCOMPARE(*Helper::getLocationNameById(1), QString("Main Street Flagship"));
        QVERIFY(!Helper::getLocationNameById(2));
        QCOMPARE(system.get("payment_method", 1).size(), size_t(1));
        QCOMPARE(system.get("payment_method", 2), Json::array());  // the closed branch's methods are gone
        QCOMPARE(system.get("tax")[0]["amount"], Json(20));
        QCOMPARE(system.getPaymentAccounts().size(), size_t(4));
        // Exactly one row per key, one per branch for the payment methods.
        const Json s = snapshotSettingsDownload();
        for (const char *key : {"business", "user_permissions", "location", "tax", "payment_accounts"})
            QCOMPARE(s[key].size(), size_t(1));
        QCOMPARE(s["payment_method"].size(), size_t(2));
    }

    // An endpoint that fails on the second run keeps its key's rows from the
    // first; every other key takes the new values. A failure of what the
    // counter cannot work without (business, permissions, taxes, branches)
    // fails the download with its message; the others are absorbed.
    void failedFetchKeepsRows_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");  // JSON, or html / malformed / drop
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("message");  // the download's failure (a translation key, or the text); "" = none
        const QString unauth = R"({"message":"Unauthenticated."})";
        const QString refused = "Failed to load data - status code: 401";
        QTest::newRow("business 401") << "/business-details" << 401 << unauth << QStringList{"business"} << refused;
        QTest::newRow("permissions 401") << "/user/loggedin" << 401 << unauth << QStringList{"user_permissions"}
                                         << refused;
        QTest::newRow("location 401") << "/business-location" << 401 << unauth
                                      << QStringList{"location", "payment_method"} << refused;
        QTest::newRow("tax 401") << "/tax" << 401 << unauth << QStringList{"tax"} << refused;
        QTest::newRow("accounts 401") << "/payment-accounts" << 401 << unauth << QStringList{"payment_accounts"} << "";
        QTest::newRow("business 500 html") << "/business-details" << 500 << "html" << QStringList{"business"}
                                           << "Internal Server Error";
        QTest::newRow("business data is a list") << "/business-details" << 200 << R"({"data":[{"name":"x"}]})"
                                                 << QStringList{"business"} << "server_reply_unreadable";
        QTest::newRow("permissions as text") << "/user/loggedin" << 200
                                             << R"({"data":{"id":2,"all_permissions":"sell.view"}})"
                                             << QStringList{"user_permissions"} << "server_reply_unreadable";
        QTest::newRow("location data is a map") << "/business-location" << 200 << R"({"data":{"id":1}})"
                                                << QStringList{"location", "payment_method"} << "server_reply_unreadable";
        QTest::newRow("location without data") << "/business-location" << 200 << R"({"message":"ok"})"
                                               << QStringList{"location", "payment_method"} << "server_reply_unreadable";
        QTest::newRow("empty branch list") << "/business-location" << 200 << R"({"data":[]})"
                                           << QStringList{"location", "payment_method"} << "no_business_location";
        QTest::newRow("only a branch without id") << "/business-location" << 200 << R"({"data":[{"name":"Nowhere"}]})"
                                                  << QStringList{"location", "payment_method"} << "no_business_location";
        QTest::newRow("tax data is a map") << "/tax" << 200 << R"({"data":{"id":1,"amount":5}})" << QStringList{"tax"}
                                           << "server_reply_unreadable";
        QTest::newRow("tax dropped") << "/tax" << 0 << "drop" << QStringList{"tax"}
                                     << "Connection to API server failed due to internet connection";
        QTest::newRow("accounts malformed") << "/payment-accounts" << 200 << "malformed"
                                            << QStringList{"payment_accounts"} << "";
    }
    void failedFetchKeepsRows() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QStringList, keys);
        QFETCH(QString, message);
        auto &b = TestEnv::backend();
        QVERIFY(download().ok);
        const Json first = snapshotSettingsDownload();
        changeFixtures();
        backend::Override o;
        o.status = status;
        if (body == "html") o.body = backend::Override::Body::Html;
        else if (body == "malformed") o.body = backend::Override::Body::Malformed;
        else if (body == "drop") o.drop = true;
        else {
            o.body = backend::Override::Body::Json;
            o.json = Json::parse(body.toStdString());
        }
        b.setOverride("GET", kSettingsDownloadApi + path, o);
        b.clearLog();
        const Outcome failed = download();
        if (message.isEmpty()) {
            QVERIFY2(failed.ok, qPrintable(failed.error));
        } else {
            QVERIFY(!failed.ok);
            QCOMPARE(failed.error, message.contains(' ') ? message : translate(message));
            QCOMPARE(b.count("GET", kSettingsDownloadApi + "/contactapi"), 0);  // no customers without the settings
        }
        const Json second = snapshotSettingsDownload();
        b.clearOverrides();
        QVERIFY(download().ok);
        const Json fresh = snapshotSettingsDownload();
        for (auto it = second.begin(); it != second.end(); ++it) {
            const bool failed = keys.contains(qs(it.key()));
            QVERIFY2(*it == (failed ? first : fresh)[it.key()], it.key().c_str());
            if (failed) QVERIFY2(first[it.key()] != fresh[it.key()], it.key().c_str());  // the case means something
        }
    }

    // A branch without an id is left out with a warning; the other branches
    // and their payment methods are stored.
    void branchWithoutIdLeftOut() {
        Json &branches = TestEnv::backend().data("business_locations");
        branches[1].erase("id");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a branch without a usable id was left out"));
        QVERIFY(download().ok);
        const Json stored = System().get("location");
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored[0], branches[0]);
        QCOMPARE(stored[1], branches[2]);
        const Json methods = rowsSettingsDownload("payment_method");
        QCOMPARE(methods.size(), size_t(2));
        QCOMPARE(methods[0]["keyId"], Json(1));
        QCOMPARE(methods[1]["keyId"], Json(3));
        QCOMPARE(System().get("payment_method", 1), branches[0]["payment_methods"]);
    }

    // Every endpoint refusing the token on the first download: nothing is
    // stored, the fetchers absorb their failures, the readers give their empty
    // answers, and the refused customer download decides the outcome.
    void everythingUnauthorized() {
        TestEnv::backend().revokeTokens();
        QVERIFY(!download().ok);
        const Json s = snapshotSettingsDownload();
        for (auto it = s.begin(); it != s.end(); ++it) QVERIFY2(it->empty(), it.key().c_str());
        for (const char *path : kPaths) QCOMPARE(TestEnv::backend().count("GET", kSettingsDownloadApi + path), 1);
        QVERIFY(!Helper::getPermission("sell.view"));
        QVERIFY(!Helper::getLocationNameById(1));
        QCOMPARE(Helper::getFormattedBusinessDetails()["name"], Json(""));
    }

    // Without a stored token no fetcher sends anything (no bare "Bearer "),
    // the brands, categories and payment methods included.
    void noTokenNoRequest() {
        System().deleteKey("token");
        QVERIFY(!download().ok);
        QCOMPARE(TestEnv::backend().log().size(), 0);
        QCOMPARE(System().get("location"), Json::array());
    }

    // An administrator's record carries no permission list: none is stored,
    // and the administrator still holds every permission.
    void administrator() {
        QVERIFY(TestEnv::start());
        QVERIFY(download().ok);
        QVERIFY(rowsSettingsDownload("user_permissions").empty());
        QVERIFY(Helper::getPermission("sell.delete"));
        QCOMPARE(System().get("business").size(), size_t(1));
    }

    // The fetches are in flight together: with the business reply held back,
    // the later fetchers store their rows before the business row arrives.
    void fetchesInFlightTogether() {
        backend::Override slow;
        slow.delayMs = 1500;
        TestEnv::backend().setOverride("GET", kSettingsDownloadApi + "/business-details", slow);
        QCoro::Task<Outcome> running = SystemApi::store();
        System system;
        QTRY_VERIFY(system.tryGet("tax") && system.tryGet("location") && system.tryGet("payment_accounts") &&
                    system.tryGet("user_permissions") && !system.tryGet("business"));
        QVERIFY(QCoro::waitFor(std::move(running)).ok);
        QCOMPARE(system.get("business").size(), size_t(1));
        for (const char *path : kPaths) QCOMPARE(TestEnv::backend().count("GET", kSettingsDownloadApi + path), 1);
    }

    // The permission refresh fetches first and replaces the list only on success.
    void refreshPermissionList_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fetched") << "" << R"(["sell.view","sell.update"])";
        QTest::newRow("offline") << "drop" << R"(["sell.create"])";
        QTest::newRow("401") << "401" << R"(["sell.create"])";
        QTest::newRow("no list in the record") << "nolist" << R"(["sell.create"])";
    }
    void refreshPermissionList() {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        System system;
        system.insert("user_permissions", R"(["sell.create"])");
        auto &b = TestEnv::backend();
        for (Json &u : b.data("users"))
            if (u["username"] == "cashier") u["user"]["all_permissions"] = Json::parse(R"(["sell.view","sell.update"])");
        backend::Override o;
        if (fault == "drop") o.drop = true;
        if (fault == "401") o.status = 401;
        if (fault == "nolist") {
            o.body = backend::Override::Body::Json;
            o.json = Json::parse(R"({"data":{"id":2,"is_admin":false}})");
        }
        if (!fault.isEmpty()) b.setOverride("GET", kSettingsDownloadApi + "/user/loggedin", o);
        QCoro::waitFor(system.refreshPermissionList());
        QVERIFY(b.count("GET", kSettingsDownloadApi + "/user/loggedin") >= 1);  // a dropped connection is sent again once
        QCOMPARE(system.get("user_permissions"), Json::parse(expected.toStdString()));
        QCOMPARE(rowsSettingsDownload("user_permissions").size(), size_t(1));
    }
};

TILLVORO_TEST(SettingsDownloadTest, "settings_download")
#include "tst_settings_download.moc"
