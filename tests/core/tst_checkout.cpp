// The checkout's state holder: payment lines over the branch's methods and
// accounts, the totals, shipping, the receipt layout, and the save of a new
// or a stored sale with its upload and the way out.
#include "notice_spy.h"
#include "apis/system.h"
#include "states/cart_cubit.h"
#include "states/checkout_cubit.h"
#include "states/sales_state.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "platform/connectivity.h"
#include "platform_doubles.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QSignalSpy>
#include <QTest>

using namespace saletest;

namespace {
Json route(double amount, int location = 1, const Json &sellId = nullptr) {
    return Helper::argument(location, {.customerId = 1, .discountAmount = 0.0, .discountType = "fixed",
                                       .invoiceAmount = amount, .isQuotation = nullptr, .sellId = sellId,
                                       .taxId = nullptr});
}

// "method amount account" per line.
QString linesOf(const CheckoutState &s) {
    QStringList out;
    for (const SalePaymentRecord &p : s.payments)
        out << p.method.value_or(QString()) + " " + QString::number(p.amount.value_or(Money()).toDouble()) + " " +
                   (p.accountId ? QString::number(*p.accountId) : QString("null"));
    return out.join(';');
}

QString storedPayments(qint64 sellId) {
    QStringList out;
    const Json lines = *PaymentDatabase().getPaymentLineByReturnValue(sellId, 0);
    for (const Json &p : lines)
        out << jsonText(p, "method") + " " + QString::number(jsonNumber(p, "amount"));
    return out.join(';');
}

// Two products in the new sale's stored cart.
void fillCart() {
    QVERIFY(*Sell().addToCart(product(10, 100, nullptr, 60.0), std::nullopt) > 0);
    QVERIFY(*Sell().addToCart(product(11, 110, nullptr, 40.0), std::nullopt) > 0);
}
}  // namespace

class CheckoutTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingPrintService> printer_;

    void open(CheckoutCubit &c, const Json &arguments) {
        QCoro::waitFor(c.init(arguments));
        QVERIFY(!c.state().isLoading);
    }

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        QCoro::waitFor(Business().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(PaymentAccounts().get());
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    void cleanup() { PrintService::setInstance(nullptr); }

    // The first line pays all with the first method and its account; the
    // accounts are "None" and those the methods name, once each, in stored order.
    void loading() {
        CheckoutCubit c;
        open(c, route(100));
        const CheckoutState &s = c.state();
        QCOMPARE(linesOf(s), QString("cash 100 1"));
        QCOMPARE(s.totalPaying.toDouble(), 100.0);
        QCOMPARE(s.pendingAmount.toDouble(), 0.0);
        QCOMPARE(s.changeReturn.toDouble(), 0.0);
        QCOMPARE(s.paymentMethods.size(), size_t(4));
        QCOMPARE(s.paymentMethods[1], (Json{{"name", "card"}, {"value", "Card"}, {"account_id", 2}}));
        QCOMPARE(qs(s.paymentAccounts.dump()),
                 QString(R"([{"id":null,"name":"None"},{"id":1,"name":"Cash Drawer"},{"id":2,"name":"Main Bank Account"}])"));
        QVERIFY(!s.symbol.isEmpty());
    }

    // A branch without methods (null in the settings) ends loading with no line.
    void branchWithoutMethods_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("null") << "null";
        QTest::newRow("map") << R"({"name":"cash"})";
        QTest::newRow("empty") << "[]";
    }
    void branchWithoutMethods() {
        QFETCH(QString, stored);
        System().replace("payment_method", {System::Row{7, stored}});
        CheckoutCubit c;
        open(c, route(50, 7));
        QCOMPARE(c.state().payments.size(), 0);
        QCOMPARE(c.state().pendingAmount.toDouble(), 50.0);
        QCOMPARE(c.state().paymentAccounts.size(), size_t(1));
    }

    void totals_data() {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<double>("paying");
        QTest::addColumn<double>("pending");
        QTest::addColumn<double>("change");
        QTest::newRow("exact over two lines") << QStringList{"60", "40"} << 100.0 << 0.0 << 0.0;
        QTest::newRow("change") << QStringList{"120"} << 120.0 << 0.0 << 20.0;
        QTest::newRow("pending") << QStringList{"30"} << 30.0 << 70.0 << 0.0;
        QTest::newRow("half typed") << QStringList{"abc", "12."} << 12.0 << 88.0 << 0.0;
    }
    void totals() {
        QFETCH(QStringList, amounts);
        CheckoutCubit c;
        open(c, route(100));
        for (int i = 1; i < amounts.size(); ++i) c.addPayment("card", 2, Money());
        for (int i = 0; i < amounts.size(); ++i) c.updatePaymentAmount(i, amounts[i]);
        QTEST(c.state().totalPaying.toDouble(), "paying");
        QTEST(c.state().pendingAmount.toDouble(), "pending");
        QTEST(c.state().changeReturn.toDouble(), "change");
    }

    // The charge replaces the previous one on every keystroke.
    void shipping() {
        CheckoutCubit c;
        open(c, route(100));
        for (const char *typed : {"1", "12", "12.5"}) c.updateShippingCharges(typed);
        QCOMPARE(c.state().invoiceAmount.toDouble(), 112.5);
        QCOMPARE(c.state().shippingCharges->toDouble(), 12.5);
        QCOMPARE(c.state().pendingAmount.toDouble(), 12.5);
        c.updateShippingCharges("");
        QCOMPARE(c.state().invoiceAmount.toDouble(), 100.0);
        QCOMPARE(c.state().shippingCharges->toDouble(), 0.0);
    }

    void linesAndLayout() {
        CheckoutCubit c;
        open(c, route(100));
        QSignalSpy published(&c, &CheckoutCubit::stateChanged);
        c.updatePaymentMethod(0, "cheque");  // no default account
        QCOMPARE(linesOf(c.state()), QString("cheque 100 null"));
        c.updatePaymentAccount(0, 2);
        QCOMPARE(linesOf(c.state()), QString("cheque 100 2"));
        c.addPayment("card", 2, Money());
        c.removePayment(1, std::nullopt);
        QVERIFY(c.state().deletedPaymentIds.isEmpty());
        QCOMPARE(c.state().payments.size(), 1);
        // the same value again publishes nothing
        const int before = published.count();
        c.updatePaymentAccount(0, 2);
        c.updateSellNote("");
        c.updateSellNote("");
        QCOMPARE(published.count(), before + 1);

        Connectivity::setForced(false);
        QCoro::waitFor(c.updateInvoiceType("Web"));
        QCOMPARE(c.state().invoiceType, QString("Mobile"));
        QVERIFY(!c.state().printWebInvoice);
        Connectivity::setForced(true);
        QCoro::waitFor(c.updateInvoiceType("Web"));
        QCOMPARE(c.state().invoiceType, QString("Web"));
        QVERIFY(c.state().printWebInvoice);
    }

    // A new cart: two payment lines and shipping, saved once whole, uploaded,
    // printed, then the stack goes to "/layout". A second press does nothing.
    void newSale() {
        fillCart();
        auto &server = TestEnv::backend();
        CheckoutCubit c;
        open(c, route(100));
        c.updateShippingCharges("10");
        c.updatePaymentAmount(0, "70");
        c.addPayment("card", 2, Money());
        c.updatePaymentAmount(1, "40");
        c.updateSellNote("gift wrap");
        QSignalSpy finished(&c, &CheckoutCubit::finished);
        auto first = c.finishInvoice();
        auto second = c.finishInvoice();  // pressed again while the first runs
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toString(), QString("/layout"));
        QCoro::waitFor(c.finishInvoice());
        QCOMPARE(finished.count(), 1);

        const Json sells = all("sell");
        QCOMPARE(sells.size(), size_t(1));
        const Json row = sells[0];
        QCOMPARE(row["invoice_amount"], Json("110.00"));
        QCOMPARE(row["shipping_charges"], Json("10"));
        QCOMPARE(row["sale_note"], Json("gift wrap"));
        QCOMPARE(row["status"], Json("final"));
        QCOMPARE(row["is_synced"], Json(1));
        QCOMPARE(server.count("POST", "/connector/api/sell"), 1);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(storedPayments(row["id"].get<qint64>()), QString("cash 70;card 40"));
        QCOMPARE(*Sell().cartItemCount(std::nullopt), QString("0"));
        QCOMPARE(*SellDatabase().countSellLines(row["id"].get<qint64>()), QString("2"));
        QCOMPARE(printer_->jobs.size(), qsizetype(1));
        QCOMPARE(printer_->jobs[0].kind, QString("print"));
    }

    // The sales list's pay action on a stored sale: its payment lines are
    // loaded with their ids, changed, removed and added, and the sale itself
    // is updated (PUT), never stored a second time.
    void storedSale() {
        fillCart();
        auto &server = TestEnv::backend();
        qint64 sellId = 0;
        {
            CheckoutCubit first;
            open(first, route(100));
            first.updateShippingCharges("5");
            first.updatePaymentAmount(0, "30");
            first.addPayment("card", 2, Money::fromDouble(20));
            QCoro::waitFor(first.finishInvoice());
            sellId = *first.state().sellId;
        }
        QCOMPARE(server.count("POST", "/connector/api/sell"), 1);
        const Json stored = (*SellDatabase().getSellBySellId(sellId))[0];
        QCOMPARE(stored["pending_amount"], Json("55.00"));
        // the sales list hands on the stored total (shipping included)
        Json pay = route(105, 1, sellId);
        pay["is_quotation"] = 0;
        CheckoutCubit c;
        open(c, pay);
        const CheckoutState &s = c.state();
        QCOMPARE(s.sellId.value_or(0), sellId);
        QCOMPARE(s.payments.size(), 2);  // the stored lines, no extra first line
        QVERIFY(s.payments[0].id > 0);
        QCOMPARE(s.invoiceAmount.toDouble(), 105.0);
        QCOMPARE(s.shippingCharges->toDouble(), 5.0);
        QCOMPARE(s.pendingAmount.toDouble(), 55.0);
        const qint64 cardId = s.payments[1].id;
        c.updatePaymentAmount(0, "50");
        c.removePayment(1, cardId);
        QCOMPARE(c.state().deletedPaymentIds, QList<qint64>{cardId});
        c.addPayment("bank_transfer", 2, Money::fromDouble(55));
        QSignalSpy finished(&c, &CheckoutCubit::finished);
        QCoro::waitFor(c.finishInvoice());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toString(), QString("/sale"));

        QCOMPARE(all("sell").size(), size_t(1));
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(server.count("POST", "/connector/api/sell"), 1);
        QCOMPARE(server.count("PUT", "/connector/api/sell/\\d+"), 1);
        const Json row = (*SellDatabase().getSellBySellId(sellId))[0];
        QCOMPARE(row["pending_amount"], Json("0.00"));
        QCOMPARE(row["is_synced"], Json(1));
        QCOMPARE(row["invoice_no"], stored["invoice_no"]);
        QCOMPARE(storedPayments(sellId), QString("cash 50;bank_transfer 55"));
    }

    // A save that cannot be made (no line to sell) writes nothing, prints
    // nothing, stays with what was typed, and may be pressed again.
    void failedSave() {
        CheckoutCubit c;
        open(c, route(100));
        c.updatePaymentAmount(0, "80");
        QSignalSpy finished(&c, &CheckoutCubit::finished);
        NoticeSpy notices(&c);
        QCoro::waitFor(c.finishInvoice());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(notices.count(), 1);
        QVERIFY(notices.at(0).isError());
        QVERIFY(c.state().error);
        QVERIFY(!c.state().isLoading);
        QCOMPARE(linesOf(c.state()), QString("cash 80 1"));
        QCOMPARE(all("sell").size(), size_t(0));
        QVERIFY(printer_->jobs.isEmpty());
        QVERIFY(!c.finishing());
        fillCart();
        QCoro::waitFor(c.finishInvoice());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(all("sell").size(), size_t(1));
    }

    // An upload that fails keeps the sale saved and unsynced, says so, and
    // the checkout still prints the local receipt and leaves.
    void failedUpload() {
        fillCart();
        auto &server = TestEnv::backend();
        backend::Override failing;
        failing.status = 500;
        failing.body = backend::Override::Body::Json;
        failing.json = Json{{"message", "Server Error"}};
        server.setOverride("POST", "/connector/api/sell", failing);
        CheckoutCubit c;
        open(c, route(100));
        QSignalSpy finished(&c, &CheckoutCubit::finished);
        NoticeSpy notices(&c);
        QCoro::waitFor(c.finishInvoice());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).text, translate("sale_saved_not_sent"));
        const Json sells = all("sell");
        QCOMPARE(sells.size(), size_t(1));
        QCOMPARE(sells[0]["is_synced"], Json(0));
        QCOMPARE(server.saleCount(), 0);
        QCOMPARE(printer_->jobs.size(), qsizetype(1));
    }

    // An update whose reply carries an empty receipt address: the "Web"
    // layout then prints the local receipt instead of nothing.
    void emptyReceiptAddressAfterUpdate() {
        fillCart();
        auto &server = TestEnv::backend();
        qint64 sellId = 0;
        {
            CheckoutCubit first;
            open(first, route(100));
            first.updatePaymentAmount(0, "40");
            QCoro::waitFor(first.finishInvoice());
            sellId = *first.state().sellId;
        }
        const QString serverId = jsonText((*SellDatabase().getSellBySellId(sellId))[0], "transaction_id");
        QVERIFY(!serverId.isEmpty());
        backend::Override emptyAddress;
        emptyAddress.applyFirst = true;
        emptyAddress.body = backend::Override::Body::Json;
        emptyAddress.json = Json{{"id", serverId.toLongLong()}, {"invoice_url", ""}};
        server.setOverride("PUT", "/connector/api/sell/" + serverId, emptyAddress);
        server.clearLog();
        printer_->jobs.clear();

        CheckoutCubit c;
        open(c, route(100, 1, sellId));
        c.addPayment("cash", 1, Money::fromDouble(60));
        QCoro::waitFor(c.updateInvoiceType("Web"));
        QVERIFY(c.state().printWebInvoice);
        QCoro::waitFor(c.finishInvoice());
        QCOMPARE(server.count("PUT", "/connector/api/sell/\\d+"), 1);
        const Json row = (*SellDatabase().getSellBySellId(sellId))[0];
        QCOMPARE(row["invoice_url"], Json(""));
        QCOMPARE(printer_->jobs.size(), qsizetype(1));
        QVERIFY(printer_->jobs[0].html.contains(jsonText(row, "invoice_no")));
        QVERIFY(!c.state().error);
    }

    // A stored sale (two lines, 2 x 100 and 1 x 100, synced) for the edit road.
    qint64 storedSaleForEdit(double shipping = 0) {
        if (!addVariation(10, 100, "A", 0) || !addVariation(11, 110, "B", 0) || !addVariation(12, 120, "C", 0)) return 0;
        SaleSpec spec;
        spec.discount = 0.0;
        spec.invoiceAmount = 300 + shipping;
        const qint64 id = storeSale(spec);
        if (addLine(id, 10, 100, 2) < 0 || addLine(id, 11, 110, 1) < 0) return 0;
        if (!exec("UPDATE sell SET is_synced = 1, transaction_id = 77, shipping_charges = ? WHERE id = ?", {shipping, id}))
            return 0;
        const auto paid = PaymentDatabase().store(
            Json{{"sell_id", id}, {"method", "cash"}, {"amount", 300 + shipping}, {"note", ""}, {"account_id", 1}});
        return paid && *paid > 0 ? id : 0;
    }
    static Json editRoute(qint64 id) {
        Helper::ArgumentValues values;
        values.sellId = id;
        return Helper::argument(1, values);
    }

    // Lines edited on the cart page and left without the checkout: the
    // stored sale, its lines and its synced flag stay as they were, and the
    // product added during the edit goes again.
    void editLeftWithoutCheckout() {
        const qint64 id = storedSaleForEdit();
        QVERIFY(id > 0);
        const Json linesBefore = all("sell_lines");
        const Json saleBefore = all("sell");
        {
            CartCubit cart;
            cart.initState();
            cart.didChangeDependencies(editRoute(id));
            QCOMPARE(cart.state().cartLines.size(), size_t(2));
            cart.increment(0);
            QCOMPARE(cart.state().cartLines[0].quantity->toDouble(), 3.0);
            cart.deleteLine(1);
            QCOMPARE(cart.state().cartLines.size(), size_t(1));
            QVERIFY(*Sell().addToCart(product(12, 120), id) > 0);  // a product added to the sale
            cart.didChangeDependencies(editRoute(id));
            QCOMPARE(cart.state().cartLines.size(), size_t(2));
            QCOMPARE(cart.grandTotal().toString(), QString("400.00"));
            QCOMPARE(all("sell").dump(), saleBefore.dump());  // nothing saved while editing
        }
        QCOMPARE(all("sell_lines").dump(), linesBefore.dump());
        QCOMPARE(all("sell").dump(), saleBefore.dump());
    }

    // The same edit saved by the checkout: lines, totals and "not synced" together.
    void editSavedByCheckout() {
        const qint64 id = storedSaleForEdit();
        QVERIFY(id > 0);
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(editRoute(id));
        cart.increment(0);
        cart.deleteLine(1);
        Json arguments = cart.customerArguments();
        arguments["customerId"] = 1;
        CheckoutCubit c;
        open(c, arguments);
        QCOMPARE(c.state().invoiceAmount.toString(), QString("300.00"));  // 3 x 100
        QCOMPARE(linesOf(c.state()), QString("cash 300 1"));  // its stored payment, nothing added
        QVERIFY(QCoro::waitFor(c.onSubmit()));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sell_lines WHERE sell_id = ?", {id}).toInt(), 1);
        QCOMPARE(scalar("SELECT quantity FROM sell_lines WHERE sell_id = ?", {id}).toDouble(), 3.0);
        QCOMPARE(scalar("SELECT is_synced FROM sell WHERE id = ?", {id}).toInt(), 0);
        QCOMPARE(scalar("SELECT invoice_amount FROM sell WHERE id = ?", {id}).toDouble(), 300.0);
    }

    // The cart page's edits are stored in the forms the lines have always
    // had, in a new cart at once and in an edited sale by the checkout's
    // save: a quantity as its decimal text, a price or a discount as typed
    // with its point, a tax id as an integer, no tax as NULL.
    void cartEditsKeepTheirStoredForms_data() {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("expected");  // per line: quantity price discount type tax, with the value types
        QTest::newRow("new cart") << false
                                  << "2:text 12.0:text 0:text fixed integer:3 | "
                                     "2.5:text 100:text 8.69565:text percentage null:";
        QTest::newRow("edited sale") << true
                                     << "3:text 12.0:text 0:text fixed integer:3 | "
                                        "2.5:text 100:text 8.69565:text percentage null:";
    }
    void cartEditsKeepTheirStoredForms() {
        QFETCH(bool, edited);
        QFETCH(QString, expected);
        const qint64 id = storedSaleForEdit();
        QVERIFY(id > 0);
        if (!edited) {
            QVERIFY(*Sell().addToCart(product(10, 100), std::nullopt) > 0);
            QVERIFY(*Sell().addToCart(product(11, 110), std::nullopt) > 0);
        }
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(edited ? editRoute(id) : Helper::argument(1));
        QCOMPARE(cart.state().cartLines.size(), 2);
        cart.increment(0);
        cart.setUnitPriceText(0, "12");
        cart.setLineTax(0, 3);
        cart.setQuantityText(1, "2.5");
        cart.setLineDiscountText(1, "8.69565");
        cart.setLineDiscountType(1, "percentage");
        cart.setLineTax(1, 0);
        QCOMPARE(cart.state().cartLines[1].discountAmount->toString(), QString("8.69565"));
        if (edited) {
            Json arguments = cart.customerArguments();
            arguments["customerId"] = 1;
            CheckoutCubit c;
            open(c, arguments);
            QVERIFY(QCoro::waitFor(c.onSubmit()));
        }
        const auto rows = saledb::select(
            "SELECT quantity || ':' || typeof(quantity) AS q, unit_price || ':' || typeof(unit_price) AS p, "
            "discount_amount || ':' || typeof(discount_amount) AS d, discount_type AS t, "
            "typeof(tax_rate_id) || ':' || COALESCE(tax_rate_id, '') AS x FROM sell_lines WHERE " +
                QString(edited ? "sell_id = ?" : "sell_id IS NULL") + " ORDER BY id",
            edited ? QVariantList{id} : QVariantList{});
        QVERIFY2(rows, qPrintable(rows.error));
        QStringList lines;
        for (const Json &r : *rows)
            lines << QStringList{jsonText(r, "q"), jsonText(r, "p"), jsonText(r, "d"), jsonText(r, "t"), jsonText(r, "x")}.join(' ');
        QCOMPARE(lines.join(" | "), expected);
    }

    // Lines edited to total exactly the stored amount keep the stored shipping.
    void editKeepsShipping() {
        const qint64 id = storedSaleForEdit(10);  // 300 of lines + 10 shipping
        QVERIFY(id > 0);
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(editRoute(id));
        cart.setUnitPriceText(1, "110");  // lines now 2 x 100 + 110 = 310, the stored invoice amount
        QCOMPARE(cart.grandTotal().toString(), QString("310.00"));
        Json arguments = cart.customerArguments();
        arguments["customerId"] = 1;
        CheckoutCubit c;
        open(c, arguments);
        QCOMPARE(c.state().invoiceAmount.toString(), QString("320.00"));
        QCOMPARE(c.state().shippingCharges->toString(), QString("10.00"));
    }

    // Paying a sale on credit or a quotation from the sales list starts with
    // its pending amount; paying that settles it.
    void payFromSalesList_data() {
        QTest::addColumn<bool>("quotation");
        QTest::newRow("sale on credit") << false;
        QTest::newRow("quotation") << true;
    }
    void payFromSalesList() {
        QFETCH(bool, quotation);
        QVERIFY(addVariation(10, 100, "A", 0));
        SaleSpec spec;
        spec.discount = 0.0;
        spec.invoiceAmount = 230;
        spec.isQuotation = quotation ? 1 : 0;
        spec.status = quotation ? "draft" : "pending";
        const qint64 id = storeSale(spec);
        QVERIFY(addLine(id, 10, 100, 2) > 0);
        QVERIFY(exec("UPDATE sell SET pending_amount = 230 WHERE id = ?", {id}));
        if (!quotation)  // the counter's credit sale records a card line of 0
            QVERIFY(*PaymentDatabase().store(Json{{"sell_id", id}, {"method", "card"}, {"amount", 0.0}, {"note", ""},
                                                  {"account_id", nullptr}}) > 0);
        Json row = (*SellDatabase().getSellBySellId(id))[0];
        CheckoutCubit c;
        open(c, SalesState::payArguments(row));
        QCOMPARE(linesOf(c.state()), QString("cash 230 1"));
        QCOMPARE(c.state().pendingAmount.toString(), QString("0.00"));
        QVERIFY(QCoro::waitFor(c.onSubmit()));
        row = (*SellDatabase().getSellBySellId(id))[0];
        QCOMPARE(Money::read(row, "pending_amount").toString(), QString("0.00"));
        QCOMPARE(storedPayments(id), QString("cash 230"));
        QCOMPARE(int(SalesState::checkStatus(Money::read(row, "invoice_amount"), Money::read(row, "pending_amount")).kind),
                 int(SalesState::StatusKind::Paid));
    }
};

TILLVORO_TEST(CheckoutTest, "checkout")
#include "tst_checkout.moc"
