#pragma once
// The sign-in road of the fault matrix: the login screen's sign-in and the
// whole set-up after it, call by call, driven through the real screens.
#include "config.h"
#include "apis/customer_api.h"
#include "fault_matrix.h"
#include "screen_driver.h"
#include "states/login_cubit.h"
#include "locale/my_localizations.h"
#include "pages/sales/sales.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "platform/preferences.h"
#include <QPushButton>

namespace signinroad {

using faultmatrix::Call;
using faultmatrix::Check;

inline const QString kApi = QStringLiteral("/connector/api");
inline const QString kUser = QStringLiteral("demo");
inline const QString kPassword = QStringLiteral("demo1234");

// The server calls of a sign-in, in the order they are made. A fault hits
// every request of its call (the network stack sends a GET again once when
// a kept-alive connection closes, so spoiling one request would only test
// that resend). The user record is fetched twice from one path: first by the
// set-up, then for the permissions by the settings download, so the
// permissions' fault lets the first through. The catalogue has five pages
// and the customer list four: page 3 and page 2 are middle pages; the first
// request of each is its first page (for the customers, the page count).
inline QList<Call> settingsCalls() {
    return {
        {"login", "POST", "/oauth/token"},
        {"user fetch", "GET", kApi + "/user/loggedin"},
        {"business", "GET", kApi + "/business-details"},
        {"permissions", "GET", kApi + "/user/loggedin", 1},
        {"taxes", "GET", kApi + "/tax"},
        {"branches", "GET", kApi + "/business-location"},
        {"brands", "GET", kApi + "/brand"},
        {"categories", "GET", kApi + "/taxonomy"},
        {"payment methods", "GET", kApi + "/payment-methods"},
        {"payment accounts", "GET", kApi + "/payment-accounts"},
    };
}
inline QList<Call> downloadCalls() {
    return {
        {"catalogue first page", "GET", kApi + "/variation"},
        {"catalogue middle page", "GET", kApi + "/variation?page=3"},
        {"customer page count", "GET", kApi + "/contactapi"},
        {"customer middle page", "GET", kApi + "/contactapi?page=2"},
    };
}
inline QList<Call> calls() { return settingsCalls() + downloadCalls(); }

// The settings the counter can work without: their failures are absorbed
// and the sign-in goes on with what was stored before.
inline bool optional(const Call &call) {
    return QStringList{"brands", "categories", "payment methods", "payment accounts"}.contains(call.name);
}

// The login screen of a driver, typed into and pressed.
class LoginDriver {
public:
    explicit LoginDriver(ScreenDriver &driver) : driver_(driver) {}

    LoginScreen *screen() const { return driver_.page<LoginScreen>(); }
    QString route() const { return driver_.route(); }

    bool open() {
        if (!driver_.open(QStringLiteral("/login")) || !screen()) return false;
        return QTest::qWaitFor([this] { return screen()->usernameField()->hasFocus(); }, 3000);
    }
    void typeCredentials(const QString &user = kUser, const QString &password = kPassword) {
        ScreenDriver::type(screen()->usernameField(), user);
        ScreenDriver::type(screen()->passwordField(), password);
        typed_ = {{screen()->usernameField(), user}, {screen()->passwordField(), password}};
    }
    bool pressLogin() { return ScreenDriver::click(screen()->loginButton()); }
    const QList<faultmatrix::Typed> &typed() const { return typed_; }

    // Settled after a press: the main layout is shown, or the login screen
    // is idle again; and nothing is up on screen.
    Check settle() {
        return faultmatrix::settle([this] {
            if (route() == QStringLiteral("/layout")) return true;
            return screen() && !screen()->cubit()->isBusy();
        });
    }

    // The login screen after a failed sign-in: still there, usable, with
    // what was typed.
    Check stayedUsable() {
        if (route() != QStringLiteral("/login") || !screen())
            return Check::fail(QStringLiteral("the screen moved on to %1").arg(route()));
        if (screen()->waitDialog()) return Check::fail(QStringLiteral("the wait dialog is still there"));
        if (!screen()->loginButton()->isEnabled() || screen()->busyIndicator()->isVisible())
            return Check::fail(QStringLiteral("the login button is still busy"));
        return faultmatrix::typedKept(typed_);
    }

