#pragma once
// The shipments and reports road of the fault matrix: the shipments list's
// first and later pages, the shipping status update, the product stock
// report, the profit and loss report (opening and refresh) and the figures
// table; each call under every fault, through the real screens.
//
// Every pair: the screen settles (the status dialog the user is working in
// may stay open), a message the user can read is shown, what was typed is
// still there, the local data of before is still there; then the faults are
// cleared and the user does it again: it works.
#include "fault_matrix.h"
#include "screen_driver.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/product_stock_report/product_stock_report_screen.h"
#include "pages/profit_loss_report/profit_loss_report_screen.h"
#include "pages/shipment/shipment.h"
#include "pages/units/units_screen.h"
#include "ui/choice_box.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

namespace reportsroad {

using faultmatrix::Call;
using faultmatrix::Check;
using faultmatrix::Fault;

inline const QString kApi = QStringLiteral("/connector/api");

inline QList<Call> shipmentCalls() {
    return {
        {"shipments first page", "GET", kApi + "/sell/"},
        {"shipments later page", "GET", kApi + "/sell/?page=2"},
        {"shipment status update", "POST", kApi + "/update-shipping-status"},
    };
}
inline QList<Call> reportCalls() {
    return {
        {"stock report", "GET", kApi + "/product-stock-report"},
        {"profit and loss opening", "GET", kApi + "/profit-loss-report"},
        {"profit and loss refresh", "GET", kApi + "/profit-loss-report"},
        {"figures table", "GET", kApi + "/profit-loss-report"},
    };
}

struct Round {
    int userId = 0;
};

// A clean client signed in with the matrix's time-out and the fixture's
// customers stored.
inline bool prepareRound(Round &round) {
    for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
    if (!TestEnv::start()) return false;
    Json records = Json::array();
    for (const Json &c : TestEnv::backend().data("customers")["customers"]) records.push_back(c);
    if (!Contact().insertContact(records).ok) return false;
    Http::setTimeoutMs(faultmatrix::timeoutMs);
    round.userId = currentUserId().value_or(0);
    return round.userId > 0;
}

inline Check storedKept(const faultmatrix::Snapshot &before, const faultmatrix::Snapshot &after, faultmatrix::Tally &tally) {
    FM_CHECK_RETURN(faultmatrix::salesKept(before, after, &tally.lost));
    FM_CHECK_RETURN(faultmatrix::catalogueKept(before, after));
    return faultmatrix::settingsKept(before, after);
}

inline Json storedShipment(qint64 id) {
    for (const Json &s : TestEnv::backend().data("shipments"))
        if (s["id"] == id) return s;
    return nullptr;
}

// ---- shipments ------------------------------------------------------------------------

// The first page fails: the failed view says why, nothing is listed, and its
// "retry" lists the day. A later page fails: the first page's cards
// stay and the next scroll reads the page again. Every sale then once.
inline void shipmentList(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    const bool firstPage = !call.path.contains("page=");
    if (firstPage) arm(call, fault);
    MessageWatch watch;
    ScreenDriver driver;
    driver.open("/shipment");
    auto *screen = driver.page<Shipment>();
    QVERIFY(screen);
    PagedLoader *loader = screen->state()->shipments();
    if (firstPage) {
        QVERIFY(QTest::qWaitFor([&] { return loader->readsStarted() > 0; }, 5000));
    } else {
        QVERIFY(QTest::qWaitFor([&] {
            return loader->count() == 10 && !loader->isLoading() && screen->list()->verticalScrollBar()->maximum() > 0;
        }, 5000));
        FM_VERIFY(settle());
        watch.clear();
        arm(call, fault);
        ScreenDriver::scrollToEnd(screen->list());
        QVERIFY(QTest::qWaitFor([&] { return loader->readsStarted() > 1; }, 5000));
    }
    FM_VERIFY(settle([&] { return !loader->isLoading(); }));
    if (firstPage) {
        QCOMPARE(screen->frame()->shownPage(), QStringLiteral("failed"));
        watch.note(screen->frame()->failedView()->reasonLabel()->text());
    }
    FM_VERIFY(messageShown(watch));
    qInfo().noquote() << "shown:" << watch.last();
    QCOMPARE(screen->cards().size(), firstPage ? 0 : 10);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    if (firstPage) {
        QVERIFY(ScreenDriver::click(screen->frame()->failedView()->retryButton()));
        QVERIFY(QTest::qWaitFor([&] { return loader->count() == 10 && !loader->isLoading(); }, 5000));
    }
    for (int i = 0; i < 3 && !loader->atEnd(); ++i) {
        screen->list()->verticalScrollBar()->setValue(0);  // up, and down to the end again
        faultmatrix::askOn(loader, screen->list());
        (void)QTest::qWaitFor([&] { return loader->atEnd(); }, 1000);
    }
    QVERIFY(loader->atEnd());
    FM_VERIFY(settle());
    QCOMPARE(screen->cards().size(), 12);
    QStringList numbers;
    for (const Json &row : screen->state()->rows()) numbers << jsonText(row, "invoice_no");
    numbers.removeDuplicates();
    QCOMPARE(numbers.size(), 12);
}

// The update is not confirmed: the dialog stays with the status chosen and
// the text typed, and says why; saved again without the fault it closes and
// the server holds the new status.
inline void statusUpdate(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    ScreenDriver driver;
    driver.open("/shipment");
    auto *screen = driver.page<Shipment>();
    QVERIFY(screen);
    QVERIFY(QTest::qWaitFor([&] { return screen->cards().size() == 10 && !screen->state()->shipments()->isLoading(); }, 5000));
    FM_VERIFY(settle());
    QVERIFY(ScreenDriver::click(screen->cards()[0]->badge()));
    QPointer<ShipmentStatusDialog> dialog = screen->statusDialog();
    QVERIFY(dialog);
    QVERIFY(ScreenDriver::choose(dialog->statusChoice(), "Packed"));
    const QString typed = QStringLiteral("Reception, Mr O'Neil");
    ScreenDriver::type(dialog->deliveredField(), typed);
    const QList<Typed> fields{{dialog->deliveredField(), typed}};

    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return ScreenDriver::click(dialog->saveButton()); },
                          .idle = [&] { return !screen->state()->isSending(); },
                          .around = dialog.data(),
                          .shown = [&] { return dialog && dialog->formError()->isVisible() ? dialog->formError()->text() : QString(); }}));
    QVERIFY2(dialog && dialog->isVisible(), "the dialog closed although the update was not confirmed");
    QVERIFY(dialog->formError()->isVisible());
    FM_VERIFY(typedKept(fields));
    QCOMPARE(dialog->statusChoice()->currentText(), QStringLiteral("Packed"));
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(dialog->saveButton()));
    QVERIFY(QTest::qWaitFor([&] { return !dialog; }, 10000));
    FM_VERIFY(settle([&] { return !screen->state()->shipments()->isLoading(); }));
    QCOMPARE(storedShipment(3000)["shipping_status"], Json("packed"));
    QCOMPARE(storedShipment(3000)["delivered_to"], Json(typed.toStdString()));
    QCOMPARE(screen->cards().size(), 10);  // eleven left as "Ordered": ten on the first page
}

