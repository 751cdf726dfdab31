#pragma once
// The staff tools' road of the fault matrix: the attendance status read,
// the public IP lookup, clock-in and clock-out from the dashboard's drawer,
// the expense categories and the expense from the expense form, and the
// notifications list; each call under every fault, through the real screens
// in the application frame.
//
// Every pair: the screen settles, a message the cashier can read is shown
// (the status read shows none: the button then offers "check_in"), what was
// typed is still there, the local sales and settings of before are still
// there; then the faults are cleared and the cashier does it again: it
// works, and nothing is recorded twice on the server (a request the server
// took although its answer was lost is told as "not confirmed", and is then
// not sent again blindly: the button follows the server, the expense form
// says the outcome is unknown).
#include "fault_matrix.h"
#include "ui/screen_frame.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "helpers/helper.h"
#include "locale/app_language.h"
#include "apis/system.h"
#include "pages/expenses/expense.h"
#include "pages/home/home_dialogs.h"
#include "pages/home/home_drawer.h"
#include "pages/home/home_screen.h"
#include "pages/layout.h"
#include "pages/my_app.h"
#include "pages/notifications/notify.h"
#include "pages/start_up.h"
#include "platform/position.h"
#include "platform/preferences.h"
#include "platform/public_ip.h"
#include "states/home_state.h"
#include "states/notifications_cubit.h"
#include "ui/choice_box.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace staffroad {

using faultmatrix::Call;
using faultmatrix::Check;
using faultmatrix::Fault;

inline const QString kApi = QStringLiteral("/connector/api");

inline QList<Call> attendanceCalls() {
    return {
        {"attendance status", "GET", kApi + "/get-attendance/1"},
        {"public IP lookup", "GET", "/ip-echo"},
        {"clock-in", "POST", kApi + "/clock-in"},
        {"clock-out", "POST", kApi + "/clock-out"},
    };
}
inline QList<Call> expenseCalls() {
    return {
        {"expense categories", "GET", kApi + "/expense-categories"},
        {"expense", "POST", kApi + "/expense"},
    };
}
inline QList<Call> notificationCalls() { return {{"notifications", "GET", kApi + "/notifications"}}; }

// The context of one pair.
struct Round {
    StartUp::Application app;
    std::shared_ptr<RecordingPositionSource> position;
    int userId = 0;

    Navigator *nav() const { return app.root->navigator(); }
    Home *home() const {
        auto *layout = qobject_cast<Layout *>(nav()->currentPage());
        return layout ? qobject_cast<Home *>(layout->currentPage()) : nullptr;
    }
    void close() {
        app.root.reset();
        app.language.reset();
    }
};

// A clean client signed in with the settings and catalogue, the matrix's
// time-outs, a position, and the application frame shown.
inline bool prepareRound(Round &round) {
    round.close();
    if (!TestEnv::start(TestEnv::UserAndCatalogue)) return false;
    TestEnv::backend().data("customers")["generated"] = 0;
    QCoro::waitFor(PaymentAccounts().get());
    Http::setTimeoutMs(faultmatrix::timeoutMs);
    PublicIpLookup::setTimeoutMs(faultmatrix::timeoutMs);
    round.userId = currentUserId().value_or(0);
    Preferences::setInt("userId", round.userId);
    round.position = std::make_shared<RecordingPositionSource>();
    round.position->otherwise = GeoPosition{52.52, 13.405};
    PositionSource::setInstance(round.position);
    round.app = StartUp::run(false);
    round.app.root->resize(1280, 800);
    round.app.root->show();
    return QTest::qWaitForWindowExposed(round.app.root.get()) && round.userId > 0;
}

inline Check storedKept(const faultmatrix::Snapshot &before, const faultmatrix::Snapshot &after, faultmatrix::Tally &tally) {
    FM_CHECK_RETURN(faultmatrix::salesKept(before, after, &tally.lost));
    return faultmatrix::settingsKept(before, after);
}

// The user's attendance records at the back end: how many, how many open.
inline int records() { return int(TestEnv::backend().data("attendance").size()); }
inline int openRecords() {
    int n = 0;
    for (const Json &r : TestEnv::backend().data("attendance"))
        if (backend::member(r, "clock_out_time").is_null()) ++n;
    return n;
}

// ---- attendance -------------------------------------------------------------

// The dashboard shown and its status read.
inline Home *openDashboard(Round &round) {
    if (!round.nav()->pushReplacementNamed("/layout")) return nullptr;
    Home *home = round.home();
    if (!home || !QTest::qWaitFor([&] { return home->homeState()->state().attendanceStatus.has_value(); }, 10000))
        return nullptr;
    return home;
}

// Opens the drawer and presses the attendance button; the note dialog.
inline AttendanceNoteDialog *pressAttendance(Home *home) {
    home->openDrawer();
    if (!home->drawer()) return nullptr;
    QPushButton *b = home->drawer()->attendanceButton();
    if (!QTest::qWaitFor([&] { return b->isVisible() && b->isEnabled(); }, 3000)) return nullptr;
    if (!ScreenDriver::click(b)) return nullptr;
    if (!QTest::qWaitFor([&] { return home->noteDialog() != nullptr; }, 3000)) return nullptr;
    return home->noteDialog();
}

