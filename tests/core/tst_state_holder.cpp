// The one shape of the state holders, shown on real holders against the test
// back end: one signal for every change, the status the screen frame follows,
// the name of the situation, and close(): a reply that comes after it
// publishes nothing and leaves the status as it was.
#include "test_env.h"
#include "test_registry.h"
#include "states/brands_cubit.h"
#include "states/login_cubit.h"
#include "states/product_stock_report_screen_state.h"
#include "states/units_screen_state.h"
#include <QSignalSpy>
#include <QTest>

class StateHolderTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(TestEnv::start());
    }
    void cleanup() { TestEnv::backend().clearOverrides(); }

    // A variant holder names its alternative; its status follows it.
    void namesAndStatus() {
        BrandsCubit cubit;
        QCOMPARE(cubit.stateName(), QString("BrandsInitial"));
        QCOMPARE(cubit.status()->phaseName(), QString("loading"));
        QStringList seen;
        connect(&cubit, &StateHolder::stateChanged, &cubit, [&] { seen << cubit.stateName(); });
        QCoro::waitFor(cubit.getBrands());
        QCOMPARE(seen, (QStringList{"BrandsGetDataLoading", "BrandsGetDataSuccessful"}));
        QCOMPARE(cubit.status()->phaseName(), QString("content"));
        // A holder with nothing to load opens on its content and names the phase.
        LoginCubit login;
        QCOMPARE(login.status()->phaseName(), QString("content"));
    }

    // The stock report's and the units table's loading and failure are read
    // from their status: a 500 is the failed phase, retry loads again.
    void loadingAndFailureFromStatus() {
        backend::Override fault;
        fault.status = 500;
        TestEnv::backend().setOverride("GET", "/connector/api/*", fault);
        ProductStockReportScreenState report;
        UnitsScreenState units;
        QVERIFY(report.isLoading());
        QVERIFY(units.isLoading());
        QCoro::waitFor(report.start());
        QCoro::waitFor(units.getProfitLossReport());
        for (StateHolder *h : {static_cast<StateHolder *>(&report), static_cast<StateHolder *>(&units)}) {
            QCOMPARE(h->stateName(), QString("failed"));
            QCOMPARE(h->status()->failure()->kind, LoadFailure::Kind::Refused);
        }
        QVERIFY(report.hasFailed() && !report.isLoading());
        QVERIFY(units.hasFailed() && !units.isLoading());
        TestEnv::backend().clearOverrides();
        QSignalSpy told(&units, &StateHolder::stateChanged);
        units.status()->retry();
        QTRY_COMPARE(units.stateName(), QString("content"));
        QVERIFY(!units.hasFailed() && !units.isLoading());
        QCOMPARE(told.count(), 2);  // loading, then the figures
    }

    // A reply that comes after close() publishes nothing.
    void closedPublishesNothing() {
        BrandsCubit cubit;
        QSignalSpy told(&cubit, &StateHolder::stateChanged);
        QCoro::Task<> pending = cubit.getBrands();
        QCOMPARE(told.count(), 1);  // loading
        cubit.close();
        QVERIFY(cubit.isClosed());
        QCoro::waitFor(std::move(pending));
        QVERIFY(TestEnv::backend().count("GET", "/connector/api/brand") == 1);  // the reply came
        QCOMPARE(told.count(), 1);
        QCOMPARE(cubit.stateName(), QString("BrandsGetDataLoading"));
        QCOMPARE(cubit.status()->phaseName(), QString("loading"));
    }
};

TILLVORO_TEST(StateHolderTest, "state_holder")
#include "tst_state_holder.moc"
