// A shop day of our own: tills as worker processes over the test back end,
// with fault spells on one till's connection, kill -9s, a till copied after
// it sold, a till whose clock is put back and forward and two tills of one
// user, under each rounding rule of the back end. At closing the books are
// checked from the back end's own sales store (tests/support/shop_day.h).
// The longer day is the benchmark bench.shop_day.
#include "shop_day.h"
#include "test_env.h"
#include "test_programs.h"
#include "test_registry.h"
#include <QTest>

namespace {
QString dayWorkerLog() {
    const QString dir = qEnvironmentVariable("TILLVORO_TEST_LOG_DIR");
    return dir.isEmpty() ? TestEnv::dir() + "/worker.log" : dir + "/core.shop_day.worker.log";
}

void dayReport(const shopday::DayPlan &plan, const shopday::DayResult &r) {
    qInfo().noquote() << shopday::summaryLine(plan, r);
    for (const QString &e : r.events) qInfo().noquote() << "  " << e;
    if (!r.verdict.holds()) qInfo().noquote() << r.verdict.text();
}

// The server sale of that number in the store (null when none).
backend::Json *plantedSale(backend::Json &sells, const std::string &invoice) {
    for (backend::Json &s : sells)
        if (s.value("invoice_no", "") == invoice) return &s;
    return nullptr;
}

bool namedIn(const QStringList &lines, const QString &invoice) {
    for (const QString &l : lines)
        if (l.startsWith(invoice + ' ')) return true;
    return false;
}
}  // namespace

class ShopDayTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(TestEnv::start()); }
    void cleanup() {
        TestEnv::backend().setSalesRounding(shopday::Rounding::UnitWithTax);
        Money::setPrecision(2);
    }

    // A short day under each rounding rule of the back end, at currency
    // precision 2, 3 and 0: four tills (two of one user) and a copy of one,
    // twelve steps each, two kills, two fault spells, a clock put back and
    // then ahead. The books close: every sale once on the server with the
    // till's total, every drawer the server's cash, every sale paid in
    // full paid there, nothing waiting unnamed.
    void shortDay_data() {
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("precision");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("unit with tax at 4, precision 2") << int(shopday::Rounding::UnitWithTax) << 2 << 11u;
        QTest::newRow("total only, precision 3") << int(shopday::Rounding::TotalOnly) << 3 << 12u;
        QTest::newRow("whole lines at 2, precision 0") << int(shopday::Rounding::WholeLines) << 0 << 13u;
    }
    void shortDay() {
        QFETCH(int, rule);
        QFETCH(int, precision);
        QFETCH(quint32, seed);
        shopday::DayPlan plan;
        plan.rounding = shopday::Rounding(rule);
        plan.precision = precision;
        plan.seed = seed;
        plan.worker = TILLVORO_SALE_WORKER;
        plan.log = dayWorkerLog();
        const shopday::DayResult r = shopday::runDay(plan);
        dayReport(plan, r);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.verdict.tills, plan.tills + 1);
        QVERIFY(r.verdict.sales >= plan.tills * plan.steps / 2);
        QCOMPARE(r.kills, plan.kills + 3);  // and one for the copy, two for the clock
        QVERIFY2(r.verdict.holds(), qPrintable(r.verdict.text()));
    }

    // The check names what is wrong on the server: after a quiet day that
    // closes, one sale planted twice, one total changed by a smallest unit
    // and one sale taken away are each named, under their guarantee.
    void plantedFaultsAreNamed() {
        shopday::DayPlan plan;
        plan.tills = 2;
        plan.steps = 8;
        plan.kills = 0;
        plan.spells = 0;
        plan.copy = false;
        plan.clockStep = false;
        plan.seed = 5;
        plan.worker = TILLVORO_SALE_WORKER;
        plan.log = dayWorkerLog();
        const shopday::DayResult r = shopday::runDay(plan);
        dayReport(plan, r);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));

        // Three sales the day left sound, the one taken away paid in cash.
        backend::Json sells = TestEnv::backend().data("sells");
        const shopday::Verdict &before = r.verdict;
        QStringList sound, cash;
        for (const backend::Json &s : sells) {
            const QString invoice = QString::fromStdString(s.value("invoice_no", ""));
            if (invoice.isEmpty() || namedIn(before.doubledInvoices, invoice) || namedIn(before.totalInvoices, invoice) ||
                namedIn(before.lostInvoices, invoice) || namedIn(before.extraInvoices, invoice) ||
                namedIn(before.unpaidInvoices, invoice))
                continue;
            bool paidInCash = false;
            for (const backend::Json &p : s["payment_lines"])
                paidInCash = paidInCash || (p.value("method", "") == "cash" && p.value("is_return", 0) == 0);
            (paidInCash ? cash : sound) << invoice;
        }
        QVERIFY2(cash.size() >= 1 && sound.size() + cash.size() >= 3,
                 qPrintable(QStringLiteral("%1 sound sales, %2 in cash").arg(sound.size()).arg(cash.size())));
        const QString lost = cash.takeFirst();
        sound += cash;
        const QString doubled = sound.value(0), changed = sound.value(1);

        backend::Json *twice = plantedSale(sells, doubled.toStdString());
        backend::Json *other = plantedSale(sells, changed.toStdString());
        QVERIFY(twice && other);
        backend::Json copy = *twice;
        copy["id"] = 9001;
        const Money total = Money::fromJson((*other)["final_total"], 4).value_or(Money()).roundedTo(plan.precision);
        (*other)["final_total"] = (total + Money::fromUnits(1, plan.precision)).toString().toStdString();
        sells.push_back(copy);
        backend::Json kept = backend::Json::array();
        for (const backend::Json &s : sells)
            if (s.value("invoice_no", "") != lost.toStdString()) kept.push_back(s);

        Money::setPrecision(plan.precision);
        const shopday::Verdict planted = shopday::check(r.files, kept, plan.precision);
        qInfo().noquote() << planted.text();
        QVERIFY2(namedIn(planted.doubledInvoices, doubled), qPrintable(planted.text()));
        QVERIFY2(namedIn(planted.totalInvoices, changed), qPrintable(planted.text()));
        QVERIFY2(namedIn(planted.lostInvoices, lost), qPrintable(planted.text()));
        QCOMPARE(planted.doubled, before.doubled + 1);
        QCOMPARE(planted.totals, before.totals + 1);
        QCOMPARE(planted.lost, before.lost + 1);
        QVERIFY(planted.cashTills >= 1);  // the lost sale's cash, and the doubled one's if it was cash
        QVERIFY(!planted.holds());
        for (const char *guarantee : {"doubled: ", "totals: ", "lost: ", "cash: "}) {
            bool named = false;
            for (const QString &line : planted.broken) named = named || line.startsWith(guarantee);
            QVERIFY2(named, guarantee);
        }
    }
};

TILLVORO_TEST(ShopDayTest, "shop_day")
#include "tst_shop_day.moc"
