#pragma once
// The selling road of the fault matrix: a sale's upload under every fault,
// through the real screens. The calls:
// - a cash sale on the POS screen (tiles, "cash", the receipt question);
// - a new sale through the cart, the customer step and the checkout (two
//   payment lines, finish), and a quotation saved from the customer step;
// - a sale edited again: the cart of that sale (one more of a line), the
//   customer step, the checkout (a payment line for the rest), finish: its
//   update (the sale synced, or its create applied with the reply lost);
// - the dashboard's sync of sales saved while offline (and the lookup of
//   one whose create reply was lost).
// Every save is written locally before the upload starts, so under every
// fault the sale must be in the tables, unsynced, and the counter ready for
// the next customer (the POS cart or the stored cart empty); after the
// faults are cleared the dashboard's sync sends it, and the server then
// holds each sale once with the lines and payments of the local one.
#include "config.h"
#include "fault_matrix.h"
#include "screen_driver.h"
#include "platform_doubles.h"
#include "../core/sale_test_data.h"
#include "apis/system.h"
#include "states/checkout_cubit.h"
#include "states/customer_cubit.h"
#include "states/home_state.h"
#include "helpers/helper.h"
#include "states/pos_screen_state.h"
#include "states/sales_state.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/product_model.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "models/variations.h"
#include "pages/cart/cart_page.h"
#include "pages/checkout/checkout_screen.h"
#include "pages/customer/customer_page.h"
#include "pages/home/home_screen.h"
#include "pages/layout.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "platform/connectivity.h"
#include "ui/flip_card.h"
#include "ui/paged_list_view.h"
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace sellingroad {

using faultmatrix::Call;
using faultmatrix::Check;
using faultmatrix::Fault;
using faultmatrix::Snapshot;

inline const QString kSell = QStringLiteral("/connector/api/sell");

// The calls of each road. A fault hits every request of its call until the
// faults are cleared. The update's path carries the sale's server id ("%1").
inline QList<Call> posCalls() { return {{"POS cash sale", "POST", kSell}}; }
inline QList<Call> checkoutCalls() { return {{"checkout sale", "POST", kSell}}; }
inline QList<Call> quotationCalls() { return {{"quotation", "POST", kSell}}; }
// The second: the sale's create reached the server, its reply was lost, and
// the cashier edits it before any sync; the edit's upload looks it up by what
// the create sent, takes its server id and updates it.
inline const QString kEditAfterLostCreate = QStringLiteral("edited sale whose create reply was lost");
inline QList<Call> editCalls() {
    return {{"edited sale", "PUT", kSell + "/%1"}, {kEditAfterLostCreate, "PUT", kSell + "/%1"}};
}
// A synced sale on credit, paid in full from the sales list's pay action
// (the checkout of that sale); the edit road's checks.
inline const QString kCreditPaid = QStringLiteral("credit sale paid");
inline QList<Call> payCalls() { return {{kCreditPaid, "PUT", kSell + "/%1"}}; }
inline bool createLost(const Call &call) { return call.name == kEditAfterLostCreate; }
inline bool paysCredit(const Call &call) { return call.name == kCreditPaid; }
// Two sales wait; the second call lets the first one through. In the third
// the first sale's create reached the server and its reply was lost, so the
// sync looks it up in the server's sales list first: the fault hits that
// lookup.
inline QList<Call> syncCalls() {
    return {{"manual sync, every sale", "POST", kSell},
            {"manual sync, second sale", "POST", kSell, 1},
            {"manual sync, lookup of a lost sale", "GET", kSell}};
}
inline bool looksUp(const Call &call) { return call.method == QStringLiteral("GET"); }

// A round of the road: a clean client signed in with the catalogue, the
// settings the checkout reads, a few customers, the matrix's time-out, and
// recording sound and print services.
inline bool prepareRound() {
    if (!TestEnv::start(TestEnv::UserAndCatalogue)) return false;
    TestEnv::backend().data("customers")["generated"] = 0;
    QCoro::waitFor(PaymentAccounts().get());
    Json records = Json::array();
    for (const Json &c : TestEnv::backend().data("customers")["customers"]) {
        if (records.size() >= 5) break;
        records.push_back(c);
    }
    if (!::Contact().insertContact(records).ok) return false;
    Http::setTimeoutMs(faultmatrix::timeoutMs);
    // One catalogue page at a time: a page asked ahead waits for the staging
    // of the pages before it, and with the back end in this same thread that
    // wait counts against the matrix's short time-out.
    Config::pagesInFlight = 1;
    SoundPlayer::setInstance(std::make_shared<RecordingSoundPlayer>());
    PrintService::setInstance(std::make_shared<RecordingPrintService>());
    return true;
}

inline int userId() { return currentUserId().value_or(0); }

// Lines of the stored cart (not yet part of a sale).
inline int storedCartLines() {
    return saletest::scalar(QStringLiteral("SELECT count(*) FROM sell_lines WHERE sell_id IS NULL")).toInt();
}

// Products of branch 1 with stock, as the catalogue lists them.
inline Json catalogueRows(int count) {
    VariationFilter inStock;
    inStock.inStock = true;
    const Variations::Page page = Variations().get(1, 0, {}, inStock);
    Json out = Json::array();
    for (const Json &row : page.rows) {
        if (int(out.size()) >= count) break;
        out.push_back(row);
    }
    return out;
}

// ---- The dashboard's sync ------------------------------------------------------

// Opens the main layout on the dashboard and presses its sync; waits until
// the sync has ended and the screen has settled.
inline Check dashboardSync(faultmatrix::MessageWatch &watch) {
    ScreenDriver driver;
    if (!driver.open(QStringLiteral("/layout"))) return Check::fail(QStringLiteral("no main layout"));
    auto *layout = driver.page<Layout>();
    Home *home = nullptr;
    if (!QTest::qWaitFor([&] { return (home = qobject_cast<Home *>(layout->currentPage())) &&
                                      home->homeState()->state().summaryReady; },
                         5000))
        return Check::fail(QStringLiteral("the dashboard did not open"));
    FM_CHECK_RETURN(faultmatrix::settle());
    watch.clear();
    if (!ScreenDriver::click(home->syncButton())) return Check::fail(QStringLiteral("the sync button cannot be pressed"));
    if (!QTest::qWaitFor([&] { return home->homeState()->state().syncing || !watch.texts().isEmpty(); }, 3000))
        return Check::fail(QStringLiteral("the sync did not start"));
    const Check settled = faultmatrix::settle([&] { return !home->homeState()->state().syncing && !home->syncWaitDialog(); });
    watch.poll();  // the toast goes with the window
    return settled;
}

// The next sync after the faults were cleared: it ends with "sync_success".
inline Check syncAgain() {
    faultmatrix::MessageWatch watch;
    FM_CHECK_RETURN(dashboardSync(watch));
    if (!watch.texts().contains(translate(QStringLiteral("sync_success"))))
        return Check::fail(QStringLiteral("the sync ended with: %1").arg(watch.texts().join(" | ")));
    return {};
}

// ---- The screens of a sale ---------------------------------------------------------

// A cash sale of three tiles (one of them twice) on the POS screen, the
// receipt question declined; the counter is then ready for the next
// customer. `lines` and `total` get what the cart held.
inline Check posCashSale(ScreenDriver &driver, faultmatrix::MessageWatch &watch, int *lines, double *total) {
    driver.navigator()->pushPage(new PosScreen);
    QCoreApplication::processEvents();
    auto *pos = driver.page<PosScreen>();
    if (!pos) return Check::fail(QStringLiteral("no POS screen"));
    if (!ScreenDriver::choose(pos->branchSelector()->choice(), QStringLiteral("Main Street Store")) ||
        !QTest::qWaitFor([&] { return pos->gridState()->rows().size() >= 3 && !pos->gridState()->isLoading(); }, 5000))
        return Check::fail(QStringLiteral("no tiles for the branch"));
    for (int tile : {0, 1, 2, 1})
        if (!ScreenDriver::clickRow(pos->productGrid()->productView(), tile))
            return Check::fail(QStringLiteral("tile %1 cannot be clicked").arg(tile));
    *lines = pos->state()->cart()->count();
    *total = pos->state()->cart()->total().toDouble();
    watch.clear();
    if (!ScreenDriver::click(pos->cashButton())) return Check::fail(QStringLiteral("\"cash\" cannot be pressed"));
    QDialog *question = ScreenDriver::waitForDialog(10000);
    if (!question || !ScreenDriver::answer(QStringLiteral("confirmNo")))
        return Check::fail(QStringLiteral("no receipt question"));
    // the sale saved and its upload, which runs behind the counter, answered
    FM_CHECK_RETURN(faultmatrix::settle([pos] { return !pos->state()->isSubmitting() && pos->state()->uploadsPending() == 0; }));
    if (pos->state()->cart()->count() != 0)
        return Check::fail(QStringLiteral("the POS cart still holds %1 lines").arg(pos->state()->cart()->count()));
    if (jsonInt(pos->state()->selectedCustomer(), "id") != std::optional<qint64>(1))
        return Check::fail(QStringLiteral("the walk-in customer is not chosen again"));
    return {};
}

// Turns the cart page's totals card to its back and presses the customer
// button; the customer step is shown.
inline CustomerPage *toCustomerStep(ScreenDriver &driver, CartPage *cart) {
    if (cart->totalsCard()->showsFront()) ScreenDriver::click(cart->continueButton());
    if (!QTest::qWaitFor([&] { return !cart->totalsCard()->isTurning() && cart->customerButton(); }, 3000)) return nullptr;
    if (!ScreenDriver::click(cart->customerButton())) return nullptr;
    if (!QTest::qWaitFor([&] { return driver.route() == QStringLiteral("/customer"); }, 3000)) return nullptr;
    return driver.page<CustomerPage>();
}

// The checkout of the customer step, loaded.
inline CheckoutScreen *toCheckout(ScreenDriver &driver, CustomerPage *customer) {
    // The button is made again whenever the chosen customer changes.
    if (!QTest::qWaitFor([&] { return customer->checkoutButton() && customer->checkoutButton()->isVisible(); }, 3000) ||
        !ScreenDriver::click(customer->checkoutButton()))
        return nullptr;
    if (!QTest::qWaitFor([&] { return driver.route() == QStringLiteral("/checkout"); }, 3000)) return nullptr;
    auto *screen = driver.page<CheckoutScreen>();
    if (!screen || !QTest::qWaitFor([&] { return !screen->loadingShown(); }, 5000)) return nullptr;
    QCoreApplication::processEvents();
    return screen;
}

inline void typeAmount(QLineEdit *field, const QString &text) {
    ScreenDriver::clearField(field);
    ScreenDriver::type(field, text);
}

// Adds a payment line of that method and amount on the checkout.
inline bool addPayment(CheckoutScreen *screen, const QString &method, double amount) {
    const qsizetype before = screen->paymentCards().size();
    if (!ScreenDriver::click(screen->addPaymentButton())) return false;
    if (!QTest::qWaitFor([&] { return screen->paymentCards().size() == before + 1 &&
                                      screen->paymentCards().last().amount->isVisible(); },
                         3000))
        return false;
    const PaymentCard card = screen->paymentCards().last();
    if (!ScreenDriver::choose(card.method, method)) return false;
    typeAmount(card.amount, QString::number(amount, 'f', 2));
    return true;
}

// Presses "finish" and waits until the checkout has left for `next`.
inline Check finishCheckout(ScreenDriver &driver, CheckoutScreen *screen, const QString &next) {
    if (!ScreenDriver::click(screen->finishButton())) return Check::fail(QStringLiteral("\"finish\" cannot be pressed"));
    FM_CHECK_RETURN(faultmatrix::settle([&] { return driver.route() == next; }));
    return {};
}

// A new sale of two catalogue products through the cart, the customer step
// (a customer searched and picked) and the checkout: part cash, the rest by
// card. `lines`, `total` and `customerId` get what the sale must hold.
inline Check checkoutSale(ScreenDriver &driver, faultmatrix::MessageWatch &watch, int *lines, double *total,
                          qint64 *customerId) {
    const Json rows = catalogueRows(2);
    if (rows.size() < 2) return Check::fail(QStringLiteral("too few products"));
    for (const Json &row : rows)
        if (!Sell().addToCart(ProductModel().product(row), std::nullopt))
            return Check::fail(QStringLiteral("the stored cart cannot be filled"));
    if (!driver.open(QStringLiteral("/layout")) || !driver.navigator()->pushNamed(QStringLiteral("/cart"), RouteArgument(Helper::argument(1))))
        return Check::fail(QStringLiteral("no cart page"));
    auto *cart = driver.page<CartPage>();
    if (!cart || !QTest::qWaitFor([&] { return cart->lineCards().size() == 2; }, 3000))
        return Check::fail(QStringLiteral("the cart page does not show the two lines"));
    ScreenDriver::click(cart->lineCards().first()->plusButton);  // two of the first
    if (!QTest::qWaitFor([&] { return cart->cubit()->state().cartLines[0].quantity == Decimal::of(2); }, 3000))
        return Check::fail(QStringLiteral("the quantity did not change"));
    *lines = 2;
    *total = cart->cubit()->grandTotal().toDouble();
    CustomerPage *customer = toCustomerStep(driver, cart);
    if (!customer) return Check::fail(QStringLiteral("no customer step"));
    const Json wanted = TestEnv::backend().data("customers")["customers"][1];
    const QString name = QString::fromStdString(wanted["name"].get<std::string>());
    ScreenDriver::type(customer->searchField(), name);
    if (!QTest::qWaitFor([&] { return customer->results()->count() >= 1; }, 3000))
        return Check::fail(QStringLiteral("no customer found for \"%1\"").arg(name));
    ScreenDriver::press(customer->searchField(), Qt::Key_Return);
    *customerId = jsonInt(customer->cubit()->state().selectedCustomer, "id").value_or(0);
    if (*customerId != wanted["id"].get<qint64>()) return Check::fail(QStringLiteral("the customer was not picked"));
    CheckoutScreen *screen = toCheckout(driver, customer);
    if (!screen) return Check::fail(QStringLiteral("no checkout"));
    const double cash = std::floor(*total / 2);
    typeAmount(screen->paymentCards()[0].amount, QString::number(cash, 'f', 2));
    if (!addPayment(screen, QStringLiteral("Card"), *total - cash))
        return Check::fail(QStringLiteral("the card payment line cannot be added"));
    watch.clear();
    return finishCheckout(driver, screen, QStringLiteral("/layout"));
}

// A quotation of two catalogue products through the cart and the customer
// step (the walk-in customer): the quotation dialog's "save". `lines` gets
// the lines it must hold.
inline Check quotationSale(ScreenDriver &driver, faultmatrix::MessageWatch &watch, int *lines) {
    const Json rows = catalogueRows(2);
    if (rows.size() < 2) return Check::fail(QStringLiteral("too few products"));
    for (const Json &row : rows)
        if (!Sell().addToCart(ProductModel().product(row), std::nullopt))
            return Check::fail(QStringLiteral("the stored cart cannot be filled"));
    if (!driver.open(QStringLiteral("/home")) ||
        !driver.navigator()->pushNamed(QStringLiteral("/cart"), RouteArgument(Helper::argument(1))))
        return Check::fail(QStringLiteral("no cart page"));
    auto *cart = driver.page<CartPage>();
    if (!cart || !QTest::qWaitFor([&] { return cart->lineCards().size() == 2; }, 3000))
        return Check::fail(QStringLiteral("the cart page does not show the two lines"));
    *lines = 2;
    CustomerPage *customer = toCustomerStep(driver, cart);
    if (!customer) return Check::fail(QStringLiteral("no customer step"));
    if (!ScreenDriver::click(customer->quotationButton())) return Check::fail(QStringLiteral("no quotation button"));
    if (!QTest::qWaitFor([&] { return customer->quotationDialog() && customer->quotationDialog()->isVisible(); }, 3000))
        return Check::fail(QStringLiteral("no quotation dialog"));
    watch.clear();
    if (!ScreenDriver::click(customer->quotationDialog()->saveButton()))
        return Check::fail(QStringLiteral("\"save\" cannot be pressed"));
    return faultmatrix::settle([&] { return driver.route() == QStringLiteral("/products"); });
}

// A sale of two catalogue products, stored as the POS screen would: paid in
// cash, or on credit (all of it due, a card payment of 0); its local id (0
// on failure).
inline qint64 twoLineSale(bool onCredit = false) {
    const Json rows = catalogueRows(2);
    if (rows.size() < 2) return 0;
    Sell sell;
    SaleSave save;
    Json lines = Json::array();
    double total = 0;
    for (const Json &row : rows) {
        Json line = ProductModel().product(row);
        line["quantity"] = 1;
        total += jsonNumber(line, "unit_price");
        lines.push_back(line);
    }
    save.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(total),
                                 Sell::invoiceNumber(userId(), QDateTime::currentDateTime()), 0, 1,
                                 Money::fromDouble(onCredit ? total : 0.0), onCredit ? "pending" : "final", std::nullopt,
                                 System::dateTimeText(QDateTime::currentDateTime()));
    save.sale->lines = saletest::chargedLines(lines);
    save.sale->payments = {saletest::paid(onCredit ? "card" : "cash", onCredit ? 0.0 : total)};
    const auto saved = sell.saveSale(save);
    return saved ? saved->sellId : 0;
}

