#include "states/home_state.h"
#include "apis/attendance.h"
#include "apis/system.h"
#include "config.h"
#include "helpers/helper.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/installation.h"
#include "models/payment_database.h"
#include "models/sale_store.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "models/variations.h"
#include "platform/preferences.h"
#include "platform/public_ip.h"
#include <QDebug>
#include <QPointer>

namespace {
const QString kSyncError = QStringLiteral("Sync error: ");
const QString kLogoutError = QStringLiteral("Error during logout: ");

// A stored value as text: texts as they are, other values in their JSON form.
QString textOfHome(const Json &value) {
    if (value.is_null()) return {};
    if (value.is_string()) return qs(value.get<std::string>());
    return qs(value.dump());
}

int methodIndex(const QString &key) {
    const auto &keys = HomeData::methodKeys();
    for (int i = 0; i < HomeData::methodCount; ++i)
        if (key == QLatin1String(keys[size_t(i)])) return i;
    return -1;
}

// Why the upload left sales unsynced, for "Sync error: ".
// The count is shown in the cashier's language; the server's or the
// network's own text of the first failure goes to the developer log.
QString uploadFailureText(const SellUploadReport &report, qsizetype unsynced) {
    if (!report.failed.isEmpty() && !report.failed.first().error.isEmpty())
        qWarning().noquote() << "Manual sync: the first failed upload:" << report.failed.first().error;
    else if (!report.inProgress.isEmpty())
        qWarning().noquote() << "Manual sync: another upload of a sale was still under way";
    const QString count = unsynced == 1 ? translate(QStringLiteral("one_sale_not_uploaded"))
                                        : translate(QStringLiteral("sales_not_uploaded")).arg(unsynced);
    // An earlier send that may still be at the server: the cashier is told
    // that the sale waits for a check, not only that it failed.
    return report.waitsForCheck() ? report.waitingText() : count;
}

struct SyncEnd {
    QString text;
    bool isError = false;
    QString told{};  // what the sale upload has to tell beside (SellUploadReport::noticeText)
};

// The steps of the manual sync, strictly one after another; the first
// failure ends the run (what was done before it stays done). Touches no
// screen and no holder, so it may finish after the dashboard is gone.
QCoro::Task<SyncEnd> runManualSync() {
    if (!Helper::checkConnectivity()) co_return SyncEnd{translate(QStringLiteral("check_connectivity")), true};
    // Every step runs whatever an earlier one left undone (a sale the server
    // refuses must not keep the catalogue and the settings from coming);
    // everything that failed is reported together.
    QStringList failed;

    // Every unsynced sale, one after another. A failed sale does not stop the
    // others, so whether the upload did its work is told by what is left.
    Sell sell;
    const std::optional<qint64> everySale;  // with syncAll: no single sale
    const SellUploadReport report = co_await sell.createApiSell(everySale, true);
    // Sales held back only until a stated time (an earlier send may still be
    // at the server: the grace period of an update, the wait of a create
    // that got no answer) or left to the till they were made on: no
    // failure; the cashier is told which wait and from when the next sync
    // sends them. A sale that waits for a lookup the server did not answer
    // has no such time: it is reported as waiting for a check.
    const qint64 sendableFrom = report.sendableFromMs();
    bool onlyHeldBack = false;
    if (!report.databaseError.isEmpty()) {
        failed << QStringLiteral("the sales could not be uploaded: ") + report.databaseError;
    } else {
        const DbResult<int> left = SaleStore::unsyncedCount();
        if (!left) {
            failed << QStringLiteral("the unsynced sales could not be read: ") + left.error;
        } else if (report.onlyNamedLeft(*left)) {
            onlyHeldBack = true;
            qInfo().noquote() << "Manual sync: sales held back until"
                             << QDateTime::fromMSecsSinceEpoch(sendableFrom).toString(QStringLiteral("HH:mm:ss"))
                             << "or left to the till they were made on:" << *left;
        } else if (*left > 0) {
            qWarning().noquote() << "Manual sync: sales left unsynced:" << *left;
            failed << uploadFailureText(report, qsizetype(*left));
        }
    }

    // The catalogue, replaced only once the whole download has arrived.
    Variations variations;
    const Outcome catalogue = co_await variations.refresh();
    if (!catalogue.ok) failed << QStringLiteral("the catalogue download failed: ") + catalogue.error;

    // The settings: each fetched key replaces its own rows; nothing is
    // emptied first, so a key whose request fails keeps its earlier value.
    const Outcome settings = co_await SystemApi::store();
    if (!settings.ok) failed << QStringLiteral("the settings download failed: ") + settings.error;

    const QString told = report.noticeText();
    QString waits;
    if (onlyHeldBack && sendableFrom > 0) {
        const QString at = AppLocalizations::of().dateLocale()
                               .toString(QDateTime::fromMSecsSinceEpoch(sendableFrom).time(), QStringLiteral("HH:mm"));
        waits = translate(QStringLiteral("sync_sends_held_sales_after")).arg(at) + QLatin1Char(' ') +
                translate(QStringLiteral("sales_waiting_named")).arg(report.waitingTimes());
    }
    if (!failed.isEmpty()) {
        const QString beside = waits.isEmpty() ? told : told.isEmpty() ? waits : waits + QLatin1Char(' ') + told;
        co_return SyncEnd{kSyncError + failed.join(QStringLiteral("; ")), true, beside};
    }
    if (!waits.isEmpty()) co_return SyncEnd{waits, false, told};
    co_return SyncEnd{translate(QStringLiteral("sync_success")), false, told};
}
}  // namespace

