#pragma once
#include "json.h"
#include "money.h"
#include "platform/position.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <variant>

class AppLanguage;

// The places the dashboard's drawer entries and menu tiles lead to.
enum class HomeEntry {
    Language,
    Expenses,
    ContactPayment,
    FollowUps,
    FieldForce,
    Contacts,
    Shipment,
    Purchases,
    Payments,
    Reports,
    Settings,
    Pos,
};

// One drawer entry or menu tile: its icon, its name (a translation key) and
// what choosing it does.
struct MenuItem {
    QString icon;
    QString name;
    HomeEntry entry;
};

// What the screen does when an entry or tile is chosen (HomeState::open).
struct OpenRoute {
    QString name;  // pushed by name, without argument
};
struct OpenPosScreen {};        // the POS screen as a page of its own
struct OpenLanguageDialog {};
struct ShowNotice {
    QString text;  // already translated ("check_connectivity" when offline)
};
struct DoNothing {};
using EntryAction = std::variant<OpenRoute, OpenPosScreen, OpenLanguageDialog, ShowNotice, DoNothing>;

// The next step of a logout (HomeState::handleLogout and the dialog choices).
struct LoggedOut {};  // "prevUserId" written, "userId" removed: show "/login"
struct AskPendingSync {
    int unsynced = 0;  // the pending-sync dialog: "sync", "logout_without_sync", "cancel"
};
struct LogoutFailed {
    QString message;  // "Error during logout: " + why; the user stays signed in
};
using LogoutStep = std::variant<LoggedOut, AskPendingSync, LogoutFailed>;

// One line of the payment summary: the method's label as stored in
// "payment_methods" and the sum of its non-return payment lines.
struct PaymentSummaryRow {
    QString label;
    Money total;
};

// Everything the dashboard shows, published by HomeState after each change.
struct HomeData {
    static constexpr int methodCount = 8;
    // The payment-method keys of the method totals, in the order they are tested.
    static const std::array<const char *, methodCount> &methodKeys();

    Json user = Json::object();  // the stored "loggedInUser"
    QString displayName;         // surname, a blank, first name
    QString currencySymbol;
    QString languageCode;        // the current value of the language dialog

    std::optional<int> numberOfSales;  // null until the sales are read
    Money salesAmount;                 // sum of invoice_amount
    // Per sale what it kept: its non-return payments less its return lines
    // (less its change given back while the server has not answered with
    // the return line), summed.
    Money paidAmount;
    Money dueAmount;                   // sum of pending_amount
    // Per method what was kept: the method's lines less the returns made
    // in it (change is given back in cash).
    std::array<Money, methodCount> methodTotals{};
    Json paymentRows = Json::array();  // {"key": method, "value": amount} per non-return line read
    QList<PaymentSummaryRow> summaryRows;
    bool summaryReady = false;  // every payment line has been read and summed

    bool expenseEntry = false;         // the user holds "all_expense.access" or "view_own_expense"
    bool attendancePermission = false; // the user may clock in and out from here
    bool syncing = false;              // a manual sync runs (the wait dialog is up)

    // Attendance (the drawer's clock-in / clock-out button).
    std::optional<bool> attendanceStatus;  // null: no button (not read yet, or no permission); true: clocked in
    QDateTime checkInTime;                 // the page's start, until a record's clock_in_time is read
    std::optional<GeoPosition> position;   // the last position obtained on this page
    // The note input of the dialog of one direction: typed for a clock-in
    // (noteClockedIn false) or a clock-out (true); the other dialog starts empty.
    QString note;
    bool noteClockedIn = false;
    bool clocking = false;                 // a clock flow runs (a second press does nothing)
};

// The state holder of the home dashboard: the greeting, the statistics of
// the local sales and the payment summary, the permission readings behind the
// drawer, what each drawer entry and menu tile does, the language choice, the
// manual sync and the logout. Made with the dashboard page and ended with it;
// every change is published (stateChanged), its notices through message().
//
// The figures cover every local sale that is not a quotation. They are read
// once, when the page starts, and only grow while the page lives (a manual
// sync does not reload them).
class HomeState : public StateHolder {
    Q_OBJECT
public:
    // language: the application's language object (null: the language
    // change only remembers the code).
    explicit HomeState(AppLanguage *language = nullptr, QObject *parent = nullptr);
    ~HomeState() override;

