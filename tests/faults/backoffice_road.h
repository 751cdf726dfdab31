#pragma once
// The back-office road of the fault matrix: creating a customer from the POS
// screen and from the customer step, deleting a synced sale and printing its
// receipt from the sales list, and the server sales list's first and later
// pages; each call under every fault, through the real screens.
//
// Every pair: the screen settles (a form the cashier is typing in may stay
// open), a message the cashier can read is shown, what was typed is still
// there, every local sale, the catalogue and the settings of before are
// still there; then the faults are cleared and the cashier does it again:
// it works, and nothing is made twice on the server.
#include "../core/sale_test_data.h"
#include "fault_matrix.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "states/customer_cubit.h"
#include "states/pos_screen_state.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/customer/customer_page.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "pages/sales/sales.h"
#include "platform/print_service.h"
#include "platform/sound.h"
#include "ui/paged_list_view.h"
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace backofficeroad {

using faultmatrix::Call;
using faultmatrix::Check;
using faultmatrix::Fault;

inline const QString kApi = QStringLiteral("/connector/api");
// Paths that name one sale are filled in when the sale exists.
inline const QString kSaleId = QStringLiteral("{sale}");
inline const QString kReceipt = QStringLiteral("{receipt}");

inline QList<Call> customerCalls() {
    return {
        {"customer creation at the POS", "POST", kApi + "/contactapi"},
        {"customer creation at the customer step", "POST", kApi + "/contactapi"},
    };
}
// A fault hits every request of its call until the faults are cleared.
inline QList<Call> saleCalls() {
    return {
        {"sale delete", "DELETE", kApi + "/sell/" + kSaleId},
        {"receipt page", "GET", kReceipt},
    };
}
// The server list: 15 sales, ten a page. "page=2" is the later page.
inline QList<Call> listCalls() {
    return {
        {"sales list first page", "GET", kApi + "/sell"},
        {"sales list later page", "GET", kApi + "/sell?page=2"},
    };
}

// The pair's text of a row: unique per pair so a pair never finds what an
// earlier one made.
inline QString uniqueMobile() {
    static int n = 0;
    return QStringLiteral("0703 %1").arg(100000 + ++n);
}

// The customers the back end holds with that mobile.
inline int serverCustomers(const QString &mobile) {
    int n = 0;
    for (const Json &c : TestEnv::backend().data("customers")["customers"])
        if (QString::fromStdString(backend::member(c, "mobile").is_string() ? c["mobile"].get<std::string>() : "") == mobile)
            ++n;
    return n;
}
inline int localCustomers(const QString &mobile) {
    int n = 0;
    for (const Json &c : Contact().get())
        if (jsonText(c, "mobile") == mobile) ++n;
    return n;
}

// The context of one pair: the environment made by init().
struct Round {
    std::shared_ptr<RecordingPrintService> printer;
    std::shared_ptr<RecordingSoundPlayer> sound;
    int userId = 0;
};

// A clean client signed in with the catalogue and the matrix's time-out, a
// recording printer and sound player, no customers but the fixture's.
inline bool prepareRound(Round &round) {
    for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
    if (!TestEnv::start(TestEnv::UserAndCatalogue)) return false;
    TestEnv::backend().data("customers")["generated"] = 0;
    Http::setTimeoutMs(faultmatrix::timeoutMs);
    round.userId = currentUserId().value_or(0);
    round.printer = std::make_shared<RecordingPrintService>();
    PrintService::setInstance(round.printer);
    round.sound = std::make_shared<RecordingSoundPlayer>();
    SoundPlayer::setInstance(round.sound);
    return round.userId > 0;
}

// A sale of this machine, stored and uploaded; its local id.
inline qint64 syncedSale(const QString &invoiceNo) {
    saletest::SaleSpec spec;
    spec.invoiceNo = invoiceNo;
    spec.invoiceAmount = 100;
    const qint64 id = saletest::storeSale(spec);
    saletest::addLine(id, 1, 1001, 1);
    Sell().makePayment(
        Json::array({Json{{"method", "cash"}, {"amount", 100.0}, {"note", ""}, {"account_id", nullptr}}}), id);
    if (!QCoro::waitFor(Sell().createApiSell(id)).ok()) return 0;
    return id;
}
inline Json localSale(qint64 id) {
    const DbResult<Json> rows = SellDatabase().getSellBySellId(id);
    return rows && !rows->empty() ? (*rows)[0] : Json(nullptr);
}

// A sale of the back end's list (not of this machine).
inline Json serverSale(qint64 id, const QString &day) {
    return Json{{"id", id},           {"location_id", 1},      {"contact_id", 1},
                {"invoice_no", ("S" + QString::number(id)).toStdString()},
                {"transaction_date", (day + " 10:00:00").toStdString()},
                {"final_total", "100.0000"},
                {"created_by", 1},    {"is_quotation", 0},     {"status", "final"},
                {"invoice_url", nullptr},                      {"payment_lines", Json::array()}};
}

// The checks of the stored data after a pair's fault.
inline Check storedKept(const faultmatrix::Snapshot &before, const faultmatrix::Snapshot &after, faultmatrix::Tally &tally) {
    FM_CHECK_RETURN(faultmatrix::salesKept(before, after, &tally.lost));
    FM_CHECK_RETURN(faultmatrix::catalogueKept(before, after));
    return faultmatrix::settingsKept(before, after);
}

// ---- customer creation ---------------------------------------------------------------

// From the POS screen's add-customer dialog. The fault leaves the dialog open
// with the name and phone typed and the reason; sent again without the fault
// the customer is made once and chosen for the sale.
inline void posCustomer(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    tally.saved += int(before.sales.size());
    ScreenDriver driver;
    driver.navigator()->pushPage(new PosScreen);
    auto *pos = driver.page<PosScreen>();
    QVERIFY(pos);
    QVERIFY(ScreenDriver::choose(pos->branchSelector()->choice(), "Main Street Store"));
    QVERIFY(QTest::qWaitFor([&] { return pos->gridState()->rows().size() >= 3 && !pos->gridState()->isLoading(); }, 5000));
    FM_VERIFY(settle());
    QVERIFY(ScreenDriver::click(pos->customerSelector()->addButton()));
    QPointer<AddCustomerDialog> dialog = qobject_cast<AddCustomerDialog *>(ScreenDriver::waitForDialog());
    QVERIFY(dialog);
    const QString name = QStringLiteral("Greta"), mobile = uniqueMobile();
    ScreenDriver::type(dialog->nameField(), name);
    ScreenDriver::type(dialog->phoneField(), mobile);
    const QList<Typed> typed{{dialog->nameField(), name}, {dialog->phoneField(), mobile}};

    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return ScreenDriver::click(dialog->addButton()); },
                          .idle = [&] { return !dialog || !dialog->isVisible() || dialog->addButton()->isEnabled(); },
                          .around = dialog.data(),
                          .shown = [&] { return dialog && dialog->formError()->isVisible() ? dialog->formError()->text() : QString(); }}));
    QVERIFY2(dialog && dialog->isVisible(), "the dialog closed although the customer was not confirmed");
    QVERIFY(dialog->formError()->isVisible());
    FM_VERIFY(typedKept(typed));
    QCOMPARE(jsonInt(pos->state()->selectedCustomer(), "id").value_or(0) > 1000, false);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(dialog->addButton()));
    QVERIFY(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 10000));
    FM_VERIFY(settle());
    QCOMPARE(serverCustomers(mobile), 1);
    QCOMPARE(localCustomers(mobile), 1);
    const auto chosen = jsonInt(pos->state()->selectedCustomer(), "id");
    QVERIFY(chosen && *chosen > 1);
    QCOMPARE(jsonText(pos->state()->selectedCustomer(), "mobile"), mobile);
    FM_VERIFY(faultmatrix::salesKept(before, Snapshot::of(round.userId), &tally.lost));
}