// ---- reports --------------------------------------------------------------------------

// One try of a report's opening under the fault: its route opened, its holder
// done loading, the failed view's reason the message the user reads.
template <class Screen>
Check openUnderFault(const Call &call, const Fault &fault, faultmatrix::MessageWatch &watch, ScreenDriver &driver,
                     const QString &route, Screen *&screen) {
    return faultmatrix::underFault(call, fault, watch,
                                   {.act = [&] {
                                        driver.open(route);
                                        return (screen = driver.page<Screen>()) != nullptr;
                                    },
                                    .idle = [&] { return !screen->state()->isLoading(); },
                                    .shown = [&] { return screen->frame()->failedView()->reasonLabel()->text(); }});
}

// The stock report fails: the failed view says why, with no totals (an empty
// report that is no inventory); its "retry" without the fault shows the report.
inline void stockReport(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    MessageWatch watch;
    ScreenDriver driver;
    ProductStockReportScreen *screen = nullptr;
    FM_VERIFY(openUnderFault(call, fault, watch, driver, QStringLiteral("/ProductStockReport"), screen));
    QCOMPARE(screen->frame()->shownPage(), QStringLiteral("failed"));
    QVERIFY(!screen->totalTile()->isVisible());
    QVERIFY(screen->cards().isEmpty());
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(screen->frame()->failedView()->retryButton()));
    FM_VERIFY(settle([&] { return !screen->state()->isLoading(); }));
    QCOMPARE(screen->frame()->shownPage(), QStringLiteral("content"));
    QCOMPARE(screen->totalTile()->value()->text(), QStringLiteral("12"));
    QCOMPARE(screen->cards().size(), 10);
}

