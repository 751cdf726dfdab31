// Sales settled as shown are settled on the server: POS sales, sales on
// credit and stored-cart sales through the checkout, at currency precision
// 0, 2 and 3, sent to the test back end under each of its rounding rules;
// the till reads the server's verdict (its total and payment status) and
// settles a difference below the currency's smallest unit once. Every
// expected figure below was worked out by hand from the prices, the tax
// rates of the back end's fixture and the rule of each kind of server.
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
// One basket line as a data row spells it. linesOfSpec fills all three fields explicitly, so the
// defaults matter only where a LineSpec is built by hand, as in largerGapToldOnEveryRoad,
// tenThousand and changeOnTheLocalReceipt.
struct LineSpec {
    QString price;  // the catalogue's price with its tax
    int taxId = 0;  // the line's tax (0: none)
    // How many of the item the line holds. The POS roads set it only when it is above 1. The cart
    // road writes it straight into sell_lines.
    int quantity = 1;
};

// "price@tax*quantity;..."
QList<LineSpec> linesOfSpec(const QString &spec) {
    // Splits the spec at ';' into lines. Each line splits at '@' into the price and the rest, and
    // the rest splits at '*' into tax id and quantity. For example, "12.3444@1*1;7.77@0*3" gives
    // {12.3444, 1, 1} and {7.77, 0, 3}.
    QList<LineSpec> out;
    for (const QString &part : spec.split(';')) {
        // A part without '@' is taken whole as the price and leaves the rest empty, so both the
        // tax and the quantity become 0. An empty spec still yields one line with an empty price,
        // because split keeps the lone empty part.
        const QString price = part.section('@', 0, 0);
        const QString rest = part.section('@', 1);
        // toInt returns 0 for text that is not a number, so a tax or quantity written wrongly
        // reads as 0 rather than failing here.
        out.append(LineSpec{price, rest.section('*', 0, 0).toInt(), rest.section('*', 1).toInt()});
    }
    return out;
}

// Builds the catalogue product for line n with the ids 700 + n and 7000 + n. The cart road passes
// the same pair to addVariation and uses the second as the variation id in its quantity update. A
// tax id of 0 is sent as a null tax, and the price keeps the text of the spec.
Json productOf(const LineSpec &l, int n) {
    Json p = product(700 + n, 7000 + n, l.taxId ? Json(l.taxId) : Json(nullptr), Json(ss(l.price)));
    // Stock is not tracked and 9999 is on hand, so the quantities of these tests (1000 at most)
    // stay within stock either way.
    p["stock_available"] = 9999;
    p["enable_stock"] = 0;
    return p;
}

// The server's record of the one sale sent.
Json serverSale() {
    // Reads the back end's list of sales. Anything but exactly one entry gives an empty Json, so a
    // test that sent none, or sent the sale twice, fails on its comparisons instead of reading
    // some other sale.
    const Json sells = TestEnv::backend().data("sells");
    return sells.is_array() && sells.size() == 1 ? sells[0] : Json();
}

// Renders the sale's payment lines in their stored order as one string. Each amount gets "+", or
// "-" where is_return is 1, and keeps the server's text. A negative amount keeps its own sign,
// which is why rows expect "+-0.0012", and a sale on credit reads "+0.0000".
QString paidOnServer(const Json &sale) {
    QStringList out;
    for (const Json &p : sale["payment_lines"])
        out << (jsonInt(p, "is_return") == std::optional<qint64>(1) ? "-" : "+") + jsonText(p, "amount");
    return out.join(' ');
}
}  // namespace

// Qt Test class: each private slot is a test, and the _data slots feed their rows to the slot of
// the same name. init and cleanup run around every row. printer_ holds the recording print service
// while it is installed as the process-wide instance.
class SaleAgreementTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingPrintService> printer_;

