// The fault matrix of the staff tools, attendance: the status read, the
// public IP lookup, clock-in and clock-out from the dashboard's drawer, each
// under every fault, through the real screens (staff_road.h says what every
// pair must leave).
#include "staff_road.h"
#include "screen_driver.h"
#include "test_registry.h"

using namespace faultmatrix;

namespace {

class StaffFaults : public QObject {
    Q_OBJECT
public:
    StaffFaults(const QString &road, QList<Call> calls, QList<Call> onceCalls = {})
        : tally_(road), calls_(std::move(calls)), onceCalls_(std::move(onceCalls)) {}

private:
    Tally tally_;
    QList<Call> calls_;
    QList<Call> onceCalls_;  // writes tried under each way of losing the answer
    staffroad::Round round_;

private slots:
    void initTestCase() {
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        // A reply that cannot be read is told with the error mapping's fixed format text.
        fixedTexts() << QRegularExpression(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(NotificationsCubit::unreadableReply())));
    }
    void init() {
        for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
        QVERIFY(staffroad::prepareRound(round_));
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        round_.close();
        PositionSource::setInstance(nullptr);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void staff_data() { addTable(calls_); }
    void staff() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        staffroad::runPair(call, fault, round_, tally_);
    }

    void once_data() { addOnceRows(onceCalls_); }
    void once() {
        QFETCH(Call, call);
        QFETCH(OnceCase, once);
        if (onceCalls_.isEmpty()) QSKIP("no write on this road");
        staffroad::expenseOnce(call, once, round_);
    }
};

}  // namespace

std::unique_ptr<QObject> staffFaults(const QString &road, const QList<Call> &calls, const QList<Call> &onceCalls) {
    return std::make_unique<StaffFaults>(road, calls, onceCalls);
}

static testreg::Registrar staffAttendance("staff_attendance", [] {
    return staffFaults(QStringLiteral("staff tools, attendance"), staffroad::attendanceCalls());
});
#include "tst_staff_attendance.moc"
