// The home dashboard driven like a cashier: the figures it shows for local
// sales, the drawer and the menu grid, the language change, the manual sync
// and the logout with each of its choices, and the sign-in after a logout.
// Pictures for people to look at:
//   TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a ./build/tests/ui_tests home_dashboard screenshots
#include "notice_spy.h"
#include "../core/home_test_data.h"
#include "test_env.h"
#include "toast_watch.h"
#include "test_registry.h"
#include "states/home_state.h"
#include "models/sell.h"
#include "states/pos_screen_state.h"
#include "helpers/helper.h"
#include <QElapsedTimer>
#include "helpers/sale_upload_queue.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "pages/home/home_dialogs.h"
#include "pages/home/home_drawer.h"
#include "pages/home/home_screen.h"
#include "pages/home/widgets/greeting_widget.h"
#include "pages/home/widgets/item_widget.h"
#include "pages/home/widgets/statistics.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "ui/app_bar.h"
#include "ui/elided_label.h"
#include "pages/my_app.h"
#include "ui/navigator.h"
#include "ui/paged_list_view.h"
#include "pages/start_up.h"
#include "ui/toast.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using backend::Override;
using namespace hometest;

namespace {
const QString kHomeDashboardApi = QStringLiteral("/connector/api");

// Counts how often a wait dialog of the manual sync is shown.
class WaitDialogWatch : public QObject {
public:
    WaitDialogWatch() { qApp->installEventFilter(this); }
    ~WaitDialogWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && qobject_cast<SyncWaitDialog *>(watched)) ++shown;
        return false;
    }
};

}  // namespace

class HomeDashboardTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;

    Navigator *nav() const { return app_.root->navigator(); }
    Home *home() const {
        auto *layout = qobject_cast<Layout *>(nav()->currentPage());
        return layout ? qobject_cast<Home *>(layout->currentPage()) : nullptr;
    }
    // The application showing the main layout of the signed-in user, its
    // dashboard loaded.
    void openDashboard() {
        app_ = StartUp::run(false);
        app_.root->resize(1280, 800);
        app_.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.root.get()));
        QVERIFY(nav()->pushReplacementNamed("/layout"));
        QVERIFY(home());
        QTRY_VERIFY(home()->homeState()->state().summaryReady);
    }
    void click(QWidget *w) {
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    QStringList tileValues() const {
        QStringList out;
        for (AnimatedBlock *t : home()->statistics()->tiles()) out << t->block()->valueLabel()->text();
        return out;
    }
    QStringList tileTitles() const {
        QStringList out;
        for (AnimatedBlock *t : home()->statistics()->tiles()) out << t->block()->titleLabel()->text();
        return out;
    }
    PendingSyncDialog *pendingDialog() const { return home() ? home()->pendingSyncDialog() : nullptr; }
    void waitForSyncEnd() {
        QTRY_VERIFY_WITH_TIMEOUT(home() && !home()->homeState()->state().syncing, 20000);
        QTRY_VERIFY(!home()->syncWaitDialog());
    }
    void typeAndSignIn(const QString &user, const QString &password) {
        QTRY_COMPARE(nav()->currentRouteName(), QString("/login"));
        auto *login = qobject_cast<LoginScreen *>(nav()->currentPage());
        QVERIFY(login);
        QTest::keyClicks(login->usernameField(), user);
        QTest::keyClicks(login->passwordField(), password);
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(nav()->currentRouteName() == "/layout", 30000);
        QTRY_VERIFY(home() && home()->homeState()->state().summaryReady);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    // Logs out through the dashboard, answering the pending-sync dialog with
    // "logout_without_sync" when it asks.
    void logOut() {
        click(home()->logoutButton());
        if (pendingDialog()) click(pendingDialog()->action(PendingSyncDialog::LogoutWithoutSync));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/login"});
    }
    void save(const QString &name, const QImage &image) {
        QVERIFY(!image.isNull());
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + "/" + name + ".png"));
    }
    QImage picture() const { return app_.root->grab().toImage(); }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::User, {}));
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
        TestEnv::backend().data("customers")["generated"] = 0;
        Preferences::setInt("userId", 1);
    }
    void cleanup() {
        app_.root.reset();
        app_.language.reset();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        ScreenFixture::finish();
    }

    // What the cashier reads for a fixture of local sales: the count as
    // a whole number, the amounts with the currency symbol, quotations left
    // out, the return line subtracted, the summary in the stored order of
    // the methods, the greeting with the user's name.
    void figures() {
        storeSettings(fixtureMethods());
        storeFixtureSales();
        openDashboard();
        QCOMPARE(tileTitles(), (QStringList{"Number of sales", "Sales amount", "Paid amount", "Due amount"}));
        QCOMPARE(tileValues(), (QStringList{"4", "€ 200.00", "€ 145.00", "€ 50.00"}));
        for (AnimatedBlock *t : home()->statistics()->tiles())
            QVERIFY(!t->block()->image()->pixmap().isNull());
        QCOMPARE(home()->summaryTitle()->text(), QString("Payment details"));
        const QList<QPair<QString, QString>> lines = {
            {"Card", "€ 60.00"}, {"Cash", "€ 55.00"}, {"Card (terminal 2)", "€ 60.00"}};  // cash kept: 60 less 5 back
        QCOMPARE(home()->summaryLines(), lines);
        QCOMPARE(home()->greeting()->label()->text(), QString("Welcome Mr Dana"));
        QCOMPARE(home()->appBar()->title(), QString("Home"));
        QCOMPARE(home()->syncButton()->toolTip(), QString("Sync"));
        QCOMPARE(home()->logoutButton()->toolTip(), QString("Logout"));
        QStringList names;
        for (ItemWidget *tile : home()->menuTiles()) names << tile->label()->text();
        QCOMPARE(names, (QStringList{"Language", "Expenses", "Contact payment", "Follow-ups", "Shipments", "Payments",
                                     "Reports", "Settings", "POS"}));

        // A tap on the greeting greets the user.
        ToastWatch toasts;
        click(home()->greeting()->card());
        QCOMPARE(toasts.texts, QStringList{translate("welcome_message")});

        // Leaving the tab and coming back loads the figures again.
        storeFixtureSales();
        auto *layout = qobject_cast<Layout *>(nav()->currentPage());
        click(layout->tabBar()->item(2));
        click(layout->tabBar()->item(0));
        QTRY_VERIFY(home() && home()->homeState()->state().summaryReady);
        QCOMPARE(tileValues(), (QStringList{"8", "€ 400.00", "€ 290.00", "€ 100.00"}));
    }

    // The drawer: its entries in order, each closing the drawer as it acts;
    // entries that need the server say so when offline; the POS entry opens
    // the POS page as a page of its own.
    void drawerAndGrid() {
        openDashboard();
        click(home()->menuButton());
        QTRY_VERIFY(home()->drawer() && home()->drawer()->isVisible());
        QStringList entries;
        for (QPushButton *b : home()->drawer()->entryButtons()) entries << b->text();
        QCOMPARE(entries, (QStringList{"Language", "Expenses", "Contact payment", "Follow-ups", "Contacts", "Shipments",
                                       "Purchases", "POS"}));

        Connectivity::setForced(false);
        ToastWatch toasts;
        click(home()->drawer()->entryButton("contacts"));
        QTRY_VERIFY(!home()->drawer());
        QCOMPARE(nav()->routeNames(), QStringList{"/layout"});
        QCOMPARE(toasts.texts, QStringList{"Please check your internet connection"});

        // Shipments open without a connection check.
        click(home()->menuButton());
        QTRY_VERIFY(home()->drawer());
        click(home()->drawer()->entryButton("shipment"));
        QCOMPARE(nav()->routeNames(), (QStringList{"/layout", "/shipment"}));
        QVERIFY(nav()->pop());
        QTRY_VERIFY(home());

        // The grid: "payments" and "reports" offline too, "settings" nothing.
        click(home()->menuTile("payments"));
        QCOMPARE(nav()->routeNames(), (QStringList{"/layout", "/sale"}));
        QVERIFY(nav()->pop());
        click(home()->menuTile("reports"));
        QCOMPARE(nav()->routeNames(), (QStringList{"/layout", "/ReportScreen"}));
        QVERIFY(nav()->pop());
        click(home()->menuTile("settings"));
        QCOMPARE(nav()->routeNames(), QStringList{"/layout"});
        // (the sales list itself may say it is offline; only the tile's own notice counts here)
        const qsizetype before = toasts.texts.size();
        click(home()->menuTile("expenses"));
        QCOMPARE(nav()->routeNames(), QStringList{"/layout"});
        QCOMPARE(toasts.texts.size(), before + 1);
        QCOMPARE(toasts.texts.last(), QString("Please check your internet connection"));

        // Online, the same tile opens its screen; "pos" opens the POS page.
        Connectivity::setForced(true);
        Home *dashboard = home();
        click(home()->menuTile("expenses"));
        QCOMPARE(nav()->routeNames(), (QStringList{"/layout", "/expense"}));
        QVERIFY(nav()->pop());
        click(home()->menuTile("pos"));
        QCOMPARE(nav()->routeNames(), (QStringList{"/layout", ""}));
        QVERIFY(qobject_cast<PosScreen *>(nav()->currentPage()));
        // Coming back from a pushed page keeps the dashboard as it was.
        QVERIFY(nav()->pop());
        QCOMPARE(home(), dashboard);

        // Escape closes the drawer.
        click(home()->menuButton());
        QTRY_VERIFY(home()->drawer());
        QTest::keyClick(home()->drawer(), Qt::Key_Escape);
        QTRY_VERIFY(!home()->drawer());
    }

    // The language dialog from the grid to Arabic (right to left, every
    // screen redrawn in place), then back from the drawer.
    void languageToArabicAndBack() {
        storeSettings(fixtureMethods());
        storeFixtureSales();
        openDashboard();
        Home *page = home();
        click(home()->menuTile("language"));
        LanguageDialog *dialog = home()->languageDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->titleLabel()->text(), QString("Language"));
        QCOMPARE(dialog->list()->count(), 11);
        QCOMPARE(dialog->list()->currentText(), QString("English"));
        QCOMPARE(dialog->list()->itemText(1), QString("العربي"));
        QTest::keyClick(dialog->list(), Qt::Key_Down);  // English -> العربي
        QTRY_VERIFY(!home()->languageDialog());

        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("ar"));
        QCOMPARE(Preferences::getString("countryCode"), std::optional<QString>(""));
        QCOMPARE(home(), page);  // redrawn in place, figures kept
        const auto ar = AppLocalizationsDelegate::load("ar");
        QCOMPARE(home()->appBar()->title(), ar->translate("home"));
        QCOMPARE(tileTitles().first(), ar->translate("number_of_sales"));
        QCOMPARE(home()->menuTiles().first()->label()->text(), ar->translate("language"));
        QCOMPARE(home()->summaryTitle()->text(), ar->translate("payment_details"));
        QCOMPARE(tileValues(), (QStringList{"4", "€ 200.00", "€ 145.00", "€ 50.00"}));
        auto *layout = qobject_cast<Layout *>(nav()->currentPage());
        QCOMPARE(layout->tabBar()->item(0)->text(), ar->translate("home"));

        click(home()->menuButton());
        QTRY_VERIFY(home()->drawer());
        QCOMPARE(home()->drawer()->entryButtons().first()->text(), ar->translate("language"));
        click(home()->drawer()->entryButton("language"));
        dialog = home()->languageDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->list()->currentText(), QString("العربي"));
        QTest::keyClick(dialog->list(), Qt::Key_Up);
        QTRY_VERIFY(!home()->languageDialog());
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("en"));
        QCOMPARE(home()->appBar()->title(), QString("Home"));

        // "cancel" closes the dialog and changes nothing.
        click(home()->menuTile("language"));
        QVERIFY(home()->languageDialog());
        click(home()->languageDialog()->action(OverlayDialog::dismissed));
        QTRY_VERIFY(!home()->languageDialog());
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("en"));
    }

    // Two quick presses of the sync icon: one sync, one wait dialog, each
    // unsynced sale posted once, then "sync_success".
    void doublePressedSyncRunsOnce() {
        addSale({10, 0, {{"cash", 10}}, 0, "final", 0});
        addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        auto &b = TestEnv::backend();
        Override late;
        late.delayMs = 300;
        b.setOverride("POST", kHomeDashboardApi + "/sell", late);
        openDashboard();
        WaitDialogWatch watch;
        ToastWatch toasts;
        QTest::mouseClick(home()->syncButton(), Qt::LeftButton);
        QTest::mouseClick(home()->syncButton(), Qt::LeftButton);
        QTRY_VERIFY(home()->syncWaitDialog() && home()->syncWaitDialog()->isVisible());
        QVERIFY(home()->syncWaitDialog()->isModal());
        QCOMPARE(home()->syncWaitDialog()->text()->text(), QString("Sync in progress…"));
        QTest::keyClick(home()->syncWaitDialog(), Qt::Key_Escape);  // not dismissible
        QVERIFY(home()->syncWaitDialog());
        home()->sync();  // a press that reaches the page while the dialog is up
        waitForSyncEnd();
        QCOMPARE(watch.shown, 1);
        QCOMPARE(b.count("POST", kHomeDashboardApi + "/sell"), 2);
        QCOMPARE(b.count("GET", kHomeDashboardApi + "/business-details"), 1);
        QCOMPARE(toasts.texts, QStringList{"Synced successfully"});
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 0);
        // The figures are read again after the sync.
        QTRY_VERIFY(home()->homeState()->state().summaryReady);
        QCOMPARE(tileValues().first(), QString("2"));
    }

    // A sale saved while the server could not be reached (its upload
    // behind the counter found no connection), then the server back and
    // the sync pressed: the sale's create is the first request the press
    // sends, answered before anything else of the sync, with no wait and no
    // second look at the connection in between.
    void syncSendsAtThePressOnceTheServerIsBack() {
        auto &b = TestEnv::backend();
        const qint64 id = addSale({10, 0, {{"cash", 10}}, 0, "final", 0});
        QVERIFY(b.refuseConnections(true));
        SaleUploadQueue::instance().enqueue(id);
        QCoro::waitFor(SaleUploadQueue::instance().waitUntilIdle());
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 1);
        QVERIFY(b.refuseConnections(false));
        openDashboard();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        b.clearLog();
        const int checksBefore = Connectivity::checks();
        QElapsedTimer sinceThePress;
        click(home()->syncButton());
        sinceThePress.start();
        QTRY_VERIFY_WITH_TIMEOUT(b.count("POST", kHomeDashboardApi + "/sell") == 1, 60000);
        const qint64 ms = sinceThePress.elapsed();
        const int checks = Connectivity::checks() - checksBefore;
        // Nothing of the sync went before the sale (the downloads come after).
        const auto log = b.log();
        QStringList before;
        for (const auto &r : log) {
            if (r.method == "POST" && r.path == kHomeDashboardApi + "/sell") break;
            before << r.method + " " + r.path;
        }
        QVERIFY2(before.filter("/variation").isEmpty() && before.filter("/business-details").isEmpty(),
                 qPrintable(before.join(", ")));
        QVERIFY2(checks <= 1, qPrintable(QString("the connection was looked at %1 times before the sale went").arg(checks)));
        qInfo("the sale reached the server %lld ms after the press", static_cast<long long>(ms));
        waitForSyncEnd();
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 0);
    }

    // One of two uploads fails: the sync says what failed, never "success",
    // and the failed sale stays unsynced for the next try.
    void failingUploadIsReported() {
        addSale({10, 0, {{"cash", 10}}, 0, "final", 0});
        addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        auto &b = TestEnv::backend();
        b.setOverride("POST", kHomeDashboardApi + "/sell", failing(500, 1));
        openDashboard();
        ToastWatch toasts;
        click(home()->syncButton());
        waitForSyncEnd();
        QCOMPARE(toasts.texts.size(), 1);
        QVERIFY2(toasts.texts.first().startsWith("Sync error: 1 sale was not uploaded"), qPrintable(toasts.texts.first()));
        QVERIFY(!toasts.texts.contains("Synced successfully"));
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 1);
        // The downloads ran all the same.
        QVERIFY(b.count("GET", kHomeDashboardApi + "/variation") > 0);
        QVERIFY(b.count("GET", kHomeDashboardApi + "/business-details") > 0);
        // The next sync uploads it.
        click(home()->syncButton());
        waitForSyncEnd();
        QCOMPARE(toasts.texts.last(), QString("Synced successfully"));
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 0);
    }

    // A sync asked for while an earlier update of a sale may still be at the
    // server (its reply was lost a moment ago): not an error; the notice says
    // from when the next sync sends it, and the sale stays unsynced. (A lost
    // create is looked up at once instead, so the update shows the wait.)
    void syncTooSoonSaysWhen() {
        const qint64 id = addSale({10, 0, {{"cash", 10}}, 0, "final", 0});
        auto &b = TestEnv::backend();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        const Json synced = *SellDatabase().getSellBySellId(id);
        QVERIFY(!synced.empty());
        const qint64 serverId = synced[0].value("transaction_id", Json(0)).get<qint64>();
        QVERIFY(serverId > 0);
        // a second payment for the stored sale: an update
        SaleSave pay = saletest::editOf(id, [](SaleRecord &s) { s.payments = {saletest::paid("card", 5.0)}; });
        QVERIFY(Sell().saveSale(pay));
        Override lost;
        lost.drop = true;
        lost.times = 1;
        b.setOverride("PUT", kHomeDashboardApi + "/sell/" + QString::number(serverId), lost);
        Sell::setGracePeriodMs(120000);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());  // the reply is lost
        const QString from = QDateTime::currentDateTime().addSecs(120).toString("HH:mm");
        const QString fromLate = QDateTime::currentDateTime().addSecs(121).toString("HH:mm");
        openDashboard();
        NoticeSpy notices(home()->homeState());
        b.clearLog();
        click(home()->syncButton());
        waitForSyncEnd();
        Sell::setGracePeriodMs(-1);
        QCOMPARE(notices.size(), 1);
        const QString text = notices.at(0).text;
        QVERIFY2(text.startsWith("Synced. A sale sent a moment ago is still being checked with the server; the next sync from "),
                 qPrintable(text));
        QVERIFY2(text.contains(from) || text.contains(fromLate), qPrintable(text));
        QCOMPARE(notices.at(0).isError(), false);  // not an error
        QCOMPARE(b.count("POST", kHomeDashboardApi + "/sell"), 0);
        QCOMPARE(b.count("PUT", kHomeDashboardApi + "/sell/" + QString::number(serverId)), 0);
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 1);
    }

    // Closing the day: a sale whose create was cut short a moment ago waits
    // for its hold. The logout's sync names it with its invoice number and
    // the time it goes, not as a sync error, and the question comes back;
    // the dashboard's sync after that time sends it.
    void logoutNamesWaitingSale() {
        const qint64 id = addSale({10, 0, {{"cash", 10}}, 0, "final", 0});
        const QString number = jsonText((*SellDatabase().getSellBySellId(id))[0], "invoice_no");
        QVERIFY(!number.isEmpty());
        auto &b = TestEnv::backend();
        Sell::setServerWorkMs(15 * 60 * 1000);
        Sell::setCutHoldFloorMs(5000);
        Override cut;
        cut.drop = true;
        cut.times = 1;
        b.setOverride("POST", kHomeDashboardApi + "/sell", cut);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        openDashboard();
        NoticeSpy notices(home()->homeState());
        click(home()->logoutButton());
        QTRY_VERIFY(pendingDialog() && pendingDialog()->isVisible());
        click(pendingDialog()->action(PendingSyncDialog::Sync));
        QTRY_VERIFY_WITH_TIMEOUT(notices.size() >= 1 && pendingDialog() && pendingDialog()->isVisible(), 20000);
        const QString text = notices.at(0).text;
        QVERIFY2(!text.startsWith("Sync error"), qPrintable(text));
        QVERIFY2(text.contains(number + " ("), qPrintable(text));
        QCOMPARE(notices.at(0).isError(), false);
        QCOMPARE(b.count("POST", kHomeDashboardApi + "/sell"), 1);  // nothing sent twice
        click(pendingDialog()->action(PendingSyncDialog::Cancel));
        QTRY_VERIFY(!pendingDialog());

        const auto marks = SellDatabase().sendsStarted(id);
        QVERIFY(marks && marks->contains("POST"));
        QVERIFY(marks->value("POST").holdMs >= 0);  // stated at the lookup
        QVERIFY(TestEnv::waitPast(marks->value("POST").waitUntil(marks->value("POST").holdMs) + 50));
        click(home()->syncButton());
        waitForSyncEnd();
        QCOMPARE(b.count("POST", kHomeDashboardApi + "/sell"), 2);
        QCOMPARE(b.saleCount(), 1);
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 0);
    }

    // Logout with and without unsynced sales, through each choice of the
    // pending-sync dialog.
    void logout_data() {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("loggedOut");
        QTest::addColumn<int>("leftUnsynced");
        QTest::newRow("no unsynced sale") << false << -1 << true << true << 0;
        QTest::newRow("cancel") << true << int(PendingSyncDialog::Cancel) << true << false << 1;
        QTest::newRow("click beside the dialog") << true << int(OverlayDialog::dismissed) << true << false << 1;
        QTest::newRow("logout without sync") << true << int(PendingSyncDialog::LogoutWithoutSync) << true << true << 1;
        QTest::newRow("sync") << true << int(PendingSyncDialog::Sync) << true << true << 0;
        QTest::newRow("sync offline") << true << int(PendingSyncDialog::Sync) << false << false << 1;
    }
    void logout() {
        QFETCH(bool, pending);
        QFETCH(int, choice);
        QFETCH(bool, online);
        QFETCH(bool, loggedOut);
        QFETCH(int, leftUnsynced);
        addSale({10, 0, {{"cash", 10}}});
        if (pending) addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        openDashboard();
        Connectivity::setForced(online);
        ToastWatch toasts;
        click(home()->logoutButton());
        if (pending) {
            QTRY_VERIFY(pendingDialog() && pendingDialog()->isVisible());
            QCOMPARE(pendingDialog()->titleLabel()->text(), QString("Pending sync"));
            QCOMPARE(pendingDialog()->text()->text(), QString("Please sync all sales before you log out"));
            QCOMPARE(pendingDialog()->action(PendingSyncDialog::Sync)->text(), QString("Sync"));
            QCOMPARE(pendingDialog()->action(PendingSyncDialog::LogoutWithoutSync)->text(), QString("Log out without syncing"));
            QCOMPARE(pendingDialog()->action(PendingSyncDialog::Cancel)->text(), QString("Cancel"));
            QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));
            if (choice == OverlayDialog::dismissed) QTest::mouseClick(pendingDialog(), Qt::LeftButton, {}, QPoint(5, 5));
            else click(pendingDialog()->action(choice));
        }
        if (loggedOut) {
            QTRY_COMPARE_WITH_TIMEOUT(nav()->routeNames(), QStringList{"/login"}, 20000);
            QCOMPARE(Preferences::getInt("prevUserId"), std::optional<int>(1));
            QCOMPARE(Preferences::getInt("userId"), std::nullopt);
            QTRY_VERIFY(qobject_cast<LoginScreen *>(nav()->currentPage())->usernameField()->hasFocus());
        } else if (choice == PendingSyncDialog::Sync) {
            // Offline: the notice, then the question again.
            QTRY_VERIFY_WITH_TIMEOUT(pendingDialog() && pendingDialog()->isVisible(), 10000);
            QCOMPARE(toasts.texts, QStringList{"Please check your internet connection"});
            click(pendingDialog()->action(PendingSyncDialog::Cancel));
        }
        if (!loggedOut) {
            QTRY_VERIFY(!pendingDialog());
            QCOMPARE(nav()->routeNames(), QStringList{"/layout"});
            QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));
            QCOMPARE(Preferences::getInt("prevUserId"), std::nullopt);
        }
        QCOMPARE(currentUserId(), std::optional<int>(1));
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), leftUnsynced);
        QCOMPARE(int(SellDatabase().getSells()->size()), pending ? 2 : 1);
    }

    // Handing the counter over: after a logout that left a sale unsynced,
    // the same user signing in again takes the same-user road (the catalogue
    // and the sale wipe only after 11 hours), another user the other-user
    // road, and the unsynced sale survives every sign-in.
    void signInAfterLogout_data() {
        QTest::addColumn<int>("hoursSinceCatalogue");
        QTest::addColumn<bool>("catalogue");
        QTest::newRow("same user, catalogue fresh") << 2 << false;
        QTest::newRow("same user, catalogue 11 hours old") << 11 << true;
    }
    void signInAfterLogout() {
        QFETCH(int, hoursSinceCatalogue);
        QFETCH(bool, catalogue);
        auto &b = TestEnv::backend();
        Preferences::remove("userId");
        setCurrentUserId(std::nullopt);
        app_ = StartUp::run(false);
        app_.root->resize(1280, 800);
        app_.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.root.get()));
        QVERIFY(nav()->pushReplacementNamed("/login"));
        typeAndSignIn("demo", "demo1234");

        const qint64 synced = addSale({10, 0, {{"cash", 10}}});
        const qint64 waiting = addSale({12, 0, {{"card", 12}}, 0, "final", 0});
        System().insertProductLastSyncDateTimeNow();
        saletest::exec("UPDATE system SET value = ? WHERE key = 'product_last_sync'",
                       {System::dateTimeText(QDateTime::currentDateTime().addSecs(-3600 * hoursSinceCatalogue - 60))});
        logOut();

        // The same user again.
        b.clearLog();
        typeAndSignIn("demo", "demo1234");
        QCOMPARE(b.count("GET", kHomeDashboardApi + "/variation") > 0, catalogue);
        QCOMPARE(int(SellDatabase().getSellBySellId(synced)->size()), catalogue ? 0 : 1);
        QCOMPARE(int(SellDatabase().getSellBySellId(waiting)->size()), 1);
        QCOMPARE(int(SellDatabase().getNotSyncedSells()->size()), 1);
        logOut();

        // Another user: its own file; then the first user again, now by the
        // other-user road (its sales wiped, the unsynced one kept).
        b.clearLog();
        typeAndSignIn("cashier", "cashier1234");
        QCOMPARE(currentUserId(), std::optional<int>(2));
        QVERIFY(b.count("GET", kHomeDashboardApi + "/variation") > 0);
        QCOMPARE(int(SellDatabase().getSells()->size()), 0);
        logOut();
        QCOMPARE(Preferences::getInt("prevUserId"), std::optional<int>(2));
        const qint64 another = addSale({7, 0, {{"cash", 7}}});  // a synced sale in the cashier's file
        Q_UNUSED(another);
        b.clearLog();
        typeAndSignIn("demo", "demo1234");
        QCOMPARE(currentUserId(), std::optional<int>(1));
        QVERIFY(b.count("GET", kHomeDashboardApi + "/variation") > 0);
        const Json left = *SellDatabase().getSells();
        QCOMPARE(int(left.size()), 1);
        QCOMPARE(jsonInt(left[0], "id"), std::optional<qint64>(waiting));
        QCOMPARE(jsonInt(left[0], "is_synced"), std::optional<qint64>(0));
        QCOMPARE(tileValues().first(), QString("1"));
    }

    // Pictures of the dashboard, its drawer and its dialogs, in English and Arabic.
    // A sale on the POS page opened from the dashboard shows in the figures
    // as soon as the dashboard is back.
    void figuresFollowAPosSale() {
        QVERIFY(TestEnv::signInWithCatalogue());
        storeSettings(fixtureMethods());
        openDashboard();
        QCOMPARE(tileValues().first(), QString("0"));
        click(home()->menuTile("pos"));
        auto *pos = qobject_cast<PosScreen *>(nav()->currentPage());
        QVERIFY(pos);
        QVERIFY(ScreenDriver::choose(pos->branchSelector()->choice(), "Main Street Store"));
        QTRY_VERIFY_WITH_TIMEOUT(!pos->gridState()->rows().empty() && !pos->gridState()->isLoading(), 8000);
        QVERIFY(ScreenDriver::clickRow(pos->productGrid()->productView(), 0));
        const QString total = Helper::formatCurrency(pos->state()->cart()->total());
        click(pos->cashButton());
        QDialog *receipt = ScreenDriver::waitForDialog();
        QVERIFY(receipt && ScreenDriver::answer(QStringLiteral("confirmNo")));
        QTRY_VERIFY(!pos->state()->isSubmitting());
        QVERIFY(nav()->pop());
        QTRY_COMPARE(tileValues().first(), QString("1"));
        QCOMPARE(tileValues().at(1), QStringLiteral("€ ") + total);
        QCOMPARE(tileValues().at(2), QStringLiteral("€ ") + total);
    }

    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        storeSettings(fixtureMethods());
        storeFixtureSales();
        Preferences::setString("language_code", language);
        openDashboard();
        QVERIFY(ScreenDriver::waitUntilClear(app_.root.get()));  // the entrance animations end
        save("dashboard" + suffix, picture());
        QCOMPARE(picture().size() / picture().devicePixelRatio(), QSize(1280, 800));
        // Every tile shows its whole title and value.
        for (AnimatedBlock *t : home()->statistics()->tiles()) {
            QVERIFY(!t->block()->titleLabel()->isElided());
            QVERIFY(!t->block()->valueLabel()->isElided());
            QVERIFY(t->block()->valueLabel()->geometry().bottom() < t->block()->height());
        }
        auto *body = home()->findChild<QScrollArea *>("homeBody");
        body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
        save("dashboard_bottom" + suffix, picture());
        body->verticalScrollBar()->setValue(0);

        click(home()->menuButton());
        QTRY_VERIFY(home()->drawer());
        QVERIFY(ScreenDriver::waitUntilClear(app_.root.get()));
        save("dashboard_drawer" + suffix, picture());
        QTest::keyClick(home()->drawer(), Qt::Key_Escape);
        QTRY_VERIFY(!home()->drawer());

        click(home()->menuTile("language"));
        QTRY_VERIFY(home()->languageDialog());
        save("dashboard_language" + suffix, picture());
        QTest::keyClick(home()->languageDialog(), Qt::Key_Escape);
        QTRY_VERIFY(!home()->languageDialog());

        click(home()->logoutButton());
        QTRY_VERIFY(pendingDialog());
        save("dashboard_pending_sync" + suffix, picture());
        click(pendingDialog()->action(PendingSyncDialog::Cancel));
        QTRY_VERIFY(!pendingDialog());

        // The wait dialog is a window of its own: drawn onto the picture where it stands.
        Override late;
        late.delayMs = 600;
        TestEnv::backend().setOverride("POST", kHomeDashboardApi + "/sell", late);
        click(home()->syncButton());
        QTRY_VERIFY(home()->syncWaitDialog() && home()->syncWaitDialog()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(home()->syncWaitDialog()));
        QVERIFY(ScreenDriver::waitUntilStill(home()->syncWaitDialog()));
        QImage shot = picture();
        {
            QPainter p(&shot);
            SyncWaitDialog *d = home()->syncWaitDialog();
            const QPoint at = d->mapToGlobal(QPoint(0, 0)) - app_.root->mapToGlobal(QPoint(0, 0));
            p.drawImage(at, d->grab().toImage());
            p.end();
        }
        save("dashboard_sync" + suffix, shot);
        waitForSyncEnd();
    }
};

TILLVORO_TEST(HomeDashboardTest, "home_dashboard")
#include "tst_home_dashboard.moc"