private slots:
    // Runs before every test row: it starts the test environment and installs a recording printer,
    // so printing during a sale goes to the recorder.
    void init() {
        QVERIFY(TestEnv::start());
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    // Puts back the process-wide settings the tests change. Precision returns to 2, so a row at 0
    // or 3 does not leak into the next one. Connectivity is no longer forced, no localisation is
    // current, and the printer is uninstalled.
    void cleanup() {
        PrintService::setInstance(nullptr);
        Money::setPrecision(2);
        Connectivity::setForced(std::nullopt);
        AppLocalizations::setCurrent(nullptr);
    }

    // The server's verdict settles every sale, whatever its rounding rule:
    // each case against a back end that rounds each unit with its tax and
    // each line at 4 decimals, one that rounds only the total (at 4), one
    // that rounds each line to the currency's precision and one that rounds
    // nothing. The cash lines carry what was taken and given back at the
    // currency precision, and come to what the drawer holds; a difference
    // that rounding explains (half a smallest unit for each line, the order
    // discount, the order tax and the shipping), either way, is settled once
    // with a line of its own ("other", below 0 where the server's total is
    // the lower); a larger one is kept as the server has it ("differs": told
    // with both figures).
    void settledAsShown_data() {
        // The till's money precision; the test also writes it to the back end as
        // currency_precision, so both count the same smallest unit.
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("road");      // pos, credit (POS on credit) or cart (stored cart, checkout)
        QTest::addColumn<QString>("lines");     // price@tax*quantity
        // Split at the space into type and figure, e.g. "percentage 2.5" or "fixed 0".
        QTest::addColumn<QString>("discount");  // type and figure
        // The id of the tax set on the whole order, read against the back end's rates listed below
        // (1 is 19 %, 3 is 5 %).
        QTest::addColumn<int>("orderTax");
        // Shipping charge, empty for none. Only the cart road reads it, through the checkout's
        // updateShippingCharges.
        QTest::addColumn<QString>("shipping");
        // Comma-separated amounts for the checkout's payment lines, empty on the POS roads. On
        // partial rows the single figure also serves as what the till was paid.
        QTest::addColumn<QString>("payments");  // typed, "rest" pays what is left
        // As Helper::formatCurrency writes it, grouping commas included ("10,000.00"); the commas
        // are stripped before the figure is parsed.
        QTest::addColumn<QString>("shown");     // the total payable shown
        // The change the checkout must show, formatted. Empty means no change check and no change
        // taken from the drawer.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("rule");      // the back end's rounding
        // final_total as text: 4 decimals under the rounding rules, and the unrounded figure under
        // "none" (33.69340757, 118.999881).
        QTest::addColumn<QString>("serverTotal");
        // The expected output of paidOnServer for the sale.
        QTest::addColumn<QString>("serverPaid");
        // The server's final payment_status: paid, partial or due. The test also accepts
        // "differs", which it expects the server to hold as partial.
        QTest::addColumn<QString>("status");

        // Taxes of the back end: 1: 19 %, 2: 7 %, 3: 5 %, 4: 12.5 %, 5: 15 %.
        // The figures below were worked out apart from the client, with
        // exact decimal arithmetic, from the prices, those rates and the rule
        // of each kind of server. The till: a price with its tax is kept
        // without it at 6 decimals (10.00 at 15 % as 8.695652); each line's
        // amount is exact until it is rounded to the currency; the order
        // discount and tax are rounded as they are shown; the total is what
        // they make. The rows hold the five baskets (10.00 with 15 % x 1000;
        // four lines; split cash and card with shipping; cash with change; a
        // percentage discount on the order) and a few more (tax on the
        // order, a sale on credit, a payment one unit short) under each rule
        // at precision 0, 2 and 3.
        QTest::newRow("0 pos, unit with tax at 4") << 0 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33" << "" << "unit" << "33.6935" << "+33.0000 +0.6935" << "paid";
        // At precision 2 the till shows and takes 33.68 in cash. The server's 33.6935 is 0.0135
        // above that, settled by a second line of +0.0135, so the two lines come to the server's
        // total.
        QTest::newRow("2 pos, unit with tax at 4") << 2 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.68" << "" << "unit" << "33.6935" << "+33.6800 +0.0135" << "paid";
        // The same basket at precision 3 is shown as 33.693, which leaves 33.6935 - 33.693 =
        // 0.0005 for the settling line.
        QTest::newRow("3 pos, unit with tax at 4") << 3 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.693" << "" << "unit" << "33.6935" << "+33.6930 +0.0005" << "paid";
        // 33.3333 x 3 = 99.9999, and with order tax 1 (19 %) that is exactly 118.999881 (the
        // "none" rows); the unit rule stores 118.9999. The 119 taken already covers that, so the
        // sale is paid with a single line and no negative line follows.
        QTest::newRow("0 pos order tax, unit with tax at 4") << 0 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "unit" << "118.9999" << "+119.0000" << "paid";
        QTest::newRow("2 pos order tax, unit with tax at 4") << 2 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.00" << "" << "unit" << "118.9999" << "+119.0000" << "paid";
        QTest::newRow("3 pos order tax, unit with tax at 4") << 3 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "unit" << "118.9999" << "+119.0000" << "paid";
        // On credit nothing is taken. The server holds one payment line of 0.0000 and calls the
        // sale due under every rule.
        QTest::newRow("0 on credit, unit with tax at 4") << 0 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "unit" << "118.9999" << "+0.0000" << "due";
        QTest::newRow("3 on credit, unit with tax at 4") << 3 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "unit" << "118.9999" << "+0.0000" << "due";
        // "rest" leaves the first payment line at the whole amount offered. The 614 paid against
        // 614.4234 leaves +0.4234 for the settling line.
        QTest::newRow("0 cart, unit with tax at 4") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614" << "" << "unit" << "614.4234" << "+614.0000 +0.4234" << "paid";
        QTest::newRow("2 cart, unit with tax at 4") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.42" << "" << "unit" << "614.4234" << "+614.4200 +0.0034" << "paid";
        QTest::newRow("3 cart, unit with tax at 4") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.423" << "" << "unit" << "614.4234" << "+614.4230 +0.0004" << "paid";
        // 613 typed against a shown 614 leaves the sale partial. The server holds only the 613
        // line, with no settling line for the remainder.
        QTest::newRow("0 cart short, unit with tax at 4") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "613"
            << "614" << "" << "unit" << "614.4234" << "+613.0000" << "partial";
        QTest::newRow("2 cart short, unit with tax at 4") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.41"
            << "614.42" << "" << "unit" << "614.4234" << "+614.4100" << "partial";
        QTest::newRow("3 cart short, unit with tax at 4") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.422"
            << "614.423" << "" << "unit" << "614.4234" << "+614.4220" << "partial";
        // 50 goes on the first payment line and the card line added second takes the remaining
        // 412. The 6 of shipping enters only at the checkout. In total, 50 + 412 + 0.2398 =
        // 462.2398.
        QTest::newRow("0 split, shipping, unit with tax at 4") << 0 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462" << "" << "unit" << "462.2398" << "+50.0000 +412.0000 +0.2398" << "paid";
        QTest::newRow("2 split, shipping, unit with tax at 4") << 2 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.24" << "" << "unit" << "462.2398" << "+50.0000 +412.2400" << "paid";
        // The till's 462.241 is 0.0012 above the server's 462.2398. The settling line carries
        // -0.0012 as an ordinary (not return) line, so paidOnServer renders it "+-0.0012".
        QTest::newRow("3 split, shipping, unit with tax at 4") << 3 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.241" << "" << "unit" << "462.2398" << "+50.0000 +412.2410 +-0.0012" << "paid";
        // 100 is offered on a shown 46, and 54 goes back as a return line. The lines +100, +0.3557
        // and -54 come to the server's 46.3557.
        QTest::newRow("0 change, unit with tax at 4") << 0 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46" << "54" << "unit" << "46.3557" << "+100.0000 +0.3557 -54.0000" << "paid";
        QTest::newRow("2 change, unit with tax at 4") << 2 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.35" << "53.65" << "unit" << "46.3557" << "+100.0000 +0.0057 -53.6500" << "paid";
        // At precision 3 the till's 46.356 already lies 0.0003 above 46.3557, and the server holds
        // only the cash taken and the change: 100 - 53.644.
        QTest::newRow("3 change, unit with tax at 4") << 3 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.356" << "53.644" << "unit" << "46.3557" << "+100.0000 -53.6440" << "paid";
        // 1000 x 10.00 with 15 %. The unit rule gives back exactly 10000.0000, the till's total,
        // so one line pays it at every precision.
        QTest::newRow("0 10.00 with 15 % x 1000, unit with tax at 4") << 0 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000" << "" << "unit" << "10000.0000" << "+10000.0000" << "paid";
        QTest::newRow("2 10.00 with 15 % x 1000, unit with tax at 4") << 2 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.00" << "" << "unit" << "10000.0000" << "+10000.0000" << "paid";
        QTest::newRow("3 10.00 with 15 % x 1000, unit with tax at 4") << 3 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.000" << "" << "unit" << "10000.0000" << "+10000.0000" << "paid";
        // Four lines with taxes 1 to 4, 5 % off the order and order tax 3 (5 %), paid in full
        // through "rest".
        QTest::newRow("0 four lines, unit with tax at 4") << 0 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128" << "" << "unit" << "128.7349" << "+128.0000 +0.7349" << "paid";
        QTest::newRow("2 four lines, unit with tax at 4") << 2 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.73" << "" << "unit" << "128.7349" << "+128.7300 +0.0049" << "paid";
        QTest::newRow("3 four lines, unit with tax at 4") << 3 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.734" << "" << "unit" << "128.7349" << "+128.7340 +0.0009" << "paid";
        // Rounding only the total gives 33.6934, one ten-thousandth below the unit rule's 33.6935,
        // and the settling line follows it (+0.6934).
        QTest::newRow("0 pos, total only") << 0 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33" << "" << "total" << "33.6934" << "+33.0000 +0.6934" << "paid";
        QTest::newRow("2 pos, total only") << 2 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.68" << "" << "total" << "33.6934" << "+33.6800 +0.0134" << "paid";
        QTest::newRow("3 pos, total only") << 3 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.693" << "" << "total" << "33.6934" << "+33.6930 +0.0004" << "paid";
        QTest::newRow("0 pos order tax, total only") << 0 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "total" << "118.9999" << "+119.0000" << "paid";
        QTest::newRow("2 pos order tax, total only") << 2 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.00" << "" << "total" << "118.9999" << "+119.0000" << "paid";
        QTest::newRow("3 pos order tax, total only") << 3 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "total" << "118.9999" << "+119.0000" << "paid";
        QTest::newRow("0 on credit, total only") << 0 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "total" << "118.9999" << "+0.0000" << "due";
        QTest::newRow("3 on credit, total only") << 3 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "total" << "118.9999" << "+0.0000" << "due";
        QTest::newRow("0 cart, total only") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614" << "" << "total" << "614.4234" << "+614.0000 +0.4234" << "paid";
        QTest::newRow("2 cart, total only") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.42" << "" << "total" << "614.4234" << "+614.4200 +0.0034" << "paid";
        QTest::newRow("3 cart, total only") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.423" << "" << "total" << "614.4234" << "+614.4230 +0.0004" << "paid";
        QTest::newRow("0 cart short, total only") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "613"
            << "614" << "" << "total" << "614.4234" << "+613.0000" << "partial";
        QTest::newRow("2 cart short, total only") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.41"
            << "614.42" << "" << "total" << "614.4234" << "+614.4100" << "partial";
        QTest::newRow("3 cart short, total only") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.422"
            << "614.423" << "" << "total" << "614.4234" << "+614.4220" << "partial";
        QTest::newRow("0 split, shipping, total only") << 0 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462" << "" << "total" << "462.2398" << "+50.0000 +412.0000 +0.2398" << "paid";
        QTest::newRow("2 split, shipping, total only") << 2 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.24" << "" << "total" << "462.2398" << "+50.0000 +412.2400" << "paid";
        QTest::newRow("3 split, shipping, total only") << 3 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.241" << "" << "total" << "462.2398" << "+50.0000 +412.2410 +-0.0012" << "paid";
        QTest::newRow("0 change, total only") << 0 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46" << "54" << "total" << "46.3557" << "+100.0000 +0.3557 -54.0000" << "paid";
        QTest::newRow("2 change, total only") << 2 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.35" << "53.65" << "total" << "46.3557" << "+100.0000 +0.0057 -53.6500" << "paid";
        QTest::newRow("3 change, total only") << 3 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.356" << "53.644" << "total" << "46.3557" << "+100.0000 -53.6440" << "paid";
        // Under the total rule, 8.695652 x 1.15 x 1000 = 9999.9998 stays as it is. The 10000 taken
        // covers it, and the sale is paid with the one line.
        QTest::newRow("0 10.00 with 15 % x 1000, total only") << 0 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000" << "" << "total" << "9999.9998" << "+10000.0000" << "paid";
        QTest::newRow("2 10.00 with 15 % x 1000, total only") << 2 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.00" << "" << "total" << "9999.9998" << "+10000.0000" << "paid";
        QTest::newRow("3 10.00 with 15 % x 1000, total only") << 3 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.000" << "" << "total" << "9999.9998" << "+10000.0000" << "paid";
        // The total rule gives 128.7350 where the unit rule gave 128.7349, and each settling line
        // moves with it by 0.0001.
        QTest::newRow("0 four lines, total only") << 0 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128" << "" << "total" << "128.7350" << "+128.0000 +0.7350" << "paid";
        QTest::newRow("2 four lines, total only") << 2 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.73" << "" << "total" << "128.7350" << "+128.7300 +0.0050" << "paid";
        QTest::newRow("3 four lines, total only") << 3 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.734" << "" << "total" << "128.7350" << "+128.7340 +0.0010" << "paid";
        // Rounding each line to whole units makes the server's 33.0750, only 0.075 above the 33
        // taken, settled as +0.0750.
        QTest::newRow("0 pos, whole lines") << 0 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33" << "" << "lines" << "33.0750" << "+33.0000 +0.0750" << "paid";
        QTest::newRow("2 pos, whole lines") << 2 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.68" << "" << "lines" << "33.6893" << "+33.6800 +0.0093" << "paid";
        // At precision 3 the whole-line rule lands exactly on the till's 33.693, so a single
        // payment line suffices.
        QTest::newRow("3 pos, whole lines") << 3 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.693" << "" << "lines" << "33.6930" << "+33.6930" << "paid";
        QTest::newRow("0 pos order tax, whole lines") << 0 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "lines" << "119.0000" << "+119.0000" << "paid";
        QTest::newRow("2 pos order tax, whole lines") << 2 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.00" << "" << "lines" << "119.0000" << "+119.0000" << "paid";
        QTest::newRow("3 pos order tax, whole lines") << 3 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "lines" << "119.0000" << "+119.0000" << "paid";
        QTest::newRow("0 on credit, whole lines") << 0 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "lines" << "119.0000" << "+0.0000" << "due";
        QTest::newRow("3 on credit, whole lines") << 3 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "lines" << "119.0000" << "+0.0000" << "due";
        // Under whole lines the cart's total on the server equals the one shown at every
        // precision, so there is nothing to settle.
        QTest::newRow("0 cart, whole lines") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614" << "" << "lines" << "614.0000" << "+614.0000" << "paid";
        QTest::newRow("2 cart, whole lines") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.42" << "" << "lines" << "614.4200" << "+614.4200" << "paid";
        QTest::newRow("3 cart, whole lines") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.423" << "" << "lines" << "614.4230" << "+614.4230" << "paid";
        QTest::newRow("0 cart short, whole lines") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "613"
            << "614" << "" << "lines" << "614.0000" << "+613.0000" << "partial";
        QTest::newRow("2 cart short, whole lines") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.41"
            << "614.42" << "" << "lines" << "614.4200" << "+614.4100" << "partial";
        QTest::newRow("3 cart short, whole lines") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.422"
            << "614.423" << "" << "lines" << "614.4230" << "+614.4220" << "partial";
        // Whole lines at precision 0 give 462.3000, leaving 0.3 above the 462 taken on the two
        // lines.
        QTest::newRow("0 split, shipping, whole lines") << 0 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462" << "" << "lines" << "462.3000" << "+50.0000 +412.0000 +0.3000" << "paid";
        QTest::newRow("2 split, shipping, whole lines") << 2 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.24" << "" << "lines" << "462.2415" << "+50.0000 +412.2400 +0.0015" << "paid";
        // The till's 462.241 is 0.0005 above the server's 462.2405, and no settling line follows.
        QTest::newRow("3 split, shipping, whole lines") << 3 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.241" << "" << "lines" << "462.2405" << "+50.0000 +412.2410" << "paid";
        QTest::newRow("0 change, whole lines") << 0 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46" << "54" << "lines" << "46.0100" << "+100.0000 +0.0100 -54.0000" << "paid";
        QTest::newRow("2 change, whole lines") << 2 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.35" << "53.65" << "lines" << "46.3524" << "+100.0000 +0.0024 -53.6500" << "paid";
        QTest::newRow("3 change, whole lines") << 3 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.356" << "53.644" << "lines" << "46.3556" << "+100.0000 -53.6440" << "paid";
        QTest::newRow("0 10.00 with 15 % x 1000, whole lines") << 0 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000" << "" << "lines" << "10000.0000" << "+10000.0000" << "paid";
        QTest::newRow("2 10.00 with 15 % x 1000, whole lines") << 2 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.00" << "" << "lines" << "10000.0000" << "+10000.0000" << "paid";
        QTest::newRow("3 10.00 with 15 % x 1000, whole lines") << 3 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.000" << "" << "lines" << "10000.0000" << "+10000.0000" << "paid";
        // Here the server's 127.68 sits 0.32 below the 128 taken. The single 128 line stands and
        // the sale is paid.
        QTest::newRow("0 four lines, whole lines") << 0 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128" << "" << "lines" << "127.6800" << "+128.0000" << "paid";
        QTest::newRow("2 four lines, whole lines") << 2 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.73" << "" << "lines" << "128.7274" << "+128.7300" << "paid";
        // 128.7343 - 128.734 = 0.0003, settled as its own line.
        QTest::newRow("3 four lines, whole lines") << 3 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.734" << "" << "lines" << "128.7343" << "+128.7340 +0.0003" << "paid";
        // Nothing rounded: the server keeps 33.69340757. The settling line at 4 decimals is
        // 0.6935, so 33 + 0.6935 comes to 33.6935, just above the unrounded total.
        QTest::newRow("0 pos, nothing rounded") << 0 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33" << "" << "none" << "33.69340757" << "+33.0000 +0.6935" << "paid";
        QTest::newRow("2 pos, nothing rounded") << 2 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.68" << "" << "none" << "33.69340757" << "+33.6800 +0.0135" << "paid";
        QTest::newRow("3 pos, nothing rounded") << 3 << "pos" << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3 << "" << ""
            << "33.693" << "" << "none" << "33.69340757" << "+33.6930 +0.0005" << "paid";
        QTest::newRow("0 pos order tax, nothing rounded") << 0 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "none" << "118.999881" << "+119.0000" << "paid";
        QTest::newRow("2 pos order tax, nothing rounded") << 2 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.00" << "" << "none" << "118.999881" << "+119.0000" << "paid";
        QTest::newRow("3 pos order tax, nothing rounded") << 3 << "pos" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "none" << "118.999881" << "+119.0000" << "paid";
        QTest::newRow("0 on credit, nothing rounded") << 0 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119" << "" << "none" << "118.999881" << "+0.0000" << "due";
        QTest::newRow("3 on credit, nothing rounded") << 3 << "credit" << "33.3333@0*3" << "fixed 0" << 1 << "" << ""
            << "119.000" << "" << "none" << "118.999881" << "+0.0000" << "due";
        QTest::newRow("0 cart, nothing rounded") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614" << "" << "none" << "614.42339466" << "+614.0000 +0.4234" << "paid";
        QTest::newRow("2 cart, nothing rounded") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.42" << "" << "none" << "614.42339466" << "+614.4200 +0.0034" << "paid";
        QTest::newRow("3 cart, nothing rounded") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "rest"
            << "614.423" << "" << "none" << "614.42339466" << "+614.4230 +0.0004" << "paid";
        QTest::newRow("0 cart short, nothing rounded") << 0 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "613"
            << "614" << "" << "none" << "614.42339466" << "+613.0000" << "partial";
        QTest::newRow("2 cart short, nothing rounded") << 2 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.41"
            << "614.42" << "" << "none" << "614.42339466" << "+614.4100" << "partial";
        QTest::newRow("3 cart short, nothing rounded") << 3 << "cart" << "43.2366@1*14;5.5555@2*2" << "fixed 2" << 0 << "" << "614.422"
            << "614.423" << "" << "none" << "614.42339466" << "+614.4220" << "partial";
        // 462.23984337 - 462 = 0.23984337, which the settling line carries as 0.2399, so the lines
        // reach 462.2399.
        QTest::newRow("0 split, shipping, nothing rounded") << 0 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462" << "" << "none" << "462.23984337" << "+50.0000 +412.0000 +0.2399" << "paid";
        QTest::newRow("2 split, shipping, nothing rounded") << 2 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.24" << "" << "none" << "462.23984337" << "+50.0000 +412.2400" << "paid";
        // The till's 462.241 exceeds 462.23984337 by 0.00115663. The line of -0.0011 leaves
        // 462.2399 paid, still not below the total.
        QTest::newRow("3 split, shipping, nothing rounded") << 3 << "cart" << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0 << "6" << "50,rest"
            << "462.241" << "" << "none" << "462.23984337" << "+50.0000 +412.2410 +-0.0011" << "paid";
        // 46.35571721 - 46 = 0.35571721 becomes the +0.3558 line, and the three lines come to
        // 46.3558.
        QTest::newRow("0 change, nothing rounded") << 0 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46" << "54" << "none" << "46.35571721" << "+100.0000 +0.3558 -54.0000" << "paid";
        QTest::newRow("2 change, nothing rounded") << 2 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.35" << "53.65" << "none" << "46.35571721" << "+100.0000 +0.0058 -53.6500" << "paid";
        QTest::newRow("3 change, nothing rounded") << 3 << "cart" << "19.9949@3*2;3.3333@0*1" << "fixed 0" << 2 << "" << "100"
            << "46.356" << "53.644" << "none" << "46.35571721" << "+100.0000 -53.6440" << "paid";
        // Unrounded, the server also keeps 9999.9998, covered by the 10000 taken.
        QTest::newRow("0 10.00 with 15 % x 1000, nothing rounded") << 0 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000" << "" << "none" << "9999.9998" << "+10000.0000" << "paid";
        QTest::newRow("2 10.00 with 15 % x 1000, nothing rounded") << 2 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.00" << "" << "none" << "9999.9998" << "+10000.0000" << "paid";
        QTest::newRow("3 10.00 with 15 % x 1000, nothing rounded") << 3 << "pos" << "10.00@5*1000" << "fixed 0" << 0 << "" << ""
            << "10,000.000" << "" << "none" << "9999.9998" << "+10000.0000" << "paid";
        QTest::newRow("0 four lines, nothing rounded") << 0 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128" << "" << "none" << "128.73495298" << "+128.0000 +0.7350" << "paid";
        QTest::newRow("2 four lines, nothing rounded") << 2 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.73" << "" << "none" << "128.73495298" << "+128.7300 +0.0050" << "paid";
        QTest::newRow("3 four lines, nothing rounded") << 3 << "cart" << "12.3444@1*1;7.77@2*3;0.99@3*7;43.2366@4*2" << "percentage 5" << 3 << "" << "rest"
            << "128.734" << "" << "none" << "128.73495298" << "+128.7340 +0.0010" << "paid";
    }
    // Drives one row from the basket to the server's verdict and back into the till's own record.
    // The checks run in order: the shown total, the upload, the server's total and payment lines,
    // the cash in the drawer, the till's invoice and pending amounts, and the notice.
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
        QFETCH(QString, rule);
        QFETCH(QString, serverTotal);
        QFETCH(QString, serverPaid);
        QFETCH(QString, status);
        // Set first, because the till's figures and formatCurrency both depend on it.
        Money::setPrecision(precision);
        using Rounding = backend::TestBackend::SalesRounding;
        // Any rule name other than unit, total and lines maps to None.
        TestEnv::backend().setSalesRounding(rule == "unit"    ? Rounding::UnitWithTax
                                            : rule == "total" ? Rounding::TotalOnly
                                            : rule == "lines" ? Rounding::WholeLines
                                                              : Rounding::None);
        // The back end works at the same precision as the till, so its settled figures and the
        // till's agree on the smallest unit.
        TestEnv::backend().data("business")["currency_precision"] = precision;
        // Tax 5 (15 %) is added before Tax().get() reads the list, so the till knows the rate that
        // the 10.00@5 rows need.
        TestEnv::backend().data("tax_rates").push_back(Json{{"id", 5}, {"name", "VAT 15%"}, {"amount", 15}});
        // English texts, so the notice compared at the end matches word for word.
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        QStringList notices;
        // Taxes, location and payment accounts are fetched from the back end before any screen is
        // built.
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(PaymentAccounts().get());
        const QList<LineSpec> specs = linesOfSpec(lines);
        // "percentage 2.5" gives the type "percentage" and the figure "2.5"; "fixed 0" gives
        // "fixed" and "0".
        const QString discountType = discount.section(' ', 0, 0), discountFigure = discount.section(' ', 1);

        // The POS and credit roads share the POS screen. Credit differs only by a selected
        // customer and the flag passed to cashSubmit.
        if (road != "cart") {
            PosScreenState pos;
            pos.initializeData();
            // Location 1, the same one the cart road passes as locationId.
            pos.onBranchSelected(1);
            for (int n = 0; n < specs.size(); ++n) {
                pos.onProductSelected(productOf(specs[n], n));
                // Each selected product becomes line n of the cart, so the quantity is set by that
                // index, and only where it is above 1.
                if (specs[n].quantity > 1) QVERIFY(pos.cart()->setQuantity(n, specs[n].quantity));
            }
            pos.cart()->setDiscountType(discountType);
            pos.cart()->setDiscountText(discountFigure);
            pos.cart()->setTaxId(orderTax);
            // Checks the shown total before submitting, so a row fails on the till's own figure
            // before the server is involved.
            QCOMPARE(Helper::formatCurrency(pos.cart()->total()), shown);
            if (road == "credit") pos.onCustomerSelected(Json{{"id", 2}, {"name", "Zoe Adams"}, {"mobile", ""}});  // who owes it
            PosSubmitResult r;
            // Starts the coroutine without awaiting it; its body stores the result in r when
            // cashSubmit finishes. QTRY_VERIFY then runs the event loop until the screen stops
            // submitting.
            [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(road == "credit"); }();
            QTRY_VERIFY(!pos.isSubmitting());
            // Only a Saved result lets the row go on to the server's verdict.
            QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Saved));
        } else {
            // Cart road: each line is stored through Sell().addToCart, then its quantity is
            // written straight to sell_lines by variation id 7000 + n.
            for (int n = 0; n < specs.size(); ++n) {
                // Creates the variation row with the ids that productOf gives line n.
                QVERIFY(addVariation(700 + n, 7000 + n, QString("Item %1").arg(n), 0));
                QVERIFY(*Sell().addToCart(productOf(specs[n], n), std::nullopt) > 0);
                QVERIFY(exec("UPDATE sell_lines SET quantity = ? WHERE variation_id = ?", {specs[n].quantity, 7000 + n}));
            }
            CartCubit cart;
            // initState followed by didChangeDependencies with location 1 loads the stored lines.
            // The size check makes sure each spec became exactly one cart line.
            cart.initState();
            cart.didChangeDependencies(Json{{"locationId", 1}});
            QCOMPARE(cart.state().cartLines.size(), size_t(specs.size()));
            cart.setOrderDiscountType(discountType);
            cart.setOrderDiscountText(discountFigure);
            cart.setOrderTax(orderTax);
            // Taken after the discount and order tax were set on the cart; customer 1 is added to
            // the route the checkout starts from.
            Json route = cart.customerArguments();
            route["customerId"] = 1;

            CheckoutCubit checkout;
            // Collects the checkout's messages, so the final check can look for the notice with
            // both figures.
            connect(&checkout, &CheckoutCubit::message, this, [&](const Notice &n) { notices << n.text; });
            QCoro::waitFor(checkout.init(route));
            // Shipping is applied after init, so the invoiceAmount compared next includes it:
            // 462.24 at precision 2 for the split rows with their 6.
            if (!shipping.isEmpty()) checkout.updateShippingCharges(shipping);
            QCOMPARE(Helper::formatCurrency(checkout.state().invoiceAmount), shown);
            // "50,rest" gives two entries, "100" one and "rest" one.
            const QStringList typed = payments.split(',');
            for (int i = 0; i < typed.size(); ++i) {
                // The first line offers the whole amount; a later one is added empty.
                if (i > 0) checkout.addPayment("card", 2, Money());
                if (typed[i] == "rest" && i == 0) continue;
                // A later "rest" types the pendingAmount left after the earlier lines: at
                // precision 2, 462.24 - 50 puts 412.24 on the card line.
                checkout.updatePaymentAmount(i, typed[i] == "rest" ? checkout.state().pendingAmount.toString() : typed[i]);
            }
            // Without a named change both sides are empty strings, so the comparison holds. With
            // one, the checkout's changeReturn must format to it, e.g. 53.65 for 100 on 46.35.
            QCOMPARE(change.isEmpty() ? QString() : Helper::formatCurrency(checkout.state().changeReturn), change);
            // onSubmit must report success before the server side is checked.
            QVERIFY(QCoro::waitFor(checkout.onSubmit()));
        }

        // the server's verdict, once the upload (and a settling update) is done
        const QString onServer = status == "differs" ? "partial" : status;
        // The upload, and any settling update, run after the submit returns. QTRY polls until the
        // server's status matches.
        QTRY_COMPARE(jsonText(serverSale(), "payment_status"), onServer);
        // is_synced turning 1 on the only local sale marks the till's side of the upload as done.
        QTRY_COMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));
        const Json sale = serverSale();
        // Compared as text, so the server's number of decimals is part of the expectation.
        QCOMPARE(jsonText(sale, "final_total"), serverTotal);
        QCOMPARE(paidOnServer(sale), serverPaid);
        // Cash lines at the currency precision, as the drawer counts them,
        // and in all what the drawer holds: the cash taken less the change.
        Money cashOnServer = Money::zero(4);
        // Only cash lines count toward the drawer. Each must already sit at the currency precision
        // (it equals its own rounding), so +100 and -54 qualify, and a settling line such as
        // +0.3557 cannot be a cash line.
        for (const Json &p : sale["payment_lines"])
            if (jsonText(p, "method") == "cash") {
                const Money amount = *Money::fromJson(p["amount"], 4);
                QCOMPARE(amount.rounded(), amount);
                // Return lines count against the drawer: +100 and -54 come to 46.
                cashOnServer += jsonInt(p, "is_return") == std::optional<qint64>(1) ? -amount : amount;
            }
        // The grouping commas are stripped before parsing, so "10,000.00" reads as 10000.00.
        const Money shownTotal = *Money::parse(QString(shown).remove(','));
        const QString firstTyped = payments.section(',', 0, 0);
        // Cash taken: nothing on credit; the shown total on the POS road or when the first payment
        // is "rest"; otherwise the first typed figure (50 on the split rows, 100 with change, 613
        // short).
        const Money cashTaken = road == "credit" ? Money::zero()
                                : road == "pos" || firstTyped == "rest" ? shownTotal
                                                                        : *Money::parse(firstTyped);
        // The drawer holds what was taken less the change: 100 - 54 = 46 at precision 0.
        const Money drawer = cashTaken - (change.isEmpty() ? Money::zero() : *Money::parse(change));
        // The server's cash is summed at 4 decimals and rounded to the currency precision before
        // the comparison.
        QCOMPARE(cashOnServer.rounded(), drawer);
        // One total for the till and the server: a gap rounding explains
        // leaves the till's record with the server's total at the currency
        // precision, and what it leaves due; a larger one keeps what was charged.
        const Money recorded = status == "differs" ? shownTotal : Money::parse(serverTotal, 8)->rounded();
        QCOMPARE(Helper::formatCurrency(Money::read(all("sell")[0], "invoice_amount")), Helper::formatCurrency(recorded));
        // On credit nothing was paid, so all of the recorded total stays pending. A partial row
        // paid its typed figure: 614.42 - 614.41 leaves 0.01. Any other row paid the recorded
        // total and leaves nothing.
        const Money paidAtTill = road == "credit"      ? Money::zero()
                                 : status == "partial" ? *Money::parse(payments)
                                                       : recorded;
        // Both sides go through formatCurrency, so they are compared at the current precision as
        // text.
        QCOMPARE(Helper::formatCurrency(Money::read(all("sell")[0], "pending_amount")),
                 Helper::formatCurrency(recorded - paidAtTill));
        // A larger difference is named to the cashier with both figures.
        const QString both = QString("The server works out another total than the till took, kept as the server "
                                     "has it: %1: %2 on the server, %3 taken at the till")
                                 .arg(jsonText(all("sell")[0], "invoice_no"),
                                      Helper::formatCurrency(*Money::parse(serverTotal, 4)), shown);
        // The notice must appear on a "differs" row and on no other. On failure, every collected
        // notice is printed.
        QVERIFY2(notices.contains(both) == (status == "differs"), qPrintable(notices.join('\n')));
    }

    // The server's total one smallest unit above the till's, or below it,
    // within what rounding explains: after the upload the till's record
    // holds the server's total, for a sale paid in full (settled with a
    // rounding line, nothing due) and for one on credit (all of it due).
    void serverTotalTaken_data() {
        // One paid row and one credit row for each direction of a one-unit gap.
        QTest::addColumn<int>("precision");
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<int>("orderTax");
        // The till's shown total, formatted.
        QTest::addColumn<QString>("till");
        // The server's final_total at 4 decimals.
        QTest::addColumn<QString>("server");
        for (const bool credit : {false, true}) {
            const char *kind = credit ? "on credit" : "paid";
            // At precision 2: 33.68 is taken, the server has 33.6935, which rounds to 33.69, one
            // unit above.
            QTest::addRow("one unit above, %s", kind) << 2 << credit << "12.3444@1*1;7.77@0*3" << "percentage 10" << 3
                                                      << "33.68" << "33.6935";
            // At precision 3: 456.241 is taken, the server has 456.2398, which rounds to 456.240,
            // one unit below.
            QTest::addRow("one unit below, %s", kind) << 3 << credit << "151.8642@2*3;12.3457@4*1" << "percentage 2.5" << 0
                                                      << "456.241" << "456.2398";
        }
    }
    void serverTotalTaken() {
        QFETCH(int, precision);
        QFETCH(bool, credit);
        QFETCH(QString, lines);
        QFETCH(QString, discount);
        QFETCH(int, orderTax);
        QFETCH(QString, till);
        QFETCH(QString, server);
        Money::setPrecision(precision);
        // The unit rule for both rows: the server figures of the data rows come from it.
        TestEnv::backend().setSalesRounding(backend::TestBackend::SalesRounding::UnitWithTax);
        TestEnv::backend().data("business")["currency_precision"] = precision;
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(PaymentAccounts().get());
        PosScreenState pos;
        pos.initializeData();
        pos.onBranchSelected(1);
        const QList<LineSpec> specs = linesOfSpec(lines);
        for (int n = 0; n < specs.size(); ++n) {
            pos.onProductSelected(productOf(specs[n], n));
            if (specs[n].quantity > 1) QVERIFY(pos.cart()->setQuantity(n, specs[n].quantity));
        }
        pos.cart()->setDiscountType(discount.section(' ', 0, 0));
        pos.cart()->setDiscountText(discount.section(' ', 1));
        pos.cart()->setTaxId(orderTax);
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), till);
        if (credit) pos.onCustomerSelected(Json{{"id", 2}, {"name", "Zoe Adams"}, {"mobile", ""}});  // who owes it
        PosSubmitResult r;
        [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(credit); }();
        QTRY_VERIFY(!pos.isSubmitting());
        QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Saved));
        // Waits up to 20 seconds for the POS screen's upload queue to empty.
        QTRY_VERIFY_WITH_TIMEOUT(pos.uploadsPending() == 0, 20000);
        QTRY_COMPARE(jsonText(serverSale(), "payment_status"), credit ? QString("due") : QString("paid"));
        QCOMPARE(jsonText(serverSale(), "final_total"), server);
        // The figure the till must now record: the server's total rounded to the currency
        // precision and formatted. The rows are chosen so that it differs from the till's.
        const QString taken = Helper::formatCurrency(Money::parse(server, 4)->rounded());
        QVERIFY(taken != till);
        // Taking the server's total must not add a second local sale.
        QCOMPARE(all("sell").size(), size_t(1));
        QCOMPARE(Helper::formatCurrency(Money::read(all("sell")[0], "invoice_amount")), taken);
        // Paid in full: nothing is due once the rounding line settles it. On credit: the whole of
        // the server's total is due.
        QCOMPARE(Helper::formatCurrency(Money::read(all("sell")[0], "pending_amount")),
                 credit ? taken : Helper::formatCurrency(Money::zero()));
        QCOMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));
    }

    // A gap rounding cannot explain (the server's VAT 7 % became 8 % since
    // the till read its taxes: 3 x 10.70 is 32.10 at the till, 32.40 on the
    // server) is named to the cashier with both figures on every road: the
    // POS after a cash sale (F9) and a sale on credit (F8), and the checkout;
    // nothing is settled, the server keeps its total. One smallest unit on
    // a one-line sale is such a gap too (7.1 %: 10.71 against 10.70).
    void largerGapToldOnEveryRoad_data() {
        // A gap no rounding explains, told to the cashier on each road with both figures.
        QTest::addColumn<QString>("road");
        // The rate the back end applies to tax 2 after the till has read it at 7 %.
        QTest::addColumn<double>("rate");  // the server's rate of "VAT 7%"
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("tillTotal");
        QTest::addColumn<QString>("serverTotal");
        for (const char *road : {"pos", "credit", "cart"})
            QTest::newRow(road) << road << 8.0 << 3 << "32.10" << "32.40";
        for (const char *road : {"pos", "cart"})
            QTest::addRow("%s, one smallest unit", road) << road << 7.1 << 1 << "10.70" << "10.71";
    }
    void largerGapToldOnEveryRoad() {
        QFETCH(QString, road);
        QFETCH(double, rate);
        QFETCH(int, quantity);
        QFETCH(QString, tillTotal);
        QFETCH(QString, serverTotal);
        // English texts, so the notice compared at the end matches word for word.
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        // The till reads its taxes while tax 2 is still 7 %. Changing the rate first would give
        // the till the new rate and no gap.
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(PaymentAccounts().get());
        // Only the back end's record of tax 2 changes. 10.70 with 7 % is 10.00 before tax, so the
        // server reaches 10.80 at 8 % (32.40 for 3) and 10.71 at 7.1 %.
        for (Json &t : TestEnv::backend().data("tax_rates"))
            if (jsonInt(t, "id") == std::optional<qint64>(2)) t["amount"] = rate;
        // 10.70 including tax 2, at the row's quantity.
        const LineSpec spec{"10.70", 2, quantity};
        QStringList notices;
        if (road != "cart") {
            PosScreenState pos;
            // The POS screen's messages are collected too, since the notice is expected on every
            // road.
            connect(&pos, &PosScreenState::message, this, [&](const Notice &n) { notices << n.text; });
            pos.initializeData();
            pos.onBranchSelected(1);
            pos.onProductSelected(productOf(spec, 0));
            // A quantity of 3 gives the till's 32.10 at 7 %.
            if (quantity > 1) QVERIFY(pos.cart()->setQuantity(0, quantity));
            QCOMPARE(Helper::formatCurrency(pos.cart()->total()), tillTotal);
            if (road == "credit") pos.onCustomerSelected(Json{{"id", 2}, {"name", "Zoe Adams"}, {"mobile", ""}});  // who owes it
            PosSubmitResult r;
            [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(road == "credit"); }();
            QTRY_VERIFY(!pos.isSubmitting());
            QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Saved));
            // Waits up to 20 seconds for the POS screen's upload queue to empty.
            QTRY_VERIFY_WITH_TIMEOUT(pos.uploadsPending() == 0, 20000);
        } else {
            QVERIFY(addVariation(700, 7000, "Item 0", 0));
            QVERIFY(*Sell().addToCart(productOf(spec, 0), std::nullopt) > 0);
            // The cart road writes the quantity straight to the stored line.
            QVERIFY(exec("UPDATE sell_lines SET quantity = ? WHERE variation_id = 7000", {quantity}));
            CartCubit cart;
            cart.initState();
            cart.didChangeDependencies(Json{{"locationId", 1}});
            Json route = cart.customerArguments();
            route["customerId"] = 1;
            CheckoutCubit checkout;
            connect(&checkout, &CheckoutCubit::message, this, [&](const Notice &n) { notices << n.text; });
            QCoro::waitFor(checkout.init(route));
            QCOMPARE(Helper::formatCurrency(checkout.state().invoiceAmount), tillTotal);
            QVERIFY(QCoro::waitFor(checkout.onSubmit()));
        }
        QTRY_COMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));
        // The server writes 4 decimals, so "32.40" is expected as "32.4000".
        QCOMPARE(jsonText(serverSale(), "final_total"), serverTotal + "00");
        // 32.10 paid against 32.40 leaves the sale partial. On credit it is due.
        QCOMPARE(jsonText(serverSale(), "payment_status"), road == "credit" ? QString("due") : QString("partial"));
        // No update request goes to the path that settling updates use (the one
        // settlingUpdateWithoutAnAnswer counts), so the server's total stands unsettled.
        QCOMPARE(TestEnv::backend().count("PUT", "/connector/api/sell/1001"), 0);
        const QString both = QString("The server works out another total than the till took, kept as the server "
                                     "has it: %1: %2 on the server, %3 taken at the till")
                                 .arg(jsonText(all("sell")[0], "invoice_no"), serverTotal, tillTotal);
        // QTRY, because the notice may come only after the sync that reads the server's total. The
        // serverTotal here is the row's text, "32.40", not the 4-decimal form.
        QTRY_VERIFY2(notices.contains(both), qPrintable(notices.join('\n')));
    }

    // The update that settles the server's rounding gets no answer (applied
    // by the server or not) or an unclear one: the sale stays synced, and the
    // next sync of all sales reads the server's verdict again and sends the
    // update again only where the server still leaves the sale short. The
    // POS sale of the table's "2 pos, unit with tax at 4" row: 33.68 taken,
    // 33.6935 on the server, 0.0135 settled as its own line.
    void settlingUpdateWithoutAnAnswer_data() {
        // When true, the first update request gets no answer at all.
        QTest::addColumn<bool>("drop");
        // When true, the back end applies that first update before leaving it unanswered.
        QTest::addColumn<bool>("applied");
        // HTTP status sent back for the first update, 0 for none.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("puts");  // updates the server got in all
        // Not applied: the sale stays partial, and the next full sync finds it short and sends the
        // update a second time.
        QTest::newRow("no answer, not applied") << true << false << 0 << 2;
        // Applied though unanswered: the next sync reads the sale as paid and sends nothing more.
        QTest::newRow("no answer, applied") << true << true << 0 << 1;
        // A 503 carrying a JSON message, with the update not applied: it is resent like the
        // unanswered one.
        QTest::newRow("503, not applied") << false << false << 503 << 2;
    }
    void settlingUpdateWithoutAnAnswer() {
        QFETCH(bool, drop);
        QFETCH(bool, applied);
        QFETCH(int, status);
        QFETCH(int, puts);
        Money::setPrecision(2);
        TestEnv::backend().setSalesRounding(backend::TestBackend::SalesRounding::UnitWithTax);
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(PaymentAccounts().get());
        backend::Override lost;
        lost.drop = drop;
        lost.applyFirst = applied;
        lost.status = status;
        // The comma expression assigns both the body kind and the JSON only when a status is
        // given.
        if (status) lost.body = backend::Override::Body::Json, lost.json = Json{{"message", "Service unavailable"}};
        // The override covers one request, so a resent update gets the back end's normal handling.
        lost.times = 1;
        TestEnv::backend().setOverride("PUT", "/connector/api/sell/1001", lost);

        PosScreenState pos;
        pos.initializeData();
        pos.onBranchSelected(1);
        const QList<LineSpec> specs = linesOfSpec("12.3444@1*1;7.77@0*3");
        for (int n = 0; n < specs.size(); ++n) {
            pos.onProductSelected(productOf(specs[n], n));
            if (specs[n].quantity > 1) QVERIFY(pos.cart()->setQuantity(n, specs[n].quantity));
        }
        pos.cart()->setDiscountType("percentage");
        pos.cart()->setDiscountText("10");
        pos.cart()->setTaxId(3);
        // The "2 pos, unit with tax at 4" basket must show its 33.68 before it is sold.
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), QString("33.68"));
        PosSubmitResult r;
        [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(); }();
        QTRY_VERIFY(!pos.isSubmitting());
        QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Saved));
        // Waits until the first settling update has reached the back end.
        QTRY_COMPARE(TestEnv::backend().count("PUT", "/connector/api/sell/1001"), 1);
        QVERIFY(TestEnv::settle());
        // Applied, the update leaves the sale paid; not applied, it stays partial until the next
        // sync.
        QCOMPARE(jsonText(serverSale(), "payment_status"), applied ? QString("paid") : QString("partial"));
        // The failed or unanswered update leaves the sale marked as synced.
        QCOMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));

        // A sync of all sales, which reads the server's verdict again and sends the update again
        // only where the sale is still short.
        const SellUploadReport next = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY(next.databaseError.isEmpty());
        QCOMPARE(jsonText(serverSale(), "payment_status"), QString("paid"));
        // One settling line of 0.0135 in every row, even where the first update was applied and
        // then resent.
        QCOMPARE(paidOnServer(serverSale()), QString("+33.6800 +0.0135"));
        QCOMPARE(TestEnv::backend().count("PUT", "/connector/api/sell/1001"), puts);
        QCOMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));
        // No send is left queued once the server's total is settled.
        QCOMPARE(all("sell_send_pending").size(), size_t(0));
        // Settled: a later sync sends nothing more.
        (void)QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QCOMPARE(TestEnv::backend().count("PUT", "/connector/api/sell/1001"), puts);
    }

    // 10.00 with 15 % in it, 1000 times: kept without the tax as 8.695652
    // (x 1.15 = 9.9999998, so 1000 of them are 9999.9998, 10,000.00; 8.6957
    // would give 10.000055 and 10,000.06, 8.69565 9999.9975 and 9,999.998
    // at 3 decimals), so the POS, its receipt, the stored cart and the
    // server all come to 10,000.00, with nothing due.
    void tenThousand() {
        // Tax 5 (15 %) is added to the back end for the 10.00@5 line.
        TestEnv::backend().data("tax_rates").push_back(Json{{"id", 5}, {"name", "VAT 15%"}, {"amount", 15}});
        // Receipt settings, so generateInvoice can render the sale's receipt.
        QVERIFY(receipttest::storeSettings());
        QCoro::waitFor(PaymentAccounts().get());
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        const LineSpec spec{"10.00", 5, 1000};
        // Creates the variation row for id 7000 up front, so that the stored cart at the end can
        // use it.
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
        // The price is kept without its tax at 6 decimals: 8.695652 x 1.15 = 9.9999998 a unit.
        QCOMPARE(jsonText(all("sell_lines")[0], "unit_price"), QString("8.695652"));
        QTRY_COMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(1));
        // The server's total matches the 10,000.00 taken, so the sale is paid with nothing to
        // settle.
        QCOMPARE(jsonText(serverSale(), "final_total"), QString("10000.0000"));
        QCOMPARE(jsonText(serverSale(), "payment_status"), QString("paid"));
        const auto html = InvoiceFormatter().generateInvoice(r.sellId, 0);
        QVERIFY(html);
        const QString rows = receipttest::rowsOf(*html);
        QVERIFY2(rows.contains("Total:|€ 10,000.00\n"), qPrintable(rows));
        QVERIFY2(rows.contains("Total Paid|€ 10,000.00"), qPrintable(rows));
        QVERIFY2(!rows.contains("Total Due"), qPrintable(rows));
        // The tax shown as included: 10,000.00 - 8,695.652 = 1,304.348, which prints as 1,304.35.
        QVERIFY2(rows.contains("Tax :|(incl.) € 1,304.35"), qPrintable(rows));

        // the same product and quantity in the stored cart
        QVERIFY(*Sell().addToCart(productOf(spec, 0), std::nullopt) > 0);
        // is_completed = 0 picks the stored cart's line and leaves the line of the POS sale just
        // completed as it is.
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
        // Creates the variation for the catalogue row below.
        QVERIFY(addVariation(700, 7000, "Item", 0, 10.0, 8.6957));
        // the catalogue row as the catalogue query reads it
        const Json row{{"id", 1},          {"product_id", 700},         {"variation_id", 7000},
                       {"display_name", "Item"}, {"enable_stock", 0},      {"tax_id", 5},
                       {"default_sell_price", "8.6957"}, {"sell_price_inc_tax", "10.0000"},
                       {"selling_price_group", nullptr}, {"product_image_url", ""}, {"stock_available", 9999}};

        PosScreenState pos;
        pos.initializeData();
        pos.onBranchSelected(1);
        // The POS tile's price comes from ProductGridState::priceOf with no price group.
        pos.onProductSelected(ProductModel().product(row, ProductGridState::priceOf(row, std::nullopt, true)));
        // One unit costs 10.00 on the POS.
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), QString("10.00"));
        QVERIFY(pos.cart()->setQuantity(0, 1000));
        QCOMPARE(Helper::formatCurrency(pos.cart()->total()), QString("10,000.00"));

        // The products screen's price comes from ProductsCubit::groupPrice(row, 1), and its cart
        // line is stored through addToCart.
        QVERIFY(*Sell().addToCart(ProductModel().product(row, ProductsCubit::groupPrice(row, 1)), std::nullopt) > 0);
        CartCubit cart;
        cart.initState();
        cart.didChangeDependencies(Json{{"locationId", 1}});
        QCOMPARE(Helper::formatCurrency(cart.grandTotal()), QString("10.00"));
        QVERIFY(exec("UPDATE sell_lines SET quantity = 1000 WHERE is_completed = 0"));
        // didChangeDependencies again reloads the cart after the direct table update.
        cart.didChangeDependencies(Json{{"locationId", 1}});
        // If the unit were 8.6957 with 15 % added, it would be 10.000055, and 1000 of them would
        // come to 10,000.06 rather than the 10,000.00 checked here.
        QCOMPARE(Helper::formatCurrency(cart.grandTotal()), QString("10,000.00"));
    }

    // Before the upload a sale with change holds no return line yet: its
    // receipt lists the change given back and counts it off what was paid.
    void changeOnTheLocalReceipt() {
        // Receipt settings, so generateInvoice can render the sale's receipt.
        QVERIFY(receipttest::storeSettings());
        QCoro::waitFor(PaymentAccounts().get());
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        // Forced offline, the sale stays local: no upload happens and no return line comes back
        // from the server.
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
        // 70 offered on 47.64 leaves 22.36 in change.
        checkout.updatePaymentAmount(0, "70");
        QVERIFY(QCoro::waitFor(checkout.onSubmit()));
        const qint64 id = *checkout.state().sellId;
        // Still unsynced, so the receipt is built from the till's record alone.
        QCOMPARE(jsonInt(all("sell")[0], "is_synced"), std::optional<qint64>(0));
        const auto html = InvoiceFormatter().generateInvoice(id, nullptr);
        QVERIFY(html);
        const QString rows = receipttest::rowsOf(*html);
        // The change appears as a cash line marked "(-)", with a dd/dd/dddd date and the 22.36.
        QVERIFY2(rows.contains(QRegularExpression("cash \\(-\\) \\(\\d\\d/\\d\\d/\\d{4}\\)\\|€ 22.36")), qPrintable(rows));
        // What was paid counts the change off: 70 - 22.36 = 47.64, equal to the total, so no
        // amount is due.
        QVERIFY2(rows.contains("Total Paid|€ 47.64"), qPrintable(rows));
        QVERIFY2(!rows.contains("Total Due"), qPrintable(rows));
    }
};

// Registers the class with the test registry under "sale_agreement". The moc include that follows
// is needed because the Q_OBJECT class is declared in this .cpp file.
TILLVORO_TEST(SaleAgreementTest, "sale_agreement")
#include "tst_sale_agreement.moc"
