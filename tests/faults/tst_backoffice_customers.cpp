// The fault matrix of the back office, customer creation from the POS screen
// and from the customer step: each under every fault, through the real
// screens (backoffice_road.h says what every pair must leave).
#include "backoffice_road.h"
#include "test_registry.h"

using namespace faultmatrix;

namespace {

// Turns one road's calls into two data-driven tests: backOffice crosses each call with each fault
// through run_, and once drives each write in onceCalls_ through once_.
class BackOfficeFaults : public QObject {
    Q_OBJECT
public:
    BackOfficeFaults(const QString &road, QList<Call> calls, backofficeroad::PairRunner run, QList<Call> onceCalls,
                     backofficeroad::OnceRunner once)
        : tally_(road), calls_(std::move(calls)), run_(std::move(run)), onceCalls_(std::move(onceCalls)), once_(std::move(once)) {}

private:
    // Collects counts across all rows and is printed once, in cleanupTestCase.
    Tally tally_;
    QList<Call> calls_;
    backofficeroad::PairRunner run_;
    QList<Call> onceCalls_;  // writes tried under each way of losing the answer
    backofficeroad::OnceRunner once_;
    // Prepared again in init before every row, so each pair starts from the same state.
    backofficeroad::Round round_;

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() { QVERIFY(backofficeroad::prepareRound(round_)); }
    // Drops the backend overrides and the print and sound instances a row may set, then waits
    // until no modal dialog is left, so the next row does not start under one.
    void cleanup() {
        TestEnv::backend().clearOverrides();
        PrintService::setInstance(nullptr);
        SoundPlayer::setInstance(nullptr);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void backOffice_data() { addTable(calls_); }
    void backOffice() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        run_(call, fault, round_, tally_);
    }

    void once_data() { addOnceRows(onceCalls_); }
    void once() {
        QFETCH(Call, call);
        QFETCH(OnceCase, once);
        // Skips the row, rather than failing it, when the road gave no writes or no once runner.
        if (onceCalls_.isEmpty() || !once_) QSKIP("no write on this road");
        once_(call, once, round_);
    }
};

}  // namespace

std::unique_ptr<QObject> backOfficeFaults(const QString &road, const QList<Call> &calls, backofficeroad::PairRunner run,
                                          const QList<Call> &onceCalls, backofficeroad::OnceRunner once) {
    // An empty PairRunner falls back to backofficeroad::runPair, so a caller that gives no runner
    // still gets the shared pair checks.
    return std::make_unique<BackOfficeFaults>(road, calls, run ? std::move(run) : backofficeroad::PairRunner(backofficeroad::runPair),
                                              onceCalls, std::move(once));
}

static testreg::Registrar backOfficeCustomers("backoffice_customers", [] {
    // Passes {} as the runner, which takes runPair, and names both POST /contactapi writes for the
    // once rows.
    return backOfficeFaults(QStringLiteral("back office, customer creation"), backofficeroad::customerCalls(), {},
                            {{"new customer at the POS", "POST", backofficeroad::kApi + "/contactapi"},
                             {"new customer at the customer step", "POST", backofficeroad::kApi + "/contactapi"}},
                            backofficeroad::customerOnce);
});
#include "tst_backoffice_customers.moc"