const std::array<const char *, HomeData::methodCount> &HomeData::methodKeys() {
    static const std::array<const char *, methodCount> keys = {
        "cash", "card", "cheque", "bank_transfer", "other", "custom_pay_1", "custom_pay_2", "custom_pay_3",
    };
    return keys;
}

HomeState::HomeState(AppLanguage *language, QObject *parent) : StateHolder(parent, Opens::Ready), language_(language) {
    data_.checkInTime = QDateTime::currentDateTime();
    addItems();
}

HomeState::~HomeState() = default;

void HomeState::start() {
    getPermission();
    homepageData();
    // The till's files were copied or moved: it has a new identity, said once.
    if (Installation::takeRenewalNotice()) tell(Notice::error(Installation::renewalText()).inCorner());
}

void HomeState::addItems() {
    menuItems_ = {
        {QStringLiteral("globe"), QStringLiteral("language"), HomeEntry::Language},
        {QStringLiteral("wallet"), QStringLiteral("expenses"), HomeEntry::Expenses},
        {QStringLiteral("hand_coins"), QStringLiteral("contact_payment"), HomeEntry::ContactPayment},
        {QStringLiteral("calendar_check"), QStringLiteral("follow_ups"), HomeEntry::FollowUps},
        {QStringLiteral("truck"), QStringLiteral("shipment"), HomeEntry::Shipment},
        {QStringLiteral("banknote"), QStringLiteral("payments"), HomeEntry::Payments},
        {QStringLiteral("bar_chart"), QStringLiteral("reports"), HomeEntry::Reports},
        {QStringLiteral("settings"), QStringLiteral("settings"), HomeEntry::Settings},
        {QStringLiteral("cash_register"), QStringLiteral("pos"), HomeEntry::Pos},
    };
}

QList<MenuItem> HomeState::drawerEntries() const {
    QList<MenuItem> entries;
    entries << MenuItem{QStringLiteral("globe"), QStringLiteral("language"), HomeEntry::Language};
    if (data_.expenseEntry) entries << MenuItem{QStringLiteral("wallet"), QStringLiteral("expenses"), HomeEntry::Expenses};
    entries << MenuItem{QStringLiteral("hand_coins"), QStringLiteral("contact_payment"), HomeEntry::ContactPayment};
    entries << MenuItem{QStringLiteral("calendar_check"), QStringLiteral("follow_ups"), HomeEntry::FollowUps};
    if (Config().showFieldForce)
        entries << MenuItem{QStringLiteral("map_pin"), QStringLiteral("field_force_visits"), HomeEntry::FieldForce};
    entries << MenuItem{QStringLiteral("people"), QStringLiteral("contacts"), HomeEntry::Contacts};
    entries << MenuItem{QStringLiteral("truck"), QStringLiteral("shipment"), HomeEntry::Shipment};
    entries << MenuItem{QStringLiteral("bag"), QStringLiteral("purchases"), HomeEntry::Purchases};
    entries << MenuItem{QStringLiteral("cash_register"), QStringLiteral("pos"), HomeEntry::Pos};
    return entries;
}

