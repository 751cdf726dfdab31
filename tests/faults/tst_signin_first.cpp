// The fault matrix of a first sign-in on this machine, the sign-in and settings calls:
// each under every fault, through the login screen (signin_road.h says what
// every pair must leave).
#include "first_signin.h"
#include "test_registry.h"

using namespace faultmatrix;

namespace {

class SigninFirstFaults : public QObject {
    Q_OBJECT
public:
    SigninFirstFaults(const QString &road, QList<Call> calls) : tally_(road), calls_(std::move(calls)) {}

private:
    Tally tally_;
    QList<Call> calls_;
    Snapshot reference_;

private slots:
    void initTestCase() {
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        reference_ = signinroad::cleanSignIn();
        for (const QString &table : Snapshot::countedTables())
            QVERIFY2(reference_.counts.value(table) > 0, qPrintable(table));
    }
    void init() { signinroad::prepareRound(); }
    void cleanup() { TestEnv::backend().clearOverrides(); }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void firstSignIn_data() { addTable(calls_); }
    void firstSignIn() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        signinroad::runPair(call, fault, tally_, reference_);
    }
};

}  // namespace

std::unique_ptr<QObject> signinFirstFaults(const QString &road, const QList<Call> &calls) {
    return std::make_unique<SigninFirstFaults>(road, calls);
}

static testreg::Registrar signinFirstSettings("signin_first", [] {
    return signinFirstFaults(QStringLiteral("first sign-in, settings"), signinroad::settingsCalls());
});
#include "tst_signin_first.moc"
