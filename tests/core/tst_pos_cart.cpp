// The POS cart and its total, the counter's submission without a window
// (a failed save keeps the cart), and the grid's pricing rule.
#include "states/pos_screen_state.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QSignalSpy>
#include <QTest>

using namespace saletest;

namespace {
// A product row for the given variation and price, with its stock_available set to the given
// stock.
Json line(int variation, double price, double stock = 10) {
    Json p = product(1, variation, nullptr, price);
    p["stock_available"] = stock;
    return p;
}
}  // namespace

class PosCartTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(TestEnv::start());
        // Three taxes, one with a numeric amount, one with its amount as text and one with no
        // amount, all read by loadSettings.
        System().insert("tax", R"([{"id":2,"name":"VAT 10","amount":10},{"id":3,"name":"GST","amount":"5"},{"id":4,"name":"Odd"}])");
    }

    void total_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<int>("taxId");
        QTest::addColumn<double>("total");
        // lines 10 x 2 and 5 x 1
        QTest::newRow("plain") << "fixed" << "" << 0 << 25.0;
        QTest::newRow("tax 10") << "fixed" << "" << 2 << 27.5;
        QTest::newRow("fixed 5 and tax") << "fixed" << "5" << 2 << 22.0;
        QTest::newRow("percent 10 and tax") << "percentage" << "10" << 2 << 24.75;
        QTest::newRow("tax as text") << "fixed" << "" << 3 << 26.25;
        QTest::newRow("tax without amount") << "fixed" << "" << 4 << 25.0;
        QTest::newRow("unknown tax") << "fixed" << "" << 9 << 25.0;
        QTest::newRow("not a number") << "fixed" << "abc" << 0 << 25.0;
        QTest::newRow("negative counts as none") << "fixed" << "-5" << 0 << 25.0;
        QTest::newRow("fixed above the sum") << "fixed" << "30" << 0 << -5.0;
        QTest::newRow("percent above 100") << "percentage" << "150" << 0 << -12.5;
    }
    void total() {
        QFETCH(QString, type);
        QFETCH(QString, discount);
        QFETCH(int, taxId);
        QFETCH(double, total);
        PosCart cart;
        cart.loadSettings();
        cart.add(line(1, 10));
        cart.add(line(1, 10));  // the same variation: one line of 2
        cart.add(line(2, 5));
        QCOMPARE(cart.count(), 2);
        QCOMPARE(cart.quantityAt(0), 2.0);
        cart.setDiscountType(type);
        cart.setDiscountText(discount);
        cart.setTaxId(taxId);
        QCOMPARE(cart.total().toDouble(), total);
        // A total is valid only when it is not negative.
        QCOMPARE(cart.totalIsValid(), total >= 0);
    }

    void percentageOnHundred() {
        PosCart cart;
        cart.loadSettings();
        cart.add(line(1, 100));
        cart.setDiscountType("percentage");
        cart.setDiscountText("10");
        cart.setTaxId(3);
        // 100 less 10% is 90, and tax 3 at 5% makes it 94.5.
        QCOMPARE(cart.total().toDouble(), 94.5);
    }

    void quantities() {
        PosCart cart;
        QSignalSpy refused(&cart, &PosCart::stockRefused);
        cart.add(line(1, 2.5, 5));
        // A quantity equal to the stock is accepted, while one step above it is refused with the
        // stock text.
        QVERIFY(cart.setQuantity(0, 5));  // equal to the stock
        QVERIFY(!cart.increment(0));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), QString("5.0 Stock Available"));
        // Zero is refused, and the quantity stays at 5.
        QVERIFY(!cart.setQuantity(0, 0));
        QCOMPARE(cart.quantityAt(0), 5.0);
        QCOMPARE(cart.lines()[0].amount().toDouble(), 12.5);  // not cut to a whole number
        QVERIFY(cart.decrement(0));
        QCOMPARE(cart.quantityAt(0), 4.0);
        QVERIFY(cart.setQuantity(0, 1));
        // At a quantity of 1, decrement returns false and keeps the line, leaving removal to the
        // caller.
        QVERIFY(!cart.decrement(0));  // at 1: the caller asks to remove
        cart.add(line(9, 1, PosCart::noStockLimit));
        QVERIFY(cart.setQuantity(1, 9999));
        cart.removeAt(0);
        // After removeAt(0), the unlimited line sits at index 0, so the fresh line of 1 lands at
        // index 1.
        cart.add(line(1, 2.5, 5));  // tapped again after removal: a new line of 1
        QCOMPARE(cart.quantityAt(1), 1.0);
    }

    // One stock rule for taps, plus, minus and typed quantities.
    void stockRule() {
        PosCart cart;
        QSignalSpy refused(&cart, &PosCart::stockRefused);
        // The first three taps are accepted and the last two are refused, each with the stock
        // text.
        for (int i = 0; i < 5; ++i) cart.add(line(1, 2, 3));  // five taps on a stock of 3
        QCOMPARE(cart.quantityAt(0), 3.0);
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.at(0).at(0).toString(), QString("3.0 Stock Available"));
        QVERIFY(cart.decrement(0));  // minus always lowers
        QCOMPARE(cart.quantityAt(0), 2.0);
        QVERIFY(!cart.setQuantity(0, 4));  // typed above the stock
        QVERIFY(cart.setQuantity(0, 3));
        QVERIFY(!cart.add(line(7, 1, 0)));  // nothing left
        QCOMPARE(cart.count(), 1);
        // the stock read again after a sale elsewhere is lower than the line: lowering still works
        QVERIFY(!cart.add(line(1, 2, 1)));
        QCOMPARE(cart.quantityAt(0), 3.0);
        QVERIFY(cart.decrement(0));
        QCOMPARE(cart.quantityAt(0), 2.0);
        QVERIFY(!cart.increment(0));
        // a product that does not track its stock has no limit
        Json untracked = line(8, 1, 0);
        // With enable_stock set to 0 the stock of 0 is ignored, so any quantity is accepted.
        untracked["enable_stock"] = 0;
        QVERIFY(cart.add(untracked));
        QVERIFY(cart.add(untracked));
        QVERIFY(cart.setQuantity(1, 25000));
        QCOMPARE(cart.quantityAt(1), 25000.0);
    }

    void businessDefaults() {
        // The business defaults come as text: tax "2" and discount "10", which loadSettings reads
        // as a percentage discount of "10.0".
        System().insert("business", R"([{"default_sales_tax":"2","default_sales_discount":"10"}])");
        PosCart cart;
        cart.loadSettings();
        QCOMPARE(cart.taxId(), 2);
        QCOMPARE(cart.discountType(), QString("percentage"));
        QCOMPARE(cart.discountText(), QString("10.0"));
        cart.add(line(1, 100));
        QCOMPARE(cart.total().toDouble(), 99.0);  // (100 - 10) x 1.1
        // Four taxes: a no_tax entry first, then the three stored ones.
        QCOMPARE(cart.taxes().size(), size_t(4));
        QCOMPARE(jsonText(cart.taxes()[0], "name"), QString("no_tax"));
    }

    // A failed save writes nothing and keeps the cart for another try.
    void failedSaveKeepsCart() {
        PosScreenState pos;
        pos.initializeData();
        pos.onBranchSelected(1);
        pos.onProductSelected(line(100, 10));
        // Dropping the payments table makes the save fail after the cart has been set up.
        QVERIFY(exec("DROP TABLE sell_payments"));
        PosSubmitResult r;
        // The coroutine lambda starts at once and stores its result in r when it finishes; QTRY
        // below waits until submission ends.
        [&]() -> QCoro::Task<> { r = co_await pos.cashSubmit(); }();
        QTRY_VERIFY(!pos.isSubmitting());
        QCOMPARE(int(r.kind), int(PosSubmitResult::Kind::Failed));
        QCOMPARE(pos.cart()->count(), 1);
        // No sell row is left behind, so the failed save wrote nothing.
        QCOMPARE(scalar("SELECT COUNT(*) FROM sell").toInt(), 0);
    }

    void price_data() {
        QTest::addColumn<QString>("groups");
        QTest::addColumn<int>("groupId");  // 0: the branch has none
        QTest::addColumn<bool>("use");
        QTest::addColumn<QString>("price");  // the JSON handed over (null: tax-inclusive)
        QTest::addColumn<bool>("incTax");    // the row has a tax-inclusive price
        // priceOf returns the group's price only when the list is readable, the branch has a
        // group, the choice is on and the list holds that key; the price then comes back as a
        // number even when stored as text. Otherwise it returns null when the row has a
        // tax-inclusive price, and default_sell_price as the number 80.0 when it does not.
        QTest::newRow("no group list") << "" << 1 << true << "null" << true;
        QTest::newRow("branch without group") << R"([{"key":1,"value":"70"}])" << 0 << true << "null" << true;
        QTest::newRow("choice off") << R"([{"key":1,"value":"70"}])" << 1 << false << "null" << true;
        QTest::newRow("group price") << R"([{"key":2,"value":"60"},{"key":1,"value":"70.5"}])" << 1 << true << "70.5"
                                     << true;
        QTest::newRow("list lacks the group") << R"([{"key":2,"value":"60"}])" << 1 << true << "null" << true;
        QTest::newRow("unreadable list") << "not json" << 1 << true << "null" << true;
        QTest::newRow("no inclusive price") << "" << 1 << true << "80.0" << false;
        QTest::newRow("no inclusive price, unreadable list") << "not json" << 1 << true << "80.0" << false;
    }
    void price() {
        QFETCH(QString, groups);
        QFETCH(int, groupId);
        QFETCH(bool, use);
        QFETCH(QString, price);
        QFETCH(bool, incTax);
        Json row{{"default_sell_price", "80"}, {"sell_price_inc_tax", incTax ? Json(92.0) : Json(nullptr)}};
        row["selling_price_group"] = groups.isEmpty() ? Json(nullptr) : Json(ss(groups));
        // A group id of 0 is passed as no group at all.
        const Json got = ProductGridState::priceOf(row, groupId ? std::optional<int>(groupId) : std::nullopt, use);
        // Compared as JSON text, so null, 80.0 and 70.5 are told apart exactly.
        QCOMPARE(qs(got.dump()), price);
    }
};

TILLVORO_TEST(PosCartTest, "pos_cart")
#include "tst_pos_cart.moc"