    const HomeData &state() const { return data_; }

    // The start of the page: permissions, then the greeting, the figures and
    // the business details. The menu items exist from construction.
    void start();

    // The loading steps of the start.
    void homepageData();
    void loadPaymentDetails();
    // The sales (non-quotations, newest first) counted and their payments summed.
    void loadStatistics();
    // The figures read again from the local sales: after a sale, a sync and
    // each time the page is shown again.
    void refreshFigures();
    void getPermission();

    // The four statistic tiles' values as shown: the count as a whole
    // number, the amounts in the business's form (Helper::formatAmount).
    QStringList statisticTexts() const;
    // A summary row's amount as shown.
    QString summaryAmountText(const PaymentSummaryRow &row) const;

    // The nine tiles of the menu grid, in order (fixed for the page's life).
    const QList<MenuItem> &menuItems() const { return menuItems_; }
    // The drawer's entries as they show now (the expenses entry only with
    // the permission, the field-force entry never while the switch is off).
    QList<MenuItem> drawerEntries() const;
    // What choosing the entry does now; the entries that need the server
    // check the connection first.
    EntryAction open(HomeEntry entry) const;
    EntryAction goToExpenses() const { return open(HomeEntry::Expenses); }

    // The language dialog's list: {"languageCode", "countryCode", "name"}.
    static Json languages();
    // A choice in the language dialog: the language changes (nothing is
    // stored when it is the current one) and the dialog's value follows.
    void changeAppLanguage(const QString &languageCode);

    // The manual sync: uploads every unsynced sale, then downloads the
    // catalogue, then runs the settings download again; one at a time (a
    // call while one runs returns at once). Ends with a notice: "sync_success",
    // "check_connectivity" when offline, or "Sync error: " and what failed
    // (a sale left unsynced, the catalogue download, the settings download).
    QCoro::Task<> sync();

    // The logout icon: logs out at once when no sale waits for upload, else
    // asks (AskPendingSync).
    LogoutStep handleLogout();
    // The dialog's "logout_without_sync": the unsynced sales stay in the
    // user's file for the next sign-in.
    LogoutStep logoutWithoutSync();
    // The dialog's "sync": the manual sync, then the logout again (which asks
    // again while sales still wait).
    QCoro::Task<LogoutStep> syncThenLogout();

    // Attendance. The status and check-in time, read again from the server
    // (two reads of the latest record, as at the start).
    QCoro::Task<> checkIOButtonDisplay();
    // The drawer button: its label key ("check_out" while clocked in, else
    // "check_in") and the time since the check-in ("" when not clocked in).
    QString attendanceLabelKey() const;
    QString attendanceElapsed() const;
    // A press on the button: false while a flow runs or the status is not
    // known (nothing happens); otherwise the call-log check starts and the
    // screen asks for the note.
    bool startClockFlow();
    void setNote(const QString &note);
    // The note dialog's "ok": the online check, the position, (clock-in) the
    // public IP, the position again, the request, its message as a notice,
    // the note cleared, the status read again. A failure (the IP lookup, no
    // usable reply, a reply with neither "success" nor "error") says so and
    // keeps the note; one flow at a time.
    QCoro::Task<> checkIO();
    // The clock of the elapsed time and of the requests (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

signals:

private:
    void addItems();
    void summarisePayments();
    LogoutStep writeLogout();
    void applyCheckInTime(const std::optional<QString> &text);

    AppLanguage *language_;
    HomeData data_;
    QList<MenuItem> menuItems_;
    Json returnRows_ = Json::array();  // {"key": method, "value": amount} given back, per sale read
    Json paymentMethodList_ = Json::array();  // {"key", "value"} per stored method, during loading
};
