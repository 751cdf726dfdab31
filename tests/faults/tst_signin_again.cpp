// The fault matrix of a second sign-in of a user with local data (again_signin.h),
// the sign-in and settings calls: each under every fault, through the login screen, in
// German (signin_road.h says what every pair must leave).
#include "again_signin.h"
#include "test_registry.h"

using namespace faultmatrix;

namespace {

class SigninAgainFaults : public QObject {
    Q_OBJECT
public:
    SigninAgainFaults(const QString &road, QList<Call> calls) : tally_(road), calls_(std::move(calls)) {}

private:
    Tally tally_;
    QList<Call> calls_;
    signinroad::SavedUser user_;

private slots:
    void initTestCase() {
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("de"));
        QVERIFY(user_.prepare());
        QCOMPARE(user_.reference().unsynced(), 2);
        for (const QString &table : Snapshot::countedTables())
            QVERIFY2(user_.reference().counts.value(table) > 0, qPrintable(table));
    }
    void cleanup() { TestEnv::backend().clearOverrides(); }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void signInAgain_data() { addTable(calls_); }
    void signInAgain() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        // The catalogue pages are only asked for when the catalogue is old.
        QVERIFY(user_.restore(call.name.startsWith("catalogue") ? 12 : 1));
        signinroad::runPair(call, fault, tally_, user_.reference());
    }
};

}  // namespace

std::unique_ptr<QObject> signinAgainFaults(const QString &road, const QList<Call> &calls) {
    return std::make_unique<SigninAgainFaults>(road, calls);
}

static testreg::Registrar signinAgainSettings("signin_again", [] {
    return signinAgainFaults(QStringLiteral("sign-in again with local data, settings"), signinroad::settingsCalls());
});
#include "tst_signin_again.moc"
