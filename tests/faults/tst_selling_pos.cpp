// The fault matrix of the selling road, a cash sale on the POS screen: its
// upload under every fault (selling_road.h says what every pair must leave).
// The class serves every selling entry; the others only register their road.
#include "selling_road.h"
#include "test_registry.h"
#include "ui/custom_snackbar.h"

using namespace faultmatrix;
using namespace sellingroad;

namespace {

bool near(double a, double b) { return qAbs(a - b) < 0.005; }

class SellingFaults : public QObject {
    Q_OBJECT
public:
    SellingFaults(SellingRoad road, const QString &name, QList<Call> calls)
        : road_(road), tally_(name), calls_(std::move(calls)) {}

private:
    SellingRoad road_;
    Tally tally_;
    QList<Call> calls_;

    // A new sale made by the pair: one more sale than before, with the
    // lines and payments of what the cashier rang up, not uploaded, with no
    // server id (the outcome of its send is open or it failed).
    void checkNewSale(const Snapshot &before, const Snapshot &after, int lines, double total) {
        QCOMPARE(after.sales.size(), before.sales.size() + 1);
        const Snapshot::Sale &made = after.sales.last();
        QCOMPARE(made.lines, lines);
        QVERIFY2(near(made.paid, total), qPrintable(QStringLiteral("paid %1 of %2").arg(made.paid).arg(total)));
        QVERIFY(!made.synced);
        QVERIFY(made.transactionId.isNull());
        tally_.saved += 1;
    }

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() {
        // No notice of the last pair is left in the queue.
        for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        Connectivity::setForced(true);
        SoundPlayer::setInstance(nullptr);
        PrintService::setInstance(nullptr);
    }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void sale_data() { addTable(calls_); }
    void sale() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        QVERIFY(prepareRound());
        auto &b = TestEnv::backend();
        qint64 edited = 0;
        if (road_ == SellingRoad::Edit) QVERIFY((edited = twoLineSale(paysCredit(call))) > 0);
        if (road_ == SellingRoad::Sync) QVERIFY(offlineSales());
        // The sales the server holds before any sale made for the pair is
        // sent; an edit's sale is sent now unless its reply is to be lost.
        int serverBefore = b.saleCount();
        if (road_ == SellingRoad::Edit) {
            QVERIFY(upload(edited, createLost(call)));
            if (!createLost(call)) serverBefore = b.saleCount();
        }
        if (road_ == SellingRoad::Sync && looksUp(call)) QVERIFY(firstCreateLost());
        const Snapshot before = Snapshot::of(userId());
        const int postsBefore = b.count("POST", kSell);
        const qint64 serverId = road_ == SellingRoad::Edit ? newestServerSale() : 0;
        tally_.tried(call, fault);
        Call armed = call;
        if (road_ == SellingRoad::Edit) armed.path = call.path.arg(serverId);
        arm(armed, fault);

        int lines = 0;
        double total = 0;
        qint64 customer = 0;
        MessageWatch watch;
        {
            ScreenDriver driver;
            switch (road_) {
            case SellingRoad::Pos: FM_VERIFY(posCashSale(driver, watch, &lines, &total)); break;
            case SellingRoad::Checkout:
                FM_VERIFY(checkoutSale(driver, watch, &lines, &total, &customer));
                QCOMPARE(storedCartLines(), 0);
                break;
            case SellingRoad::Quotation:
                FM_VERIFY(quotationSale(driver, watch, &lines));
                QCOMPARE(storedCartLines(), 0);
                break;
            case SellingRoad::Edit:
                if (paysCredit(call)) FM_VERIFY(payCredit(driver, watch, edited, &total));
                else FM_VERIFY(editSale(driver, watch, edited, &total));
                break;
            case SellingRoad::Sync: FM_VERIFY(dashboardSync(watch)); break;
            }
            FM_VERIFY(settle());
            FM_VERIFY(messageShown(watch));
            qInfo().noquote() << "shown:" << watch.texts().join(" | ");
            // The server no longer takes the token: the cashier is told to
            // sign in again.
            if (fault.override.status == 401) {
                const QString signInAgain = translate(QStringLiteral("session_expired"));
                QVERIFY2(QTest::qWaitFor([&] { return watch.texts().contains(signInAgain); }, 3000),
                         qPrintable(watch.texts().join(" | ")));
                // One notice for the outcome: the session's, which says that
                // the sales saved here are sent after the sign-in; no "saved,
                // not sent" beside it.
                QStringList up;
                for (const SnackbarData &d : CustomSnackbarManager::snackbars()) up << d.message;
                QVERIFY2(up.count(signInAgain) == 1 && !up.contains(translate(QStringLiteral("sale_saved_not_sent"))),
                         qPrintable(up.join(" | ")));
            }
        }