// The status read fails: the dashboard settles and offers "check_in"; with
// the fault cleared a clock-in records one attendance.
inline void statusRead(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    MessageWatch watch;
    Home *home = nullptr;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return (home = openDashboard(round)) != nullptr; },
                          .idle = [&] { return !home->homeState()->state().clocking; },
                          .told = false}));  // the dashboard offers "check_in" without a word
    QCOMPARE(home->homeState()->state().attendanceStatus, std::optional<bool>(false));
    QCOMPARE(home->homeState()->attendanceLabelKey(), QString("check_in"));
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    AttendanceNoteDialog *dialog = pressAttendance(home);
    QVERIFY(dialog);
    ScreenDriver::click(dialog->action(AttendanceNoteDialog::Ok));
    QVERIFY(QTest::qWaitFor([&] { return home->homeState()->state().attendanceStatus == std::optional<bool>(true); }, 10000));
    FM_VERIFY(settle([&] { return !home->homeState()->state().clocking; }));
    QCOMPARE(records(), 1);
}

// A clock-in or clock-out whose IP lookup or request fails: the cashier is
// told, the note stays for the next press; cleared, the next press (or the
// status read after a request the server took) leaves exactly one record in
// the wanted state.
inline void clock(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const bool out = call.name == "clock-out";
    if (out)
        TestEnv::backend().data("attendance") = Json::array(
            {Json{{"id", 1}, {"user_id", round.userId}, {"clock_in_time", "2026-01-27 08:30:00"}, {"clock_out_time", nullptr}}});
    const Snapshot before = Snapshot::of(round.userId);
    Home *home = openDashboard(round);
    QVERIFY(home);
    QCOMPARE(home->homeState()->state().attendanceStatus, std::optional<bool>(out));
    FM_VERIFY(settle());
    AttendanceNoteDialog *dialog = pressAttendance(home);
    QVERIFY(dialog);
    const QString note = QStringLiteral("Shift %1").arg(fault.name);
    ScreenDriver::type(dialog->field(), note);

    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { ScreenDriver::click(dialog->action(AttendanceNoteDialog::Ok)); return true; },
                          .idle = [&] { return !home->homeState()->state().clocking && !watch.texts().isEmpty(); }}));
    // The note stays for the next press, unless the status read after the
    // request shows that the server took it: then it is done with.
    const bool applied = home->homeState()->state().attendanceStatus == std::optional<bool>(!out);
    QCOMPARE(home->homeState()->state().note, applied ? QString() : note);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    // The server may have taken the lost request: the button follows what
    // it reports, and only a request it did not take is sent again.
    QCoro::waitFor(home->homeState()->checkIOButtonDisplay());
    if (home->homeState()->state().attendanceStatus == std::optional<bool>(out)) {
        dialog = pressAttendance(home);
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), note);
        ScreenDriver::click(dialog->action(AttendanceNoteDialog::Ok));
        QVERIFY(QTest::qWaitFor([&] { return home->homeState()->state().attendanceStatus == std::optional<bool>(!out); }, 10000));
    }
    FM_VERIFY(settle([&] { return !home->homeState()->state().clocking; }));
    QCOMPARE(records(), 1);
    QCOMPARE(openRecords(), out ? 0 : 1);
}

// ---- expenses -------------------------------------------------------------------

inline Expense *openExpense(Round &round) {
    if (!round.nav()->pushNamed("/expense")) return nullptr;
    return qobject_cast<Expense *>(round.nav()->currentPage());
}
inline bool fill(Expense *form, const QString &note) {
    using Field = ExpenseState::Field;
    if (!ScreenDriver::choose(form->choice(Field::Location), "Main Street Store")) return false;
    if (!QTest::qWaitFor([&] { return form->choice(Field::Category)->count() > 1; }, 5000)) return false;
    if (!ScreenDriver::choose(form->choice(Field::Category), "Rent")) return false;
    ScreenDriver::type(form->expenseAmountField(), "850");
    ScreenDriver::type(form->noteField(), note);
    return true;
}
inline int serverExpenses(const QString &note) {
    int n = 0;
    for (const Json &e : TestEnv::backend().data("expenses"))
        if (QString::fromStdString(backend::member(e, "additional_notes").is_string() ? e["additional_notes"].get<std::string>()
                                                                                      : std::string()) == note)
            ++n;
    return n;
}

// The categories cannot be read at the opening: the failed view says why;
// "retry" reads them, and the expense goes through once.
inline void categories(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    MessageWatch watch;
    Expense *form = nullptr;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return (form = openExpense(round)) != nullptr; },
                          .idle = [&] { return form->frame()->shownPage() == QLatin1String("failed"); },
                          .shown = [&] { return form->frame()->failedView()->reasonLabel()->text(); }}));
    QVERIFY(form->state()->categoriesFailed());
    QCOMPARE(form->choice(ExpenseState::Field::Category)->count(), 1);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(form->frame()->failedView()->retryButton()));
    FM_VERIFY(settle([&] { return form->formShown(); }));
    const QString note = QStringLiteral("Rent %1").arg(fault.name);
    QVERIFY(fill(form, note));
    QVERIFY(!form->state()->categoriesFailed());
    ScreenDriver::click(form->submitButton());
    QVERIFY(QTest::qWaitFor([&] { return round.nav()->currentPage() != form; }, 10000));
    FM_VERIFY(settle());
    QCOMPARE(serverExpenses(note), 1);
}

