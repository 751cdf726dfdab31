// The fault matrix of the shipments screen: the list's first and later pages
// and the status update, each under every fault (reports_road.h says what
// every pair must leave).
#include "reports_road.h"
#include "test_registry.h"

using namespace faultmatrix;

namespace {

class ReportsFaults : public QObject {
    Q_OBJECT
public:
    ReportsFaults(const QString &road, QList<Call> calls) : tally_(road), calls_(std::move(calls)) {}

private:
    Tally tally_;
    QList<Call> calls_;
    reportsroad::Round round_;

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() { QVERIFY(reportsroad::prepareRound(round_)); }
    void cleanup() { TestEnv::backend().clearOverrides(); }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void reports_data() { addTable(calls_); }
    void reports() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        reportsroad::runPair(call, fault, round_, tally_);
    }
};

}  // namespace

std::unique_ptr<QObject> reportsFaults(const QString &road, const QList<Call> &calls) {
    return std::make_unique<ReportsFaults>(road, calls);
}

static testreg::Registrar backOfficeShipments("backoffice_shipments", [] {
    return reportsFaults(QStringLiteral("back office, shipments"), reportsroad::shipmentCalls());
});
#include "tst_backoffice_shipments.moc"