EntryAction HomeState::open(HomeEntry entry) const {
    const auto online = [](const char *route) -> EntryAction {
        if (!Helper::checkConnectivity()) return ShowNotice{translate(QStringLiteral("check_connectivity"))};
        return OpenRoute{QString::fromLatin1(route)};
    };
    switch (entry) {
    case HomeEntry::Language: return OpenLanguageDialog{};
    case HomeEntry::Expenses: return online("/expense");
    case HomeEntry::ContactPayment: return online("/contactPayment");
    case HomeEntry::FollowUps: return online("/followUp");
    case HomeEntry::FieldForce: return online("/fieldForce");
    case HomeEntry::Contacts: return online("/leads");
    case HomeEntry::Purchases: return online("/purchases");
    case HomeEntry::Shipment: return OpenRoute{QStringLiteral("/shipment")};
    case HomeEntry::Payments: return OpenRoute{QStringLiteral("/sale")};
    case HomeEntry::Reports: return OpenRoute{QStringLiteral("/ReportScreen")};
    case HomeEntry::Settings: return DoNothing{};
    case HomeEntry::Pos: return OpenPosScreen{};
    }
    return DoNothing{};
}

void HomeState::getPermission() {
    data_.attendancePermission = Helper::getPermission(QStringLiteral("essentials.allow_users_for_attendance_from_api"));
    // With the permission the button shows once the status is read; without
    // it there is none.
    if (data_.attendancePermission) checkIOButtonDisplay();
    else data_.attendanceStatus.reset();
    publish();
    if (Helper::getPermission(QStringLiteral("all_expense.access")) ||
        Helper::getPermission(QStringLiteral("view_own_expense"))) {
        data_.expenseEntry = true;
        publish();
    }
}

void HomeState::homepageData() {
    data_.user = System().get(QStringLiteral("loggedInUser"));
    if (!data_.user.is_object()) data_.user = Json::object();
    data_.displayName = jsonText(data_.user, "surname") + QLatin1Char(' ') + jsonText(data_.user, "first_name");

    loadPaymentDetails();

    // The business precisions, as the main layout sets them; a business
    // without them (or none stored) keeps the current ones.
    const Json business = Helper::getFormattedBusinessDetails();
    data_.currencySymbol = jsonText(business, "symbol");
    Helper::quantityPrecisionSetting = int(jsonInt(business, "quantityPrecision").value_or(Helper::quantityPrecisionSetting));
    Helper::currencyPrecisionSetting = int(jsonInt(business, "currencyPrecision").value_or(Helper::currencyPrecisionSetting));

    data_.languageCode = Preferences::getString(QStringLiteral("language_code")).value_or(QStringLiteral("en"));
    publish();
}

void HomeState::loadPaymentDetails() {
    paymentMethodList_ = Json::array();
    const Json stored = System().get(QStringLiteral("payment_methods"));
    if (stored.is_array()) {
        for (const Json &entry : stored) {
            if (!entry.is_object()) continue;
            for (auto it = entry.begin(); it != entry.end(); ++it)
                paymentMethodList_.push_back(Json{{"key", it.key()}, {"value", ss(textOfHome(it.value()))}});
        }
    }
    loadStatistics();
    // Every payment line has been read by now: the summary follows at once.
    summarisePayments();
}

void HomeState::refreshFigures() {
    HomeData fresh = data_;
    fresh.numberOfSales.reset();
    fresh.salesAmount = fresh.paidAmount = fresh.dueAmount = Money();
    fresh.methodTotals = {};
    fresh.paymentRows = Json::array();
    fresh.summaryRows.clear();
    data_ = fresh;
    returnRows_ = Json::array();
    loadPaymentDetails();
}

void HomeState::loadStatistics() {
    const auto sales = SaleStore::rows(SaleStore::Rows::Sales);
    if (!sales) {
        qWarning().noquote() << "The dashboard cannot read the local sales:" << sales.error;
        return;
    }
    data_.numberOfSales = int(sales->size());
    publish();

    for (const SaleRecord &sale : *sales) {
        auto lines = SaleStore::payments(sale.id);
        if (!lines) {
            qWarning().noquote() << "The dashboard cannot read the payments of sale" << sale.id << ":" << lines.error;
            continue;
        }
        // the lines taken first, then the change given back, each by id
        std::stable_sort(lines.value->begin(), lines.value->end(), [](const SalePaymentRecord &a, const SalePaymentRecord &b) {
            return a.isReturn.value_or(-1) < b.isReturn.value_or(-1);
        });
        Money paid, returned;
        bool returnLine = false;
        for (const SalePaymentRecord &line : *lines) {
            const Money amount = line.amount.value_or(Money()).rounded();
            const Json row{{"key", ss(line.method.value_or(QString()))}, {"value", amount.toJson()}};
            if (line.isReturn.value_or(0) == 0) {
                paid += amount;
                data_.paymentRows.push_back(row);
            } else {
                returned += amount;
                returnLine = true;
                returnRows_.push_back(row);
            }
        }
        // Change given back before the server has answered with its return
        // line: the sale kept the tendered amount less the change.
        const Money change = sale.changeReturn.value_or(Money()).rounded();
        if (!returnLine && change.isPositive()) {
            returned += change;
            returnRows_.push_back(Json{{"key", "cash"}, {"value", change.toJson()}});
        }
        data_.salesAmount += sale.invoiceAmount.value_or(Money());
        data_.paidAmount += paid - returned;
        data_.dueAmount += sale.pendingAmount.value_or(Money());
    }
}