// From the new customer form of the customer step (the stored-cart road).
// The fault leaves the form open with everything typed; sent again the
// customer is made once and the step is shown again.
inline void stepCustomer(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    tally.saved += int(before.sales.size());
    ScreenDriver driver;
    const Json arguments{{"locationId", 1},       {"taxId", 0},       {"discountType", "fixed"},
                         {"discountAmount", 0.0}, {"invoiceAmount", 115.0}, {"sellId", nullptr},
                         {"customerId", nullptr}};
    QVERIFY(driver.open("/customer", RouteArgument(arguments)));
    auto *step = driver.page<CustomerPage>();
    QVERIFY(step);
    FM_VERIFY(settle());
    QVERIFY(ScreenDriver::click(step->addCustomerButton()));
    QPointer<NewCustomerForm> form = qobject_cast<NewCustomerForm *>(driver.navigator()->currentPage());
    QVERIFY(form);
    const QString mobile = uniqueMobile();
    const QList<QPair<QString, QString>> entries{
        {"first_name", "Nora"}, {"last_name", "Berg"}, {"mobile", mobile}, {"city", "Uppsala"}};
    QList<Typed> typed;
    for (const auto &[key, text] : entries) {
        ScreenDriver::type(form->field(key), text);
        typed << Typed{form->field(key), text};
    }
    FM_VERIFY(typedKept(typed));

    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return ScreenDriver::click(form->addButton()); },
                          .idle = [&] { return !step->cubit()->state().addingCustomer; }}));
    QVERIFY2(driver.navigator()->currentPage() == form.data(), "the form closed although the customer was not confirmed");
    FM_VERIFY(typedKept(typed));
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(form->addButton()));
    QVERIFY(QTest::qWaitFor([&] { return driver.route() == QStringLiteral("/customer"); }, 10000));
    FM_VERIFY(settle([&] { return !step->cubit()->state().addingCustomer; }));
    QCOMPARE(serverCustomers(mobile), 1);
    QCOMPARE(localCustomers(mobile), 1);
    bool listed = false;
    for (const Json &c : step->cubit()->state().customers) listed = listed || jsonText(c, "mobile") == mobile;
    QVERIFY(listed);
    FM_VERIFY(faultmatrix::salesKept(before, Snapshot::of(round.userId), &tally.lost));
}