// Uploads the sale: synced, or with `loseReply` created on the server and
// the reply dropped on the way back (the sale stays unsynced, its outcome open).
inline bool upload(qint64 sellId, bool loseReply) {
    auto &b = TestEnv::backend();
    const int held = b.saleCount();
    if (loseReply) {
        backend::Override lost;
        lost.applyFirst = true;
        lost.drop = true;
        lost.times = 1;
        b.setOverride(QStringLiteral("POST"), kSell, lost);
    }
    const SellUploadReport report = QCoro::waitFor(Sell().createApiSell(sellId));
    b.clearOverrides();
    if (b.saleCount() != held + 1) return false;
    return loseReply ? !report.ok() : report.ok() && report.uploaded.contains(sellId);
}

// The server id of the newest server sale.
inline qint64 newestServerSale() {
    const Json &sells = TestEnv::backend().data("sells");
    return sells.is_array() && !sells.empty() ? jsonInt(sells.back(), "id").value_or(0) : 0;
}

// The sale edited as from the sales list: its cart (one more of the
// first line), the customer step, the checkout (a card line for what is
// now due), finish. `total` gets its new total.
inline Check editSale(ScreenDriver &driver, faultmatrix::MessageWatch &watch, qint64 sellId, double *total) {
    const DbResult<Json> found = SellDatabase().getSellBySellId(sellId);
    if (!found || found->empty()) return Check::fail(QStringLiteral("the sale to edit is not stored"));
    if (!driver.open(QStringLiteral("/home")) ||
        !driver.navigator()->pushNamed(QStringLiteral("/cart"), RouteArgument(SalesState::editArguments((*found)[0]))))
        return Check::fail(QStringLiteral("no cart page for the sale"));
    auto *cart = driver.page<CartPage>();
    if (!cart || !QTest::qWaitFor([&] { return cart->lineCards().size() == 2; }, 3000))
        return Check::fail(QStringLiteral("the cart page does not show the sale's two lines"));
    const Money before = cart->cubit()->grandTotal();
    ScreenDriver::click(cart->lineCards().first()->plusButton);
    if (!QTest::qWaitFor([&] { return cart->cubit()->grandTotal() > before; }, 3000))
        return Check::fail(QStringLiteral("the quantity did not change"));
    *total = cart->cubit()->grandTotal().toDouble();
    CustomerPage *customer = toCustomerStep(driver, cart);
    if (!customer) return Check::fail(QStringLiteral("no customer step"));
    CheckoutScreen *screen = toCheckout(driver, customer);
    if (!screen) return Check::fail(QStringLiteral("no checkout"));
    if (!addPayment(screen, QStringLiteral("Card"), *total - before.toDouble()))
        return Check::fail(QStringLiteral("the card payment line cannot be added"));
    watch.clear();
    return finishCheckout(driver, screen, QStringLiteral("/sale"));
}