void HomeState::summarisePayments() {
    for (const Json &row : data_.paymentRows) {
        const int i = methodIndex(jsonText(row, "key"));
        if (i >= 0) data_.methodTotals[size_t(i)] += Money::read(row, "value");
    }
    for (const Json &row : returnRows_) {
        const int i = methodIndex(jsonText(row, "key"));
        if (i >= 0) data_.methodTotals[size_t(i)] -= Money::read(row, "value");
    }
    data_.summaryRows.clear();
    for (const Json &method : paymentMethodList_) {
        const int i = methodIndex(jsonText(method, "key"));
        if (i < 0 || !data_.methodTotals[size_t(i)].isPositive()) continue;
        data_.summaryRows << PaymentSummaryRow{jsonText(method, "value"), data_.methodTotals[size_t(i)]};
    }
    data_.summaryReady = true;
    publish();
}

QStringList HomeState::statisticTexts() const {
    // The number of sales is a count: a whole number, never "3.00".
    return {
        Helper::formatCount(data_.numberOfSales.value_or(0)),
        Helper::formatAmount(data_.salesAmount),
        Helper::formatAmount(data_.paidAmount),
        Helper::formatAmount(data_.dueAmount),
    };
}

QString HomeState::summaryAmountText(const PaymentSummaryRow &row) const { return Helper::formatAmount(row.total); }

Json HomeState::languages() { return Config().languages; }

void HomeState::changeAppLanguage(const QString &languageCode) {
    if (language_) language_->changeLanguage(languageCode, languageCode);
    data_.languageCode = languageCode;
    publish();
}

QCoro::Task<> HomeState::sync() {
    if (data_.syncing) co_return;  // a second press while a sync runs does nothing
    QPointer<HomeState> self(this);
    data_.syncing = true;
    publish();
    const SyncEnd end = co_await runManualSync();
    if (!self) co_return;
    tell(Notice::of(end.text, end.isError));
    if (!end.told.isEmpty()) tell(Notice::error(end.told).inCorner());
    data_.syncing = false;
    refreshFigures();  // uploads replace payment lines (the server's return lines)
}

LogoutStep HomeState::handleLogout() {
    const DbResult<int> unsynced = SaleStore::unsyncedCount();
    if (!unsynced) return LogoutFailed{kLogoutError + unsynced.error};
    if (*unsynced > 0) return AskPendingSync{*unsynced};
    return writeLogout();
}

LogoutStep HomeState::logoutWithoutSync() { return writeLogout(); }

QCoro::Task<LogoutStep> HomeState::syncThenLogout() {
    QPointer<HomeState> self(this);
    co_await sync();
    if (!self) co_return LogoutFailed{kLogoutError + QStringLiteral("the dashboard was closed")};
    co_return handleLogout();
}

LogoutStep HomeState::writeLogout() {
    const std::optional<int> user = currentUserId();
    if (!user) return LogoutFailed{kLogoutError + QStringLiteral("nobody is signed in")};
    // The set-up after the next sign-in compares "prevUserId" with the user
    // who signs in; the user's file, settings and sales stay as they are.
    Preferences::setInt(QStringLiteral("prevUserId"), *user);
    Preferences::remove(QStringLiteral("userId"));
    if (Preferences::getInt(QStringLiteral("prevUserId")) != user || Preferences::getString(QStringLiteral("userId")))
        return LogoutFailed{kLogoutError + QStringLiteral("the preferences could not be written")};
    return LoggedOut{};
}

// ---- attendance

