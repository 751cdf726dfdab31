// Sales settled as shown are settled on the server: POS sales, sales on
// credit and stored-cart sales through the checkout, at currency precision
// 0, 2 and 3, sent to the test back end, which works the total out from the
// lines at 4 decimals as a server does and names the payment status. Every
// expected figure below was worked out by hand from the prices, the tax
// rates of the back end's fixture (1: 19 %, 2: 7 %, 3: 5 %, 4: 12.5 %) and
// the rules of the server: a line's unit with its tax at 4 decimals, times
// the quantity at 4 decimals; the order discount and tax at 4 decimals.
#include "apis/system.h"
#include "helpers/invoice.h"
#include "locale/my_localizations.h"
#include "platform/connectivity.h"
#include "receipt_test_data.h"
#include "helpers/helper.h"
#include "states/cart_cubit.h"
#include "states/checkout_cubit.h"
#include "models/product_model.h"
#include "states/pos_screen_state.h"
#include "states/products_cubit.h"
#include "platform_doubles.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QRegularExpression>
#include <QTest>

using namespace saletest;

namespace {
struct LineSpec {
    QString price;  // the catalogue's price with its tax
    int taxId = 0;  // the line's tax (0: none)
    int quantity = 1;
};

// "price@tax*quantity;..."
QList<LineSpec> linesOfSpec(const QString &spec) {
    QList<LineSpec> out;
    for (const QString &part : spec.split(';')) {
        const QString price = part.section('@', 0, 0);
        const QString rest = part.section('@', 1);
        out.append(LineSpec{price, rest.section('*', 0, 0).toInt(), rest.section('*', 1).toInt()});
    }
    return out;
}

Json productOf(const LineSpec &l, int n) {
    Json p = product(700 + n, 7000 + n, l.taxId ? Json(l.taxId) : Json(nullptr), Json(ss(l.price)));
    p["stock_available"] = 9999;
    p["enable_stock"] = 0;
    return p;
}

// The server's record of the one sale sent.
Json serverSale() {
    const Json sells = TestEnv::backend().data("sells");
    return sells.is_array() && sells.size() == 1 ? sells[0] : Json();
}

QString paidOnServer(const Json &sale) {
    QStringList out;
    for (const Json &p : sale["payment_lines"])
        out << (jsonInt(p, "is_return") == std::optional<qint64>(1) ? "-" : "+") + jsonText(p, "amount");
    return out.join(' ');
}
}  // namespace

class SaleAgreementTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingPrintService> printer_;

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    void cleanup() {
        PrintService::setInstance(nullptr);
        Money::setPrecision(2);
        Connectivity::setForced(std::nullopt);
        AppLocalizations::setCurrent(nullptr);
    }

    void settledAsShown_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("road");      // pos, credit (POS on credit) or cart (stored cart, checkout)
        QTest::addColumn<QString>("lines");     // price@tax*quantity
        QTest::addColumn<QString>("discount");  // type and figure
        QTest::addColumn<int>("orderTax");
        QTest::addColumn<QString>("shipping");
        QTest::addColumn<QString>("payments");  // typed, "rest" pays what is left
        QTest::addColumn<QString>("shown");     // the total payable shown
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("serverTotal");
        QTest::addColumn<QString>("serverPaid");
        QTest::addColumn<QString>("status");

        // POS, prices with their tax: 12.3444 (19 % inside) + 3 x 7.77 =
        // 35.6544, less 10 % (3.5654) = 32.0890, plus 5 % (1.6045) = 33.6935.
        const QString posLines = "12.3444@1*1;7.77@0*3";
        // POS, no line tax: 3 x 33.3333 = 99.9999, plus 19 % (18.9999...81 ->
        // 19.0000) = 118.9999.
        const QString plainLines = "33.3333@0*3";
        // Stored cart: 43.2366 with 19 % is kept as 36.3333 without it (x 1.19 =
        // 43.236627 -> 43.2366), x 14 = 605.3124; 5.5555 with 7 % as 5.1921
        // (-> 5.5555), x 2 = 11.1110; 616.4234 less 2 = 614.4234.
        const QString cartLines = "43.2366@1*14;5.5555@2*2";
        // 3 x 151.8642 (7 %) = 455.5926 + 12.3457 (12.5 %) = 467.9383, less
        // 2.5 % (11.6985) = 456.2398, plus shipping 6 = 462.2398.
        const QString splitLines = "151.8642@2*3;12.3457@4*1";
        // 2 x 19.9949 (5 %) = 39.9898 + 3.3333 = 43.3231, plus 7 % (3.0326) =
        // 46.3557.
        const QString changeLines = "19.9949@3*2;3.3333@0*1";

        QTest::newRow("0 pos") << 0 << "pos" << posLines << "percentage 10" << 3 << "" << "" << "34" << ""
                               << "33.6935" << "+33.6935" << "paid";
        QTest::newRow("2 pos") << 2 << "pos" << posLines << "percentage 10" << 3 << "" << "" << "33.69" << ""
                               << "33.6935" << "+33.6935" << "paid";
        QTest::newRow("3 pos") << 3 << "pos" << posLines << "percentage 10" << 3 << "" << "" << "33.694" << ""
                               << "33.6935" << "+33.6935" << "paid";
        QTest::newRow("0 pos order tax") << 0 << "pos" << plainLines << "fixed 0" << 1 << "" << "" << "119" << ""
                                         << "118.9999" << "+118.9999" << "paid";
        QTest::newRow("2 pos order tax") << 2 << "pos" << plainLines << "fixed 0" << 1 << "" << "" << "119.00" << ""
                                         << "118.9999" << "+118.9999" << "paid";
        QTest::newRow("3 pos order tax") << 3 << "pos" << plainLines << "fixed 0" << 1 << "" << "" << "119.000" << ""
                                         << "118.9999" << "+118.9999" << "paid";
        QTest::newRow("0 on credit") << 0 << "credit" << plainLines << "fixed 0" << 1 << "" << "" << "119" << ""
                                     << "118.9999" << "+0.0000" << "due";
        QTest::newRow("3 on credit") << 3 << "credit" << plainLines << "fixed 0" << 1 << "" << "" << "119.000" << ""
                                     << "118.9999" << "+0.0000" << "due";
        QTest::newRow("0 cart") << 0 << "cart" << cartLines << "fixed 2" << 0 << "" << "rest" << "614" << ""
                                << "614.4234" << "+614.4234" << "paid";
        QTest::newRow("2 cart") << 2 << "cart" << cartLines << "fixed 2" << 0 << "" << "rest" << "614.42" << ""
                                << "614.4234" << "+614.4234" << "paid";
        QTest::newRow("3 cart") << 3 << "cart" << cartLines << "fixed 2" << 0 << "" << "rest" << "614.423" << ""
                                << "614.4234" << "+614.4234" << "paid";
        QTest::newRow("0 cart short") << 0 << "cart" << cartLines << "fixed 2" << 0 << "" << "613" << "614" << ""
                                      << "614.4234" << "+613.0000" << "partial";
        QTest::newRow("2 cart short") << 2 << "cart" << cartLines << "fixed 2" << 0 << "" << "614.41" << "614.42"
                                      << "" << "614.4234" << "+614.4100" << "partial";
        QTest::newRow("3 cart short") << 3 << "cart" << cartLines << "fixed 2" << 0 << "" << "614.422" << "614.423"
                                      << "" << "614.4234" << "+614.4220" << "partial";
        QTest::newRow("0 split, shipping") << 0 << "cart" << splitLines << "percentage 2.5" << 0 << "6" << "50,rest"
                                           << "462" << "" << "462.2398" << "+50.0000 +412.2398" << "paid";
        QTest::newRow("2 split, shipping") << 2 << "cart" << splitLines << "percentage 2.5" << 0 << "6" << "50,rest"
                                           << "462.24" << "" << "462.2398" << "+50.0000 +412.2398" << "paid";
        QTest::newRow("3 split, shipping") << 3 << "cart" << splitLines << "percentage 2.5" << 0 << "6" << "50,rest"
                                           << "462.240" << "" << "462.2398" << "+50.0000 +412.2398" << "paid";
        QTest::newRow("0 change") << 0 << "cart" << changeLines << "fixed 0" << 2 << "" << "100" << "46" << "54"
                                  << "46.3557" << "+100.3557 -54.0000" << "paid";
        QTest::newRow("2 change") << 2 << "cart" << changeLines << "fixed 0" << 2 << "" << "100" << "46.36" << "53.64"
                                  << "46.3557" << "+99.9957 -53.6400" << "paid";
        QTest::newRow("3 change") << 3 << "cart" << changeLines << "fixed 0" << 2 << "" << "100" << "46.356"
                                  << "53.644" << "46.3557" << "+99.9997 -53.6440" << "paid";
    }
    void settledAsShown() {
        QFETCH(int, precision);
        QFETCH(QString, road);
        QFETCH(QString, lines);
        QFETCH(QString, discount);
        QFETCH(int, orderTax);
        QFETCH(QString, shipping);
        QFETCH(QString, payments);
        QFETCH(QString, shown);
        QFETCH(QString, change);
        QFETCH(QString, serverTotal);
        QFETCH(QString, serverPaid);
        QFETCH(QString, status);
        Money::setPrecision(precision);
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(PaymentAccounts().get());
        const QList<LineSpec> specs = linesOfSpec(lines);
        const QString discountType = discount.section(' ', 0, 0), discountFigure = discount.section(' ', 1);

        if (road != "cart") {
            PosScreenState pos;
            pos.initializeData();
            pos.onBranchSelected(1);
            for (int n = 0; n < specs.size(); ++n)
                for (int q = 0; q < specs[n].quantity; ++q) pos.onProductSelected(productOf(specs[n], n));
            pos.cart()->setDiscountType(discountType);
            pos.cart()->setDiscountText(discountFigure);
            pos.cart()->setTaxId(orderTax);
            QCOMPARE(Helper::formatCurrency(pos.cart()->total()), shown);
            PosSubmitResult r;
            [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(road == "credit"); }();
            QTRY_VERIFY(!pos.isSubmitting());
            QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Saved));
        } else {
            for (int n = 0; n < specs.size(); ++n) {
                QVERIFY(addVariation(700 + n, 7000 + n, QString("Item %1").arg(n), 0));
                QVERIFY(*Sell().addToCart(productOf(specs[n], n), std::nullopt) > 0);
                QVERIFY(exec("UPDATE sell_lines SET quantity = ? WHERE variation_id = ?", {specs[n].quantity, 7000 + n}));
            }
            CartCubit cart;
            cart.initState();
            cart.didChangeDependencies(Json{{"locationId", 1}});
            QCOMPARE(cart.state().cartLines.size(), size_t(specs.size()));
            cart.setOrderDiscountType(discountType);
            cart.setOrderDiscountText(discountFigure);
            cart.setOrderTax(orderTax);
            Json route = cart.customerArguments();
            route["customerId"] = 1;

            CheckoutCubit checkout;
            QCoro::waitFor(checkout.init(route));
            if (!shipping.isEmpty()) checkout.updateShippingCharges(shipping);
            QCOMPARE(Helper::formatCurrency(checkout.state().invoiceAmount), shown);
            const QStringList typed = payments.split(',');
            for (int i = 0; i < typed.size(); ++i) {
                // The first line offers the whole amount; a later one is added empty.
                if (i > 0) checkout.addPayment("card", 2, Money());
                if (typed[i] == "rest" && i == 0) continue;
                checkout.updatePaymentAmount(i, typed[i] == "rest" ? checkout.state().pendingAmount.toString() : typed[i]);
            }
            QCOMPARE(change.isEmpty() ? QString() : Helper::formatCurrency(checkout.state().changeReturn), change);
            QVERIFY(QCoro::waitFor(checkout.onSubmit()));
        }

        QTRY_COMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));
        const Json sale = serverSale();
        QVERIFY(sale.is_object());
        QCOMPARE(jsonText(sale, "final_total"), serverTotal);
        QCOMPARE(paidOnServer(sale), serverPaid);
        QCOMPARE(jsonText(sale, "payment_status"), status);
        // The till keeps what it showed: the total charged at the currency precision.
        QCOMPARE(Helper::formatCurrency(Money::read(all("sell")[0], "invoice_amount")), shown);
    }

    // 10.00 with 15 % in it, 1000 times: kept without the tax as 8.69565
    // (x 1.15 = 9.9999975, 10.0000 at 4 decimals; 8.6957 would give 10.0001
    // and 10,000.10), so the POS, its receipt, the stored cart and the
    // server all come to 10,000.00, with nothing due.
    void tenThousand() {
        TestEnv::backend().data("tax_rates").push_back(Json{{"id", 5}, {"name", "VAT 15%"}, {"amount", 15}});
        QVERIFY(receipttest::storeSettings());
        QCoro::waitFor(PaymentAccounts().get());
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        const LineSpec spec{"10.00", 5, 1000};
        QVERIFY(addVariation(700, 7000, "Item", 0));

        PosScreenState pos;
        pos.initializeData();
        pos.onBranchSelected(1);
        pos.onProductSelected(productOf(spec, 0));
        QVERIFY(pos.cart()->setQuantity(0, 1000));
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), QString("10,000.00"));
        PosSubmitResult r;
        [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(); }();
        QTRY_VERIFY(!pos.isSubmitting());
        QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Saved));
        QCOMPARE(jsonText(all("sell_lines")[0], "unit_price"), QString("8.69565"));
        QTRY_COMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));
        QCOMPARE(jsonText(serverSale(), "final_total"), QString("10000.0000"));
        QCOMPARE(jsonText(serverSale(), "payment_status"), QString("paid"));
        const auto html = InvoiceFormatter().generateInvoice(r.sellId, 0);
        QVERIFY(html);
        const QString rows = receipttest::rowsOf(*html);
        QVERIFY2(rows.contains("Total:|€ 10,000.00\n"), qPrintable(rows));
        QVERIFY2(rows.contains("Total Paid|€ 10,000.00"), qPrintable(rows));
        QVERIFY2(!rows.contains("Total Due"), qPrintable(rows));
        QVERIFY2(rows.contains("Tax :|(incl.) € 1,304.35"), qPrintable(rows));

        // the same product and quantity in the stored cart
        QVERIFY(*Sell().addToCart(productOf(spec, 0), std::nullopt) > 0);
        QVERIFY(exec("UPDATE sell_lines SET quantity = 1000 WHERE is_completed = 0"));
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(Json{{"locationId", 1}});
        QCOMPARE(Helper::formatCurrency(cart.grandTotal()), QString("10,000.00"));
    }

    // One product, its price 10.00 with 15 % in it (8.6957 before the tax),
    // no price group: the POS grid's tile and the products screen's cart
    // charge the same 10.00 a unit, 10,000.00 for 1000.
    void samePriceOnPosAndCart() {
        TestEnv::backend().data("tax_rates").push_back(Json{{"id", 5}, {"name", "VAT 15%"}, {"amount", 15}});
        QCoro::waitFor(Tax().get());
        QVERIFY(addVariation(700, 7000, "Item", 0, 10.0, 8.6957));
        // the catalogue row as the catalogue query reads it
        const Json row{{"id", 1},          {"product_id", 700},         {"variation_id", 7000},
                       {"display_name", "Item"}, {"enable_stock", 0},      {"tax_id", 5},
                       {"default_sell_price", "8.6957"}, {"sell_price_inc_tax", "10.0000"},
                       {"selling_price_group", nullptr}, {"product_image_url", ""}, {"stock_available", 9999}};

        PosScreenState pos;
        pos.initializeData();
        pos.onBranchSelected(1);
        pos.onProductSelected(ProductModel().product(row, ProductGridState::priceOf(row, std::nullopt, true)));
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), QString("10.00"));
        QVERIFY(pos.cart()->setQuantity(0, 1000));
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), QString("10,000.00"));

        QVERIFY(*Sell().addToCart(ProductModel().product(row, ProductsCubit::groupPrice(row, 1)), std::nullopt) > 0);
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(Json{{"locationId", 1}});
        QCOMPARE(Helper::formatCurrency(cart.grandTotal()), QString("10.00"));
        QVERIFY(exec("UPDATE sell_lines SET quantity = 1000 WHERE is_completed = 0"));
        cart.didChangeDependencies(Json{{"locationId", 1}});
        QCOMPARE(Helper::formatCurrency(cart.grandTotal()), QString("10,000.00"));
    }

    // Before the upload a sale with change holds no return line yet: its
    // receipt lists the change given back and counts it off what was paid.
    void changeOnTheLocalReceipt() {
        QVERIFY(receipttest::storeSettings());
        QCoro::waitFor(PaymentAccounts().get());
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        Connectivity::setForced(false);
        QVERIFY(addVariation(700, 7000, "Item", 0));
        // 47.64 without tax
        QVERIFY(*Sell().addToCart(productOf(LineSpec{"47.64", 0, 1}, 0), std::nullopt) > 0);
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(Json{{"locationId", 1}});
        Json route = cart.customerArguments();
        route["customerId"] = 1;
        CheckoutCubit checkout;
        QCoro::waitFor(checkout.init(route));
        checkout.updatePaymentAmount(0, "70");
        QVERIFY(QCoro::waitFor(checkout.onSubmit()));
        const qint64 id = *checkout.state().sellId;
        QCOMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(0));
        const auto html = InvoiceFormatter().generateInvoice(id, nullptr);
        QVERIFY(html);
        const QString rows = receipttest::rowsOf(*html);
        QVERIFY2(rows.contains(QRegularExpression("cash \\(-\\) \\(\\d\\d/\\d\\d/\\d{4}\\)\\|€ 22.36")), qPrintable(rows));
        QVERIFY2(rows.contains("Total Paid|€ 47.64"), qPrintable(rows));
        QVERIFY2(!rows.contains("Total Due"), qPrintable(rows));
    }
};

TILLVORO_TEST(SaleAgreementTest, "sale_agreement")
#include "tst_sale_agreement.moc"
