// The staff tools in the application frame, driven like a user: the
// notifications ("/notify") loaded once across two visits and a failure
// shown centred; the alternate home page ("/home") with its badge, its zero
// tiles and its logout; the drawer's attendance button with its note
// dialog, a clock-in and clock-out, a failure that keeps the note, and a
// second press that sends nothing.
// Pictures: TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a build/tests/ui_tests staff_screens screenshots
#include "../core/home_test_data.h"
#include "helpers/helper.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "pages/home/alternate_home_screen.h"
#include "pages/home/home_dialogs.h"
#include "pages/home/home_drawer.h"
#include "pages/home/home_screen.h"
#include "pages/home/widgets/greeting_widget.h"
#include "pages/home/widgets/statistics.h"
#include "pages/layout.h"
#include "pages/my_app.h"
#include "pages/notifications/notify.h"
#include "pages/start_up.h"
#include "platform/position.h"
#include "platform/preferences.h"
#include "platform_doubles.h"
#include "states/home_state.h"
#include "states/notifications_cubit.h"
#include "test_env.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "toast_watch.h"
#include "test_registry.h"
#include "ui/app_bar.h"
#include "ui/screen_frame.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using backend::Json;
using backend::Override;

namespace {
// Base path of every backend route these cases override, count or inspect; each URL is built from
// it plus the route, so a check only matches if the app sends to the same path.
const QString kStaffScreensApi = QStringLiteral("/connector/api");

}  // namespace