        const Snapshot after = Snapshot::of(userId());
        // The manual sync downloads the catalogue and the customers even when
        // an upload failed.
        FM_VERIFY(catalogueKept(before, after, road_ == SellingRoad::Sync));
        FM_VERIFY(settingsKept(before, after));
        switch (road_) {
        case SellingRoad::Pos:
        case SellingRoad::Checkout:
        case SellingRoad::Quotation:  // nothing paid: total 0
            FM_VERIFY(salesKept(before, after, &tally_.lost));
            checkNewSale(before, after, lines, total);
            if (QTest::currentTestFailed()) return;
            if (road_ == SellingRoad::Checkout)
                QCOMPARE(saletest::scalar("SELECT contact_id FROM sell WHERE id = ?", {after.sales.last().id}).toLongLong(),
                         customer);
            break;
        case SellingRoad::Edit: {
            // The edit is saved: the same sale, its new total paid (an edit
            // adds a payment line, paying the credit sale fills its one),
            // waiting for its update under its server id.
            QCOMPARE(after.sales.size(), qsizetype(1));
            const Snapshot::Sale &s = after.sales.first();
            if (s.id != edited) ++tally_.lost;
            QCOMPARE(s.id, edited);
            QCOMPARE(s.lines, 2);
            QCOMPARE(s.payments, paysCredit(call) ? 1 : 2);
            if (paysCredit(call))
                QCOMPARE(saletest::scalar("SELECT pending_amount FROM sell WHERE id = ?", {edited}).toDouble(), 0.0);
            QVERIFY2(near(s.paid, total), qPrintable(QStringLiteral("paid %1 of %2").arg(s.paid).arg(total)));
            QVERIFY(!s.synced);
            QCOMPARE(s.transactionId.toLongLong(), serverId);
            tally_.saved += 1;
            break;
        }
        case SellingRoad::Sync:
            FM_VERIFY(salesKept(before, after, &tally_.lost));
            // A sale that could not be looked up is not sent again; the
            // other one is sent.
            QCOMPARE(after.unsynced(), looksUp(call) ? 1 : 2 - call.skip);
            tally_.saved += int(before.sales.size());
            break;
        }

        // The faults cleared, the next sync sends what waits, once (after a
        // 401 the cashier signs in again first, as told: the refused sale is
        // not sent again in the refused session).
        faultmatrix::clearFaults(armed, fault);  // the late answer has gone out
        if (fault.override.status == 401) QVERIFY(!TestEnv::signInAgain().isEmpty());
        FM_VERIFY(syncAgain());
        const Snapshot synced = Snapshot::of(userId());
        FM_VERIFY(salesKept(after, synced, &tally_.lost));
        QCOMPARE(synced.unsynced(), 0);
        // The sales still to be created on the server: for a new sale those
        // of after the pair; otherwise those of before it (an edited sale
        // waits for its update, it is on the server already).
        const bool newSale = road_ == SellingRoad::Pos || road_ == SellingRoad::Checkout || road_ == SellingRoad::Quotation;
        FM_VERIFY(noSaleDoubled(newSale ? after : before, serverBefore, &tally_.doubled));
        FM_VERIFY(serverMatchesLocal(synced));
        if (road_ == SellingRoad::Edit) {
            QCOMPARE(b.count("POST", kSell), postsBefore);  // an edit never creates a sale
            QCOMPARE(synced.sales.first().transactionId.toLongLong(), serverId);
        }
    }
};

}  // namespace

std::unique_ptr<QObject> sellingFaults(SellingRoad road, const QString &name, const QList<Call> &calls) {
    return std::make_unique<SellingFaults>(road, name, calls);
}

static testreg::Registrar sellingPos("selling_pos", [] {
    return sellingFaults(SellingRoad::Pos, QStringLiteral("selling, POS screen"), posCalls());
});
#include "tst_selling_pos.moc"
