// The purchase checkout driven as the shop's staff would, against the test
// back end: a purchase entered from the supplier to the checkout (the body
// the server got, shipping included, members in order), the table's number
// texts, the card number's grouping, one purchase per screen (a double
// press, a press after success), a refusal shown as such, and a lost reply
// that never leads to a second purchase.
#include <QCoroTask>
#include <QComboBox>
#include "apis/system.h"
#include "purchase_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "locale/my_localizations.h"
#include "pages/purchases/add_purchases_screen.h"
#include "pages/purchases/products_selection_screen.h"
#include "pages/purchases/purchase_checkout_screen.h"
#include "pages/purchases/purchase_controls.h"
#include "pages/purchases/purchases_screen.h"
#include "ui/choice_box.h"
#include <QApplication>
#include "models/database.h"
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>

namespace {
using backend::Override;

// A product record of the picker with one variation: its purchase price,
// and that price with its tax (never the same, so a mix-up of the two shows).
product_list::Data productRecord(int id, const QString &price, const QString &priceIncTax, const QString &name = {}) {
    Json p = TestEnv::backend().data("product_list")["products"][0];
    p["id"] = id;
    p["name"] = (name.isEmpty() ? QStringLiteral("Product %1").arg(id) : name).toStdString();
    Json &v = p["product_variations"][0]["variations"][0];
    v["id"] = 100 + id;
    v["default_purchase_price"] = price.toStdString();
    v["dpp_inc_tax"] = priceIncTax.toStdString();
    return *product_list::Data::fromJson(p);
}

PurchasesParameters purchase(const PurchasesParameters::Products &products) {
    PurchasesParameters p = purchasefixture::header();
    p.products = products;
    return p;
}

QStringList keysOf(const Json &j) {
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}

int serverPurchases() { return int(TestEnv::backend().data("purchases")["purchases"].size()); }
}  // namespace

class PurchaseCheckoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenDriver> driver_;

    PurchaseCheckoutScreen *openCheckout(const PurchasesParameters &p) {
        driver_->open("/purchase_checkout", RouteArgument::of(p));
        return driver_->page<PurchaseCheckoutScreen>();
    }
    bool payCash(PurchaseCheckoutScreen *screen, const QString &amount) {
        if (!ScreenDriver::choose(screen->paymentWay()->box(), translate("cash"))) return false;
        ScreenDriver::type(screen->paymentAmount()->field(), amount);
        return true;
    }

    // Checks out paying 12 cash with the reply lost (after the server made
    // the purchase when `applied`); the screen once it says so.
    PurchaseCheckoutScreen *checkOutReplyLost(const PurchasesParameters &p, bool applied) {
        Override lost;
        lost.applyFirst = applied;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", "/connector/api/purchases", lost);
        auto *screen = openCheckout(p);
        if (!payCash(screen, "12") || !ScreenDriver::click(screen->checkoutButton())) return nullptr;
        if (!QTest::qWaitFor([] { return ScreenDriver::messageBarText() == translate("write_not_confirmed"); }, 5000)) return nullptr;
        return screen;
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue));
        driver_ = std::make_unique<ScreenDriver>();
    }
    void cleanup() {
        driver_.reset();
        ScreenFixture::finish();
    }

    // From the supplier to the checkout: the body the server received.
    void road() {
        QVERIFY(driver_->open("/purchases"));
        auto *list = driver_->page<PurchasesScreen>();
        QTRY_COMPARE(list->shownPage(), QString("list"));
        QVERIFY(ScreenDriver::click(list->addButton()));
        auto *form = driver_->page<AddPurchasesScreen>();
        QTRY_COMPARE(form->shownPage(), QString("form"));
        QVERIFY(ScreenDriver::choose(form->supplier()->box(), "Fjord Supplies AS"));
        QVERIFY(ScreenDriver::choose(form->location()->box(), "Main Street Store"));
        QVERIFY(ScreenDriver::choose(form->status()->box(), translate("ordered")));
        QVERIFY(ScreenDriver::choose(form->discountType()->box(), translate("fixed")));
        ScreenDriver::type(form->discountAmount()->field(), "5");
        ScreenDriver::type(form->shippingCharges()->field(), "12.50");
        QVERIFY(ScreenDriver::click(form->purchaseDate()->field()));
        auto *popup = form->window()->findChild<DateWheelPopup *>();
        QVERIFY(popup);
        popup->setDateTime(QDateTime(QDate(2026, 12, 3), QTime(16, 45)));
        QVERIFY(ScreenDriver::click(popup->okButton()));
        QTRY_VERIFY(!form->window()->findChild<DateWheelPopup *>());
        QVERIFY(ScreenDriver::click(form->nextButton()));
        auto *picker = driver_->page<ProductsSelectionScreen>();
        QTRY_VERIFY(picker->cubit()->count() >= 2);
        // Two products: 12.09 x 2 and 20.46 x 1 (the fixture's first two).
        QVERIFY(ScreenDriver::click(picker->item(0)->addButton()));
        QVERIFY(ScreenDriver::click(picker->item(0)->increaseButton()));
        QVERIFY(ScreenDriver::click(picker->item(1)->addButton()));
        QVERIFY(ScreenDriver::click(picker->nextButton()));
        auto *checkout = driver_->page<PurchaseCheckoutScreen>();
        QVERIFY(checkout);
        QCOMPARE(checkout->orderTable()->table()->rowCount(), 2);
        QCOMPARE(checkout->orderTable()->cell(0, 3), QString::fromUtf8("€ 24.18"));
        QCOMPARE(checkout->orderTable()->cell(1, 3), QString::fromUtf8("€ 20.46"));
        QVERIFY(payCash(checkout, "150"));
        const int before = serverPurchases();
        const int listed = list->cards().size();
        const int listReads = TestEnv::backend().count("GET", "/connector/api/purchases");
        QVERIFY(ScreenDriver::click(checkout->checkoutButton()));
        // Back to the list the road started from (no second main layout over
        // the stack), which reads the purchase just made.
        QTRY_COMPARE(driver_->route(), QString("/purchases"));
        QCOMPARE(ScreenDriver::toast(), translate("purchase_success"));
        QCOMPARE(serverPurchases(), before + 1);
        QCOMPARE(driver_->navigator()->routeNames(), QStringList({"/purchases"}));
        QTRY_COMPARE(list->cards().size(), listed + 1);
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/purchases"), listReads + 1);

        const auto posts = TestEnv::backend().requests("POST", "/connector/api/purchases");
        QCOMPARE(posts.size(), 1);
        const Json body = posts[0].json;
        QCOMPARE(keysOf(body), QStringList({"discount_type", "tax_amount", "shipping_charges", "business_id", "user_id",
                                            "status", "contact_id", "total_before_tax", "location_id", "final_total",
                                            "exchange_rate", "transaction_date", "purchases", "payment", "ref_no"}));
        QCOMPARE(body["discount_type"], Json("fixed"));
        QCOMPARE(body["status"], Json("ordered"));
        QCOMPARE(body["contact_id"], Json("7"));
        QCOMPARE(body["business_id"], Json("1"));
        QCOMPARE(body["location_id"], Json(1));
        QCOMPARE(body["exchange_rate"], Json(1));
        QCOMPARE(body["transaction_date"], Json("12/03/2026 16:45"));
        // 12.09 x 2 + 20.46 = 44.64, and the shipping
        QCOMPARE(body["total_before_tax"].dump(), std::string("44.64"));
        QCOMPARE(body["shipping_charges"].dump(), std::string("12.5"));
        QCOMPARE(body["final_total"].dump(), std::string("57.14"));
        QCOMPARE(body["purchases"].size(), size_t(2));
        QCOMPARE(keysOf(body["purchases"][0]),
                 QStringList({"product_id", "variation_id", "quantity", "product_unit_id", "sub_unit_id",
                              "pp_without_discount", "discount_percent", "purchase_price", "purchase_line_tax_id",
                              "item_tax", "purchase_price_inc_tax", "profit_percent", "default_sell_price"}));
        QCOMPARE(body["purchases"][0]["quantity"], Json(2));
        QCOMPARE(body["purchases"][0]["discount_percent"], Json(5.0));
        QCOMPARE(body["purchases"][1]["quantity"], Json(1));
        QCOMPARE(keysOf(body["payment"][0]), QStringList({"amount", "paid_on", "card_type", "method"}));
        QCOMPARE(body["payment"][0]["amount"], Json(150.0));
        QCOMPARE(body["payment"][0]["method"], Json("cash"));
        QVERIFY(QDateTime::fromString(QString::fromStdString(body["payment"][0]["paid_on"]), "MM/dd/yyyy HH:mm").isValid());
    }

    // The table shows the prices and totals as every amount is shown: the
    // business's symbol and precision, whatever decimals the price has.
    void numberTable_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("shownPrice");
        QTest::addColumn<QString>("shownTotal");
        QTest::newRow("whole number") << "4" << 3 << "€ 4.00" << "€ 12.00";
        QTest::newRow("one decimal") << "10.5" << 2 << "€ 10.50" << "€ 21.00";
        QTest::newRow("server text") << "12.0900" << 2 << "€ 12.09" << "€ 24.18";
        QTest::newRow("whole amount as decimal text") << "4.0000" << 3 << "€ 4.00" << "€ 12.00";
        QTest::newRow("no binary error") << "10.1" << 3 << "€ 10.10" << "€ 30.30";
        QTest::newRow("four decimals") << "60.9199" << 1000 << "€ 60.92" << "€ 60,919.90";
    }
    void numberTable() {
        QFETCH(QString, price);
        QFETCH(int, quantity);
        QFETCH(QString, shownPrice);
        QFETCH(QString, shownTotal);
        auto *screen = openCheckout(purchase({{productRecord(1, price, "9.99", "Beans"), quantity}}));
        QVERIFY(screen);
        QCOMPARE(screen->orderTable()->cell(0, 0), QString("Beans"));
        QCOMPARE(screen->orderTable()->cell(0, 1), QString::number(quantity));
        QCOMPARE(screen->orderTable()->cell(0, 2), shownPrice);
        QCOMPARE(screen->orderTable()->cell(0, 3), shownTotal);
    }

    // Two products, 10.5 x 2 and 4 x 3: 21.0 and 12, and 33.0 sent twice.
    void totals() {
        auto *screen = openCheckout(purchase({{productRecord(1, "10.5", "11.55"), 2}, {productRecord(2, "4", "4.4"), 3}}));
        QCOMPARE(screen->orderTable()->cell(0, 3), QString::fromUtf8("€ 21.00"));
        QCOMPARE(screen->orderTable()->cell(1, 3), QString::fromUtf8("€ 12.00"));
        const std::optional<Json> body = screen->cubit()->makeCheckoutParameters();
        QVERIFY(body);
        QCOMPARE((*body)["total_before_tax"].dump(), std::string("33.0"));
        QCOMPARE((*body)["final_total"].dump(), std::string("33.0"));
        QCOMPARE((*body)["shipping_charges"].dump(), std::string("0.0"));
        QCOMPARE((*body)["discount_type"], Json(""));
        QCOMPARE((*body)["purchases"][0]["discount_percent"], Json(0.0));
        // each price column as the product holds it
        QCOMPARE((*body)["purchases"][0]["purchase_price"].dump(), std::string("10.5"));
        QCOMPARE((*body)["purchases"][0]["pp_without_discount"].dump(), std::string("10.5"));
        QCOMPARE((*body)["purchases"][0]["purchase_price_inc_tax"].dump(), std::string("11.55"));
        QCOMPARE((*body)["purchases"][1]["purchase_price"].dump(), std::string("4.0"));
        QCOMPARE((*body)["purchases"][1]["purchase_price_inc_tax"].dump(), std::string("4.4"));
        QCOMPARE((*body)["payment"][0], Json({{"amount", 0.0}, {"paid_on", (*body)["payment"][0]["paid_on"]},
                                             {"card_type", "credit"}, {"method", "cash"}}));
    }

    // Prices go with their own decimals at every currency precision (the
    // purchase price, the one with its tax and the sell price each as the
    // product holds it); the payment at the currency's, the discount as typed.
    void exactAmounts_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("paid");
        QTest::newRow("0") << 0 << "20.125" << "20.0";
        QTest::newRow("2") << 2 << "20.125" << "20.12";
        QTest::newRow("3") << 3 << "20.125" << "20.125";
    }
    void exactAmounts() {
        QFETCH(int, precision);
        QFETCH(QString, typed);
        QFETCH(QString, paid);
        Money::setPrecision(precision);
        Json p = TestEnv::backend().data("product_list")["products"][0];
        Json &v = p["product_variations"][0]["variations"][0];
        v["id"] = 101;
        v["default_purchase_price"] = "12.3456";
        v["dpp_inc_tax"] = "14.6913";
        v["default_sell_price"] = "31.6959";
        v["profit_percent"] = "156.7413";
        PurchasesParameters parameters = purchase({{*product_list::Data::fromJson(p), 3}});
        parameters.discountAmount = "2.5";
        auto *screen = openCheckout(parameters);
        QVERIFY(screen);
        QVERIFY(payCash(screen, typed));
        const int before = serverPurchases();
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(serverPurchases(), before + 1);
        const auto posts = TestEnv::backend().requests("POST", "/connector/api/purchases");
        QCOMPARE(posts.size(), 1);
        const Json line = posts[0].json["purchases"][0];
        QCOMPARE(qs(line["pp_without_discount"].dump()), QString("12.3456"));
        QCOMPARE(qs(line["purchase_price"].dump()), QString("12.3456"));
        QCOMPARE(qs(line["purchase_price_inc_tax"].dump()), QString("14.6913"));
        QCOMPARE(qs(line["default_sell_price"].dump()), QString("31.6959"));
        QCOMPARE(qs(line["profit_percent"].dump()), QString("156.7413"));
        QCOMPARE(qs(line["discount_percent"].dump()), QString("2.5"));
        // 3 x 12.3456
        QCOMPARE(qs(posts[0].json["total_before_tax"].dump()), QString("37.0368"));
        QCOMPARE(qs(posts[0].json["payment"][0]["amount"].dump()), paid);
        const Json stored = TestEnv::backend().data("purchases")["purchases"].back();
        QCOMPARE(jsonText(stored, "final_total"), QString("37.0368"));
        Money::setPrecision(2);
    }

    // Typing a card number groups it in fours with two blanks; a 17th digit,
    // a blank or a letter is refused.
    void cardNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sixteen digits") << "4111111111111111" << "4111  1111  1111  1111";
        QTest::newRow("a seventeenth refused") << "41111111111111112" << "4111  1111  1111  1111";
        QTest::newRow("blanks and letters dropped") << "4111 1a11" << "4111  111";
        QTest::newRow("four digits") << "4111" << "4111";
        QTest::newRow("a plus passes") << "+4411" << "+441  1";
    }
    void cardNumber() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto *screen = openCheckout(purchase({{productRecord(1, "4", "4.4"), 1}}));
        QVERIFY(ScreenDriver::choose(screen->paymentWay()->box(), translate("card")));
        QLineEdit *field = screen->cardFields()->number()->field();
        QVERIFY(field->isVisible());
        ScreenDriver::type(field, typed);
        QCOMPARE(field->text(), shown);
        QCOMPARE(field->cursorPosition(), int(shown.size()));
        QCOMPARE(screen->cubit()->cardNumber, shown);
    }
    // An edit that leaves the caret at 0 passes as it is.
    void cardNumberCaretAtZero() {
        const CardNumberInputFormatter::Value out =
            CardNumberInputFormatter::formatEditUpdate({"4111", 4}, {"41112222", 0});
        QCOMPARE(out.text, QString("41112222"));
        QCOMPARE(out.caret, 0);
        const CardNumberInputFormatter::Value grouped =
            CardNumberInputFormatter::formatEditUpdate({"4111", 4}, {"41112222", 5});
        QCOMPARE(grouped.text, QString("4111  2222"));
        QCOMPARE(grouped.caret, 10);
    }

    // The card way: every card field required; a chosen card type goes third.
    void cardPayment() {
        auto *screen = openCheckout(purchase({{productRecord(1, "4", "4.4"), 1}}));
        QVERIFY(ScreenDriver::choose(screen->paymentWay()->box(), translate("card")));
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QVERIFY(screen->paymentAmount()->errorLabel()->isVisible());
        QVERIFY(screen->cardFields()->type()->errorLabel()->isVisible());
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), 0);
        ScreenDriver::type(screen->paymentAmount()->field(), "4");
        ScreenDriver::type(screen->cardFields()->number()->field(), "4111111111111111");
        ScreenDriver::type(screen->cardFields()->month()->field(), "024");
        ScreenDriver::type(screen->cardFields()->year()->field(), "28");
        ScreenDriver::type(screen->cardFields()->cvv()->field(), "1234");
        ScreenDriver::type(screen->cardFields()->holder()->field(), "Dana Demo");
        QCOMPARE(screen->cardFields()->month()->field()->text(), QString("02"));
        QCOMPARE(screen->cardFields()->cvv()->field()->text(), QString("123"));
        QVERIFY(ScreenDriver::choose(screen->cardFields()->type()->box(), "Debit Card"));
        QPointer<PurchaseCheckoutScreen> kept(screen);
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(driver_->route(), QString("/layout"));
        QCOMPARE(driver_->navigator()->routeNames(), QStringList({"/layout"}));
        const Json payment = TestEnv::backend().requests("POST", "/connector/api/purchases")[0].json["payment"][0];
        QCOMPARE(keysOf(payment), QStringList({"amount", "paid_on", "card_type", "method", "card_number",
                                               "card_holder_name", "card_month", "card_year", "card_security"}));
        QCOMPARE(payment["card_type"], Json("debit"));
        QCOMPARE(payment["card_number"], Json("4111  1111  1111  1111"));
        QCOMPARE(payment["card_security"], Json("123"));
        // The card number and the security code leave with the screen (or
        // are cleared while it is still on its way out).
        QVERIFY(!kept || kept->cardFields()->number()->field()->text().isEmpty());
        QVERIFY(!kept || kept->cardFields()->cvv()->field()->text().isEmpty());
        QVERIFY(!kept || kept->cubit()->cardNumber.isEmpty());
        QTRY_VERIFY(!kept);
    }

    // The ways to pay a purchase are the business's own methods of its
    // branch, named as the business names them (every other screen does
    // so), "none" and "advance" beside them; a way the branch does not
    // take is not offered.
    void businessPaymentMethods() {
        Json &branches = TestEnv::backend().data("business_locations");
        QVERIFY(branches.is_array() && !branches.empty());
        branches[0]["payment_methods"] = Json::array({Json{{"name", "cash"}, {"label", "Hotovost"}, {"account_id", 1}},
                                                      Json{{"name", "card"}, {"label", "Karta"}, {"account_id", 2}}});
        QVERIFY(QCoro::waitFor(SystemApi::store()).ok);
        auto *screen = openCheckout(purchase({{productRecord(1, "10.5", "11.55"), 2}}));
        QVERIFY(screen);
        QComboBox *box = screen->paymentWay()->box();
        QStringList offered;
        for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
        QCOMPARE(offered, (QStringList{translate("none"), "Hotovost", translate("advance"), "Karta"}));
        QVERIFY(ScreenDriver::choose(box, "Hotovost"));
        QCOMPARE(screen->cubit()->paymentWay(), PaymentWay::cash);
    }

    // The checkout shows what the purchase comes to (the lines and the
    // shipping), the amount read left to right in Arabic too, and the
    // product names whole (a long one wraps in its row, never cut).
    void grandTotalAndNames_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::newRow("en") << "en" << "Total payable";
        QTest::newRow("ar") << "ar" << QString::fromUtf8("الإجمالي المستحق");
    }
    void grandTotalAndNames() {
        QFETCH(QString, language);
        QFETCH(QString, caption);
        ScreenFixture::useLanguage(language);
        const QString longName = "Stavby Novák s.r.o. premium roasted Arabica coffee beans, 1 kg bag";
        PurchasesParameters p = purchase({{productRecord(1, "12.09", "13.30", longName), 2}, {productRecord(2, "20.46", "22.50"), 1}});
        p.shippingCharge = "12.50";
        auto *screen = openCheckout(p);
        QVERIFY(screen);
        QTRY_VERIFY(screen->grandTotal()->isVisible());
        QCOMPARE(screen->grandTotal()->text(), caption + ": " + QChar(0x2066) + QString::fromUtf8("€ 57.14") + QChar(0x2069));
        QTableWidget *table = screen->orderTable()->table();
        QCOMPARE(table->item(0, 0)->text(), longName);
        QTRY_VERIFY(table->columnWidth(0) > 0);
        const QRect room(0, 0, table->columnWidth(0) - 8, 100000);
        const QRect needed = table->fontMetrics().boundingRect(room, Qt::TextWordWrap, longName);
        QVERIFY2(needed.width() <= room.width() && table->rowHeight(0) >= needed.height(),
                 qPrintable(QString("%1 x %2 needed, %3 x %4 given").arg(needed.width()).arg(needed.height())
                                .arg(table->columnWidth(0)).arg(table->rowHeight(0))));
        QCOMPARE(table->textElideMode(), Qt::ElideNone);
        // a name that fits takes one line of text, not more
        QTRY_VERIFY(table->rowHeight(1) <= table->fontMetrics().lineSpacing() + 20);
    }

    // One purchase per screen: a second press while the first is on its way,
    // and a press after success (while the screen is on its way out), send nothing.
    void sentOnce() {
        Override slow;
        slow.delayMs = 400;
        TestEnv::backend().setOverride("POST", "/connector/api/purchases", slow);
        auto *screen = openCheckout(purchase({{productRecord(1, "4", "4.4"), 1}}));
        QVERIFY(payCash(screen, "4"));
        QPushButton *button = screen->checkoutButton();
        QVERIFY(ScreenDriver::click(button));
        QVERIFY(!button->isVisible());
        QVERIFY(screen->loadingIndicator()->isVisible());
        QTest::keyClick(screen->paymentAmount()->field(), Qt::Key_Return);
        QPointer<QPushButton> kept(button);
        QPointer<PurchaseCheckoutCubit> cubit(screen->cubit());
        QCoro::waitFor(cubit->checkOut());
        QTRY_COMPARE(driver_->route(), QString("/layout"));
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), 1);
        QVERIFY(!kept || !kept->isEnabled());
        if (cubit) QCoro::waitFor(cubit->checkOut());
        QVERIFY(TestEnv::settle());  // whatever that press sent is in the log
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), 1);
        QCOMPARE(driver_->navigator()->routeNames(), QStringList({"/layout"}));
    }

    // 200 with output.success 0: the failure notice and no navigation.
    void refused() {
        Override o;
        o.body = Override::Body::Json;
        o.json = Json{{"output", {{"success", 0}, {"msg", "Something went wrong"}}}};
        o.times = 1;
        TestEnv::backend().setOverride("POST", "/connector/api/purchases", o);
        auto *screen = openCheckout(purchase({{productRecord(1, "4", "4.4"), 1}}));
        QVERIFY(payCash(screen, "4"));
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(ScreenDriver::messageBarText(), translate("purchase_failed"));
        QCOMPARE(driver_->route(), QString("/purchase_checkout"));
        QVERIFY(screen->checkoutButton()->isVisible() && screen->checkoutButton()->isEnabled());
        QCOMPARE(screen->paymentAmount()->field()->text(), QString("4"));
        // Refused, so pressed again it is sent again (no look-up).
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(driver_->route(), QString("/layout"));
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), 2);
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/purchases"), 0);
    }

    // A reply lost after the server made the purchase: pressed again, the
    // purchase is found on the server and not sent a second time.
    void lostReply() {
        Override o;
        o.applyFirst = true;
        o.drop = true;
        o.times = 1;
        TestEnv::backend().setOverride("POST", "/connector/api/purchases", o);
        const int before = serverPurchases();
        auto *screen = openCheckout(purchase({{productRecord(1, "4", "4.4"), 1}}));
        QVERIFY(payCash(screen, "4"));
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(ScreenDriver::messageBarText(), translate("write_not_confirmed"));
        QCOMPARE(serverPurchases(), before + 1);
        QCOMPARE(screen->checkoutButton()->text(), translate("check_with_server"));
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(driver_->route(), QString("/layout"));
        QCOMPARE(ScreenDriver::toast(), translate("purchase_already_saved"));
        QCOMPARE(serverPurchases(), before + 1);
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), 1);
    }

    // A purchase whose send never arrived is sent again, never taken for a
    // purchase at the server that only looks like it: the twin this client
    // made just before (same minute, branch, supplier and total), or one
    // made by hand with the same minute and branch but another supplier or
    // total (a server that keeps no reference of the client's: the lookup
    // goes by what the purchase holds). Each ends on the server once.
    void lookalikesAreNotTaken_data() {
        QTest::addColumn<QString>("lookalike");
        QTest::newRow("the twin made before") << "twin";
        QTest::newRow("by hand, another supplier") << "supplier";
        QTest::newRow("by hand, another total") << "total";
    }
    void lookalikesAreNotTaken() {
        QFETCH(QString, lookalike);
        const PurchasesParameters p = purchase({{productRecord(1, "4", "4.4"), 3}});
        int expected = serverPurchases();
        if (lookalike == "twin") {
            auto *first = openCheckout(p);
            QVERIFY(payCash(first, "12"));
            QVERIFY(ScreenDriver::click(first->checkoutButton()));
            QTRY_COMPARE(driver_->route(), QString("/layout"));
            ++expected;
            QCOMPARE(serverPurchases(), expected);
            // As a server that keeps no reference of the client's would list it.
            TestEnv::backend().data("purchases")["purchases"].back()["ref_no"] = "PO2026/0100";
        } else {
            Json made = TestEnv::backend().data("purchases")["purchases"][0];
            made["id"] = 900;
            made["ref_no"] = "PO2026/0900";
            made["transaction_date"] = "2026-12-03 16:45:00";
            made["location_name"] = "Main Street Store";
            made["final_total"] = lookalike == "total" ? "12.5000" : "12.0000";
            // Another supplier: its person and its business (it has none).
            if (lookalike == "supplier") {
                made["name"] = "Maja Holm";
                made["supplier_business_name"] = nullptr;
            } else made["name"] = TestEnv::backend().data("purchases")["purchases"][0]["name"];
            TestEnv::backend().data("purchases")["purchases"].push_back(made);
            ++expected;
        }
        if (lookalike != "supplier") {
            // The hand-made one names our supplier.
            for (const Json &c : TestEnv::backend().data("customers")["customers"])
                if (jsonText(c, "id") == "7") TestEnv::backend().data("purchases")["purchases"].back()["name"] = c["name"];
        }
        auto *screen = checkOutReplyLost(p, false);  // the request never reached the server
        QVERIFY(screen);
        QCOMPARE(serverPurchases(), expected);
        const int posts = TestEnv::backend().count("POST", "/connector/api/purchases");
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(driver_->route(), QString("/layout"));
        QCOMPARE(ScreenDriver::toast(), translate("purchase_success"));
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), posts + 1);
        QCOMPARE(serverPurchases(), expected + 1);
    }

    // Two identical purchases, the second's answer lost after the server made
    // it; the second checked on the same screen, or typed again after a
    // restart in a form opened minutes later: the check finds the record the
    // server made for it, never the first one's, and sends nothing again; on
    // a server that keeps the client's reference and on one that writes its
    // own. Both purchases on the server once.
    void identicalTwiceSecondUnclear_data() {
        QTest::addColumn<bool>("keepsRefNo");
        QTest::addColumn<bool>("restart");
        QTest::newRow("ref_no kept, checked again") << true << false;
        QTest::newRow("ref_no kept, typed again after a restart") << true << true;
        QTest::newRow("own ref_no, checked again") << false << false;
        QTest::newRow("own ref_no, typed again after a restart") << false << true;
    }
    void identicalTwiceSecondUnclear() {
        QFETCH(bool, keepsRefNo);
        QFETCH(bool, restart);
        backend::TestBackend::Kind kind;
        kind.keepsRefNo = keepsRefNo;
        TestEnv::backend().setKind(kind);
        PurchasesParameters p = purchase({{productRecord(1, "4", "4.4"), 3}});
        const int before = serverPurchases();
        auto *first = openCheckout(p);
        QVERIFY(payCash(first, "12"));
        QVERIFY(ScreenDriver::click(first->checkoutButton()));
        QTRY_COMPARE(driver_->route(), QString("/layout"));
        auto *screen = checkOutReplyLost(p, true);
        QVERIFY(screen);
        QCOMPARE(serverPurchases(), before + 2);
        if (restart) {
            driver_.reset();
            DbProvider::closeDatabase();
            driver_ = std::make_unique<ScreenDriver>();
            p.purchaseDate = "2026-12-03 16:52:00.000";  // the form opened again later
            screen = openCheckout(p);
            QVERIFY(payCash(screen, "12"));
        }
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(driver_->route(), QString("/layout"));
        QCOMPARE(ScreenDriver::toast(), translate("purchase_already_saved"));
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), 2);
        QCOMPARE(serverPurchases(), before + 2);
    }

    // A product without its price texts or unit: the failure, not a spinner.
    void productWithoutUnit() {
        product_list::Data p = productRecord(1, "4", "4.4");
        p.unit.reset();
        auto *screen = openCheckout(purchase({{p, 1}}));
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QTRY_COMPARE(ScreenDriver::messageBarText(), translate("purchase_failed"));
        QVERIFY(!screen->loadingIndicator()->isVisible());
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/purchases"), 0);
    }

    // Opened without a purchase (as the route table test does): a message.
    void withoutPurchase() {
        QVERIFY(driver_->open("/purchase_checkout"));
        QCOMPARE(driver_->page<PurchaseCheckoutScreen>()->shownPage(), QString("no purchase"));
    }

    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        ScreenFixture::useLanguage(language);
        driver_->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(driver_->window()));
        auto *screen = openCheckout(purchase({{productRecord(1, "10.5", "11.55", "Filter coffee 500 g"), 2},
                                              {productRecord(2, "4", "4.4", "Green tea 100 g"), 3},
                                              {productRecord(3, "12.0900", "13.2990", "Oat milk 1 l"), 6}}));
        QVERIFY(ScreenDriver::choose(screen->paymentWay()->box(), QString("Card")));
        ScreenDriver::type(screen->paymentAmount()->field(), "105");
        ScreenDriver::type(screen->cardFields()->number()->field(), "4111111111111111");
        QVERIFY(driver_->shoot("purchase_checkout" + suffix));
    }
};

TILLVORO_TEST(PurchaseCheckoutTest, "purchase_checkout")
#include "tst_purchase_checkout.moc"