// A customer from the POS screen's add-customer dialog under each way of
// losing the answer: one customer at the back end, sent once, chosen.
inline void posCustomerOnce(const Call &call, const faultmatrix::OnceCase &once, Round &) {
    using namespace faultmatrix;
    const QString mobile = uniqueMobile();
    std::unique_ptr<ScreenDriver> driver;
    QPointer<AddCustomerDialog> dialog;
    OnceRoad road;
    road.open = [&] {
        if (!driver) {
            driver = std::make_unique<ScreenDriver>();
            driver->navigator()->pushPage(new PosScreen);
        }
        auto *pos = driver->page<PosScreen>();
        if (!pos || !ScreenDriver::choose(pos->branchSelector()->choice(), "Main Street Store")) return false;
        if (!ScreenDriver::click(pos->customerSelector()->addButton())) return false;
        dialog = qobject_cast<AddCustomerDialog *>(ScreenDriver::waitForDialog());
        if (!dialog) return false;
        ScreenDriver::type(dialog->nameField(), QStringLiteral("Greta"));
        ScreenDriver::type(dialog->phoneField(), mobile);
        return true;
    };
    road.press = [&] { ScreenDriver::click(dialog->addButton()); };
    road.idle = [&] { return !dialog || !dialog->isVisible() || dialog->addButton()->isEnabled(); };
    road.done = [&] { return !dialog || !dialog->isVisible(); };
    road.records = [&] { return serverCustomers(mobile); };
    road.shown = [&] { return dialog && dialog->formError()->isVisible() ? dialog->formError()->text() : QString(); };
    road.restart = [&] {
        if (dialog) dialog->reject();
        (void)QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 3000);
        driver.reset();
    };
    MessageWatch watch;
    FM_VERIFY(exactlyOnce(call, once, road, watch));
    FM_VERIFY(settle());
    QCOMPARE(localCustomers(mobile), 1);
}

// A customer from the customer step's new customer form under each way of
// losing the answer: one customer at the back end, sent once, the step shown
// again.
inline void stepCustomerOnce(const Call &call, const faultmatrix::OnceCase &once, Round &) {
    using namespace faultmatrix;
    const QString mobile = uniqueMobile();
    const Json arguments{{"locationId", 1},       {"taxId", 0},       {"discountType", "fixed"},
                         {"discountAmount", 0.0}, {"invoiceAmount", 115.0}, {"sellId", nullptr},
                         {"customerId", nullptr}};
    std::unique_ptr<ScreenDriver> driver;
    QPointer<CustomerPage> step;
    QPointer<NewCustomerForm> form;
    OnceRoad road;
    road.open = [&] {
        if (!driver) driver = std::make_unique<ScreenDriver>();
        if (!driver->open("/customer", RouteArgument(arguments))) return false;
        step = driver->page<CustomerPage>();
        if (!step || !ScreenDriver::click(step->addCustomerButton())) return false;
        form = qobject_cast<NewCustomerForm *>(driver->navigator()->currentPage());
        if (!form) return false;
        ScreenDriver::type(form->field("first_name"), QStringLiteral("Nora"));
        ScreenDriver::type(form->field("mobile"), mobile);
        return true;
    };
    road.press = [&] { ScreenDriver::click(form->addButton()); };
    road.idle = [&] { return !step || !step->cubit()->state().addingCustomer; };
    road.done = [&] { return driver && driver->route() == QStringLiteral("/customer"); };
    road.records = [&] { return serverCustomers(mobile); };
    road.restart = [&] { driver.reset(); };
    MessageWatch watch;
    FM_VERIFY(exactlyOnce(call, once, road, watch));
    FM_VERIFY(settle());
    QCOMPARE(localCustomers(mobile), 1);
}

