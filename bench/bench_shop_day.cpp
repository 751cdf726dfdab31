// The shop day at length: tills as worker processes over the test back end
// (tests/support/shop_day.h), a compressed day of sales, payments of credit
// and voids per till, with fault spells on four tills' connections, kill -9s,
// a till copied after it sold, a till whose clock is put back and then
// ahead, two tills of one user; at closing every till syncs until nothing
// waits (bounded to 2 minutes), and the books are checked from the back
// end's own sales store. Prints one row of the table per rounding rule and
// currency precision, what happened to which till, and every guarantee that
// did not hold, naming the sales. Never fails on time or on the books: the
// default suite's core.shop_day is the test.
//
//   bench_shop_day [STEPS per till, 200] [TILLS before the copy, 9] [SEED] [DAYS, as "0,3": the rows to run]
#include "shop_day.h"
#include "test_env.h"
#include "test_programs.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int steps = argc > 1 ? QString(argv[1]).toInt() : 200;
    const int tills = argc > 2 ? QString(argv[2]).toInt() : 9;
    const quint32 seed = argc > 3 ? QString(argv[3]).toUInt() : 69;
    const QStringList only = argc > 4 ? QString(argv[4]).split(',') : QStringList();
    TestEnv::prepareProcess();
    struct Day {
        shopday::Rounding rule;
        int precision;
    };
    const Day days[] = {{shopday::Rounding::TotalOnly, 2},   {shopday::Rounding::TotalOnly, 3},
                        {shopday::Rounding::UnitWithTax, 2}, {shopday::Rounding::UnitWithTax, 3},
                        {shopday::Rounding::WholeLines, 0},  {shopday::Rounding::WholeLines, 2}};
    std::printf("shop day: %d tills and a copy, %d steps each (sales, payments of credit, voids), 7 kills, "
                "fault spells on 4 tills, a clock 5 minutes back and then 2 ahead, seed %u\n\n%s\n",
                tills, steps, seed, qPrintable(shopday::tableHeader()));
    QStringList details;
    for (const Day &d : days) {
        if (!only.isEmpty() && !only.contains(QString::number(&d - days))) continue;
        if (!TestEnv::start()) {
            std::fprintf(stderr, "cannot sign in at the test back end\n");
            return 1;
        }
        shopday::DayPlan plan;
        plan.tills = tills;
        plan.steps = steps;
        plan.kills = 7 - 3;  // and one for the copy, two for the clock
        plan.spells = 4;
        plan.rounding = d.rule;
        plan.precision = d.precision;
        plan.seed = seed;
        plan.paceMs = 5;
        plan.closeBoundMs = 120000;
        plan.dayBoundMs = 1800000;
        plan.worker = TILLVORO_SALE_WORKER;
        plan.log = TestEnv::dir() + "/shop-day-worker.log";
        const shopday::DayResult r = shopday::runDay(plan);
        std::printf("%s\n", qPrintable(shopday::tableRow(plan, r)));
        details << QStringLiteral("%1, precision %2: closing %3 s, %4 requests of the sales road")
                       .arg(shopday::ruleName(d.rule))
                       .arg(d.precision)
                       .arg(double(r.closingMs) / 1000.0, 0, 'f', 1)
                       .arg(r.requests);
        if (!r.error.isEmpty()) details << "  the day did not run: " + r.error;
        for (const QString &e : r.events) details << "  " + e;
        for (const QString &b : r.verdict.broken) details << "  " + b;
        if (r.verdict.holds() && r.error.isEmpty()) details << "  the books close";
    }
    std::printf("\n%s\n", qPrintable(details.join('\n')));
    return 0;
}
