// The sign-in and the set-up after login through the login state holder,
// against the test back end: the catalogue rule of a returning user, the
// other-user path, the sale-table wipe that keeps unsynced sales, and two
// users in one run.
#include "log_lines.h"
#include "test_env.h"
#include "test_registry.h"
#include "sale_test_data.h"
#include "config.h"
#include "apis/customer_api.h"
#include "states/login_cubit.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/system.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include <QCoroTask>
#include <QSqlQuery>
#include <QTest>


namespace {
const QString kCatalogue = QStringLiteral("/connector/api/variation");

// One synced and one unsynced sale (each with a line and a payment) in the
// current user's file; returns {synced id, unsynced id}.
std::pair<qint64, qint64> storeTwoSales() {
    using namespace saletest;
    const qint64 synced = storeSale();
    addLine(synced, 10, 100, 1);
    Sell().makePayment(Json::array({Json{{"method", "cash"}, {"amount", 10.0}}}), synced);
    SellDatabase().updateSells(synced, Json{{"is_synced", 1}, {"transaction_id", 1001}});
    const qint64 unsynced = storeSale();
    addLine(unsynced, 10, 100, 2);
    Sell().makePayment(Json::array({Json{{"method", "card"}, {"amount", 20.0}}}), unsynced);
    return {synced, unsynced};
}

QList<qint64> idsLoginSetup(const QString &table, const char *column = "id") {
    QList<qint64> out;
    for (const Json &row : saletest::all(table)) out << row.value(column, Json(0)).get<qint64>();
    return out;
}

// The values of the key's rows, oldest first.
QStringList values(const QString &key) {
    QStringList out;
    for (const Json &row : saletest::all("system"))
        if (row["key"] == ss(key)) out << qs(row["value"].get<std::string>());
    return out;
}

void signIn(LoginCubit &cubit, const QString &user, const QString &password) {
    cubit.username = user;
    cubit.password = password;
    QCoro::waitFor(cubit.checkOnLogin());
}
}  // namespace

class LoginSetupTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        TestEnv::reset();
        // A small customer list in a few pages: the customer download runs in
        // every set-up here, and its own suite covers the full list.
        TestEnv::backend().data("customers")["generated"] = 93;
        TestEnv::backend().data("customers")["page_size"] = 40;
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
    }
    void cleanup() { AppLocalizations::setCurrent(nullptr); }

    // The catalogue rule: same user (prevUserId = userId) downloads only when
    // the last download is unknown or 11 whole hours old and the machine is
    // online at that step; any other sign-in downloads at once.
    void catalogueRule_data() {
        QTest::addColumn<std::optional<int>>("prevUserId");
        QTest::addColumn<std::optional<int>>("stampAgoSecs");  // the stored product_last_sync, seconds before now
        QTest::addColumn<bool>("offlineAtRule");
        QTest::addColumn<bool>("download");
        const int h = 3600;
        QTest::newRow("first sign-in, fresh stamp") << std::optional<int>() << std::optional<int>(60) << false << true;
        QTest::newRow("other user logged out last") << std::optional<int>(2) << std::optional<int>(60) << false << true;
        QTest::newRow("other user, offline") << std::optional<int>(2) << std::optional<int>(60) << true << true;
        QTest::newRow("same user 10 h 59 min") << std::optional<int>(1) << std::optional<int>(11 * h - 60) << false << false;
        QTest::newRow("same user 11 h") << std::optional<int>(1) << std::optional<int>(11 * h) << false << true;
        QTest::newRow("same user 12 h, offline") << std::optional<int>(1) << std::optional<int>(12 * h) << true << false;
        QTest::newRow("same user, no stamp") << std::optional<int>(1) << std::optional<int>() << false << true;
        QTest::newRow("same user, stamp 1 h ahead") << std::optional<int>(1) << std::optional<int>(-h) << false << false;
    }
    void catalogueRule() {
        QFETCH(std::optional<int>, prevUserId);
        QFETCH(std::optional<int>, stampAgoSecs);
        QFETCH(bool, offlineAtRule);
        QFETCH(bool, download);
        auto &b = TestEnv::backend();

        // What an earlier session of user 1 left in the file.
        setCurrentUserId(1);
        const auto [synced, unsynced] = storeTwoSales();
        if (stampAgoSecs)
            System().insert("product_last_sync",
                            System::dateTimeText(QDateTime::currentDateTime().addSecs(-*stampAgoSecs)));
        System().insert("brand", "[\"an old row\"]");
        QCOMPARE(Contact().insertContact(Json{{"id", 99}, {"name", "Old Customer"}}).ok, true);
        setCurrentUserId(std::nullopt);
        if (prevUserId) Preferences::setInt("prevUserId", *prevUserId);

        LoginCubit cubit;
        QList<int> kinds;
        connect(&cubit, &LoginCubit::stateChanged, &cubit, [&] {
            kinds << int(cubit.state().index());
            // The connection goes away once the wait dialog is up.
            if (offlineAtRule && cubit.is<LoginShowLoadingDialogue>()) Connectivity::setForced(false);
        });
        const QDateTime before = QDateTime::currentDateTime();
        signIn(cubit, "demo", "demo1234");
        QVERIFY(cubit.is<LoginSuccessfully>());
        QCOMPARE(kinds, (QList<int>{int(LoginState(LoginShowLoadingDialogue{}).index()),
                                    int(LoginState(LoginSuccessfully{}).index())}));

        QCOMPARE(b.count("GET", kCatalogue) > 0, download);
        QCOMPARE(currentUserId(), std::optional<int>(1));
        QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));
        QCOMPARE(DbProvider().database().databaseName(), DbProvider::filePath(1));
        // Fresh settings and customers: the old rows are gone.
        QVERIFY(System().get("brand") != Json::array({"an old row"}));
        QVERIFY(!System().get("brand").empty());
        QVERIFY(Contact().getCustomerDetailById(99).is_null());
        // The stamp always moves to this sign-in.
        const auto stamp = System::parseDateTimeText(System().getProductLastSync().value_or(QString()));
        QVERIFY(stamp);
        QVERIFY(*stamp >= before.addMSecs(-1));
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM system WHERE key = 'product_last_sync'").toInt(), 1);
        // A download empties the sale tables but keeps the sale the server never got.
        QCOMPARE(idsLoginSetup("sell"), download ? QList<qint64>{unsynced} : (QList<qint64>{synced, unsynced}));
        QCOMPARE(idsLoginSetup("sell_lines", "sell_id"), download ? QList<qint64>{unsynced} : (QList<qint64>{synced, unsynced}));
        QCOMPARE(idsLoginSetup("sell_payments", "sell_id"), download ? QList<qint64>{unsynced} : (QList<qint64>{synced, unsynced}));
        if (download) QVERIFY(saletest::scalar("SELECT COUNT(*) FROM variations").toInt() > 0);
    }

    // A second user in the same run works on their own file from the set-up
    // on; the first user's file stays as it was.
    void twoUsersInOneRun() {
        LoginCubit first;
        signIn(first, "cashier", "cashier1234");
        QVERIFY(first.is<LoginSuccessfully>());
        QCOMPARE(DbProvider().database().databaseName(), DbProvider::filePath(2));
        const int cashierRows = saletest::scalar("SELECT COUNT(*) FROM system").toInt();
        const int cashierContacts = saletest::scalar("SELECT COUNT(*) FROM contact").toInt();
        QVERIFY(cashierRows > 0);
        // logout, as the dashboard does it
        Preferences::setInt("prevUserId", 2);
        Preferences::remove("userId");

        LoginCubit second;
        signIn(second, "demo", "demo1234");
        QVERIFY(second.is<LoginSuccessfully>());
        QCOMPARE(DbProvider().database().databaseName(), DbProvider::filePath(1));
        QCOMPARE(System().get("loggedInUser")["id"], Json(1));

        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "cashier-check");
        other.setDatabaseName(DbProvider::filePath(2));
        QVERIFY(other.open());
        {
            QSqlQuery q(other);
            QVERIFY(q.exec("SELECT COUNT(*) FROM system"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), cashierRows);
            QVERIFY(q.exec("SELECT COUNT(*) FROM contact"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), cashierContacts);
            QVERIFY(q.exec("SELECT value FROM system WHERE key = 'loggedInUser'"));
            QVERIFY(q.next());
            QCOMPARE(parseJson(q.value(0).toString()).value_or(Json())["id"], Json(2));
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("cashier-check");
    }

    // The login reply table: only a refusal (401) is "invalid credentials";
    // any other answer shows its own message, a reply that cannot be read a
    // translated text. No user fetch follows any of them.
    void signInOutcomes_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault");  // "", "offline", "refused port", "unconfigured", or status:body[:nophrase]
        QTest::addColumn<QString>("expected");  // "failed", a translation key, or the error text
        QTest::newRow("leading blank refused") << " demo1234" << "" << "failed";
        QTest::newRow("401 with an html body") << "demo1234" << "401:html" << "failed";
        QTest::newRow("500 json") << "demo1234" << "500:json" << "Internal Server Error";
        QTest::newRow("500 json, no phrase") << "demo1234" << "500:json:nophrase" << "Internal Server Error";
        QTest::newRow("500 html") << "demo1234" << "500:html" << "Internal Server Error";
        QTest::newRow("405 html") << "demo1234" << "405:html" << "Failed to load data - status code: 405";
        QTest::newRow("502 html") << "demo1234" << "502:html" << "Failed to load data - status code: 502";
        QTest::newRow("429 json") << "demo1234" << "429:json" << "Too Many Requests";
        QTest::newRow("200 html page") << "demo1234" << "200:html" << "server_reply_unreadable";
        QTest::newRow("200 malformed") << "demo1234" << "200:malformed" << "server_reply_unreadable";
        QTest::newRow("200 without a token") << "demo1234" << "200:notoken" << "server_reply_unreadable";
        QTest::newRow("offline") << "demo1234" << "offline" << "check_connectivity";
        QTest::newRow("refused port") << "demo1234" << "refused port"
                                      << "Connection to API server failed due to internet connection";
        QTest::newRow("no server configured") << "demo1234" << "unconfigured" << "server_not_configured";
    }
    void signInOutcomes() {
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        auto &b = TestEnv::backend();
        if (fault == "offline") Connectivity::setForced(false);
        if (fault == "refused port") Config::set("http://127.0.0.1:1", b.options().clientId, b.options().clientSecret);
        if (fault == "unconfigured") Config::load(TestEnv::dir() + "/no-such-settings.ini");
        const QStringList parts = fault.split(':');
        if (parts.size() >= 2) {
            backend::Override o;
            o.status = parts[0].toInt();
            if (parts[1] == "html") o.body = backend::Override::Body::Html;
            else if (parts[1] == "malformed") o.body = backend::Override::Body::Malformed;
            else {
                o.body = backend::Override::Body::Json;
                o.json = parts[1] == "notoken" ? Json{{"token_type", "Bearer"}} : Json{{"message", "no"}};
            }
            o.noReason = parts.size() > 2;
            b.setOverride("POST", "/oauth/token", o);
        }

        // Every failure leaves one line of its own in the log, without what was typed.
        QStringList logged;
        LoginCubit cubit;
        {
            LogLines log("tillvoro.login");
            signIn(cubit, "demo", password);
            logged = log.lines;
        }
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].startsWith("Sign-in"), qPrintable(logged[0]));
        QVERIFY(!logged[0].contains(password.trimmed()));
        if (expected == "failed") {
            QVERIFY(cubit.is<LoginFailed>());
            const auto posts = b.requests("POST", "/oauth/token");
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts[0].form.value("password"), password);
        } else {
            QVERIFY(cubit.is<LoginError>());
            QString text = expected.contains(' ') ? expected : translate(expected);
            if (fault == "unconfigured") {
                text = text.arg(QChar(0x2066) + TestEnv::dir() + "/no-such-settings.ini" + QChar(0x2069));
                QCOMPARE(b.log().size(), 0);  // nothing is asked of a server that is not configured
            }
            QCOMPARE(std::get<LoginError>(cubit.state()).message, text);
        }
        QVERIFY(!cubit.isBusy());
        QCOMPARE(b.count("GET", "/connector/api/user/loggedin"), 0);
        QCOMPARE(Preferences::getInt("userId"), std::nullopt);
        QCOMPARE(currentUserId(), std::nullopt);
    }

    // A set-up that cannot get what the counter needs (business, permissions,
    // branches, taxes, the customers) fails with that fetch's message; the
    // rows the same user had before are all still there, a first sign-in
    // stores none of the failed key.
    void failedSetUpKeepsOldRows_data() {
        QTest::addColumn<QString>("path");  // path[?query] of the failing request
        QTest::addColumn<int>("skip");      // requests let through first
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");  // JSON, or "html"
        QTest::addColumn<QString>("key");   // the settings key that is not replaced ("" for the customers)
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sameUser");
        const QString api = "/connector/api";
        const QString refused = "Failed to load data - status code: 401";
        for (bool same : {false, true}) {
            const char *who = same ? "same user" : "first sign-in";
            QTest::addRow("business 500, %s", who) << api + "/business-details" << 0 << 500 << "html" << "business"
                                                   << "Internal Server Error" << same;
            QTest::addRow("permissions 401, %s", who) << api + "/user/loggedin" << 1 << 401
                                                      << R"({"message":"Unauthenticated."})" << "user_permissions"
                                                      << refused << same;
            QTest::addRow("no branches, %s", who) << api + "/business-location" << 0 << 200 << R"({"data":[]})"
                                                  << "location" << "no_business_location" << same;
            QTest::addRow("taxes 503, %s", who) << api + "/tax" << 0 << 503 << R"({"message":"down"})" << "tax"
                                                << "Service Unavailable" << same;
            QTest::addRow("customer page count 500, %s", who) << api + "/contactapi" << 0 << 500 << "html" << ""
                                                              << "Internal Server Error" << same;
            QTest::addRow("customer page 3 500, %s", who) << api + "/contactapi?page=3" << 0 << 500 << "html" << ""
                                                          << "Internal Server Error" << same;
        }
    }
    void failedSetUpKeepsOldRows() {
        QFETCH(QString, path);
        QFETCH(int, skip);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, key);
        QFETCH(QString, message);
        QFETCH(bool, sameUser);
        auto &b = TestEnv::backend();
        b.data("customers")["page_size"] = 25;  // four pages
        const QStringList kept{"business", "user_permissions", "location", "payment_method", "tax"};
        QMap<QString, QStringList> before;
        if (sameUser) {
            // What an earlier session of user 1 left in the file.
            setCurrentUserId(1);
            System system;
            system.insert("business", R"([{"name":"Old Shop"}])");
            system.insert("user_permissions", R"(["sell.view"])");
            system.insert("location", R"([{"id":1,"name":"Old Branch"}])");
            system.insert("payment_method", R"([{"name":"cash"}])", 1);
            system.insert("tax", R"([{"id":1,"amount":7}])");
            system.insert("product_last_sync", System::dateTimeText(QDateTime::currentDateTime().addSecs(-60)));
            QVERIFY(Contact().insertContact(Json{{"id", 99}, {"name", "Old Customer"}}).ok);
            for (const QString &k : kept + QStringList{"product_last_sync"}) before[k] = values(k);
            setCurrentUserId(std::nullopt);
            Preferences::setInt("prevUserId", 1);
        }
        backend::Override o;
        o.skip = skip;
        o.status = status;
        if (body == "html") o.body = backend::Override::Body::Html;
        else {
            o.body = backend::Override::Body::Json;
            o.json = Json::parse(ss(body));
        }
        b.setOverride("GET", path, o);

        LoginCubit cubit;
        signIn(cubit, "demo", "demo1234");
        QVERIFY(cubit.is<LoginError>());
        QCOMPARE(std::get<LoginError>(cubit.state()).message, message.contains(' ') ? message : translate(message));
        QCOMPARE(Preferences::getInt("userId"), std::nullopt);
        // The catalogue goes ahead beside the customer download (on a first
        // sign-in, where it is always due); the other fetches come before it.
        QCOMPARE(b.count("GET", kCatalogue) > 0, key.isEmpty() && !sameUser);

        setCurrentUserId(1);
        if (sameUser) {
            // The failed key keeps its rows; the keys that did arrive took their
            // new values (the administrator's record carries no permission list,
            // so the permissions change only when the fetch itself is the case).
            for (const QString &k : kept) {
                const bool failed = k == key || (key == "location" && k == "payment_method");
                if (k == "user_permissions" && !failed) continue;
                QVERIFY2((values(k) == before[k]) == failed, qPrintable(k));
            }
            QCOMPARE(values("product_last_sync"), before["product_last_sync"]);
            QCOMPARE(idsLoginSetup("contact"), QList<qint64>{99});
        } else {
            if (!key.isEmpty()) QCOMPARE(values(key), QStringList());
            QCOMPARE(idsLoginSetup("contact"), QList<qint64>());
            QCOMPARE(values("product_last_sync"), QStringList());
        }
        QCOMPARE(saletest::scalar("SELECT count(*) FROM (SELECT name FROM sqlite_master UNION ALL SELECT name FROM "
                                  "sqlite_temp_master) WHERE name LIKE 'staging%'").toInt(), 0);
    }

    // The catalogue is asked for while the customer download still waits for
    // its page count, not after the customers' first pages; the sign-in ends
    // once both are in.
    void catalogueStartsBesideTheCustomers() {
        auto &b = TestEnv::backend();
        b.setPageDelay("/connector/api/contactapi", 1500, 1500);
        LoginCubit cubit;
        signIn(cubit, "demo", "demo1234");
        QVERIFY(cubit.is<LoginSuccessfully>());
        // This sign-in's requests, by its token: a page request that a stopped
        // download of the test before had already written can reach the back
        // end after that test ended.
        QByteArray token;
        for (const backend::Request &r : b.log())
            if (r.path == kCatalogue && token.isEmpty()) token = r.header("Authorization");
        QVERIFY(!token.isEmpty());
        QStringList order;
        for (const backend::Request &r : b.log()) {
            if (r.header("Authorization") != token) continue;
            if (r.path == kCatalogue) order << "catalogue";
            else if (r.path == "/connector/api/contactapi") order << (r.queryValue("page").isEmpty() ? "count" : "customers");
        }
        order.removeDuplicates();
        QCOMPARE(order, (QStringList{"count", "catalogue", "customers"}));
        QCOMPARE(CustomerApi::lastDownload().arrivalsAtRelease, CustomerApi::lastDownload().plan.expectedMessages());
    }

    // Once the first catalogue page has given their number, the pages after
    // it are asked for a few at a time, each once; the customers' page 1 is
    // asked once (the page count's reply is that page). Still all or
    // nothing: a page that fails while later ones are on their way fails the
    // sign-in, and the table it belongs to keeps its rows of before, whole
    // (the other list, which came whole, takes its place as before).
    void pagesAskedOnceAllOrNothing_data() {
        QTest::addColumn<QString>("failing");  // path?query of the failing page of the second sign-in; empty: none
        QTest::newRow("every page in") << QString();
        QTest::newRow("catalogue page 3 of 4 fails") << kCatalogue + "?page=3";
        QTest::newRow("customer page 2 of 3 fails") << "/connector/api/contactapi?page=2";
    }
    void pagesAskedOnceAllOrNothing() {
        QFETCH(QString, failing);
        auto &b = TestEnv::backend();
        // Each page answers late enough for the pages after it to be asked
        // for meanwhile.
        b.setPageDelay(kCatalogue, 150, 300);
        b.setPageDelay("/connector/api/contactapi", 150, 300);
        // Pages asked for, by number (page 1 has no number in its address).
        auto pagesOf = [&b](const QString &path) {
            QList<int> pages;
            for (const backend::Request &r : b.requests("GET", path))
                pages << (r.queryValue("page").isEmpty() ? 1 : r.queryValue("page").toInt());
            std::sort(pages.begin(), pages.end());
            return pages;
        };
        LoginCubit first;
        signIn(first, "demo", "demo1234");
        QVERIFY(first.is<LoginSuccessfully>());
        QCOMPARE(pagesOf(kCatalogue), (QList<int>{1, 2, 3, 4, 5}));  // 478 rows, 100 a page
        QCOMPARE(pagesOf("/connector/api/contactapi"), (QList<int>{1, 2, 3}));
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 20000);
        setCurrentUserId(1);
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM variations").toInt(), 478);
        const int customers = saletest::scalar("SELECT COUNT(*) FROM contact").toInt();
        QCOMPARE(customers, 100);  // 7 listed customers and 93 generated ones

        // The same user again with a stale catalogue: a shorter catalogue
        // and customer list on the server, one page of either failing.
        System().replace("product_last_sync", {System::Row{std::nullopt,
            System::dateTimeText(QDateTime::currentDateTime().addSecs(-12 * 3600))}});
        setCurrentUserId(std::nullopt);
        Preferences::setInt("prevUserId", 1);
        Json &records = b.data("variations")["data"];
        records.erase(records.begin(), records.begin() + 100);  // 378 rows: 4 pages
        b.data("customers")["generated"] = 53;                  // 60 customers
        b.data("customers")["page_size"] = 25;                  // 3 pages
        if (!failing.isEmpty()) {
            backend::Override down;
            down.status = 500;
            down.body = backend::Override::Body::Html;
            b.setOverride("GET", failing, down);
        }
        b.clearLog();
        LoginCubit again;
        signIn(again, "demo", "demo1234");
        QCOMPARE(again.is<LoginSuccessfully>(), failing.isEmpty());
        if (!failing.isEmpty()) QCOMPARE(std::get<LoginError>(again.state()).message, QString("Internal Server Error"));
        // Never a page twice, the customers' page 1 once.
        for (const QString &path : {kCatalogue, QStringLiteral("/connector/api/contactapi")}) {
            const QList<int> pages = pagesOf(path);
            QVERIFY2(std::adjacent_find(pages.begin(), pages.end()) == pages.end(), qPrintable(path));
        }
        QCOMPARE(pagesOf("/connector/api/contactapi").count(1), 1);
        if (failing.isEmpty()) {
            QCOMPARE(pagesOf(kCatalogue), (QList<int>{1, 2, 3, 4}));
            QCOMPARE(pagesOf("/connector/api/contactapi"), (QList<int>{1, 2, 3}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 20000);
        setCurrentUserId(1);
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM variations").toInt(), failing.startsWith(kCatalogue) ? 478 : 378);
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM contact").toInt(),
                 failing.contains("contactapi") ? customers : 60);
        QCOMPARE(saletest::scalar("SELECT count(*) FROM (SELECT name FROM sqlite_master UNION ALL SELECT name FROM "
                                  "sqlite_temp_master) WHERE name LIKE 'staging%'").toInt(), 0);
    }

    // A catalogue download that fails puts the earlier stamp back (or none),
    // so the next sign-in within 11 hours still downloads it.
    void failedCatalogueKeepsEarlierStamp_data() {
        QTest::addColumn<std::optional<int>>("prevUserId");
        QTest::addColumn<std::optional<int>>("stampAgoSecs");
        QTest::newRow("same user, 12 h old stamp") << std::optional<int>(1) << std::optional<int>(12 * 3600);
        QTest::newRow("same user, no stamp") << std::optional<int>(1) << std::optional<int>();
        QTest::newRow("first sign-in, no stamp") << std::optional<int>() << std::optional<int>();
        QTest::newRow("other user last, fresh stamp") << std::optional<int>(2) << std::optional<int>(60);
    }
    void failedCatalogueKeepsEarlierStamp() {
        QFETCH(std::optional<int>, prevUserId);
        QFETCH(std::optional<int>, stampAgoSecs);
        auto &b = TestEnv::backend();
        std::optional<QString> stamp;
        setCurrentUserId(1);
        if (stampAgoSecs) {
            stamp = System::dateTimeText(QDateTime::currentDateTime().addSecs(-*stampAgoSecs));
            System().insert("product_last_sync", *stamp);
        }
        setCurrentUserId(std::nullopt);
        if (prevUserId) Preferences::setInt("prevUserId", *prevUserId);
        backend::Override down;
        down.status = 503;
        b.setOverride("GET", kCatalogue + "?page=2", down);

        LoginCubit cubit;
        signIn(cubit, "demo", "demo1234");
        QVERIFY(cubit.is<LoginError>());
        QCOMPARE(std::get<LoginError>(cubit.state()).message, QString("Service Unavailable"));
        setCurrentUserId(1);
        QCOMPARE(System().getProductLastSync(), stamp);
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM system WHERE key = 'product_last_sync'").toInt(), stamp ? 1 : 0);

        // The next sign-in of the same user goes by the earlier stamp: a stale
        // or missing one downloads the catalogue.
        const bool due = !stampAgoSecs || *stampAgoSecs >= 11 * 3600;
        setCurrentUserId(std::nullopt);
        Preferences::setInt("prevUserId", 1);
        b.clearOverrides();
        b.clearLog();
        LoginCubit again;
        signIn(again, "demo", "demo1234");
        QVERIFY(again.is<LoginSuccessfully>());
        QCOMPARE(b.count("GET", kCatalogue) > 0, due);
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM variations").toInt() > 0, due);
    }
};

TILLVORO_TEST(LoginSetupTest, "login_setup")
#include "tst_login_setup.moc"
