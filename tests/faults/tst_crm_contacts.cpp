// The fault matrix of the contacts screen: the leads list's first page, a
// later page of the customers and a new customer, each under every fault,
// through the real screens (crm_road.h says what every pair must leave).
#include "crm_road.h"
#include "test_registry.h"

using namespace faultmatrix;

namespace {

class CrmFaults : public QObject {
    Q_OBJECT
public:
    CrmFaults(const QString &road, QList<Call> calls, QList<Call> onceCalls)
        : tally_(road), calls_(std::move(calls)), onceCalls_(std::move(onceCalls)) {}

private:
    Tally tally_;
    QList<Call> calls_;
    QList<Call> onceCalls_;  // writes tried under each way of losing the answer
    crmroad::Round round_;

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() { QVERIFY(crmroad::prepareRound(round_)); }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void crm_data() { addTable(calls_); }
    void crm() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        crmroad::runPair(call, fault, round_, tally_);
    }

    void once_data() { addOnceRows(onceCalls_); }
    void once() {
        QFETCH(Call, call);
        QFETCH(OnceCase, once);
        if (onceCalls_.isEmpty()) QSKIP("no write on this road");
        crmroad::followUpOnce(call, once, round_);
    }
};

}  // namespace

std::unique_ptr<QObject> crmFaults(const QString &road, const QList<Call> &calls, const QList<Call> &onceCalls) {
    return std::make_unique<CrmFaults>(road, calls, onceCalls);
}

static testreg::Registrar crmContacts("crm_contacts", [] {
    return crmFaults(QStringLiteral("CRM, contacts screen"), crmroad::contactCalls());
});
#include "tst_crm_contacts.moc"
