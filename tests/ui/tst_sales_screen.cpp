// The sales list driven like a cashier: the recent tab over local sales, the
// server tab over the back end's pages, filters and the per-sale actions.
#include "../core/sale_test_data.h"
#include "escpos_printer.h"
#include "helpers/counter_printer.h"
#include "pages/checkout/checkout_screen.h"
#include "place_kept_check.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "config.h"
#include "test_env.h"
#include "test_registry.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/checkout/checkout_screen.h"
#include "pages/cart/cart_page.h"
#include "pages/customer/customer_page.h"
#include "pages/layout.h"
#include "pages/sales/sales.h"
#include "ui/flip_card.h"
#include "platform/connectivity.h"
#include "ui/screen_frame.h"
#include "ui/custom_snackbar.h"
#include "ui/helper_views.h"
#include "ui/load_more_row.h"
#include "ui/paged_list_view.h"
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace saletest;

namespace {
// Signs the cashier in with the given server permissions (the list the
// screen's permission refresh reads).
bool signInCashier(const Json &permissions) {
    // The permissions go into the fake back end's user record before the sign-in, so both the
    // sign-in and the screen's later permission refresh read this list; a test that needs other
    // rights signs in again with its own list.
    auto &b = TestEnv::backend();
    for (Json &u : b.data("users"))
        if (u["username"] == "cashier") u["user"]["all_permissions"] = permissions;
    return TestEnv::signInWithCatalogue("cashier", "cashier1234");
}

// Builds an unsynced local sale with one line and then forces its pending amount, so the card's
// badge rests on exactly the numbers given. For example, invoice 100 with pending 40 stores a cash
// payment of 60, while invoice 100 with pending 100 stores no payment at all.
qint64 localSale(double invoice, double pending, int quotation = 0, const QString &no = "2_20263410") {
    SaleSpec spec;
    spec.invoiceAmount = invoice;
    spec.isQuotation = quotation;
    spec.invoiceNo = no;
    const qint64 id = storeSale(spec);
    addLine(id, 1, 1001, 1);
    // The pending amount is written after storing the sale, so it is this value, not one worked
    // out from the payments, that the card reads.
    SellDatabase().updateSells(id, Json{{"pending_amount", pending}});
    // A payment is added only when something was paid, so fully due sales carry no payment line.
    if (invoice - pending > 0)
        Sell().makePayment(Json::array({Json{{"method", "cash"}, {"amount", invoice - pending}, {"note", ""}, {"account_id", nullptr}}}), id);
    return id;
}

// A sale of the back end's list.
Json serverSale(qint64 id, int location, const QString &day) {
    // Each sale is a minimal row for the back end's sells list: a fixed total of 100, no payment
    // lines, and an invoice number built from the id, so 2003 becomes "S2003". The id and the
    // location are the only parts tests vary.
    return Json{{"id", id},
                {"location_id", location},
                {"contact_id", 1},
                {"invoice_no", ("S" + QString::number(id)).toStdString()},
                {"transaction_date", (day + " 10:00:00").toStdString()},
                {"final_total", "100.0000"},
                {"created_by", 2},
                {"is_quotation", 0},
                {"status", "final"},
                {"invoice_url", nullptr},
                {"payment_lines", Json::array()}};
}

// Opens the sales route on the given tab. It waits up to five seconds for the screen to have read
// the permissions, because the actions and the server query depend on them.
Sales *openSales(ScreenDriver &d, int tab = 0) {
    d.open("/sale", RouteArgument(tab));
    auto *s = d.page<Sales>();
    // A timeout only warns and still returns the page, so the caller's own assertions report what
    // is wrong; the pointer is null if the route shows no Sales page.
    if (s && !QTest::qWaitFor([s] { return s->state()->permissionRead(); }, 5000)) qWarning("the permissions were never read");
    return s;
}

// Clicks an action once it is shown (cards are drawn as the loads finish).
template <class F>
bool clickWhenShown(F widget) {
    // The widget is looked up again on every poll, because cards are rebuilt as loads finish and a
    // pointer taken once could be stale. After five seconds without a visible widget, this returns
    // false.
    if (!QTest::qWaitFor([&] { QWidget *w = widget(); return w && w->isVisible(); }, 5000)) return false;
    // The widget is fetched once more, so the click goes to the current card's button, not to one
    // found earlier.
    return ScreenDriver::click(widget());
}

// Clicks the tab's title, as the cashier does.
void showTab(Sales *s, int index) {
    QTabBar *bar = s->tabs()->tabBar();
    // The click lands at the centre of the tab's rectangle, so the tab bar's own mouse handling
    // switches tabs, just as a cashier's click would.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Returns the ids of the server rows as text, in the order the state holds them, so tests can
// compare both content and order with one list.
QStringList serverIds(Sales *s) {
    QStringList out;
    for (const Json &row : s->state()->serverRows()) out << jsonText(row, "id");
    return out;
}
}  // namespace

// Each private slot is one test. Qt Test calls init before each slot and cleanup after it, so
// every slot starts from an unsigned fixture and a back end with no overrides.
class SalesScreenTest : public QObject {
    Q_OBJECT
    const int listPageMb_ = Config::maxListPageMb;

private slots:
    void init() {
        // The fixture starts with nobody signed in; each test signs the cashier in with the
        // permissions it needs.
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody));
    }
    void cleanup() {
        // Global settings are reset here: the page bound, forced connectivity and the back end's
        // fault overrides. Otherwise a test that forces offline mode or leaves a fault pending
        // would change the tests after it.
        Config::maxListPageMb = listPageMb_;
        Connectivity::setForced(std::nullopt);
        TestEnv::backend().clearOverrides();
        ScreenFixture::finish();
    }

    // Columns: the invoice and pending amounts, the quotation flag, the expected badge text, the
    // expected paid line (empty means the line must be absent), and whether a pay action is shown.
    void recentBadges_data() {
        QTest::addColumn<double>("invoice");
        QTest::addColumn<double>("pending");
        QTest::addColumn<int>("quotation");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("paidLine");
        QTest::addColumn<bool>("payShown");
        // Nothing paid: the expected paid line carries a leading space, which the check trims, so
        // it matches "0.00".
        QTest::newRow("due") << 100.0 << 100.0 << 0 << "DUE" << " 0.00" << true;
        QTest::newRow("partial") << 100.0 << 40.0 << 0 << "PARTIAL" << "60.00" << true;
        // A left-over below the currency's smallest unit is nothing to pay.
        QTest::newRow("pending 0.004 is paid") << 100.0 << 0.004 << 0 << "PAID" << "100.00" << false;
        // A total whose double sum left a tiny remainder: a pending of 7.1e-15 counts as paid, and
        // the paid line shows 36.30.
        QTest::newRow("double sum left-over") << 36.300000000000004 << 7.1e-15 << 0 << "PAID" << "36.30" << false;
        // A zero invoice keeps the DUE badge but offers no pay action, since there is nothing to
        // take.
        QTest::newRow("nothing to pay") << 0.0 << 0.0 << 0 << "DUE" << "0.00" << false;
        QTest::newRow("paid") << 100.0 << 0.0 << 0 << "PAID" << "100.00" << false;
        // A quotation shows no paid line but still offers pay, since paying it is how it becomes a
        // sale.
        QTest::newRow("quotation") << 50.0 << 50.0 << 1 << "QUOTATION" << QString() << true;
    }
    void recentBadges() {
        QFETCH(double, invoice);
        QFETCH(double, pending);
        QFETCH(int, quotation);
        QFETCH(QString, badge);
        QFETCH(QString, paidLine);
        QFETCH(bool, payShown);
        // No sell.delete is granted, so the card must not offer delete (checked below).
        QVERIFY(signInCashier({"direct_sell.view", "sell.update"}));
        localSale(invoice, pending, quotation);
        ScreenDriver d;
        Sales *s = openSales(d);
        QVERIFY(s);
        QTRY_COMPARE(s->recentCards().size(), 1);
        SaleCard *card = s->recentCards().first();
        QCOMPARE(card->badge()->text(), badge);
        const QString text = card->text();
        // Quotations are labelled with the reference number and sales with the invoice number; the
        // label is looked up through the translation, not written out.
        QVERIFY2(text.contains(translate(quotation ? "ref_no" : "invoice_no")), qPrintable(text));
        if (paidLine.isEmpty()) QVERIFY(!text.contains(translate("paid_amount")));
        else QVERIFY2(text.contains(translate("paid_amount") + QString::fromUtf8(" € ") + paidLine.trimmed()), qPrintable(text));
        QCOMPARE(card->action("pay") != nullptr, payShown);
        QVERIFY(card->action("print") && card->action("share") && card->action("edit"));
        QVERIFY(!card->action("delete"));  // no "sell.delete"
        // every action says what it does when the pointer rests on it
        for (const char *name : {"print", "share", "edit", "pay"})
            if (QToolButton *b = card->action(name)) {
                QVERIFY(!b->toolTip().isEmpty());
                QCOMPARE(b->toolTip(), translate(name));
            }
        // A local sale never uploaded carries the sync alert, and the sync button turns Black;
        // after an upload it is Medium, as deleteSyncedSale checks.
        QVERIFY(card->syncAlert());        // never uploaded
        QCOMPARE(s->syncButton()->font().weight(), QFont::Black);
    }

    // Checks the route arguments the edit and pay actions pass, field by field, against the sale
    // stored by localSale(100, 40, 0).
    void editAndPayOpenTheirRoutes() {
        QVERIFY(signInCashier({"direct_sell.view", "sell.update"}));
        const qint64 id = localSale(100, 40, 0);
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 1);
        // Edit opens the cart with the sale's id, location and quotation flag.
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("edit"); }));
        QTRY_COMPARE(d.route(), QString("/cart"));
        const RouteArgument cartArgument = Navigator::argumentOf(d.navigator()->currentPage());
        const Json *cart = cartArgument.json();
        QVERIFY(cart);
        QCOMPARE((*cart)["sellId"], Json(id));
        QCOMPARE((*cart)["locationId"], Json(1));
        QCOMPARE((*cart)["is_quotation"], Json(0));
        // The cart argument carries no invoice amount; the amount belongs only to the checkout
        // argument below.
        QVERIFY((*cart)["invoiceAmount"].is_null());
        // The page is fetched again after popping back, so the test never keeps a pointer it
        // cannot vouch for.
        d.navigator()->pop();
        QTRY_COMPARE(d.route(), QString("/sale"));
        s = d.page<Sales>();
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("pay"); }));
        QTRY_COMPARE(d.route(), QString("/checkout"));
        const RouteArgument payArgument = Navigator::argumentOf(d.navigator()->currentPage());
        const Json *pay = payArgument.json();
        QVERIFY(pay);
        QCOMPARE((*pay)["sellId"], Json(id));
        // The customer, the fixed discount of 5 and the tax id are not set by localSale, so these
        // values come from the stored sale itself, not from this test's arguments.
        QCOMPARE((*pay)["invoiceAmount"], Json(100.0));
        QCOMPARE((*pay)["customerId"], Json(1));
        QCOMPARE((*pay)["discountAmount"], Json(5.0));
        QCOMPARE((*pay)["discountType"], Json("fixed"));
        QCOMPARE((*pay)["taxId"], Json(0));
        QCOMPARE((*pay)["is_quotation"], Json(0));
    }

    // A quotation paid in cash from the sales list, with change: its receipt
    // on the counter's printer opens the drawer after the cut; a reprint
    // from the list prints it again without opening the drawer.
    void quotationPaidInCashOpensDrawer() {
        QVERIFY(signInCashier({"direct_sell.view", "sell.update"}));
        EscPosTestPrinter printer;
        // The counter printer is pointed at the test printer, so the receipts can be decoded; the
        // setting is cleared at the end of the test because cleanup does not reset it.
        CounterPrinter::instance().setSettings(printer.settings());
        const qint64 id = localSale(50, 50, 1);
        // Connectivity is forced off before paying, so the payment is made with no server; the
        // checks that follow read only the printer and the local row.
        Connectivity::setForced(false);
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 1);
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("pay"); }));
        QTRY_COMPARE(d.route(), QString("/checkout"));
        auto *checkout = d.page<CheckoutScreen>();
        QVERIFY(checkout);
        QTRY_VERIFY(!checkout->paymentCards().isEmpty());
        QLineEdit *amount = checkout->paymentCards().first().amount;
        ScreenDriver::clearField(amount);
        // Against 50 due, 70 tendered gives 20.00 in change, which the next line waits for.
        ScreenDriver::type(amount, "70");
        QTRY_COMPARE(checkout->cubit()->state().changeReturn.toString(), QString("20.00"));
        QVERIFY(ScreenDriver::click(checkout->finishButton()));
        // Waiting until the printer is no longer busy ensures the whole job was written before it
        // is decoded.
        QTRY_COMPARE(printer.printJobs().size(), 1);
        QTRY_VERIFY(!CounterPrinter::instance().busy());
        EscPosDecoded roll = printer.decodeLast();
        QCOMPARE(roll.cuts, 1);
        // One drawer kick on pin 0 (100 ms on, 200 ms off), and it is the last decoded line, so it
        // comes after the single cut.
        QCOMPARE(roll.kicks, (QList<EscPosDecoded::Kick>{{0, 100, 200}}));
        QCOMPARE(roll.lines.last(), QString("[drawer pin 0 on 100 ms off 200 ms]"));
        // Paying turned the quotation into a sale in the local row.
        QCOMPARE(jsonText(sellRow(id), "is_quotation"), QString("0"));

        // The sales screen is opened anew, so its card reflects the paid sale before the reprint.
        s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 1);
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("print"); }));
        QTRY_COMPARE(printer.printJobs().size(), 2);
        QTRY_VERIFY(!CounterPrinter::instance().busy());
        roll = printer.decodeLast();
        QCOMPARE(roll.cuts, 1);
        // The reprint cuts once but kicks no drawer.
        QVERIFY(roll.kicks.isEmpty());
        CounterPrinter::instance().setSettings(std::nullopt);
    }

    // A sale the server holds: offline nothing is deleted; online it goes on
    // the server first, then locally.
    void deleteSyncedSale() {
        QVERIFY(signInCashier({"direct_sell.view", "sell.update", "sell.delete"}));
        const qint64 id = localSale(100, 0, 0);
        // The sale is uploaded first so the back end holds it; a synced sale is what makes delete
        // go to the server before the local copy.
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        auto &b = TestEnv::backend();
        QCOMPARE(b.saleCount(), 1);
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 1);
        QVERIFY(!s->recentCards().first()->syncAlert());
        QCOMPARE(s->syncButton()->font().weight(), QFont::Medium);
        // The delete action may be drawn later than the card, so the test waits for it.
        QTRY_VERIFY(s->recentCards().first()->action("delete"));
        QCOMPARE(s->recentCards().first()->action("delete")->toolTip(), translate("delete"));

        // Offline, the delete is refused with the connectivity toast, and no DELETE request of any
        // path is logged. Both the card and the local row stay.
        Connectivity::setForced(false);
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("delete"); }));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(ScreenDriver::toast(), translate("check_connectivity"));
        QCOMPARE(b.count("DELETE", ".*"), 0);
        QCOMPARE(s->recentCards().size(), 1);
        QVERIFY(SellDatabase().getSellBySellId(id)->size() == 1);

        // Back online, the same delete removes the sale on the server, in the local database and
        // from the list, leaving the empty view shown.
        Connectivity::setForced(true);
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("delete"); }));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(s->recentCards().size(), 0);
        QCOMPARE(b.saleCount(), 0);
        QVERIFY(SellDatabase().getSellBySellId(id)->empty());
        QVERIFY(s->recentEmpty()->isVisible());
    }

    // The sales tab of the main layout reads its sales again when it shows
    // after a write elsewhere: paid in the checkout opened from it (no old
    // due), deleted in the sales list opened over it (no deleted sale), on
    // both tabs.
    void tabReadAgainAfterWrites() {
        QVERIFY(signInCashier({"direct_sell.view", "sell.update", "sell.delete"}));
        const qint64 id = localSale(100, 40, 0);
        ScreenDriver d;
        QVERIFY(d.open("/layout"));
        auto *layout = d.page<Layout>();
        // Item 2 of the layout's tab bar holds the sales page; the wait below checks this by
        // casting the current page.
        QVERIFY(ScreenDriver::click(layout->tabBar()->item(2)));
        // The QPointer turns to null if the tab's page is destroyed, so a rebuilt page fails the
        // checks instead of crashing them.
        QPointer<Sales> tab;
        QTRY_VERIFY((tab = qobject_cast<Sales *>(layout->currentPage())) && tab->recentCards().size() == 1);
        QCOMPARE(tab->recentCards().first()->badge()->text(), QString("PARTIAL"));
        showTab(tab, 1);
        // The server tab is shown once and its first load is awaited, so the ids seen before any
        // write can be compared later.
        QTRY_VERIFY(tab->state()->serverSales()->isStarted() && !tab->state()->serverSales()->isLoading());
        const QStringList before = serverIds(tab);
        showTab(tab, 0);

        QVERIFY(clickWhenShown([&] { return tab->recentCards().first()->action("pay"); }));
        QTRY_COMPARE(d.route(), QString("/checkout"));
        auto *checkout = d.page<CheckoutScreen>();
        // A second payment card is added and given 40, the amount left pending on the sale, so
        // finishing settles it.
        QVERIFY(ScreenDriver::click(checkout->addPaymentButton()));
        QTRY_VERIFY(checkout->paymentCards().size() == 2 && checkout->paymentCards()[1].amount->isVisible());
        ScreenDriver::clearField(checkout->paymentCards()[1].amount);
        ScreenDriver::type(checkout->paymentCards()[1].amount, "40");
        QVERIFY(ScreenDriver::click(checkout->finishButton()));
        QTRY_COMPARE_WITH_TIMEOUT(d.route(), QString("/sale"), 5000);
        // Finishing returns to a sales list pushed over the layout, not to the layout's own tab;
        // popping it shows whether that tab read its sales again.
        QCOMPARE(d.navigator()->routeNames(), (QStringList{"/layout", "/sale"}));
        QVERIFY(d.navigator()->pop());
        QTRY_COMPARE(tab->recentCards().size(), 1);
        QTRY_COMPARE(tab->recentCards().first()->badge()->text(), QString("PAID"));
        // After the checkout, the local row carries the server's transaction id, so the sale was
        // uploaded; the server tab must then list it first, ahead of the earlier ids.
        const QString serverId = jsonText((*SellDatabase().getSellBySellId(id))[0], "transaction_id");
        QVERIFY(!serverId.isEmpty());
        showTab(tab, 1);
        QTRY_COMPARE(serverIds(tab), QStringList{serverId} + before);

        // Deleted in the list the dashboard opens over the layout.
        QVERIFY(d.navigator()->pushNamed("/sale"));
        Sales *list = d.page<Sales>();
        QTRY_COMPARE(list->recentCards().size(), 1);
        QVERIFY(clickWhenShown([&] { return list->recentCards().first()->action("delete"); }));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(list->recentCards().size(), 0);
        QVERIFY(d.navigator()->pop());
        QTRY_COMPARE(serverIds(tab), before);
        showTab(tab, 0);
        QTRY_COMPARE(tab->recentCards().size(), 0);
        QVERIFY(tab->recentEmpty()->isVisible());
    }

    // A sale on credit of 2 x 36.53, paid from the list with a 100 note (26.94
    // back), then edited with one more: the checkout offers what the sale
    // kept (73.06, not the note), its update sends that, and the server ends
    // with 73.06 paid and 36.53 due, as the till has it.
    void editedPaidSaleKeepsWhatWasPaid() {
        auto &b = TestEnv::backend();
        Json *product = nullptr;
        // Takes the first single variation whose stock is not tracked, then gives it no tax and a
        // price of 36.53, so the totals are exact: 2 × 36.53 = 73.06 and 3 × 36.53 = 109.59.
        for (Json &v : b.data("variations")["data"])
            if (jsonInt(v, "enable_stock") == std::optional<qint64>(0) && jsonText(v, "type") == "single") {
                product = &v;
                break;
            }
        QVERIFY(product);
        (*product)["tax_id"] = nullptr;
        (*product)["default_sell_price"] = "36.5300";
        (*product)["sell_price_inc_tax"] = "36.5300";
        QVERIFY(signInCashier({"direct_sell.view", "sell.update"}));
        QVERIFY(::Contact().insertContact(Json{{"id", 2}, {"name", "Zoe Adams"}, {"mobile", "0701234567"}}).ok);
        Json line = saletest::product(jsonInt(*product, "product_id").value_or(0), jsonInt(*product, "variation_id").value_or(0),
                                      nullptr, 36.53);
        line["quantity"] = 2;
        SaleSave save;
        // A credit sale of 73.06 is saved with a single card payment of 0, so all of it starts
        // due, and is then uploaded.
        save.sale = SaleRecord::made(2, Decimal{}, "fixed", Money::fromDouble(73.06), "2_credit", 0, 1, Money::fromDouble(73.06),
                                     "pending", std::nullopt, "2026-03-04 10:05:00.000");
        save.sale->lines = chargedLines(Json::array({line}));
        save.sale->payments = {paid("card", 0.0)};
        const auto saved = Sell().saveSale(save);
        QVERIFY(saved);
        const qint64 id = saved->sellId;
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        // Sums the payment lines of the back end's last sale, counting return lines as negative,
        // and returns (paid, due) to two decimals. A 100 payment with a 26.94 return gives paid
        // 73.06 and due 73.06 − 73.06 = 0.00.
        const auto serverPaid = [&b] {
            const Json &sale = b.data("sells").back();
            double paid = 0;
            for (const Json &p : sale["payment_lines"])
                paid += (jsonInt(p, "is_return").value_or(0) == 1 ? -1 : 1) * jsonNumber(p, "amount", 0);
            return std::make_pair(QString::number(paid, 'f', 2),
                                  QString::number(jsonNumber(sale, "final_total", 0) - paid, 'f', 2));
        };

        // Paid from the list with a 100 note.
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 1);
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("pay"); }));
        QTRY_COMPARE(d.route(), QString("/checkout"));
        auto *checkout = d.page<CheckoutScreen>();
        // The checkout offers a single payment card prefilled with the full 73.06 due; typing 100
        // makes change tile 2 show 26.94.
        QTRY_VERIFY(!checkout->loadingShown() && !checkout->paymentCards().isEmpty());
        QCOMPARE(checkout->paymentCards().size(), qsizetype(1));
        QCOMPARE(checkout->paymentCards()[0].amount->text(), QString("73.06"));
        ScreenDriver::clearField(checkout->paymentCards()[0].amount);
        ScreenDriver::type(checkout->paymentCards()[0].amount, "100");
        QTRY_COMPARE(checkout->tile(2)->valueText(), Helper::withSymbol("26.94"));
        QVERIFY(ScreenDriver::click(checkout->finishButton()));
        QTRY_COMPARE_WITH_TIMEOUT(d.route(), QString("/sale"), 8000);
        QCOMPARE(serverPaid(), std::make_pair(QString("73.06"), QString("0.00")));
        QCOMPARE(b.data("sells").back()["payment_status"], Json("paid"));
        // The id of the back end's return line for the change is kept, because the later update
        // must name it.
        std::optional<qint64> changeLine;  // the server's line of the 26.94 given back
        for (const Json &p : b.data("sells").back()["payment_lines"])
            if (jsonInt(p, "is_return") == std::optional<qint64>(1)) changeLine = jsonInt(p, "id");
        QVERIFY(changeLine);

        // Edited: one more of the line.
        s = d.page<Sales>();
        QTRY_COMPARE(s->recentCards().size(), 1);
        QTRY_COMPARE(s->recentCards().first()->badge()->text(), QString("PAID"));
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("edit"); }));
        QTRY_COMPARE(d.route(), QString("/cart"));
        auto *cart = d.page<CartPage>();
        QTRY_COMPARE(cart->lineCards().size(), qsizetype(1));
        QVERIFY(ScreenDriver::click(cart->lineCards().first()->plusButton));
        // One more of the line raises the total from 73.06 to 109.59.
        QTRY_COMPARE(cart->cubit()->grandTotal().toString(), QString("109.59"));
        // The totals card flips: if its front is shown, continue turns it. The test then waits for
        // the turn to end and the customer button to exist before clicking it.
        if (cart->totalsCard()->showsFront()) QVERIFY(ScreenDriver::click(cart->continueButton()));
        QTRY_VERIFY(!cart->totalsCard()->isTurning() && cart->customerButton());
        QVERIFY(ScreenDriver::click(cart->customerButton()));
        QTRY_COMPARE(d.route(), QString("/customer"));
        auto *customer = d.page<CustomerPage>();
        QTRY_VERIFY(customer->checkoutButton() && customer->checkoutButton()->isVisible());
        QVERIFY(ScreenDriver::click(customer->checkoutButton()));
        QTRY_COMPARE(d.route(), QString("/checkout"));
        checkout = d.page<CheckoutScreen>();
        QTRY_VERIFY(!checkout->loadingShown() && !checkout->paymentCards().isEmpty());
        QCOMPARE(checkout->paymentCards().size(), qsizetype(1));
        // The edited sale's checkout offers the 73.06 the sale kept, not the 100 note. Due tile 3
        // shows 109.59 − 73.06 = 36.53, and change tile 2 shows 0.00.
        QCOMPARE(checkout->paymentCards()[0].amount->text(), QString("73.06"));  // kept, not the note
        QCOMPARE(checkout->tile(3)->valueText(), Helper::withSymbol("36.53"));
        QCOMPARE(checkout->tile(2)->valueText(), Helper::withSymbol("0.00"));
        // The log is cleared so the request checks below see only what finishing the edit sends.
        b.clearLog();
        QVERIFY(ScreenDriver::click(checkout->finishButton()));
        // Finishing with a balance left asks for a confirmation, which is answered yes.
        QVERIFY(ScreenDriver::waitForDialog());  // a balance is left
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE_WITH_TIMEOUT(d.route(), QString("/sale"), 8000);

        // Exactly one update is sent. It carries one cash payment of 73.06, a zero change return,
        // and the id of the earlier change line, so the server's line of 26.94 is set to zero
        // instead of a new one being added.
        const auto updates = b.requests("PUT", kSells + "/\\d+");
        QCOMPARE(updates.size(), qsizetype(1));
        const Json &body = updates[0].json;
        QCOMPARE(jsonMember(body, "payments").size(), size_t(1));
        QCOMPARE(Money::fromJson(jsonMember(body["payments"][0], "amount"))->toString(), QString("73.06"));
        QCOMPARE(jsonText(body["payments"][0], "method"), QString("cash"));
        QCOMPARE(Money::fromJson(jsonMember(body, "change_return"))->isZero(), true);  // none given this time
        QCOMPARE(jsonInt(body, "change_return_id"), changeLine);  // the server's change line, told it is 0 now
        // The server ends at paid 73.06, due 36.53 and partial. The local row agrees (pending
        // 36.53, invoice 109.59) and is marked synced.
        QCOMPARE(serverPaid(), std::make_pair(QString("73.06"), QString("36.53")));
        QCOMPARE(b.data("sells").back()["payment_status"], Json("partial"));
        const Json row = sellRow(id);
        QCOMPARE(Money::fromJson(row["pending_amount"])->toString(), QString("36.53"));
        QCOMPARE(Money::fromJson(row["invoice_amount"])->toString(), QString("109.59"));
        QCOMPARE(jsonInt(row, "is_synced"), std::optional<qint64>(1));
    }

    // A page of the server's list larger than a list page may be is not
    // read: the tab says so in words (and the request is the page's own, not
    // a record's limit); a page within the bound is listed.
    void bigListPageRefused() {
        QVERIFY(signInCashier({"direct_sell.view", "sell.update"}));
        auto &b = TestEnv::backend();
        Json sale = serverSale(7000, 1, "2026-02-10");
        // Every sale in the list is a copy of this row with a new id, so all ten carry the large
        // note.
        sale["staff_note"] = std::string(300 * 1024, 'n');  // 300 KB a sale: a page of ten is 3 MB
        for (int i = 0; i < 10; ++i) {
            sale["id"] = 7000 + i;
            b.data("sells").push_back(sale);
        }
        // A bound of 2 MB is below the roughly 3 MB page, so the page is refused: the failed view
        // shows the too-large reason and no cards are made.
        Config::maxListPageMb = 2;
        ScreenDriver d;
        Sales *s = openSales(d, 1);
        QVERIFY(s);
        QTRY_VERIFY_WITH_TIMEOUT(s->serverFrame()->failedView()->isVisible(), 10000);
        QCOMPARE(s->serverFrame()->failedView()->reasonLabel()->text(), translate("load_failed_too_large"));
        QVERIFY(s->serverCards().isEmpty());
        // At least one list request was sent, so the refusal is made on the page received, not on
        // a limit put into the request.
        QVERIFY(b.requests("GET", "/connector/api/sell").size() >= 1);

        Config::maxListPageMb = 4;  // a bound above the page: it is listed
        // Leaving for /home and opening the sales screen again makes a fresh screen read the list
        // under the new 4 MB bound; all ten sales then fit on one page.
        d.open("/home");
        s = openSales(d, 1);
        QTRY_COMPARE_WITH_TIMEOUT(s->serverCards().size(), 10, 10000);
    }

    // The server refuses the delete: the sale and its local copy stay.
    void deleteRefusedKeepsSale() {
        // Only delete and view are granted; no update right is needed to delete.
        QVERIFY(signInCashier({"direct_sell.view", "sell.delete"}));
        const qint64 id = localSale(100, 0, 0);
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        auto &b = TestEnv::backend();
        // This override has no applyFirst, so the 500 answers in place of the delete and the back
        // end still holds the sale, as the count below checks.
        backend::Override o;
        o.status = 500;
        o.body = backend::Override::Body::Json;
        o.json = Json{{"message", "Server Error"}};
        const QString serverId = jsonText((*SellDatabase().getSellBySellId(id))[0], "transaction_id");
        QVERIFY(!serverId.isEmpty());
        b.setOverride("DELETE", "/connector/api/sell/" + serverId, o);
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 1);
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("delete"); }));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        // Some error toast is awaited; its wording is checked in deleteOutcomeTexts.
        QTRY_VERIFY(!ScreenDriver::toast().isEmpty());
        QCOMPARE(s->recentCards().size(), 1);
        QCOMPARE(b.saleCount(), 1);
        QCOMPARE(int(SellDatabase().getSellBySellId(id)->size()), 1);
    }

    // What a delete the server did not confirm says, by what it came to: a
    // refusal; no answer (or one that proves nothing), where the sale may be
    // deleted there, so it stays here until a delete again checks; nothing
    // reached the server. In English and in Arabic.
    void deleteOutcomeTexts_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        // Each fault runs once in English and once in Arabic. A 422 maps to not deleted; a 500 or
        // a lost reply after the back end deleted maps to unclear; a connection that never reached
        // the server maps to not reached.
        for (const QString language : {"en", "ar"}) {
            QTest::addRow("refused, %s", qPrintable(language)) << "422" << language << "sale_not_deleted";
            QTest::addRow("server error after deleting, %s", qPrintable(language)) << "500" << language << "sale_delete_unclear";
            QTest::addRow("reply lost after deleting, %s", qPrintable(language)) << "lost" << language << "sale_delete_unclear";
            QTest::addRow("no server reached, %s", qPrintable(language)) << "refused connection" << language << "sale_delete_not_reached";
        }
    }
    // The first delete meets the fault and must show its text and keep the sale locally. The
    // second delete, free of the fault, must remove it everywhere.
    void deleteOutcomeTexts() {
        QFETCH(QString, fault);
        QFETCH(QString, language);
        QFETCH(QString, key);
        QVERIFY(signInCashier({"direct_sell.view", "sell.delete"}));
        ScreenFixture::useLanguage(language);
        const qint64 id = localSale(100, 0, 0);
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        auto &b = TestEnv::backend();
        const QString serverId = jsonText((*SellDatabase().getSellBySellId(id))[0], "transaction_id");
        backend::Override o;
        // The fault applies to a single request, so the second delete reaches the back end
        // unchanged.
        o.times = 1;
        if (fault == "422") {
            o.status = 422;
            o.body = backend::Override::Body::Json;
            o.json = Json{{"message", "This sale cannot be deleted."}};
        } else if (fault == "500") {
            // With applyFirst, the back end performs the delete first and only the reply is
            // replaced, so the sale is gone there even though the client sees a 500.
            o.applyFirst = true;
            o.status = 500;
        } else if (fault == "lost") {
            o.applyFirst = true;
            // The reply to the delete is dropped after the back end has deleted, so the client
            // gets no answer.
            o.drop = true;
        }
        b.setOverride("DELETE", "/connector/api/sell/" + serverId, o);
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 1);
        // For the unreached case, the client is given a base address where no server answers,
        // after the list has loaded, so only the delete fails to connect.
        if (fault == "refused connection")
            Config::set(QStringLiteral("http://127.0.0.1:9"), b.options().clientId, b.options().clientSecret);
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("delete"); }));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(ScreenDriver::toast(), translate(key));
        // The real base address is restored before the second delete, so that delete reaches the
        // back end.
        Config::set(b.baseUrl(), b.options().clientId, b.options().clientSecret);
        QCOMPARE(s->recentCards().size(), 1);
        QCOMPARE(int(SellDatabase().getSellBySellId(id)->size()), 1);
        // In the unclear cases the back end already deleted the sale while the local copy stays.
        // In the other two cases both copies remain.
        QCOMPARE(b.saleCount(), key == "sale_delete_unclear" ? 0 : 1);
        // Deleted again, the server's answer settles it.
        QVERIFY(clickWhenShown([&] { return s->recentCards().first()->action("delete"); }));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(s->recentCards().size(), 0);
        QCOMPARE(b.saleCount(), 0);
        QVERIFY(SellDatabase().getSellBySellId(id)->empty());
    }

    // A sale that cannot be uploaded: the button says "sync_failed" and the sale stays marked.
    void syncWithFailuresSaysFailed() {
        QVERIFY(signInCashier({"direct_sell.view"}));
        // Two unsynced sales with distinct invoice numbers, so one upload can fail while the other
        // succeeds.
        localSale(100, 0, 0, "2_a");
        localSale(80, 0, 0, "2_b");
        backend::Override o;
        o.status = 422;
        o.times = 1;
        // A single 422 on the upload, delayed by 300 ms, so the frame's working page stays up long
        // enough to be seen.
        o.delayMs = 300;
        TestEnv::backend().setOverride("POST", "/connector/api/sell", o);
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 2);
        QVERIFY(ScreenDriver::click(s->syncButton()));
        // While the sync runs the frame's working page stands in the lists' place, with its words.
        ScreenFrame *frame = ScreenFrame::around(s);
        QTRY_COMPARE(frame->shownPage(), QString("working"));
        QCOMPARE(frame->workingLabel()->text(), translate("sync_in_progress"));
        QTRY_VERIFY(!CustomSnackbarManager::snackbars().isEmpty());
        QTRY_COMPARE(frame->shownPage(), QString("content"));
        QCOMPARE(CustomSnackbarManager::snackbars().last().message, translate("sync_failed"));
        // One sale failed, so the button stays Black and exactly one card keeps its sync alert.
        QCOMPARE(s->syncButton()->font().weight(), QFont::Black);
        int marked = 0;
        for (SaleCard *c : s->recentCards()) marked += c->syncAlert() ? 1 : 0;
        QCOMPARE(marked, 1);
        // Again, without the fault: all uploaded.
        QVERIFY(ScreenDriver::click(s->syncButton()));
        QTRY_COMPARE(CustomSnackbarManager::snackbars().last().message, translate("sync_completed"));
        QCOMPARE(s->syncButton()->font().weight(), QFont::Medium);
        for (SaleCard *c : s->recentCards()) QVERIFY(!c->syncAlert());
    }

    // Each row gives the permission list, the exact query the first server request must carry
    // (empty means no request at all) and the status choices offered.
    void serverAddress_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("choices");
        QTest::newRow("direct_sell.view") << QStringList{"direct_sell.view"}
                                          << "order_by_date=desc&payment_status=paid,due,partial,overdue"
                                          << QStringList{"ALL", "PAID", "DUE", "PARTIAL", "OVERDUE"};
        // Own sales only adds the signed-in user's id to the query, and paid only narrows both the
        // query and the choices to paid.
        QTest::newRow("own paid") << QStringList{"view_own_sell_only", "view_paid_sells_only"}
                                  << "order_by_date=desc&user_id=2&payment_status=paid" << QStringList{"ALL", "PAID"};
        QTest::newRow("paid and overdue") << QStringList{"direct_sell.view", "view_paid_sells_only", "view_overdue_sells_only"}
                                          << "order_by_date=desc&payment_status=paid,overdue"
                                          << QStringList{"ALL", "PAID", "OVERDUE"};
        // Without direct_sell.view or view_own_sell_only, the server tab shows the unauthorised
        // view and sends nothing.
        QTest::newRow("no view") << QStringList{"view_paid_sells_only", "sell.update"} << QString() << QStringList{"ALL", "PAID"};
    }
    void serverAddress() {
        QFETCH(QStringList, permissions);
        QFETCH(QString, query);
        QFETCH(QStringList, choices);
        Json list = Json::array();
        for (const QString &p : permissions) list.push_back(p.toStdString());
        QVERIFY(signInCashier(list));
        auto &b = TestEnv::backend();
        b.clearLog();
        ScreenDriver d;
        Sales *s = openSales(d, 1);
        QCOMPARE(s->tabs()->currentIndex(), 1);
        if (query.isEmpty()) {
            QTRY_VERIFY(s->unauthorised()->isVisible());
            // The test settles first, so a request that was merely late would still be counted.
            QVERIFY(TestEnv::settle());
            QCOMPARE(b.count("GET", "/connector/api/sell"), 0);
            return;
        }
        QTRY_COMPARE(b.count("GET", "/connector/api/sell"), 1);
        const auto req = b.requests("GET", "/connector/api/sell").first();
        QCOMPARE(req.query, query);
        // The request carries a bearer token and no Accept header.
        QCOMPARE(req.header("Authorization").left(7), QByteArray("Bearer "));
        QVERIFY(req.header("Accept").isEmpty());
        QStringList shown;
        for (int i = 0; i < s->statusChoice()->count(); ++i) shown << s->statusChoice()->itemText(i);
        QCOMPARE(shown, choices);
        QCOMPARE(s->customerChoice()->itemText(0), QString("All"));
        // Reset: every choice back to the first, the same status part again.
        QVERIFY(ScreenDriver::click(s->filterHeader()));
        QVERIFY(ScreenDriver::click(s->resetButton()));
        QTRY_COMPARE(b.count("GET", "/connector/api/sell"), 2);
        const QString again = b.requests("GET", "/connector/api/sell").last().query;
        QVERIFY2(again.endsWith("&payment_status=" + QStringList(choices.mid(1)).join(',').toLower()), qPrintable(again));
    }

    // Paging to the end with slow replies and two scrolls to the end while a
    // page loads: every sale once, in order, and nothing after the last page.
    void pagingToTheEnd() {
        QVERIFY(signInCashier({"direct_sell.view", "sell.delete"}));
        auto &b = TestEnv::backend();
        Json &sells = b.data("sells");
        // 25 sales, each dated a day earlier than the one before, so the newest-first order is ids
        // 2000 to 2024.
        for (int i = 0; i < 25; ++i) sells.push_back(serverSale(2000 + i, 1, QString("2026-01-%1").arg(28 - i, 2, 10, QChar('0'))));
        backend::Override slow;
        slow.delayMs = 300;
        b.setOverride("GET", "/connector/api/sell", slow);
        // A short window, so ten cards overflow and the list can be scrolled to its end.
        ScreenDriver d({1280, 700});
        Sales *s = openSales(d, 1);
        QTRY_COMPARE_WITH_TIMEOUT(s->state()->serverRows().size(), size_t(10), 5000);
        // Three scrolls to the end while the second page is still on its way must lead to a single
        // request for it.
        ScreenDriver::scrollToEnd(s->serverList());
        ScreenDriver::scrollToEnd(s->serverList());
        s->serverList()->verticalScrollBar()->setValue(s->serverList()->verticalScrollBar()->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(s->state()->serverRows().size() >= 20, 5000);
        // Up to five more scrolls, each settled, until the source reports its end.
        for (int i = 0; i < 5 && !s->state()->serverSales()->atEnd(); ++i) {
            ScreenDriver::scrollToEnd(s->serverList());
            QVERIFY(TestEnv::settle());  // the page read
        }
        QTRY_VERIFY_WITH_TIMEOUT(s->state()->serverSales()->atEnd(), 5000);
        QStringList expected;
        for (int i = 0; i < 25; ++i) expected << QString::number(2000 + i);
        QCOMPARE(serverIds(s), expected);
        QCOMPARE(s->serverCards().size(), 25);
        // 10 + 10 + 5 rows need three requests. A further scroll at the end sends none, and the
        // end indicator stays hidden.
        QCOMPARE(b.count("GET", "/connector/api/sell"), 3);
        ScreenDriver::scrollToEnd(s->serverList());
        QVERIFY(TestEnv::settle());
        QCOMPARE(b.count("GET", "/connector/api/sell"), 3);
        QVERIFY(!s->endIndicator()->isVisible());

        // Deleting removes that sale by its id.
        SaleCard *third = s->serverCards().at(2);
        QVERIFY(clickWhenShown([&] { return third->action("delete"); }));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(s->state()->serverRows().size(), size_t(24));
        QVERIFY(!serverIds(s).contains("2002"));
        QCOMPARE(b.saleCount(), 24);
    }

    // A filter applied while the first page of the old one is still on its
    // way: only rows of the new filter are listed.
    void filterChangeDuringLoad() {
        QVERIFY(signInCashier({"direct_sell.view"}));
        auto &b = TestEnv::backend();
        Json &sells = b.data("sells");
        // Six sales on the same day, alternating locations: odd indexes (3001, 3003, 3005) are at
        // location 2, the rest at location 1.
        for (int i = 0; i < 6; ++i) sells.push_back(serverSale(3000 + i, i % 2 ? 2 : 1, "2026-02-10"));
        backend::Override slow;
        // Only the first list request is slowed by 800 ms, so the new filter's reply can arrive
        // before the old one.
        slow.delayMs = 800;
        slow.times = 1;
        b.setOverride("GET", "/connector/api/sell", slow);
        ScreenDriver d;
        Sales *s = openSales(d, 1);
        QTRY_COMPARE(b.count("GET", "/connector/api/sell"), 1);
        QVERIFY(ScreenDriver::click(s->filterHeader()));
        QVERIFY(s->filterBody()->isVisible());
        // The third location choice is picked; the request must then carry location_id=2.
        const QString branch = QString::fromStdString(s->state()->locationChoices()[2]["name"].get<std::string>());
        QVERIFY(ScreenDriver::choose(s->locationChoice(), branch));
        QVERIFY(ScreenDriver::click(s->okButton()));
        QVERIFY(!s->filterBody()->isVisible());
        QTRY_COMPARE(s->state()->serverRows().size(), size_t(3));
        // After settling, the slow reply of the old filter has arrived. The rows must still be the
        // three of the chosen branch, so the late reply was dropped.
        QVERIFY(TestEnv::settle());  // the old filter's reply has come and gone
        for (const Json &row : s->state()->serverRows()) QCOMPARE(jsonText(row, "location_name"), branch);
        QCOMPARE(s->state()->serverRows().size(), size_t(3));
        QVERIFY(b.requests("GET", "/connector/api/sell").last().query.contains("&location_id=2&"));
    }

    // Both tabs as pictures (saved when TILLVORO_SCREENSHOT_DIR is set).
    void screenshots() {
        QVERIFY(signInCashier({"direct_sell.view", "sell.update", "sell.delete"}));
        // The screen is filled with three local sales (due, partial, quotation) and six server
        // sales over two locations, so both tabs show varied cards.
        Contact().insertContact(Json{{"id", 1}, {"name", "Walk-In Customer"}, {"mobile", "0123 456 789"}});
        localSale(230, 230, 0, "2_202634105");
        localSale(120, 45.5, 0, "2_202634111");
        localSale(99.9, 99.9, 1, "2_202634112");
        auto &b = TestEnv::backend();
        for (int i = 0; i < 6; ++i) b.data("sells").push_back(serverSale(5000 + i, 1 + i % 2, "2026-02-1" + QString::number(i)));
        ScreenDriver d;
        Sales *s = openSales(d);
        QTRY_COMPARE(s->recentCards().size(), 3);
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        // The window is grabbed only after the driver reports it clear, and the images are written
        // only when the directory variable is set.
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QImage recent = d.window()->grab().toImage();
        QVERIFY(!recent.isNull());
        s->tabs()->setCurrentIndex(1);
        QTRY_COMPARE(s->serverCards().size(), 6);
        QVERIFY(ScreenDriver::click(s->filterHeader()));
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QImage server = d.window()->grab().toImage();
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(recent.save(dir + "/sales_recent.png"));
            QVERIFY(server.save(dir + "/sales_server.png"));
        }
    }

    // Replies that come after the screen closed touch nothing.
    void lateReplyAfterClose() {
        QVERIFY(signInCashier({"direct_sell.view"}));
        auto &b = TestEnv::backend();
        b.data("sells").push_back(serverSale(4000, 1, "2026-02-10"));
        backend::Override slow;
        slow.delayMs = 500;
        // Every list reply is delayed by 500 ms.
        b.setOverride("GET", "/connector/api/sell", slow);
        {
            // The driver lives only in this block, so the screen closes while its first request is
            // still waiting.
            ScreenDriver d;
            openSales(d, 1);
            QTRY_COMPARE(b.count("GET", "/connector/api/sell"), 1);
        }
        // Settling lets the late reply arrive after the close. No second request may follow it.
        QVERIFY(TestEnv::settle());  // the reply lands on a closed holder: nothing is touched
        QCOMPARE(b.count("GET", "/connector/api/sell"), 1);
    }

    // Both sales lists keep their place: the server tab through its later
    // page and the filter applied again, the recent tab through a sync that
    // reads the local sales again; the top card stays where it was, each
    // sale shown once.
    void placeKeptThroughPagingAndReload() {
        QVERIFY(signInCashier({"direct_sell.view"}));
        auto &b = TestEnv::backend();
        // Ten local sales with distinct invoice numbers are all uploaded. The back end's sells are
        // then replaced by fourteen server sales, so the two tabs list different sales.
        for (int i = 0; i < 10; ++i) localSale(100 + i, 0, 0, QString("2_3000%1").arg(i));
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());  // all synced
        b.data("sells") = Json::array();
        for (int i = 0; i < 14; ++i) b.data("sells").push_back(serverSale(6000 + i, 1, QString("2026-03-%1").arg(20 - i)));
        // A short window, so the lists scroll and a place within them can be kept.
        ScreenDriver d(QSize(1280, 600));
        Sales *s = openSales(d, 1);
        QVERIFY(s);
        // The server tab is checked through its paged source, with the filter applied again as the
        // reload: the filter is opened if needed and OK pressed.
        checkPlaceKept<SaleCard>({s->serverList(), [s] { return s->serverCards(); }, s->state()->serverSales(),
                                  [s] {
                                      if (!s->okButton()->isVisible()) ScreenDriver::click(s->filterHeader());
                                      ScreenDriver::click(s->okButton());
                                  },
                                  {}, 10, 14});
        // The recent tab is chosen by clicking its title, and its list is found by object name.
        QTest::mouseClick(s->tabs()->tabBar(), Qt::LeftButton, {}, s->tabs()->tabBar()->tabRect(0).center());
        QTRY_COMPARE(s->tabs()->currentIndex(), 0);
        auto *recent = s->tabs()->currentWidget()->findChild<QAbstractScrollArea *>("recentList");
        QVERIFY(recent);
        // The recent tab has no paged source. Its reload is a sync, counted as done once the last
        // snackbar reports completion.
        checkPlaceKept<SaleCard>({recent, [s] { return s->recentCards(); }, nullptr, [s] { ScreenDriver::click(s->syncButton()); },
                                  [] {
                                      return !CustomSnackbarManager::snackbars().isEmpty() &&
                                             CustomSnackbarManager::snackbars().last().message == translate("sync_completed");
                                  },
                                  10, 0});
    }
};

// Registers the test class under the name "sales_screen".
TILLVORO_TEST(SalesScreenTest, "sales_screen")
#include "tst_sales_screen.moc"