QCoro::Task<> HomeState::checkIOButtonDisplay() {
    QPointer<HomeState> self(this);
    const int user = currentUserId().value_or(0);
    Attendance attendance;
    const std::optional<QString> checkIn = co_await attendance.getCheckInTime(user);
    if (!self) co_return;
    applyCheckInTime(checkIn);
    const bool status = co_await attendance.getAttendanceStatus(user);
    if (!self) co_return;
    data_.attendanceStatus = status;
    publish();
}

void HomeState::applyCheckInTime(const std::optional<QString> &text) {
    if (!text) return;
    // A time that cannot be read keeps the last good one.
    if (const std::optional<QDateTime> at = Attendance::parseTime(*text)) data_.checkInTime = *at;
    else qWarning().noquote() << "The attendance record's clock_in_time is no date-time; the last one stays";
}

QString HomeState::attendanceLabelKey() const {
    return data_.attendanceStatus.value_or(false) ? QStringLiteral("check_out") : QStringLiteral("check_in");
}

QString HomeState::attendanceElapsed() const {
    if (!data_.attendanceStatus.value_or(false)) return {};
    return Attendance::elapsedText(data_.checkInTime, clock());
}

bool HomeState::startClockFlow() {
    if (data_.clocking || !data_.attendanceStatus) return false;
    Helper::syncCallLogs();
    return true;
}

void HomeState::setNote(const QString &note) {
    data_.note = note;
    data_.noteClockedIn = data_.attendanceStatus.value_or(false);
}

QCoro::Task<> HomeState::checkIO() {
    if (data_.clocking || !data_.attendanceStatus) co_return;  // one clock flow at a time
    QPointer<HomeState> self(this);
    data_.clocking = true;
    publish();
    const bool clockedIn = *data_.attendanceStatus;
    auto end = [this] {
        data_.clocking = false;
        publish();
    };
    if (!Helper::checkConnectivity()) {
        tell(Notice::of(translate(QStringLiteral("check_connectivity")), true));
        end();
        co_return;
    }
    // Each request for a position keeps the last one when it gives none.
    auto askPosition = [](QPointer<HomeState> holder) -> QCoro::Task<bool> {
        const std::optional<GeoPosition> p = co_await PositionSource::getCurrentPosition();
        if (!holder) co_return false;
        if (p) holder->data_.position = p;
        co_return true;
    };
    if (!co_await askPosition(self)) co_return;

    Attendance attendance;
    attendance.clock = clock;
    ClockOutcome outcome;
    if (clockedIn) {
        if (!co_await askPosition(self)) co_return;
        const QString note = data_.noteClockedIn ? data_.note : QString();
        const QString lat = PositionSource::latitudeText(data_.position), lng = PositionSource::longitudeText(data_.position);
        outcome = co_await attendance.doCheckOut(note, lat, lng);
    } else {
        const std::optional<QString> ip = co_await PublicIpLookup::instance().lookup();
        if (!self) co_return;
        if (!ip) {
            tell(Notice::of(translate(QStringLiteral("attendance_ip_failed")), true));
            end();
            co_return;
        }
        if (!co_await askPosition(self)) co_return;
        const QString note = data_.noteClockedIn ? QString() : data_.note, address = *ip;
        const QString lat = PositionSource::latitudeText(data_.position), lng = PositionSource::longitudeText(data_.position);
        outcome = co_await attendance.doCheckIn(note, address, lat, lng);
    }
    if (!self) co_return;
    if (outcome.kind == ClockOutcome::Kind::Answered) {
        tell(Notice::of(outcome.message.isEmpty() ? translate(QStringLiteral("attendance_recorded")) : outcome.message, outcome.refused));
        // The note goes only once the server confirmed the request.
        if (!outcome.refused) data_.note.clear();
    }
    // Without an answer that can be read the request may or may not have
    // been taken: the button follows what the server reports now, and the
    // user is told which it came to.
    const int user = currentUserId().value_or(0);
    const bool status = co_await attendance.getAttendanceStatus(user);
    if (!self) co_return;
    if (outcome.kind != ClockOutcome::Kind::Answered)
        tell(Notice::of(translate(status != clockedIn ? QStringLiteral("attendance_recorded_late")
                                                  : QStringLiteral("attendance_not_confirmed")), status == clockedIn));
    data_.attendanceStatus = status;
    // A note belongs to the dialog it was typed in: once the status has
    // turned (an unclear request the server applied), it is done with.
    if (data_.noteClockedIn != status) data_.note.clear();
    const std::optional<QString> checkIn = co_await attendance.getCheckInTime(user);
    if (!self) co_return;
    applyCheckInTime(checkIn);
    end();
}
#include "moc_home_state.cpp"
