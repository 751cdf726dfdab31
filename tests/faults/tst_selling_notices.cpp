// What the dashboard tells the cashier beside a sync's outcome, driven as a
// cashier would: a sale the server refuses to the user (posted once, told
// once), and a till whose files were copied (its new identity told once).
#include "selling_road.h"
#include "models/installation.h"
#include "test_registry.h"
#include <QFile>

using namespace sellingroad;

namespace {
// The text of a notice key up to its first argument.
QString leadOf(const char *key) { return translate(QLatin1String(key)).section(QStringLiteral("%1"), 0, 0); }

int shownStartingWith(faultmatrix::MessageWatch &watch, const QString &lead) {
    int n = 0;
    for (const QString &t : watch.texts())
        if (t.startsWith(lead)) ++n;
    return n;
}
}  // namespace

class SellingNoticesTest : public QObject {
    Q_OBJECT
private slots:
    // A sale the server refuses to the user (403, no right to sell): the
    // first sync posts it and names it; later syncs neither post it nor say
    // it again; signed in again, the sync sends it.
    void refusedSaleOnePost() {
        QVERIFY(prepareRound());
        QVERIFY(offlineSales());
        auto &b = TestEnv::backend();
        backend::Override refused;
        refused.status = 403;
        refused.body = backend::Override::Body::Json;
        refused.json = backend::Json::parse(R"({"message":"This action is unauthorized."})");
        b.setOverride("POST", kSell, refused);
        const QString lead = leadOf("sales_refused_user");
        for (int sync = 1; sync <= 3; ++sync) {
            faultmatrix::MessageWatch watch;
            FM_VERIFY(dashboardSync(watch));
            QCOMPARE(shownStartingWith(watch, lead), sync == 1 ? 1 : 0);
            QCOMPARE(b.count("POST", kSell), 2);  // each of the two sales once
        }
        QCOMPARE(b.saleCount(), 0);
        b.clearOverrides();
        QVERIFY(!TestEnv::signInAgain().isEmpty());
        FM_VERIFY(syncAgain());
        QCOMPARE(b.count("POST", kSell), 4);
        QCOMPARE(b.saleCount(), 2);
    }

    // The dashboard of a till whose database was copied from another says
    // once that the till took its own identity.
    void copiedTillTold() {
        QVERIFY(prepareRound());
        QVERIFY(TestEnv::setMachineId("6d1f0c2b9a8e4f7d8c6b5a4e3d2c1b0a"));
        DbProvider::closeDatabase();
        QVERIFY(!Installation::id().isEmpty());
        Installation::takeRenewalNotice();  // the machine's id was pointed at the test's file
        const QString file = DbProvider::filePath(userId());
        DbProvider::closeDatabase();
        QVERIFY(QFile::rename(file, file + ".original"));
        QVERIFY(QFile::copy(file + ".original", file));
        for (int visit = 1; visit <= 2; ++visit) {
            faultmatrix::MessageWatch watch;
            ScreenDriver driver;
            QVERIFY(driver.open(QStringLiteral("/layout")));
            auto *layout = driver.page<Layout>();
            Home *home = nullptr;
            QTRY_VERIFY((home = qobject_cast<Home *>(layout->currentPage())) && home->homeState()->state().summaryReady);
            FM_VERIFY(faultmatrix::settle());
            QCOMPARE(watch.texts().count(Installation::renewalText()), visit == 1 ? 1 : 0);
        }
    }
};

TILLVORO_TEST(SellingNoticesTest, "selling_notices")
#include "tst_selling_notices.moc"