// Qt Test class whose private slots are the cases; Qt Test calls init before and cleanup after
// each one, so every case starts its own application through start() and none sees another's
// windows, preferences or position source.
class StaffScreensTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;
    // Position double shared with the global PositionSource for one case; init installs a fresh
    // one and cleanup clears the global instance again.
    std::shared_ptr<RecordingPositionSource> position_;

    // Navigator of the running root window; only usable between start() and cleanup, which resets
    // app_.root.
    Navigator *nav() const { return app_.root->navigator(); }
    // Gives the Home page only when the top route is a Layout whose current page is a Home; on any
    // other page, such as after a push of "/notify", it returns nullptr, so callers check it or
    // wrap it in QVERIFY.
    Home *home() const {
        auto *layout = qobject_cast<Layout *>(nav()->currentPage());
        return layout ? qobject_cast<Home *>(layout->currentPage()) : nullptr;
    }
    // The language is stored before StartUp::run so the app starts in it; the fixed 1280x800 size
    // keeps the pictures the same size each run, and waiting for exposure makes later clicks land
    // on a drawn window.
    void start(const QString &language = "en") {
        Preferences::setString("language_code", language);
        app_ = StartUp::run(false);
        app_.root->resize(1280, 800);
        app_.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.root.get()));
    }
    // Replaces the whole route stack with "/layout", then waits until the home state has read an
    // attendance status, so the attendance cases start from a known clocked-in or clocked-out
    // state before pressing the button.
    void openDashboard() {
        QVERIFY(nav()->pushReplacementNamed("/layout"));
        QVERIFY(home());
        QTRY_VERIFY(home()->homeState()->state().attendanceStatus.has_value());
    }
    // Waits for visibility before clicking at the centre, since a hidden widget does not take the
    // click; a failed QVERIFY here leaves only this helper, and the failure is still recorded for
    // the case.
    void click(QWidget *w) {
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Opens the drawer and presses the attendance button: the note dialog.
    AttendanceNoteDialog *pressAttendance() {
        home()->openDrawer();
        HomeDrawer *drawer = home()->drawer();
        // Failures give nullptr instead of QVERIFY, which can only return from a void function;
        // every caller checks the result with QVERIFY.
        if (!drawer) return nullptr;
        QPushButton *b = drawer->attendanceButton();
        // Both waits allow up to 3 seconds, first for the button to show in the opening drawer and
        // then for the dialog, which may appear only after the event loop has run; the dialog is
        // read back through home() rather than from the click.
        if (!QTest::qWaitFor([&] { return b->isVisible(); }, 3000)) return nullptr;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        if (!QTest::qWaitFor([&] { return home()->noteDialog() != nullptr; }, 3000)) return nullptr;
        return home()->noteDialog();
    }
    // Saves a PNG only when TILLVORO_SCREENSHOT_DIR is set, creating the folder if needed; without
    // it screenshots() still runs all its checks and writes nothing.
    void save(const QString &name) {
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QVERIFY(app_.root->grab().toImage().save(dir + "/" + name + ".png"));
    }

private slots:
    // Fixes both precisions at 2 so amounts formatted by the app and by Helper::formatAmount in
    // the checks agree, signs in user 1, stores an empty settings array, and installs a position
    // source whose otherwise value 52.52, 13.405 gives the "52.52" latitude that clockInAndOut
    // expects in the clock-in body.
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::User, {}));
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
        Preferences::setInt("userId", 1);
        hometest::storeSettings(Json::array());
        position_ = std::make_shared<RecordingPositionSource>();
        position_->otherwise = GeoPosition{52.52, 13.405};
        PositionSource::setInstance(position_);
    }
    // The root window and the language object are reset first, then the global position source is
    // cleared, and the case waits until no modal widget remains before the fixture ends, so a
    // dialog left open cannot spill into the next case.
    void cleanup() {
        app_.root.reset();
        app_.language.reset();
        PositionSource::setInstance(nullptr);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        ScreenFixture::finish();
    }

    // Start-up makes no holder; the first visit of "/notify" does and loads
    // once; the second visit shows that result without asking again.
    void notificationsOnce() {
        // The 300 ms delay keeps the first load in flight, so the screen can still be seen in
        // "loading" right after the push and before it turns to "list".
        Override late;
        late.delayMs = 300;
        TestEnv::backend().setOverride("GET", kStaffScreensApi + "/notifications", late);
        start();
        // False before any visit: start-up alone creates no notifications holder.
        QVERIFY(!app_.root->hasNotifications());
        QVERIFY(nav()->pushNamed("/notify"));
        auto *screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), QString("Notifications"));
        QCOMPARE(screen->shownState(), QString("loading"));
        QTRY_COMPARE(screen->shownState(), QString("list"));
        QCOMPARE(screen->cards().size(), 3);
        QCOMPARE(screen->cards().first(),
                 (QPair<QString, QString>("Stock of Arabica Coffee Beans 1kg is low at Main Street Store", "2 hours ago")));
        // Popping and pushing again builds a new screen that shows "list" at once; the request
        // count of 1 proves the result came from the holder, not a second load.
        QVERIFY(nav()->pop());
        QVERIFY(nav()->pushNamed("/notify"));
        screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QCOMPARE(screen->shownState(), QString("list"));
        QCOMPARE(screen->cards().size(), 3);
        QCOMPARE(TestEnv::backend().count("GET", kStaffScreensApi + "/notifications"), 1);
    }

    // A notification whose link is null, or that has no icon, is shown
    // with the others: the list is not refused for it.
    void notificationWithoutLink() {
        // The backend's stored list is changed before start so the first load returns it: entry 1
        // gets a null link and entry 2 loses its icon_class, yet all three cards must still
        // appear.
        Json &list = TestEnv::backend().data("notifications");
        QVERIFY(list.size() == 3);
        list[1]["link"] = nullptr;
        list[2].erase("icon_class");
        start();
        QVERIFY(nav()->pushNamed("/notify"));
        auto *screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QVERIFY(screen);
        QTRY_COMPARE(screen->shownState(), QString("list"));
        QCOMPARE(screen->cards().size(), 3);
        QCOMPARE(screen->cards().first().first, QString("Stock of Arabica Coffee Beans 1kg is low at Main Street Store"));
    }

    // A user switch with the notifications opened: the logout drops the
    // holder, and the next user's visit asks the server again and shows only
    // what it answers for them.
    void notificationsEndWithTheSession() {
        start();
        QVERIFY(nav()->pushNamed("/notify"));
        auto *screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QTRY_COMPARE(screen->shownState(), QString("list"));
        QCOMPARE(screen->cards().size(), 3);
        QVERIFY(nav()->pop());
        QVERIFY(nav()->pushNamed("/home"));
        auto *page = qobject_cast<HomeScreen *>(nav()->currentPage());
        QVERIFY(page);
        click(page->logoutButton());
        // After the logout only "/login" is left on the stack and the holder is gone, so nothing
        // from the first user stays in memory.
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/login"});
        QVERIFY(!app_.root->hasNotifications());

        // The list is cut to its first entry with a new message before the second user signs in;
        // one card with that text, and a request count of 2 (one per session), prove the screen
        // shows the fresh answer and not the first user's three.
        Json &list = TestEnv::backend().data("notifications");
        list.erase(list.begin() + 1, list.end());
        list[0]["msg"] = "Your shift starts at 9";
        QVERIFY(!TestEnv::signInDirect("cashier", "cashier1234").isEmpty());
        QVERIFY(nav()->pushNamed("/notify"));
        screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QVERIFY(screen);
        QTRY_COMPARE(screen->shownState(), QString("list"));
        QCOMPARE(screen->cards().size(), 1);
        QCOMPARE(screen->cards().first().first, QString("Your shift starts at 9"));
        QCOMPARE(TestEnv::backend().count("GET", kStaffScreensApi + "/notifications"), 2);
    }

    void notificationsFailure() {
        Override o;
        o.status = 503;
        // With no times set the 503 answers every load until the overrides are cleared, so the
        // screen stays in "failed" and its centred reason and detail labels can be read.
        TestEnv::backend().setOverride("GET", kStaffScreensApi + "/notifications", o);
        start();
        QVERIFY(nav()->pushNamed("/notify"));
        auto *screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QTRY_COMPARE(screen->shownState(), QString("failed"));
        FailedView *failed = screen->frame()->failedView();
        QCOMPARE(failed->reasonLabel()->text(), QString("The server refused the request."));
        QCOMPARE(failed->detailLabel()->text(), QChar(0x2068) + QString("503 Service Unavailable") + QChar(0x2069));
        QVERIFY(failed->reasonLabel()->alignment() & Qt::AlignHCenter);
        // "retry" loads again, without a restart
        TestEnv::backend().clearOverrides();
        // Count 2 after the retry: the failed first load plus the retry, with no restart of the
        // screen or the app.
        click(failed->retryButton());
        QTRY_COMPARE(screen->shownState(), QString("list"));
        QCOMPARE(TestEnv::backend().count("GET", kStaffScreensApi + "/notifications"), 2);
        // a failure met earlier is tried again when the screen opens again
        QVERIFY(nav()->pop());
        // The one-shot 503 is spent on the retry asked of the shared cubit while no screen is
        // open, making request 3 and leaving it in failure; reopening "/notify" loads again as
        // request 4, which succeeds because times = 1 is used up.
        Override once;
        once.status = 503;
        once.times = 1;
        TestEnv::backend().setOverride("GET", kStaffScreensApi + "/notifications", once);
        NotificationsCubit::shared()->status()->retry();
        QTRY_VERIFY(NotificationsCubit::shared()->is<NotificationGetDataFailure>());
        QVERIFY(nav()->pushNamed("/notify"));
        screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QTRY_COMPARE(screen->shownState(), QString("list"));
        QCOMPARE(TestEnv::backend().count("GET", kStaffScreensApi + "/notifications"), 4);
    }

    // The messages' markup: emphasis drawn, every other tag and every link
    // left out, nothing shown as raw HTML or run.
    void notificationMarkup() {
        // Three messages test the markup rules: plain emphasis, a mix of script, link, image,
        // italic with a handler, a break and entities, and bare "<" signs that start no tag; the
        // labels keep only b, i, br and entities and escape the bare "<", while the cards' plain
        // text decodes entities and turns the break into a newline.
        Json &list = TestEnv::backend().data("notifications");
        list[0]["msg"] = "Faktura <b>#7012</b> byla zaplacena";
        list[1]["msg"] = "<script>alert(1)</script>Open <a href=\"file:///etc/passwd\">this</a> &amp; <img src=\"http://x/y.png\">"
                         "<i onmouseover=\"x()\">now</i><br>5 &lt; 6";
        list[2]["msg"] = "<Nabídka <VIP";
        start();
        QVERIFY(nav()->pushNamed("/notify"));
        auto *screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QTRY_COMPARE(screen->shownState(), QString("list"));
        const QList<QLabel *> labels = screen->findChildren<QLabel *>("notificationMessage");
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels[0]->textFormat(), Qt::RichText);
        QCOMPARE(labels[0]->text(), QString("Faktura <b>#7012</b> byla zaplacena"));
        QCOMPARE(labels[1]->text(), QString("Open this &amp; <i>now</i><br>5 &lt; 6"));
        QCOMPARE(labels[2]->text(), QString("&lt;Nabídka &lt;VIP"));
        QVERIFY(!labels[1]->openExternalLinks());
        QCOMPARE(screen->cards()[0].first, QString("Faktura #7012 byla zaplacena"));
        QCOMPARE(screen->cards()[1].first, QString("Open this & now\n5 < 6"));
        QCOMPARE(screen->cards()[2].first, QString("<Nabídka <VIP"));
    }

    // "/home": the badge follows the holder, the tiles read zero whatever
    // the sales, the logout waits for unsynced sales.
    void alternateHome() {
        // One unsynced sale of 50 paid in cash: the tiles must still read zero, and the logout
        // must be refused until the sale is deleted.
        hometest::SaleRow unsynced;
        unsynced.invoice = 50;
        unsynced.synced = 0;
        unsynced.payments = {{"cash", 50}};
        const qint64 id = hometest::addSale(unsynced);
        QVERIFY(id);
        start();
        QVERIFY(nav()->pushNamed("/home"));
        auto *page = qobject_cast<HomeScreen *>(nav()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->appBar()->title(), QString("Home"));
        // "3" matches the three notifications stored in the backend, read through the holder.
        QTRY_COMPARE(page->badge()->text(), QString("3"));
        QStringList values;
        for (AnimatedBlock *t : page->statistics()->tiles()) values << t->block()->valueLabel()->text();
        // no sales: a count of 0 and zero amounts in the business's form
        const QString zero = Helper::formatAmount(Money::zero());
        QCOMPARE(values, (QStringList{"0", zero, zero, zero}));
        QCOMPARE(page->greeting()->label()->text(), QString("Welcome ") + HomeScreen::greetingName());
        ToastWatch toasts;
        click(page->logoutButton());
        QTRY_COMPARE(toasts.texts, QStringList{translate("sync_all_sales_before_logout")});
        // After the refused logout userId is still 1 and prevUserId is unset; once the sale is
        // deleted the second logout moves 1 into prevUserId and removes userId.
        QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));
        QVERIFY(!Preferences::getInt("prevUserId"));
        QVERIFY(SellDatabase().deleteSell(id));
        click(page->logoutButton());
        QTRY_COMPARE(nav()->currentRouteName(), QString("/login"));
        QCOMPARE(Preferences::getInt("prevUserId"), std::optional<int>(1));
        QVERIFY(!Preferences::getString("userId"));
    }

    // The drawer's button: "Clock in", the note dialog focused on its field,
    // Enter sends; the server's message; then "Clock out" with the time since.
    void clockInAndOut() {
        start();
        openDashboard();
        AttendanceNoteDialog *dialog = pressAttendance();
        QVERIFY(dialog);
        // The title reads "Clock-in note" because the status read at start showed the user not
        // clocked in; after the clock-in the same press opens "Clock-out note".
        QCOMPARE(dialog->titleLabel()->text(), QString("Clock-in note"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->field()));
        ToastWatch toasts;
        QTest::keyClicks(dialog->field(), "Early shift");
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE(toasts.texts, QStringList{"Clocked in successfully"});
        QTRY_VERIFY(!home()->homeState()->state().clocking);
        // The last POST to clock-in carries the typed note, the address and the latitude, which is
        // sent as the string "52.52" built from the position double.
        const Json body = TestEnv::backend().requests("POST", kStaffScreensApi + "/clock-in").last().json;
        QCOMPARE(body["clock_in_note"], Json("Early shift"));
        QCOMPARE(body["ip_address"], Json("203.0.113.7"));
        QCOMPARE(body["latitude"], Json("52.52"));
        home()->openDrawer();
        QTRY_COMPARE(home()->drawer()->attendanceButton()->text(), QString("Clock out"));
        // "0:00:0" means under ten seconds since the clock-in, e.g. "0:00:03".
        QVERIFY(home()->drawer()->attendanceElapsed()->text().startsWith("0:00:0"));
        home()->closeDrawer();
        // Waits until the drawer is destroyed, because pressAttendance opens it again and reads
        // the button from the new one.
        QTRY_VERIFY(!home()->drawer());
        dialog = pressAttendance();
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), QString());  // cleared after the clock-in
        QCOMPARE(dialog->titleLabel()->text(), QString("Clock-out note"));
        click(dialog->action(AttendanceNoteDialog::Ok));
        QTRY_COMPARE(toasts.texts.last(), QString("Clocked out successfully"));
        QTRY_COMPARE(home()->homeState()->state().attendanceStatus, std::optional<bool>(false));
    }

    // A failing clock-in says so and keeps the note for the next try; a
    // second press while one runs sends nothing more.
    void failureAndDoublePress() {
        start();
        openDashboard();
        Override o;
        // Drop with times = 1: the first clock-in gets no answer, and any later one goes through
        // normally.
        o.drop = true;
        o.times = 1;
        TestEnv::backend().setOverride("POST", kStaffScreensApi + "/clock-in", o);
        AttendanceNoteDialog *dialog = pressAttendance();
        QVERIFY(dialog);
        ToastWatch toasts;
        QTest::keyClicks(dialog->field(), "Late shift");
        click(dialog->action(AttendanceNoteDialog::Ok));
        QTRY_COMPARE(toasts.texts,
                     QStringList{"The server did not confirm this. Your note is kept; the button shows what the server reports now."});
        QTRY_VERIFY(!home()->homeState()->state().clocking);
        // After the failure the note stays in the home state, and the next dialog opens with it
        // already filled in.
        QCOMPARE(home()->homeState()->state().note, QString("Late shift"));

        // The 600 ms delay keeps the second clock-in running, so the drawer can be checked
        // mid-request: the button is disabled and a click on it opens no dialog; the count of 2 is
        // the dropped try plus this one, with no third.
        Override late;
        late.delayMs = 600;
        TestEnv::backend().setOverride("POST", kStaffScreensApi + "/clock-in", late);
        dialog = pressAttendance();
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), QString("Late shift"));
        click(dialog->action(AttendanceNoteDialog::Ok));
        QTRY_VERIFY(home()->homeState()->state().clocking);
        home()->openDrawer();
        QTRY_VERIFY(home()->drawer());
        QVERIFY(!home()->drawer()->attendanceButton()->isEnabled());
        QTest::mouseClick(home()->drawer()->attendanceButton(), Qt::LeftButton);
        QVERIFY(!home()->noteDialog());
        QTRY_VERIFY_WITH_TIMEOUT(!home()->homeState()->state().clocking, 5000);
        QCOMPARE(TestEnv::backend().count("POST", kStaffScreensApi + "/clock-in"), 2);
        QCOMPARE(home()->homeState()->state().attendanceStatus, std::optional<bool>(true));
    }

    // A clock-in whose answer is lost after the server took it: the status
    // read shows it made, the user is told so, and the clock-in note is done
    // with: the clock-out dialog opens empty and sends its own note; in
    // English and in Arabic.
    void unclearClockInApplied_data() {
        // Each row runs the case once per language; translate() gives the expected texts in
        // whichever language the app started in.
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void unclearClockInApplied() {
        QFETCH(QString, language);
        start(language);
        openDashboard();
        Override lost;
        // applyFirst with drop: the server records the clock-in but its answer is lost, so only
        // the later status read shows it was made.
        lost.applyFirst = true;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", kStaffScreensApi + "/clock-in", lost);
        AttendanceNoteDialog *dialog = pressAttendance();
        QVERIFY(dialog);
        ToastWatch toasts;
        QTest::keyClicks(dialog->field(), "Shift start <A&B>");
        click(dialog->action(AttendanceNoteDialog::Ok));
        QTRY_COMPARE(toasts.texts, QStringList{translate("attendance_recorded_late")});
        QTRY_VERIFY(!home()->homeState()->state().clocking);
        QCOMPARE(home()->homeState()->state().attendanceStatus, std::optional<bool>(true));
        // Once the clock-in is known to be made the note is cleared, and the clock-in count stays
        // at 1, so nothing is sent twice.
        QCOMPARE(home()->homeState()->state().note, QString());
        dialog = pressAttendance();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), translate("check_out_note"));
        QCOMPARE(dialog->field()->text(), QString());
        QTest::keyClicks(dialog->field(), "Shift end");
        click(dialog->action(AttendanceNoteDialog::Ok));
        QTRY_COMPARE(home()->homeState()->state().attendanceStatus, std::optional<bool>(false));
        QCOMPARE(TestEnv::backend().requests("POST", kStaffScreensApi + "/clock-out").last().json["clock_out_note"],
                 Json("Shift end"));
        QCOMPARE(TestEnv::backend().count("POST", kStaffScreensApi + "/clock-in"), 1);
    }

    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, language);
        // The suffix is empty for English and "_ar" for Arabic, giving names such as
        // "notifications.png" and "notifications_ar.png".
        const QString suffix = language == "en" ? QString() : "_" + language;
        // One open attendance record for user 1 makes the drawer show a clock-out with its elapsed
        // time; the clock lambda then fixes the current time, so each run draws the same elapsed
        // value.
        TestEnv::backend().data("attendance") =
            Json::array({Json{{"id", 1}, {"user_id", 1}, {"clock_in_time", "2026-01-27 08:30:00"}, {"clock_out_time", nullptr}}});
        start(language);
        openDashboard();
        home()->homeState()->clock = [] { return QDateTime(QDate(2026, 1, 27), QTime(12, 47, 21)); };
        home()->openDrawer();
        QTRY_VERIFY(home()->drawer() && home()->drawer()->attendanceButton()->isVisible());
        QVERIFY(ScreenDriver::waitUntilClear(app_.root.get()));
        save("drawer_attendance" + suffix);
        home()->closeDrawer();
        QTRY_VERIFY(!home()->drawer());
        AttendanceNoteDialog *dialog = pressAttendance();
        QVERIFY(dialog);
        // insert() fills the field directly for the picture; Escape then closes the dialog without
        // sending anything.
        dialog->field()->insert(language == "en" ? QString("Leaving for the bank") : QString::fromUtf8("ذاهب إلى البنك"));
        save("attendance_note" + suffix);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!home()->noteDialog());

        QVERIFY(nav()->pushNamed("/notify"));
        auto *screen = qobject_cast<NotificationScreen *>(nav()->currentPage());
        QTRY_COMPARE(screen->shownState(), QString("list"));
        QVERIFY(ScreenDriver::waitUntilClear(app_.root.get()));
        save("notifications" + suffix);
        QVERIFY(nav()->pushNamed("/home"));
        QVERIFY(ScreenDriver::waitUntilClear(app_.root.get()));  // the entrance animations end
        save("alternate_home" + suffix);
    }
};

// Registers the class under "staff_screens", the name given on the command line in the header's
// example.
TILLVORO_TEST(StaffScreensTest, "staff_screens")
#include "tst_staff_screens.moc"