    // The sales tab's sync (it uploads the waiting sales and nothing else),
    // pressed and waited for until it has told how it ended.
    Check syncSales(faultmatrix::MessageWatch &watch) {
        auto *layout = driver_.page<Layout>();
        if (!layout) return Check::fail(QStringLiteral("not on the main layout"));
        FM_CHECK_RETURN(faultmatrix::settle());
        if (!ScreenDriver::click(layout->tabBar()->item(2))) return Check::fail(QStringLiteral("no sales tab"));
        Sales *sales = nullptr;
        if (!QTest::qWaitFor([&] { return (sales = qobject_cast<Sales *>(layout->currentPage())) != nullptr; }, 3000))
            return Check::fail(QStringLiteral("the sales tab did not open"));
        FM_CHECK_RETURN(faultmatrix::settle());
        watch.clear();
        if (!ScreenDriver::click(sales->syncButton())) return Check::fail(QStringLiteral("the sync button cannot be pressed"));
        const QString done = translate(QStringLiteral("sync_completed"));
        if (!QTest::qWaitFor([&] { return watch.texts().contains(done); }, 60000))
            return Check::fail(QStringLiteral("the sync ended with: %1").arg(watch.texts().join(" | ")));
        return faultmatrix::settle();
    }

private:
    ScreenDriver &driver_;
    QList<faultmatrix::Typed> typed_;
};

// The customers' later pages come after the sign-in has gone on: what a
// sign-in left is read once the last of them is in (or the download ended).
inline faultmatrix::Check customersSettled() {
    if (QTest::qWaitFor([] { return !CustomerApi::downloadsRunning(); }, 30000)) return {};
    return faultmatrix::Check::fail(QStringLiteral("the customer download still runs"));
}

// A round of the road: a clean client with the matrix's time-out, and a
// short customer list in four pages.
inline void prepareRound() {
    TestEnv::reset();
    Http::setTimeoutMs(faultmatrix::timeoutMs);
    // One catalogue page at a time: a page asked ahead waits for the staging
    // of the pages before it, and with the back end in this same thread that
    // wait counts against the matrix's short time-out.
    Config::pagesInFlight = 1;
    TestEnv::backend().data("customers")["generated"] = 80;
    TestEnv::backend().data("customers")["page_size"] = 25;
}

// One pair through the login screen. The fault armed, the demo user signs
// in: a required call's failure leaves the login screen usable with what was
// typed, a message the cashier can read and nobody signed in; an optional
// call's is absorbed and the main layout opens. Either way what the user's
// file held before is all still there. Then the faults are cleared: the next
// press signs in and leaves the catalogue and customers of `reference`; when
// sales waited for upload, the sales tab's sync uploads each of them once.
inline void runPair(const Call &call, const faultmatrix::Fault &fault, faultmatrix::Tally &tally,
                    const faultmatrix::Snapshot &reference) {
    using namespace faultmatrix;
    auto &b = TestEnv::backend();
    const Snapshot before = Snapshot::of(1);
    const int serverBefore = b.saleCount();
    tally.tried(call, fault);
    tally.saved += int(before.sales.size());
    arm(call, fault);

    ScreenDriver driver;
    LoginDriver login(driver);
    QVERIFY(login.open());
    login.typeCredentials();
    MessageWatch watch;
    QVERIFY(login.pressLogin());
    FM_VERIFY(login.settle());
    if (optional(call)) {
        QCOMPARE(login.route(), QString("/layout"));
    } else {
        FM_VERIFY(login.stayedUsable());
        FM_VERIFY(messageShown(watch));
        qInfo().noquote() << "shown:" << watch.last();
        QCOMPARE(Preferences::getInt("userId"), std::nullopt);
        QCOMPARE(currentUserId(), std::nullopt);
    }
    const Snapshot after = Snapshot::of(1);
    FM_VERIFY(salesKept(before, after, &tally.lost));
    FM_VERIFY(catalogueKept(before, after));
    FM_VERIFY(settingsKept(before, after));

    clearFaults(call, fault);
    // The faults gone, the user goes on against a quiet server with the
    // usual time-out: a busy machine must not turn the sync that follows
    // into a time-out of its own.
    Http::setTimeoutMs(TestEnv::httpTimeoutMs);
    if (login.route() == QStringLiteral("/login")) {
        QVERIFY(login.pressLogin());
        FM_VERIFY(login.settle());
        QCOMPARE(login.route(), QString("/layout"));
    }
    FM_VERIFY(settle());
    if (before.unsynced() > 0) FM_VERIFY(login.syncSales(watch));
    FM_VERIFY(customersSettled());
    const Snapshot signedIn = Snapshot::of(1);
    FM_VERIFY(salesKept(before, signedIn, &tally.lost));
    FM_VERIFY(catalogueKept(reference, signedIn));
    FM_VERIFY(settingsKept(before, signedIn));
    QCOMPARE(signedIn.unsynced(), 0);
    FM_VERIFY(noSaleDoubled(before, serverBefore, &tally.doubled));
}

}  // namespace signinroad