// Opening fails: the failed view with its reason and retry; the retry
// shows the figures. A refresh fails: the figures stay and the user is told.
inline void profitLoss(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    const bool refresh = call.name.contains("refresh");
    if (!refresh) arm(call, fault);
    MessageWatch watch;
    ScreenDriver driver;
    driver.open("/ProfitLossReport");
    auto *screen = driver.page<ProfitLossReportScreen>();
    QVERIFY(screen);
    auto idle = [&] { return screen->translationsReady() && !screen->state()->isLoading(); };
    if (refresh) {
        FM_VERIFY(settle(idle));
        QCOMPARE(screen->cards().size(), 8);
        watch.clear();
        arm(call, fault);
        QVERIFY(ScreenDriver::click(screen->refreshButton()));
    }
    FM_VERIFY(settle(idle));
    if (!refresh) watch.note(screen->frame()->failedView()->reasonLabel()->text());
    FM_VERIFY(messageShown(watch));
    qInfo().noquote() << "shown:" << watch.last();
    QCOMPARE(screen->bodyState(), refresh ? QStringLiteral("content") : QStringLiteral("failed"));
    QCOMPARE(screen->cards().size(), refresh ? 8 : 0);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(refresh ? static_cast<QWidget *>(screen->refreshButton())
                                        : screen->frame()->failedView()->retryButton()));
    QVERIFY(QTest::qWaitFor([&] { return screen->bodyState() == QStringLiteral("content"); }, 10000));
    FM_VERIFY(settle(idle));
    QCOMPARE(screen->state()->count(), 19);
    QCOMPARE(screen->cards().size(), 8);
}

// The figures table fails: its spinner ends with a message and a retry,
// which shows the table.
inline void figuresTable(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    MessageWatch watch;
    ScreenDriver driver;
    UnitsScreen *screen = nullptr;
    FM_VERIFY(openUnderFault(call, fault, watch, driver, QStringLiteral("/UnitsScreen"), screen));
    QCOMPARE(screen->bodyState(), QStringLiteral("failed"));
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(screen->frame()->failedView()->retryButton()));
    QVERIFY(QTest::qWaitFor([&] { return screen->bodyState() == QStringLiteral("table"); }, 10000));
    FM_VERIFY(settle());
    QCOMPARE(screen->table()->rowCount(), 19);
}

inline void runPair(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    tally.tried(call, fault);
    if (call.name.startsWith("shipments")) shipmentList(call, fault, round, tally);
    else if (call.name == "shipment status update") statusUpdate(call, fault, round, tally);
    else if (call.name == "stock report") stockReport(call, fault, round, tally);
    else if (call.name.startsWith("profit and loss")) profitLoss(call, fault, round, tally);
    else figuresTable(call, fault, round, tally);
}

}  // namespace reportsroad

// The matrix of this road over the given calls, as a QtTest object.
std::unique_ptr<QObject> reportsFaults(const QString &road, const QList<faultmatrix::Call> &calls);
