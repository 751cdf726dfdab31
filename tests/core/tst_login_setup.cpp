// The sign-in and the set-up after login through the login state holder,
// against the test back end: the catalogue rule of a returning user, the
// other-user path, the sale-table wipe that keeps unsynced sales, and two
// users in one run.
#include "test_env.h"
#include "test_registry.h"
#include "sale_test_data.h"
#include "config.h"
#include "helpers/login_cubit.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/system.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include <QCoroTask>
#include <QSqlQuery>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<int>)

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

QList<qint64> ids(const QString &table, const char *column = "id") {
    QList<qint64> out;
    for (const Json &row : saletest::all(table)) out << row.value(column, Json(0)).get<qint64>();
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
        QCOMPARE(ids("sell"), download ? QList<qint64>{unsynced} : (QList<qint64>{synced, unsynced}));
        QCOMPARE(ids("sell_lines", "sell_id"), download ? QList<qint64>{unsynced} : (QList<qint64>{synced, unsynced}));
        QCOMPARE(ids("sell_payments", "sell_id"), download ? QList<qint64>{unsynced} : (QList<qint64>{synced, unsynced}));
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

    // The sign-in itself: the texts go out as typed; a refusal, a failure
    // without a usable reply and an offline machine each end the press with
    // their own state, and the holder accepts the next press.
    void signInOutcomes_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault");  // "", "offline", "html", "refused port"
        QTest::addColumn<QString>("expected");  // "failed" or the error text
        QTest::newRow("leading blank refused") << " demo1234" << "" << "failed";
        QTest::newRow("offline") << "demo1234" << "offline" << "Please check your internet connection";
        QTest::newRow("html reply") << "demo1234" << "html" << "login reply is not JSON";
        QTest::newRow("refused port") << "demo1234" << "refused port"
                                      << "Connection to API server failed due to internet connection";
    }
    void signInOutcomes() {
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        auto &b = TestEnv::backend();
        if (fault == "offline") Connectivity::setForced(false);
        if (fault == "html") {
            backend::Override html;
            html.status = 502;
            html.body = backend::Override::Body::Html;
            b.setOverride("POST", "/oauth/token", html);
        }
        if (fault == "refused port") Config::set("http://127.0.0.1:1", b.options().clientId, b.options().clientSecret);

        LoginCubit cubit;
        signIn(cubit, "demo", password);
        if (expected == "failed") {
            QVERIFY(cubit.is<LoginFailed>());
            const auto posts = b.requests("POST", "/oauth/token");
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts[0].form.value("password"), password);
        } else {
            QVERIFY(cubit.is<LoginError>());
            QCOMPARE(std::get<LoginError>(cubit.state()).message, expected);
        }
        QVERIFY(!cubit.isBusy());
        QCOMPARE(b.count("GET", "/connector/api/user/loggedin"), 0);
        QCOMPARE(Preferences::getInt("userId"), std::nullopt);
        QCOMPARE(currentUserId(), std::nullopt);
    }
};

TILLVORO_TEST(LoginSetupTest, "login_setup")
#include "tst_login_setup.moc"