// The new customer of the POS screen's dialog or of the customer step's form.
inline void customerOnce(const Call &call, const faultmatrix::OnceCase &once, Round &round) {
    if (call.name.contains(QLatin1String("customer step"))) stepCustomerOnce(call, once, round);
    else posCustomerOnce(call, once, round);
}

// ---- the sales list: a synced sale --------------------------------------------------

// The recent tab with its one synced sale's card shown.
inline Sales *openRecent(ScreenDriver &driver) {
    driver.open("/sale", RouteArgument(0));
    auto *sales = driver.page<Sales>();
    if (!sales || !QTest::qWaitFor([&] { return sales->state()->permissionRead() && sales->recentCards().size() == 1; }, 5000))
        return nullptr;
    return sales;
}
inline bool pressOnCard(Sales *sales, const QString &action) {
    QToolButton *button = nullptr;
    if (!QTest::qWaitFor([&] {
            const auto cards = sales->recentCards();
            button = cards.isEmpty() ? nullptr : cards.first()->action(action);
            return button && button->isVisible();
        }, 5000))
        return false;
    return ScreenDriver::click(button);
}

// Deleting a synced sale. Unconfirmed by the server, the sale stays on the
// card and in the tables, and the cashier is told; deleted again without the
// fault it goes from the server and the tables (a server that had deleted it
// already answers 404, which counts as deleted).
inline void deleteSale(Call call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const qint64 id = syncedSale(QStringLiteral("1_delete"));
    QVERIFY(id);
    const QString serverId = jsonText(localSale(id), "transaction_id");
    QVERIFY(!serverId.isEmpty());
    call.path.replace(kSaleId, serverId);
    const Snapshot before = Snapshot::of(round.userId);
    tally.saved += int(before.sales.size());
    ScreenDriver driver;
    Sales *sales = openRecent(driver);
    QVERIFY(sales);
    FM_VERIFY(settle());

    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return pressOnCard(sales, "delete") && ScreenDriver::answer("confirmYes"); },
                          .idle = [&] { return watch.texts().size() > 0; }}));
    QCOMPARE(sales->recentCards().size(), 1);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(pressOnCard(sales, "delete"));
    QVERIFY(ScreenDriver::answer("confirmYes"));
    QVERIFY(QTest::qWaitFor([&] { return sales->recentCards().isEmpty(); }, 10000));
    FM_VERIFY(settle());
    QCOMPARE(TestEnv::backend().saleCount(), 0);
    QVERIFY(localSale(id).is_null());
}

// Printing a synced sale's receipt. When the back end's page cannot be had,
// the receipt built from the local sale is printed (never the server's error
// page); without the fault the back end's page is printed.
inline void printReceipt(Call call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const QString invoiceNo = QStringLiteral("1_receipt");
    const qint64 id = syncedSale(invoiceNo);
    QVERIFY(id);
    const QString url = jsonText(localSale(id), "invoice_url");
    QVERIFY(!url.isEmpty());
    call.path.replace(kReceipt, QUrl(url).path());
    const Snapshot before = Snapshot::of(round.userId);
    tally.saved += int(before.sales.size());
    ScreenDriver driver;
    Sales *sales = openRecent(driver);
    QVERIFY(sales);
    FM_VERIFY(settle());

    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return pressOnCard(sales, "print"); },
                          .idle = [&] { return !round.printer->jobs.isEmpty(); },
                          .told = false}));  // the local sale's receipt is printed instead
    const QString printed = round.printer->jobs.last().html;
    QVERIFY2(printed.contains(invoiceNo), "the printed receipt does not name the sale");
    QVERIFY2(!printed.contains("Whoops") && !printed.contains("Vielen Dank"),
             "not the receipt of the local sale was printed");
    QCOMPARE(sales->recentCards().size(), 1);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    round.printer->jobs.clear();
    QVERIFY(pressOnCard(sales, "print"));
    QVERIFY(QTest::qWaitFor([&] { return !round.printer->jobs.isEmpty(); }, 10000));
    FM_VERIFY(settle());
    QVERIFY2(round.printer->jobs.last().html.contains("Vielen Dank"), "the back end's receipt page was not printed");
}