// Two sales saved while offline, waiting for the sync: one of a product,
// two of another, each paid in cash.
inline bool offlineSales() {
    const Json rows = catalogueRows(2);
    if (rows.size() < 2) return false;
    for (int i = 0; i < 2; ++i) {
        const QDateTime at = QDateTime::currentDateTime().addSecs(-3600 * (2 - i));
        const Json item = ProductModel().product(rows[size_t(i)]);
        const double amount = jsonNumber(item, "unit_price") * (i + 1);
        saletest::SaleSpec sale;
        sale.invoiceNo = Sell::invoiceNumber(userId(), at);
        sale.date = System::dateTimeText(at);
        sale.taxId = std::nullopt;
        sale.discount = 0.0;
        sale.invoiceAmount = amount;
        const qint64 sellId = saletest::storeSale(sale);
        if (sellId <= 0 || saletest::addItemLine(sellId, item, i + 1) <= 0 ||
            !Sell().makePayment(Json::array({Json{{"method", "cash"}, {"amount", amount}}}), sellId))
            return false;
    }
    return true;
}

// The sale on credit paid in full as from the sales list: its checkout (the
// pay action), the whole amount typed into its payment line, finish.
inline Check payCredit(ScreenDriver &driver, faultmatrix::MessageWatch &watch, qint64 sellId, double *total) {
    const DbResult<Json> found = SellDatabase().getSellBySellId(sellId);
    if (!found || found->empty()) return Check::fail(QStringLiteral("the sale to pay is not stored"));
    const Json row = (*found)[0];
    if (!driver.open(QStringLiteral("/home")) ||
        !driver.navigator()->pushNamed(QStringLiteral("/checkout"), RouteArgument(SalesState::payArguments(row))))
        return Check::fail(QStringLiteral("no checkout for the sale"));
    auto *screen = driver.page<CheckoutScreen>();
    if (!screen || !QTest::qWaitFor([&] { return !screen->loadingShown() && !screen->paymentCards().isEmpty(); }, 5000))
        return Check::fail(QStringLiteral("the checkout did not load the sale"));
    QCoreApplication::processEvents();
    *total = jsonNumber(row, "invoice_amount");
    typeAmount(screen->paymentCards()[0].amount, QString::number(*total, 'f', 2));
    watch.clear();
    return finishCheckout(driver, screen, QStringLiteral("/sale"));
}

// The first waiting sale sent once, its create applied by the server and
// the reply lost on the way back.
inline bool firstCreateLost() {
    const DbResult<Json> waiting = SellDatabase().getNotSyncedSells();
    if (!waiting || waiting->empty()) return false;
    qint64 first = 0;
    for (const Json &s : *waiting) {
        const qint64 id = jsonInt(s, "id").value_or(0);
        if (!first || id < first) first = id;
    }
    return upload(first, true);
}

}  // namespace sellingroad

// The matrix of one selling road over the given calls, as a QtTest object.
enum class SellingRoad { Pos, Checkout, Quotation, Edit, Sync };
std::unique_ptr<QObject> sellingFaults(SellingRoad road, const QString &name, const QList<sellingroad::Call> &calls);
