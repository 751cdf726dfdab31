// The fault matrix of the back office, customer creation from the POS screen
// and from the customer step: each under every fault, through the real
// screens (backoffice_road.h says what every pair must leave).
#include "backoffice_road.h"
#include "test_registry.h"

using namespace faultmatrix;

namespace {

class BackOfficeFaults : public QObject {
    Q_OBJECT
public:
    BackOfficeFaults(const QString &road, QList<Call> calls, backofficeroad::PairRunner run)
        : tally_(road), calls_(std::move(calls)), run_(std::move(run)) {}

private:
    Tally tally_;
    QList<Call> calls_;
    backofficeroad::PairRunner run_;
    backofficeroad::Round round_;

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() { QVERIFY(backofficeroad::prepareRound(round_)); }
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
};

}  // namespace

std::unique_ptr<QObject> backOfficeFaults(const QString &road, const QList<Call> &calls, backofficeroad::PairRunner run) {
    return std::make_unique<BackOfficeFaults>(road, calls, run ? std::move(run) : backofficeroad::PairRunner(backofficeroad::runPair));
}

static testreg::Registrar backOfficeCustomers("backoffice_customers", [] {
    return backOfficeFaults(QStringLiteral("back office, customer creation"), backofficeroad::customerCalls());
});
#include "tst_backoffice_customers.moc"