// ---- server lists -------------------------------------------------------------------

// A list pair spoils its first page (the fault armed before the screen
// opened) or the page after the first, on scrolling.
inline bool isFirstPage(const Call &call) { return !call.path.contains("page="); }
// Scrolls on until the list has read its last page.
inline void readToEnd(PagedLoader *loader, QAbstractItemView *list) {
    for (int i = 0; i < 5 && !loader->atEnd(); ++i) {
        faultmatrix::askOn(loader, list);
        (void)QTest::qWaitFor([&] { return loader->atEnd(); }, 1000);
    }
    QVERIFY(loader->atEnd());
}

// ---- the server sales list ----------------------------------------------------------

inline QStringList listedIds(Sales *sales) {
    QStringList out;
    for (const Json &row : sales->state()->serverRows()) out << jsonText(row, "id");
    return out;
}

// The first page fails: the cashier is told, nothing turns on, and the list
// can be loaded again (the filter's "ok"). A later page fails: the rows of
// the first page stay, and scrolling on reads the page again; every sale
// then once, in order.
inline void serverList(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    Json &sells = TestEnv::backend().data("sells");
    QStringList expected;
    for (int i = 0; i < 15; ++i) {
        sells.push_back(serverSale(2000 + i, QStringLiteral("2026-01-%1").arg(28 - i, 2, 10, QLatin1Char('0'))));
        expected << QString::number(2000 + i);
    }
    const Snapshot before = Snapshot::of(round.userId);
    tally.saved += int(before.sales.size());
    const bool firstPage = isFirstPage(call);
    if (firstPage) arm(call, fault);
    MessageWatch watch;
    ScreenDriver driver;
    driver.open("/sale", RouteArgument(1));
    auto *sales = driver.page<Sales>();
    QVERIFY(sales);
    PagedLoader *loader = sales->state()->serverSales();
    if (firstPage) {
        QVERIFY(QTest::qWaitFor([&] { return loader->readsStarted() > 0; }, 5000));
    } else {
        FM_VERIFY(armLaterPage(call, fault, loader, sales->serverList(), watch));
    }
    FM_VERIFY(pageFailureShown(loader, watch));
    QCOMPARE(listedIds(sales), firstPage ? QStringList() : expected.mid(0, 10));
    QCOMPARE(sales->serverCards().size(), firstPage ? 0 : 10);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    if (firstPage) {
        QVERIFY(ScreenDriver::click(sales->filterHeader()));
        QVERIFY(ScreenDriver::click(sales->okButton()));
        QVERIFY(QTest::qWaitFor([&] { return loader->count() == 10 && !loader->isLoading(); }, 5000));
    }
    readToEnd(loader, sales->serverList());
    if (QTest::currentTestFailed()) return;
    FM_VERIFY(settle());
    QCOMPARE(listedIds(sales), expected);
    QCOMPARE(sales->serverCards().size(), 15);
}

// One pair of the road.
inline void runPair(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    tally.tried(call, fault);
    if (call.name == "customer creation at the POS") posCustomer(call, fault, round, tally);
    else if (call.name == "customer creation at the customer step") stepCustomer(call, fault, round, tally);
    else if (call.name == "sale delete") deleteSale(call, fault, round, tally);
    else if (call.name == "receipt page") printReceipt(call, fault, round, tally);
    else serverList(call, fault, round, tally);
}

}  // namespace backofficeroad

// The matrix of this road over the given calls, as a QtTest object; one
// class serves the customers, sales and list entries, and, with a runner of
// their own, other back-office roads.
namespace backofficeroad {
using PairRunner = std::function<void(const Call &, const Fault &, Round &, faultmatrix::Tally &)>;
// A write of the road under one way of losing the answer (the "once" rows).
using OnceRunner = std::function<void(const Call &, const faultmatrix::OnceCase &, Round &)>;
}
std::unique_ptr<QObject> backOfficeFaults(const QString &road, const QList<faultmatrix::Call> &calls,
                                          backofficeroad::PairRunner run = {}, const QList<faultmatrix::Call> &onceCalls = {},
                                          backofficeroad::OnceRunner once = {});
