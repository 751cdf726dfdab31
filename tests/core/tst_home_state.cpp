// The home dashboard's state holder without a window: the figures of the
// local sales, the permission readings and what each entry does, the
// language choice, the manual sync against the test back end and the
// logout decisions.
#include "notice_spy.h"
#include "apis/system.h"
#include "states/home_state.h"
#include "helpers/helper.h"
#include "home_test_data.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "models/product_model.h"
#include "models/variations.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using backend::Override;
using namespace hometest;


namespace {
const QString kHomeApi = QStringLiteral("/connector/api");

QStringList summaryOf(const HomeState &s) {
    QStringList out;
    for (const PaymentSummaryRow &r : s.state().summaryRows) out << r.label + "=" + s.summaryAmountText(r);
    return out;
}

int unsynced() { return int(SellDatabase().getNotSyncedSells()->size()); }

// The notices a holder sent, in order.
QStringList noticesHome(const NoticeSpy &spy) { return spy.texts(); }
}  // namespace

class HomeStateTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
        // A small customer list keeps each settings download short.
        TestEnv::backend().data("customers")["generated"] = 0;
    }
    void cleanup() { AppLocalizations::setCurrent(nullptr); }

    // The four tiles and the payment summary for a fixture of local sales:
    // quotations left out, return lines subtracted from the paid amount,
    // unknown methods in the paid amount only, the summary in the stored
    // order of the methods; with the business precisions applied.
    void figures_data() {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<std::optional<int>>("currencyPrecision");
        QTest::addColumn<std::optional<int>>("quantityPrecision");
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<QStringList>("summary");
        // Cash counts what the sales kept: 60 paid less the 5 given back.
        const QStringList rows = {"Card=€ 60.00", "Cash=€ 55.00", "Card (terminal 2)=€ 60.00"};
        QTest::newRow("fixture") << true << std::optional<int>(2) << std::optional<int>(2)
                                 << QStringList{"4", "€ 200.00", "€ 145.00", "€ 50.00"} << rows;
        QTest::newRow("precisions 3 and 0")
            << true << std::optional<int>(3) << std::optional<int>(0)
            << QStringList{"4", "€ 200.000", "€ 145.000", "€ 50.000"}
            << QStringList{"Card=€ 60.000", "Cash=€ 55.000", "Card (terminal 2)=€ 60.000"};
        QTest::newRow("business without precisions")
            << true << std::optional<int>() << std::optional<int>()
            << QStringList{"4", "€ 200.00", "€ 145.00", "€ 50.00"} << rows;
        QTest::newRow("no local sales") << false << std::optional<int>(2) << std::optional<int>(2)
                                        << QStringList{"0", "€ 0.00", "€ 0.00", "€ 0.00"} << QStringList{};
    }
    void figures() {
        QFETCH(bool, sales);
        QFETCH(std::optional<int>, currencyPrecision);
        QFETCH(std::optional<int>, quantityPrecision);
        QFETCH(QStringList, tiles);
        QFETCH(QStringList, summary);
        storeSettings(fixtureMethods(), currencyPrecision, quantityPrecision);
        if (sales) storeFixtureSales();

        HomeState home;
        QCOMPARE(home.state().numberOfSales, std::nullopt);  // before loading: the tile shows 0
        QCOMPARE(home.statisticTexts().first(), QString("0"));
        home.start();
        QCOMPARE(home.state().numberOfSales, sales ? std::optional<int>(4) : std::optional<int>(0));
        QVERIFY(home.state().summaryReady);
        QCOMPARE(home.statisticTexts(), tiles);
        QCOMPARE(summaryOf(home), summary);
        QCOMPARE(home.state().currencySymbol, QString("€"));
        // One payment row per non-return line of the sales, the quotation's left out.
        QCOMPARE(int(home.state().paymentRows.size()), sales ? 4 : 0);
        QCOMPARE(Helper::currencyPrecisionSetting, currencyPrecision.value_or(2));
        QCOMPARE(Helper::quantityPrecisionSetting, quantityPrecision.value_or(2));
    }

    // No stored business or payment methods: the tiles still count; the
    // summary has its title only.
    void figuresWithoutSettings() {
        storeFixtureSales();
        HomeState home;
        home.start();
        QCOMPARE(home.statisticTexts(), (QStringList{"4", "200.00", "145.00", "50.00"}));
        QVERIFY(home.state().summaryRows.isEmpty());
    }

    void greeting_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::newRow("surname and first name") << R"({"id":1,"surname":"Mr","first_name":"Dana"})" << "Mr Dana";
        QTest::newRow("null surname") << R"({"id":1,"surname":null,"first_name":"Dana"})" << " Dana";
        QTest::newRow("no surname") << R"({"id":1,"first_name":"Dana"})" << " Dana";
    }
    void greeting() {
        QFETCH(QString, user);
        QFETCH(QString, name);
        System().replace("loggedInUser", {System::Row{std::nullopt, user}});
        HomeState home;
        home.start();
        QCOMPARE(home.state().displayName, name);
        QCOMPARE(home.state().languageCode, QString("en"));
    }

    // The permission readings behind the drawer's expenses entry and the
    // attendance button; the grid keeps its expenses tile for everyone.
    void permissions_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("expenses");
        QTest::addColumn<bool>("attendance");
        QTest::newRow("administrator") << R"({"id":1,"is_admin":true})" << "" << true << true;
        QTest::newRow("own expenses and attendance")
            << R"({"id":2,"is_admin":false})" << R"(["view_own_expense","essentials.allow_users_for_attendance_from_api"])"
            << true << true;
        QTest::newRow("all expenses") << R"({"id":2,"is_admin":false})" << R"(["all_expense.access"])" << true << false;
        QTest::newRow("neither") << R"({"id":2,"is_admin":false})" << R"(["sell.create"])" << false << false;
        QTest::newRow("everything") << R"({"id":2,"is_admin":false})" << R"(["all"])" << true << true;
        QTest::newRow("no user record") << "" << "" << false << false;
    }
    void permissions() {
        QFETCH(QString, user);
        QFETCH(QString, permissions);
        QFETCH(bool, expenses);
        QFETCH(bool, attendance);
        System().deleteKey("loggedInUser");
        if (!user.isEmpty()) System().insert("loggedInUser", user);
        if (!permissions.isEmpty()) System().insert("user_permissions", permissions);
        HomeState home;
        home.start();
        QCOMPARE(home.state().expenseEntry, expenses);
        QCOMPARE(home.state().attendancePermission, attendance);
        QStringList drawer;
        for (const MenuItem &m : home.drawerEntries()) drawer << m.name;
        QStringList expected = {"language", "contact_payment", "follow_ups", "contacts", "shipment", "purchases", "pos"};
        if (expenses) expected.insert(1, "expenses");
        QCOMPARE(drawer, expected);  // the field-force entry never shows
        QStringList grid;
        for (const MenuItem &m : home.menuItems()) grid << m.name;
        QCOMPARE(grid, (QStringList{"language", "expenses", "contact_payment", "follow_ups", "shipment", "payments",
                                    "reports", "settings", "pos"}));
    }

    // What each entry does online and offline.
    void entries_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("online");
        QTest::addColumn<QString>("offline");
        const QString notice = "notice:Please check your internet connection";
        QTest::newRow("language") << int(HomeEntry::Language) << "language" << "language";
        QTest::newRow("expenses") << int(HomeEntry::Expenses) << "/expense" << notice;
        QTest::newRow("contact payment") << int(HomeEntry::ContactPayment) << "/contactPayment" << notice;
        QTest::newRow("follow-ups") << int(HomeEntry::FollowUps) << "/followUp" << notice;
        QTest::newRow("field force") << int(HomeEntry::FieldForce) << "/fieldForce" << notice;
        QTest::newRow("contacts") << int(HomeEntry::Contacts) << "/leads" << notice;
        QTest::newRow("purchases") << int(HomeEntry::Purchases) << "/purchases" << notice;
        QTest::newRow("shipment") << int(HomeEntry::Shipment) << "/shipment" << "/shipment";
        QTest::newRow("payments") << int(HomeEntry::Payments) << "/sale" << "/sale";
        QTest::newRow("reports") << int(HomeEntry::Reports) << "/ReportScreen" << "/ReportScreen";
        QTest::newRow("settings") << int(HomeEntry::Settings) << "nothing" << "nothing";
        QTest::newRow("pos") << int(HomeEntry::Pos) << "pos" << "pos";
    }
    void entries() {
        QFETCH(int, entry);
        QFETCH(QString, online);
        QFETCH(QString, offline);
        const auto describe = [](const EntryAction &a) -> QString {
            if (auto *r = std::get_if<OpenRoute>(&a)) return r->name;
            if (auto *n = std::get_if<ShowNotice>(&a)) return "notice:" + n->text;
            if (std::holds_alternative<OpenPosScreen>(a)) return "pos";
            if (std::holds_alternative<OpenLanguageDialog>(a)) return "language";
            return "nothing";
        };
        HomeState home;
        QCOMPARE(describe(home.open(HomeEntry(entry))), online);
        Connectivity::setForced(false);
        QCOMPARE(describe(home.open(HomeEntry(entry))), offline);
    }

    // A language choice changes the application's language and the dialog's
    // value; choosing the current language again stores nothing.
    void languageChoice() {
        AppLanguage language;
        language.fetchLocale();
        HomeState home(&language);
        home.start();
        QSignalSpy changed(&language, &AppLanguage::changed);
        home.changeAppLanguage("ar");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(language.appLocale(), QString("ar"));
        QCOMPARE(home.state().languageCode, QString("ar"));
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("ar"));
        QCOMPARE(Preferences::getString("countryCode"), std::optional<QString>(""));
        Preferences::remove("countryCode");
        home.changeAppLanguage("ar");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Preferences::getString("countryCode"), std::nullopt);
        home.changeAppLanguage("en");
        QCOMPARE(changed.size(), 2);
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("en"));
        // The dialog's list: eleven languages in their fixed order.
        QStringList codes;
        for (const Json &l : HomeState::languages()) codes << jsonText(l, "languageCode");
        QCOMPARE(codes, (QStringList{"en", "ar", "de", "fr", "es", "tr", "id", "be", "ch", "it", "my"}));
    }

    // A second sync while one runs returns at once: one upload of each sale,
    // one catalogue download, one settings download.
    void syncRunsOnce() {
        addSale({10, 0, {{"cash", 10}}, 0, "final", 0});
        addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        HomeState home;
        NoticeSpy spy(&home);
        QCoro::Task<> first = home.sync();
        QVERIFY(home.state().syncing);
        QCoro::Task<> second = home.sync();
        QVERIFY(second.isReady());  // returned at once
        QCoro::waitFor(first);
        QVERIFY(!home.state().syncing);
        QCOMPARE(noticesHome(spy), QStringList{"Synced successfully"});
        auto &b = TestEnv::backend();
        QCOMPARE(b.count("POST", kHomeApi + "/sell"), 2);
        int firstPages = 0;  // one catalogue download asks for its first page once
        for (const backend::Request &r : b.requests("GET", kHomeApi + "/variation"))
            if (r.queryValue("page").isEmpty() || r.queryValue("page") == "1") ++firstPages;
        QCOMPARE(firstPages, 1);
        QCOMPARE(b.count("GET", kHomeApi + "/business-details"), 1);
        QCOMPARE(unsynced(), 0);
    }

    // The steps of a sync, one after another: a failed step does not keep the
    // later ones from running, everything that failed is reported, and
    // success is never claimed.
    void syncSteps_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("leftUnsynced");
        QTest::addColumn<bool>("catalogue");
        QTest::addColumn<bool>("settings");
        QTest::newRow("all well") << "" << "Synced successfully" << 0 << true << true;
        QTest::newRow("offline") << "offline" << "Please check your internet connection" << 2 << false << false;
        QTest::newRow("one upload fails")
            << "upload" << "Sync error: 1 sale was not uploaded" << 1 << true << true;
        QTest::newRow("every upload fails")
            << "uploads" << "Sync error: 2 sales were not uploaded" << 2 << true << true;
        QTest::newRow("uploads and catalogue fail")
            << "uploads catalogue" << "Sync error: 2 sales were not uploaded; the catalogue download failed: " << 2 << true
            << true;
        QTest::newRow("catalogue fails") << "catalogue" << "Sync error: the catalogue download failed: " << 0 << true << true;
        QTest::newRow("customer download fails") << "customers" << "Sync error: the settings download failed: " << 0 << true << true;
    }
    void syncSteps() {
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        QFETCH(int, leftUnsynced);
        QFETCH(bool, catalogue);
        QFETCH(bool, settings);
        auto &b = TestEnv::backend();
        addSale({10, 0, {{"cash", 10}}, 0, "final", 0});
        addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        if (failure == "offline") Connectivity::setForced(false);
        if (failure == "upload") b.setOverride("POST", kHomeApi + "/sell", failing(500, 1));
        if (failure.startsWith("uploads")) b.setOverride("POST", kHomeApi + "/sell", failing(500));
        if (failure.endsWith("catalogue")) b.setOverride("GET", kHomeApi + "/variation", failing(503));
        if (failure == "customers") b.setOverride("GET", kHomeApi + "/contactapi", failing(500));

        HomeState home;
        NoticeSpy spy(&home);
        QCoro::waitFor(home.sync());
        QCOMPARE(spy.size(), 1);
        QVERIFY2(noticesHome(spy).first().startsWith(notice), qPrintable(noticesHome(spy).first()));
        QCOMPARE(spy.first().isError(), failure != "");
        QVERIFY(!home.state().syncing);
        QCOMPARE(unsynced(), leftUnsynced);
        QCOMPARE(b.count("GET", kHomeApi + "/variation") > 0, catalogue);
        QCOMPARE(b.count("GET", kHomeApi + "/business-details") > 0, settings);
        if (failure == "offline") QCOMPARE(b.log().size(), 0);
    }

    // The stock after a sync: a sale the server has counted (its stock
    // taken there, as the next download shows) is not taken again, and one
    // it has not counted yet still is, whatever the sale's date. Variation
    // 1001 holds 12.5 at branch 1 on the server; a sale of 3 is made after
    // the catalogue download of the sign-in.
    void stockAfterSync_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("saleDate");  // empty: now
        QTest::addColumn<double>("server");     // the server's figure after the road
        QTest::addColumn<double>("shown");      // the catalogue's stock_available after it
        QTest::newRow("manual sync") << "manual sync" << "" << 9.5 << 9.5;
        QTest::newRow("manual sync, sale dated before the download") << "manual sync" << "2000-01-01 10:00:00" << 9.5 << 9.5;
        QTest::newRow("upload alone") << "upload" << "" << 9.5 << 9.5;
        QTest::newRow("upload alone, sale dated before the download") << "upload" << "2000-01-01 10:00:00" << 9.5 << 9.5;
        QTest::newRow("not synced") << "" << "" << 12.5 << 9.5;
        QTest::newRow("not synced, dated before the download") << "" << "2000-01-01 10:00:00" << 12.5 << 9.5;
    }
    void stockAfterSync() {
        QFETCH(QString, road);
        QFETCH(QString, saleDate);
        QFETCH(double, server);
        QFETCH(double, shown);
        auto &b = TestEnv::backend();
        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);  // as at sign-in
        System().insertProductLastSyncDateTimeNow();
        auto row = [] {
            for (int page = 1; page < 100; ++page) {
                const Json rows = Variations().get(1, page).rows;
                if (rows.empty()) break;
                for (const Json &r : rows)
                    if (r["variation_id"] == Json(1001)) return r;
            }
            return Json();
        };
        QCOMPARE(row()["stock_available"], Json(12.5));
        QVERIFY(TestEnv::waitPast(QDateTime::currentMSecsSinceEpoch()));  // the sale comes after the stamp
        Sell sell;
        SaleSave save;
        const QString date = saleDate.isEmpty() ? System::dateTimeText(QDateTime::currentDateTime()) : saleDate;
        save.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(55.5), "1_T", 0, 1,
                                     Money::fromDouble(0), "final", 0, date);
        Json line = ProductModel().product(row());
        line["quantity"] = 3;
        save.sale->lines = saletest::chargedLines(Json::array({line}));
        save.sale->payments = {SalePaymentRecord::of(QStringLiteral("cash"), Money::fromDouble(55.5))};
        QVERIFY(sell.saveSale(save).ok());
        QCOMPARE(row()["stock_available"], Json(9.5));

        if (road == "manual sync") {
            HomeState home;
            NoticeSpy spy(&home);
            QCoro::waitFor(home.sync());
            QCOMPARE(noticesHome(spy), QStringList{"Synced successfully"});
        } else if (road == "upload") {
            QVERIFY(QCoro::waitFor(sell.createApiSell(std::nullopt, true)).ok());
        }
        QCOMPARE(unsynced(), road.isEmpty() ? 1 : 0);
        double onServer = -1;
        for (const backend::Json &r : b.data("variations")["data"])
            if (r["variation_id"] == 1001)
                for (const backend::Json &d : r["variation_location_details"])
                    if (d["location_id"] == 1) onServer = QString::fromStdString(d["qty_available"].get<std::string>()).toDouble();
        QCOMPARE(onServer, server);
        QCOMPARE(row()["stock_available"], Json(shown));
    }

    // The settings rerun replaces what it fetched, key by key, on a filled
    // settings table: changed payment methods and branches read back new, a
    // key whose request failed keeps its value, and the rows of the user,
    // the token and the catalogue stamp stay as they were.
    void syncReplacesSettings() {
        auto &b = TestEnv::backend();
        QCOMPARE(QCoro::waitFor(SystemApi::store()).ok, true);  // as at sign-in
        System().insertProductLastSyncDateTimeNow();
        const QString stamp = *System().getProductLastSync();
        const Json user = System().get("loggedInUser");
        const QString token = *System().getToken();
        const Json accounts = System().get("payment_accounts");
        QVERIFY(!accounts.empty());

        b.data("payment_methods") = backend::Json{{"custom_pay_2", "Voucher"}, {"cash", "Cash"}};
        b.data("business_locations")[0]["name"] = "Renamed branch";
        // Payment accounts are not needed to sell, so their failure is absorbed.
        b.setOverride("GET", kHomeApi + "/payment-accounts", failing(500));
        HomeState home;
        NoticeSpy spy(&home);
        QCoro::waitFor(home.sync());
        QCOMPARE(noticesHome(spy), QStringList{"Synced successfully"});

        QCOMPARE(System().get("payment_methods"), Json::parse(R"([{"custom_pay_2":"Voucher"},{"cash":"Cash"}])"));
        QCOMPARE(jsonText(System().get("location")[0], "name"), QString("Renamed branch"));
        QCOMPARE(System().get("payment_accounts"), accounts);
        QCOMPARE(*System().getProductLastSync(), stamp);
        QCOMPARE(System().get("loggedInUser"), user);
        QCOMPARE(*System().getToken(), token);
        // One row per key: nothing was appended beside the old rows.
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM system WHERE key = 'payment_methods'").toInt(), 1);
        QCOMPARE(saletest::scalar("SELECT COUNT(*) FROM system WHERE key = 'loggedInUser'").toInt(), 1);
    }

    // The logout decisions: at once without unsynced sales; asked with them;
    // "logout_without_sync" keeps the sales; "sync" syncs and asks again
    // while sales still wait.
    void logout_data() {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("leftUnsynced");
        QTest::newRow("no unsynced sale") << false << "" << true << "logged out" << 0;
        QTest::newRow("logout without sync") << true << "without" << true << "logged out" << 1;
        QTest::newRow("sync online") << true << "sync" << true << "logged out" << 0;
        QTest::newRow("sync offline") << true << "sync" << false << "ask" << 1;
        QTest::newRow("cancel") << true << "cancel" << true << "ask" << 1;
    }
    void logout() {
        QFETCH(bool, pending);
        QFETCH(QString, choice);
        QFETCH(bool, online);
        QFETCH(QString, end);
        QFETCH(int, leftUnsynced);
        addSale({10, 0, {{"cash", 10}}});
        if (pending) addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        Preferences::setInt("userId", 1);
        Connectivity::setForced(online);
        const auto describe = [](const LogoutStep &s) -> QString {
            if (std::holds_alternative<LoggedOut>(s)) return "logged out";
            if (auto *a = std::get_if<AskPendingSync>(&s)) return a->unsynced > 0 ? "ask" : "ask nothing";
            return std::get<LogoutFailed>(s).message;
        };
        HomeState home;
        NoticeSpy spy(&home);
        LogoutStep step = home.handleLogout();
        if (pending) {
            QCOMPARE(describe(step), QString("ask"));
            QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));  // nothing written while asking
            if (choice == "without") step = home.logoutWithoutSync();
            else if (choice == "sync") step = QCoro::waitFor(home.syncThenLogout());
        }
        QCOMPARE(describe(step), end);
        if (choice == "sync" && !online) QCOMPARE(noticesHome(spy), QStringList{"Please check your internet connection"});
        const bool out = end == "logged out";
        QCOMPARE(Preferences::getInt("prevUserId"), out ? std::optional<int>(1) : std::nullopt);
        QCOMPARE(Preferences::getInt("userId"), out ? std::nullopt : std::optional<int>(1));
        QCOMPARE(currentUserId(), std::optional<int>(1));  // the logout leaves the process's user
        QCOMPARE(unsynced(), leftUnsynced);
        QCOMPARE(int(SellDatabase().getSells()->size()), pending ? 2 : 1);  // no sale is deleted
    }

    // Without a user database the logout cannot tell whether sales wait: it
    // says so and writes nothing.
    void logoutFailure() {
        Preferences::setInt("userId", 1);
        setCurrentUserId(std::nullopt);
        HomeState home;
        const LogoutStep step = home.handleLogout();
        QVERIFY(std::holds_alternative<LogoutFailed>(step));
        QVERIFY(std::get<LogoutFailed>(step).message.startsWith("Error during logout: "));
        QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));
        QCOMPARE(Preferences::getInt("prevUserId"), std::nullopt);
    }

    // The figures follow the sales: read again after a sync (which also
    // replaces payment lines with the server's) and whenever asked; change
    // given back counts as kept only once, before and after the upload.
    void figuresFollowSalesAndSync() {
        storeSettings(fixtureMethods());
        addSale({100, 0, {{"cash", 120}}, 0, "final", 0});
        saletest::exec("UPDATE sell SET change_return = 20");
        HomeState home;
        home.start();
        QCOMPARE(home.statisticTexts().at(2), QString("€ 100.00"));  // 120 tendered, 20 given back
        QCOMPARE(summaryOf(home), QStringList{"Cash=€ 100.00"});
        addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        home.refreshFigures();
        QCOMPARE(home.statisticTexts().at(0), QString("2"));
        QCOMPARE(home.statisticTexts().at(2), QString("€ 112.00"));
        addSale({30, 30, {}, 0, "pending", 0});
        QCoro::waitFor(home.sync());
        QCOMPARE(unsynced(), 0);
        QCOMPARE(home.statisticTexts(), (QStringList{"3", "€ 142.00", "€ 112.00", "€ 30.00"}));
        // (the sync stored the server's payment methods; cash still counts what was kept)
        QVERIFY2(summaryOf(home).contains("Cash=€ 100.00"), qPrintable(summaryOf(home).join(" | ")));
    }
};

TILLVORO_TEST(HomeStateTest, "home_state")
#include "tst_home_state.moc"
