// Exact money at the business's currency precision: the amount type itself,
// then one table of sales through the POS summary and its cash sale, the cart
// page's figures and the checkout's payment lines, down to the stored sale,
// its receipt and the bodies the upload sends.
#include "locale/my_localizations.h"
#include "apis/system.h"
#include "helpers/invoice.h"
#include "helpers/helper.h"
#include "money.h"
#include "platform/connectivity.h"
#include "receipt_test_data.h"
#include "sale_test_data.h"
#include "states/cart_cubit.h"
#include "states/checkout_cubit.h"
#include "states/pos_screen_state.h"
#include "states/sales_state.h"
#include "test_env.h"
#include "test_registry.h"
#include <QSqlQuery>
#include <QTest>

using namespace saletest;

namespace {
// The JSON text of a member, as the tables and the server receive it.
QString jsonOf(const Json &map, const char *key) { return qs(jsonMember(map, key).dump()); }

Json storedSale(qint64 id) { return (*SellDatabase().getSellBySellId(id))[0]; }

// The receipt's sub total and total rows and whether it shows a due, as
// "sub total|total|due" ("-" for no due row).
QString receiptFigures(qint64 sellId) {
    const Json sale = storedSale(sellId);
    const auto html = InvoiceFormatter().generateInvoice(sellId, jsonMember(sale, "tax_rate_id"));
    if (!html) return "FAILED: " + html.error;
    QString sub, total, due = "-";
    for (const QString &row : receipttest::rowsOf(*html).split('\n')) {
        const QString amount = row.section('|', 1).section(' ', -1);  // "€ 36.30" -> "36.30"
        if (row.startsWith("Subtotal:|")) sub = amount;
        else if (row.startsWith("Total:|")) total = amount;
        else if (row.startsWith("Total Due|")) due = amount;
    }
    return sub + "|" + total + "|" + due;
}
}  // namespace

class MoneyTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        QCoro::waitFor(Business().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(PaymentAccounts().get());
        Connectivity::setForced(false);  // the bodies are checked, not sent
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));  // the receipt's labels
    }
    void cleanup() {
        AppLocalizations::setCurrent(nullptr);
        Money::setPrecision(2);
        Connectivity::setForced(true);
    }

    void amounts_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");  // Money::format
        QTest::addColumn<QString>("json");   // as stored and sent
        QTest::newRow("two places") << 2 << "12.1" << "12.10" << "12.1";
        QTest::newRow("half away from zero") << 2 << "2.675" << "2.68" << "2.68";
        QTest::newRow("negative half away") << 2 << "-2.675" << "-2.68" << "-2.68";
        QTest::newRow("thousands") << 2 << "1234567.891" << "1,234,567.89" << "1234567.89";
        QTest::newRow("precision 0") << 0 << "1234.5" << "1,235" << "1235.0";
        QTest::newRow("precision 3") << 3 << "590.9325" << "590.933" << "590.933";
        QTest::newRow("exponent") << 2 << "1e2" << "100.00" << "100.0";
        QTest::newRow("blanks") << 2 << " 7.5 " << "7.50" << "7.5";
        QTest::newRow("double sum of before") << 2 << "36.300000000000004" << "36.30" << "36.3";
        QTest::newRow("left over of a double") << 2 << "7.105427357601002e-15" << "0.00" << "0.0";
    }
    void amounts() {
        QFETCH(int, precision);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, json);
        const auto m = Money::parse(text, precision);
        QVERIFY(m);
        QCOMPARE(m->format(), shown);
        QCOMPARE(qs(m->toJson().dump()), json);
        QCOMPARE(Money::fromJson(m->toJson(), precision), m);  // read back as written
    }

    void notAmounts_data() {
        QTest::addColumn<QString>("text");
        for (const char *t : {"", "abc", "1,5", "1.2.3", "--1", "e5", "."}) QTest::newRow(t) << QString(t);
    }
    void notAmounts() {
        QFETCH(QString, text);
        QVERIFY(!Money::parse(text));
        QCOMPARE(Money::fromInput(text).toString(), QString("0.00"));
    }

    void arithmetic() {
        const Money price = *Money::parse("12.10");
        QCOMPARE(price.times(Decimal::of(3)).toString(), QString("36.30"));
        QCOMPARE((price + price + price).toString(), QString("36.30"));
        QCOMPARE((*Money::parse("36.30") - price.times(Decimal::of(3))).isZero(), true);
        QCOMPARE(Money::parse("200")->percent(*Decimal::parse("15")).toString(), QString("30.00"));
        QCOMPARE(Money::parse("115")->ratio(Decimal::of(100), Decimal::of(115), 4).toString(), QString("100.0000"));
        QCOMPARE(Money::parse("1.005", 3)->times(*Decimal::parse("1.5"), 2).toString(), QString("1.51"));  // 1.5075
        QCOMPARE(Money::parse("1.005")->times(*Decimal::parse("1.5")).toString(), QString("1.52"));  // 1.01 x 1.5
        QVERIFY(*Money::parse("0.10") == *Money::parse("0.1000", 4));
        QVERIFY(*Money::parse("-0.01") < Money());
    }

    // A figure beyond what the units hold overflows and says so, through
    // every later step, instead of ending at a wrong figure.
    void overflow_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("result");
        QTest::newRow("1e9 x 1e8 at 2") << 2 << "times 1000000000 100000000" << "overflow";
        QTest::newRow("1e9 x 1e8 at 0") << 0 << "times 1000000000 100000000" << "100000000000000000";
        QTest::newRow("1e9 x 1e9 at 0") << 0 << "times 1000000000 10000000000" << "overflow";
        QTest::newRow("sum") << 2 << "plus 92233720368547758.07 0.01" << "overflow";
        QTest::newRow("difference") << 2 << "minus -92233720368547758.07 0.01" << "overflow";
        QTest::newRow("sum in range") << 2 << "plus 92233720368547758.06 0.01" << "92233720368547758.07";
        QTest::newRow("finer decimals") << 2 << "round 92233720368547758.07" << "overflow";
        QTest::newRow("percent") << 2 << "percent 92233720368547758.07 200" << "overflow";
        QTest::newRow("kept through a sum") << 2 << "times-plus 1000000000 100000000" << "overflow";
    }
    void overflow() {
        QFETCH(int, precision);
        QFETCH(QString, step);
        QFETCH(QString, result);
        Money::setPrecision(precision);
        const QStringList w = step.split(' ');
        Money got;
        if (w[0] == "times") got = Money::parse(w[1])->times(*Decimal::parse(w[2]));
        if (w[0] == "plus") got = *Money::parse(w[1]) + *Money::parse(w[2]);
        if (w[0] == "minus") got = *Money::parse(w[1]) - *Money::parse(w[2]);
        if (w[0] == "round") got = Money::parse(w[1])->roundedTo(4);
        if (w[0] == "percent") got = Money::parse(w[1])->percent(*Decimal::parse(w[2]));
        if (w[0] == "times-plus") got = Money::parse(w[1])->times(*Decimal::parse(w[2])) - *Money::parse("1") + *Money::parse("1");
        QCOMPARE(got.toString(), result);
        QCOMPARE(got.overflowed(), result == "overflow");
        if (got.overflowed()) {
            QCOMPARE(got.format(), QString("overflow"));
            QVERIFY(got.toJson().is_null());
            QVERIFY(!got.isNegative() && !got.isPositive() && !got.isZero());
            QVERIFY((-got).overflowed() && got.abs().overflowed() && got.rounded().overflowed());
        }
    }

    // A POS cart whose total overflows is not sold: the cashier is told.
    void overflowNotSold() {
        QVERIFY(addVariation(700, 7000, "Item", 0));
        Json p = product(700, 7000, nullptr, Json("1000000000"));
        p["enable_stock"] = 0;
        PosScreenState pos;
        pos.initializeData();
        pos.onBranchSelected(1);
        pos.onProductSelected(p);
        QVERIFY(pos.cart()->setQuantity(0, 100000000));
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), QString("overflow"));
        QStringList notices;
        connect(&pos, &PosScreenState::message, this, [&](const Notice &n) { notices << n.text; });
        PosSubmitResult r;
        [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(); }();
        QTRY_VERIFY(!pos.isSubmitting());
        QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::InvalidTotal));
        QCOMPARE(notices, QStringList{translate("amount_overflow")});
        QCOMPARE(scalar("SELECT COUNT(*) FROM sell").toInt(), 0);
    }

    // One sale through the three roads, at each precision: the POS summary
    // and its cash sale, the cart page and the checkout of its grand total.
    // payments: what the cashier types into the lines, one after another;
    // "rest" is the balance shown at that moment.
    void sale_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<int>("taxId");
        QTest::addColumn<int>("lineTaxId");  // the product's tax, in its price
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("subTotal");     // the receipt's sub total
        QTest::addColumn<QString>("serverTotal");  // the server's total (lines at 4 decimals), paid in full
        QTest::newRow("12.10 x 3") << 2 << "12.10" << 3 << "fixed" << "" << 0 << 0 << "36.30" << "36.30" << "0.00" << "36.30" << "36.3";
        QTest::newRow("2.675 shown and paid alike") << 2 << "2.675" << 1 << "fixed" << "" << 0 << 0 << "2.68" << "" << "0.00" << "2.68" << "2.675";
        QTest::newRow("precision 3, split of the shown rest") << 3 << "590.933" << 1 << "fixed" << "" << 0 << 0 << "590.933"
                                                           << "542.99;rest" << "0.000" << "590.933" << "590.933";
        QTest::newRow("precision 0") << 0 << "1234.5" << 2 << "fixed" << "" << 0 << 0 << "2469" << "2000;rest" << "0" << "2,469" << "2469";
        QTest::newRow("change given") << 2 << "100" << 1 << "fixed" << "" << 0 << 0 << "100.00" << "120" << "20.00" << "100.00" << "100";
        QTest::newRow("percentage and tax at 3") << 3 << "19.999" << 3 << "percentage" << "10" << 4 << 0 << "60.747" << ""
                                                 << "0.000" << "59.997" << "60.747";
        QTest::newRow("fixed and tax at 2") << 2 << "10.10" << 3 << "fixed" << "5.05" << 2 << 0 << "27.02" << "20;rest"
                                            << "0.00" << "30.30" << "27.0175";
        // 10.00 with 19 % in it, stored without the tax (8.4034) as the cart stores it
        QTest::newRow("tax-inclusive price at 2") << 2 << "10.00" << 3 << "fixed" << "" << 0 << 1 << "30.00" << ""
                                                  << "0.00" << "30.00" << "30";
        QTest::newRow("tax-inclusive price at 3") << 3 << "10.005" << 3 << "fixed" << "" << 0 << 2 << "30.015"
                                                  << "30;rest" << "0.000" << "30.015" << "30.015";
    }
    void sale() {
        QFETCH(int, precision);
        QFETCH(QString, price);
        QFETCH(int, quantity);
        QFETCH(QString, discountType);
        QFETCH(QString, discount);
        QFETCH(int, taxId);
        QFETCH(int, lineTaxId);
        QFETCH(QString, total);
        QFETCH(QString, payments);
        QFETCH(QString, change);
        QFETCH(QString, subTotal);
        QFETCH(QString, serverTotal);
        Money::setPrecision(precision);
        const Money zero = Money::zero(precision);
        const QString zeroText = precision == 0 ? QString("0") : "0." + QString(precision, '0');
        QVERIFY(addVariation(10, 100, "Item", 0, 0.0));
        const Json item = product(10, 100, lineTaxId ? Json(lineTaxId) : Json(nullptr), Json(ss(price)));

        // The POS summary and its cash sale.
        {
            PosScreenState pos;
            pos.initializeData();
            pos.onBranchSelected(1);
            Json line = item;
            line["stock_available"] = 9999;
            pos.onProductSelected(line);
            QVERIFY(pos.cart()->setQuantity(0, quantity));
            pos.cart()->setDiscountType(discountType);
            pos.cart()->setDiscountText(discount);
            pos.cart()->setTaxId(taxId);
            QCOMPARE(pos.cart()->total().toString(), total);
            PosSubmitResult r;
            [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(); }();
            QTRY_VERIFY(!pos.isSubmitting());
            QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Saved));
            const Json sale = storedSale(r.sellId);
            QCOMPARE(Money::read(sale, "invoice_amount").toString(), total);
            // the file holds the amounts' exact text
            QCOMPARE(jsonOf(sale, "invoice_amount"), '"' + total + '"');
            QCOMPARE(jsonOf(sale, "pending_amount"), '"' + zeroText + '"');
            // its receipt shows what the summary showed, and nothing due
            QCOMPARE(receiptFigures(r.sellId), subTotal + "|" + Money::parse(total)->format() + "|-");
            const Json body = createBodyOf(r.sellId);
            const Json &sent = body["sells"][0];
            // paid as shown: the cash taken goes as the payment, at the currency precision
            QCOMPARE(Money::read(sent["payments"][0], "amount", Money::zero(6)), *Money::parse(total, 6));
            QCOMPARE(qs(sent["products"][0]["quantity"].dump()).toDouble(), double(quantity));
        }

        // The cart page over the stored cart, then the checkout of its total.
        QVERIFY(*Sell().addToCart(item, std::nullopt) > 0);
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(Helper::argument(1));
        cart.setQuantityText(0, QString::number(quantity));
        cart.setOrderDiscountType(discountType);
        cart.setOrderDiscountText(discount);
        cart.setOrderTax(taxId);
        QCOMPARE(cart.grandTotal().toString(), total);
        QVERIFY(cart.showCustomerButton());
        Json arguments = cart.customerArguments();
        arguments["customerId"] = 1;

        CheckoutCubit checkout;
        QCoro::waitFor(checkout.init(arguments));
        QCOMPARE(checkout.state().invoiceAmount.toString(), total);
        // The payment field starts with what the total tile shows.
        QCOMPARE(checkout.state().payments[0].amount->toString(), total);
        int index = 0;
        for (const QString &typed : payments.split(';', Qt::SkipEmptyParts)) {
            if (index > 0) checkout.addPayment("card", std::nullopt, Money());
            const QString text = typed == "rest" ? checkout.state().pendingAmount.toString() : typed;
            checkout.updatePaymentAmount(index++, text);
        }
        QCOMPARE(checkout.state().pendingAmount.toString(), zero.toString());
        QCOMPARE(checkout.state().changeReturn.toString(), change);
        QVERIFY(QCoro::waitFor(checkout.onSubmit()));

        const Json sale = storedSale(*checkout.state().sellId);
        QCOMPARE(jsonOf(sale, "invoice_amount"), '"' + total + '"');
        QCOMPARE(jsonOf(sale, "pending_amount"), '"' + zeroText + '"');
        QCOMPARE(Money::read(sale, "change_return").toString(), change);
        QCOMPARE(receiptFigures(*checkout.state().sellId), subTotal + "|" + Money::parse(total)->format() + "|-");
        // The sales list shows it paid and offers no payment.
        const SalesState::Status status =
            SalesState::checkStatus(Money::read(sale, "invoice_amount"), Money::read(sale, "pending_amount"));
        QCOMPARE(int(status.kind), int(SalesState::StatusKind::Paid));

        const Json body = createBodyOf(*checkout.state().sellId);
        const Json &sent = body["sells"][0];
        Money paid = zero;
        for (const Json &p : sent["payments"]) paid += Money::read(p, "amount", Money::zero(6));
        // what is paid less the change is the shown total, at the precision (the
        // server's total, serverTotal, is settled after its verdict)
        const Money net = paid - Money::read(sale, "change_return");
        QCOMPARE(net, *Money::parse(total, 4));
        QVERIFY((net - *Money::parse(serverTotal, 4)).abs() < Money::fromUnits(1, precision));
        QCOMPARE(qs(sent["change_return"].dump()), qs(Money::parse(change)->toJson().dump()));
    }

    // A total below 0 is refused on both roads; the user's discount cap is a
    // percent of the lines' sum for both discount types.
    void refusedDiscounts_data() {
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("cap");  // "" no cap
        QTest::addColumn<bool>("accepted");
        // one line of 10.00
        QTest::newRow("fixed above the cart") << "fixed" << "10.01" << "" << false;
        QTest::newRow("fixed the whole cart") << "fixed" << "10" << "" << true;
        QTest::newRow("percentage above 100") << "percentage" << "150" << "" << false;
        QTest::newRow("fixed 9 off 10 over a cap of 10") << "fixed" << "9" << "10" << false;
        QTest::newRow("fixed 1 off 10 at a cap of 10") << "fixed" << "1" << "10" << true;
        QTest::newRow("fixed 1.01 off 10 over a cap of 10") << "fixed" << "1.01" << "10" << false;
        QTest::newRow("percentage at the cap") << "percentage" << "10" << "10" << true;
        QTest::newRow("percentage over the cap") << "percentage" << "10.01" << "10" << false;
    }
    void refusedDiscounts() {
        QFETCH(QString, discountType);
        QFETCH(QString, discount);
        QFETCH(QString, cap);
        QFETCH(bool, accepted);
        if (!cap.isEmpty()) {
            const Json user{{"id", 1}, {"is_admin", true}, {"max_sales_discount_percent", ss(cap)}};
            QSqlQuery(DbProvider().database()).exec("DELETE FROM system WHERE key = 'loggedInUser'");
            System().insertUserDetails(user);
        }
        QVERIFY(addVariation(10, 100, "Item", 0, 0.0));
        const Json item = product(10, 100, nullptr, 10.0);
        QVERIFY(*Sell().addToCart(item, std::nullopt) > 0);
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(Helper::argument(1));
        cart.setOrderDiscountType(discountType);
        cart.setOrderDiscountText(discount);
        QCOMPARE(cart.showCustomerButton(), accepted);

        if (!cap.isEmpty()) return;  // the counter has no cap
        PosCart pos;
        Json line = item;
        pos.add(line);
        pos.setDiscountType(discountType);
        pos.setDiscountText(discount);
        QCOMPARE(pos.totalIsValid(), accepted);
    }
};

TILLVORO_TEST(MoneyTest, "money")
#include "tst_money.moc"