// The expense is not confirmed: the form stays with everything typed; a
// refusal or a request that never arrived is sent again and recorded once;
// one the server took although its answer was lost is told as unknown.
inline void expense(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    Expense *form = openExpense(round);
    QVERIFY(form);
    QVERIFY(QTest::qWaitFor([&] { return form->formShown(); }, 5000));
    const QString note = QStringLiteral("Rent %1").arg(fault.name);
    QVERIFY(fill(form, note));
    QList<Typed> typed{{form->expenseAmountField(), "850"}};

    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { ScreenDriver::click(form->submitButton()); return true; },
                          .idle = [&] { return form->formShown() && !watch.texts().isEmpty(); }}));
    QCOMPARE(round.nav()->currentPage(), static_cast<QWidget *>(form));
    FM_VERIFY(typedKept(typed));
    QCOMPARE(form->noteField()->toPlainText(), note);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    waitPastGrace(call, fault);
    // Sent again, or found at the server when it took the lost request:
    // the form closes and the expense is there once.
    ScreenDriver::click(form->submitButton());
    QVERIFY(QTest::qWaitFor([&] { return round.nav()->currentPage() != form; }, 10000));
    FM_VERIFY(settle());
    QCOMPARE(serverExpenses(note), 1);
}

// The expense under each way of losing the answer after the server made it:
// one expense at the back end in the end, sent once, the form closed.
inline void expenseOnce(const Call &call, const faultmatrix::OnceCase &once, Round &round) {
    using namespace faultmatrix;
    const QString note = QStringLiteral("Rent once %1").arg(once.name);
    QPointer<Expense> form;
    OnceRoad road;
    road.offered = [&] {
        using Field = ExpenseState::Field;
        return form && form->submitButton()->text() == ExpenseState::text("check_with_server") &&
               form->choice(Field::Location)->currentText() == "Main Street Store" &&
               form->choice(Field::Category)->currentText() == "Rent" && form->expenseAmountField()->text() == "850" &&
               form->noteField()->toPlainText() == note;
    };
    road.open = [&] {
        form = openExpense(round);
        return form && QTest::qWaitFor([&] { return form->formShown(); }, 5000) && (road.offered() || fill(form, note));
    };
    road.press = [&] { ScreenDriver::click(form->submitButton()); };
    road.idle = [&] { return !form || form->formShown(); };
    road.done = [&] { return !form || round.nav()->currentPage() != form.data(); };
    road.records = [&] { return serverExpenses(note); };
    road.restart = [&] {
        round.close();
        round.app = StartUp::run(false);
        round.app.root->show();
    };
    MessageWatch watch;
    FM_VERIFY(exactlyOnce(call, once, road, watch));
    FM_VERIFY(settle());
}

// ---- notifications -------------------------------------------------------------

// The one load fails: the failed view shows the reason, no spinner stays,
// the count stays 0; its "retry" loads them, without a restart.
inline void notifications(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    MessageWatch watch;
    NotificationScreen *screen = nullptr;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] {
                              screen = round.nav()->pushNamed("/notify") ? qobject_cast<NotificationScreen *>(round.nav()->currentPage())
                                                                         : nullptr;
                              return screen != nullptr;
                          },
                          .idle = [&] { return screen->shownState() != "loading"; },
                          .shown = [&] { return screen->frame()->failedView()->reasonLabel()->text(); }}));
    QCOMPARE(screen->shownState(), QString("failed"));
    QCOMPARE(screen->cubit()->count(), 0);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(screen->frame()->failedView()->retryButton()));
    QVERIFY(QTest::qWaitFor([&] { return screen->shownState() == "list"; }, 10000));
    QCOMPARE(screen->cards().size(), 3);
    FM_VERIFY(settle());
}

inline void runPair(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    tally.tried(call, fault);
    if (call.name == "attendance status") statusRead(call, fault, round, tally);
    else if (call.name == "public IP lookup" || call.name == "clock-in" || call.name == "clock-out") clock(call, fault, round, tally);
    else if (call.name == "expense categories") categories(call, fault, round, tally);
    else if (call.name == "expense") expense(call, fault, round, tally);
    else notifications(call, fault, round, tally);
}

}  // namespace staffroad

// The matrix of the staff road over the given calls, as a QtTest object.
// With onceCalls, the writes among them are also tried under each way of
// losing the answer after the server made the record (the "once" rows).
std::unique_ptr<QObject> staffFaults(const QString &road, const QList<faultmatrix::Call> &calls,
                                     const QList<faultmatrix::Call> &onceCalls = {});
