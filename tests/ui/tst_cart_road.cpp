// The stored-cart road driven like a cashier: products screen -> cart page
// -> customer step -> quotation, and a stored sale edited through the cart.
// Pictures of the cart page and the customer step are saved when
// TILLVORO_SCREENSHOT_DIR is set.
#include "../core/sale_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "ui/choice_box.h"
#include "platform_doubles.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/product_model.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/variations.h"
#include "pages/brands/brands_screen.h"
#include "pages/cart/cart_page.h"
#include "pages/checkout/checkout_screen.h"
#include "pages/customer/customer_page.h"
#include "pages/products/product_views.h"
#include "pages/products/products.h"
#include "platform/print_service.h"
#include "ui/flip_card.h"
#include "ui/app_bar.h"
#include "ui/app_theme.h"
#include "helpers/helper.h"
#include <QSqlRecord>
#include "ui/paged_list_view.h"
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {
void storeFixtureContacts(int count) {
    Json records = Json::array();
    for (const Json &c : TestEnv::backend().data("customers")["customers"]) {
        if (int(records.size()) >= count) break;
        records.push_back(c);
    }
    QVERIFY(Contact().insertContact(records).ok);
}

void shot(QWidget *window, const QString &name) {
    QVERIFY(ScreenDriver::waitUntilStill(window));
    QVERIFY(ScreenDriver::screenshot(window, name));
}

// Turns the totals card to its back (order discount, tax, customer button).
void showBack(CartPage *cart) {
    if (cart->totalsCard()->showsFront()) QVERIFY(ScreenDriver::click(cart->continueButton()));
    QVERIFY(QTest::qWaitFor([&] { return !cart->totalsCard()->isTurning(); }, 3000));
    QVERIFY(!cart->totalsCard()->showsFront());
}

Json sqlRows(const QString &sql) {
    QSqlQuery q(DbProvider().database());
    Json out = Json::array();
    if (!q.exec(sql)) return out;
    while (q.next()) {
        Json row = Json::object();
        for (int i = 0; i < q.record().count(); ++i) row[ss(q.record().fieldName(i))] = ss(q.value(i).toString());
        out.push_back(row);
    }
    return out;
}
}  // namespace

class CartRoadTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingPrintService> printer_;

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue, {}));
        storeFixtureContacts(8);
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    void cleanup() {
        PrintService::setInstance(nullptr);
        ScreenFixture::finish();
    }

    // A new cart from the products screen, reached from the categories tab,
    // a quantity typed, an order discount, a new customer (chosen at once),
    // then the cart saved as a quotation, which reaches the server.
    void newCartToQuotation() {
        ScreenDriver d;
        // Keyboard focus needs the active window (under a bare X server too).
        d.window()->activateWindow();
        (void)QTest::qWaitForWindowActive(d.window());
        QVERIFY(d.open("/Categories"));
        auto *categories = d.page<CategoryScreen>();
        QVERIFY(categories && categories->productsTile()->isVisible());
        QCOMPARE(categories->productsTile()->accessibleName(), translate("products"));
        QVERIFY(ScreenDriver::click(categories->productsTile()));
        QVERIFY(QTest::qWaitFor([&] { return d.route() == "/products"; }, 3000));
        auto *products = d.page<Products>();
        QVERIFY(products);
        QVERIFY(ScreenDriver::choose(products->locationChoice(), "Main Street Store"));
        QVERIFY(QTest::qWaitFor([&] { return products->cubit()->rows().size() >= 3; }, 5000));
        // Products with stock for the quantity typed below.
        QList<int> picks;
        for (int i = 0; i < int(products->cubit()->rows().size()) && picks.size() < 2; ++i)
            if (jsonNumber(products->cubit()->rows()[size_t(i)], "stock_available", 0) >= 12) picks << i;
        QCOMPARE(picks.size(), 2);
        for (int i : picks) QVERIFY(ScreenDriver::clickRow(products->productView(), i));
        QVERIFY(ScreenDriver::click(products->cartButton()));
        QVERIFY(QTest::qWaitFor([&] { return d.route() == "/cart"; }, 3000));
        auto *cart = d.page<CartPage>();
        QVERIFY(cart);
        QVERIFY(QTest::qWaitFor([&] { return cart->lineCards().size() == 2; }, 3000));
        QVERIFY(cart->emptyView()->isHidden());

        // Edit: the quantity field takes the focus; the typed text arrives whole.
        CartLineCard *first = cart->lineCards().first();
        QVERIFY(ScreenDriver::click(first->editButton));
        QVERIFY(QTest::qWaitFor([&] { return first->quantityField->hasFocus(); }, 2000));
        QTest::keyClick(first->quantityField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(first->quantityField, "12");
        QCOMPARE(first->quantityField->text(), QString("12"));
        QCOMPARE(cart->lineCards().first(), first);  // the same editor, updated in place
        QVERIFY(first->quantityField->hasFocus());
        const QList<SaleCartLine> lines = cart->cubit()->state().cartLines;
        QCOMPARE(lines[0].quantity->toDouble(), 12.0);
        QCOMPARE(lines[1].quantity->toDouble(), 1.0);
        shot(d.window(), "cart_page_lines");

        // Order discount: 5 fixed off the lines' sum.
        showBack(cart);
        QVERIFY(ScreenDriver::choose(cart->discountTypeChoice(), translate("fixed")));
        ScreenDriver::clearField(cart->discountField());
        ScreenDriver::type(cart->discountField(), "5");
        const Money sum = cart->cubit()->calculateSubTotal();
        const Money five = *Money::parse("5");
        QVERIFY(sum > five);
        QVERIFY(cart->cubit()->grandTotal() == sum - five);
        QVERIFY(cart->grandTotalLabel()->text().endsWith(Helper::formatCurrency(sum - five)));
        shot(d.window(), "cart_page_totals");
        QTRY_VERIFY(cart->customerButton());  // the bar is rebuilt with the new discount, shown from the event loop
        // Enter in the discount field goes on to the customer step.
        ScreenDriver::press(cart->discountField(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return d.route() == "/customer"; }, 3000));
        auto *customer = d.page<CustomerPage>();
        QVERIFY(customer);
        QCOMPARE(Money::read(customer->cubit()->state().arguments, "invoiceAmount"), sum - five);
        QCOMPARE(jsonText(customer->cubit()->state().selectedCustomer, "name"), QString("Walk-In Customer"));
        QCOMPARE(customer->searchField()->placeholderText(), QString("Walk-In Customer"));  // no "( - )" without a mobile
        QVERIFY(customer->quotationButton()->isVisible());
        QVERIFY(customer->checkoutButton());

        // A new customer; afterwards it is the chosen one and can be found.
        QVERIFY(ScreenDriver::click(customer->addCustomerButton()));
        auto *form = qobject_cast<NewCustomerForm *>(d.navigator()->currentPage());
        QVERIFY(form);
        // every field under its name, not a hint alone; the button in sentence case
        for (const char *key : {"first_name", "last_name", "mobile", "city", "zip_code"}) {
            auto *label = form->findChild<QLabel *>(QString(key) + "Label");
            QVERIFY2(label && label->buddy() == form->field(key) && !label->text().isEmpty(), key);
        }
        QCOMPARE(form->addButton()->text(), translate("add_to_contact"));
        QVERIFY(ScreenDriver::screenshot(d.window(), "new_customer_form"));
        QVERIFY(ScreenDriver::click(form->addButton()));
        QVERIFY(form->message("first_name")->isVisible());
        QVERIFY(form->message("mobile")->isVisible());
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/contactapi"), 0);
        ScreenDriver::type(form->field("first_name"), "Nora");  // kept as typed
        QCOMPARE(form->field("first_name")->text(), QString("Nora"));
        ScreenDriver::type(form->field("mobile"), "0555 12a");
        ScreenDriver::press(form->field("mobile"), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return d.route() == "/customer"; }, 5000));
        const auto posted = TestEnv::backend().requests("POST", "/connector/api/contactapi");
        QCOMPARE(posted.size(), 1);
        QCOMPARE(QString::fromUtf8(posted[0].body).contains("\"mobile\":\"0555 12a\""), true);
        QCOMPARE(jsonText(customer->cubit()->state().selectedCustomer, "name"), QString("Nora"));
        QVERIFY(jsonInt(customer->cubit()->state().selectedCustomer, "id").value_or(0) > 0);
        QCOMPARE(customer->searchField()->placeholderText(), QString("Nora (0555 12a)"));
        ScreenDriver::type(customer->searchField(), "Nora");
        QVERIFY(QTest::qWaitFor([&] { return customer->results()->count() == 1; }, 2000));
        // The search is case-sensitive.
        ScreenDriver::clearField(customer->searchField());
        ScreenDriver::type(customer->searchField(), "nora");
        QCOMPARE(customer->results()->count(), 0);
        ScreenDriver::clearField(customer->searchField());
        ScreenDriver::type(customer->searchField(), "Nor");
        ScreenDriver::press(customer->searchField(), Qt::Key_Return);
        QCOMPARE(jsonText(customer->cubit()->state().selectedCustomer, "name"), QString("Nora"));
        shot(d.window(), "customer_step");

        // The quotation: two presses on "save" store one sale.
        QVERIFY(ScreenDriver::click(customer->quotationButton()));
        QVERIFY(QTest::qWaitFor([&] { return customer->quotationDialog() && customer->quotationDialog()->isVisible(); }, 2000));
        // The dialog deletes itself once the quotation is saved: the button is held by a guard.
        QPointer<QPushButton> save = customer->quotationDialog()->saveButton();
        QTest::mouseClick(save, Qt::LeftButton);
        if (save && save->isVisible()) QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return d.route() == "/products"; }, 5000));
        // The next cart starts here; its back arrow leads to the main layout.
        QCOMPARE(d.navigator()->routeNames(), (QStringList{"/layout", "/products"}));
        QTRY_VERIFY(d.navigator()->currentPage()->findChild<AppBar *>()->backButton()->isVisible());
        // The upload's answer stored: the server holds the sale and the local one is marked sent.
        QTRY_COMPARE(TestEnv::backend().saleCount(), 1);
        QTRY_COMPARE(int(sqlRows("SELECT id FROM sell WHERE is_synced = 1").size()), 1);
        const Json sells = sqlRows("SELECT id, is_quotation, status, is_synced, contact_id, pending_amount, invoice_amount FROM sell");
        QCOMPARE(int(sells.size()), 1);
        QCOMPARE(jsonText(sells[0], "is_quotation"), QString("1"));
        QCOMPARE(jsonText(sells[0], "status"), QString("draft"));
        QCOMPARE(jsonText(sells[0], "is_synced"), QString("1"));
        QCOMPARE(jsonText(sells[0], "pending_amount"), jsonText(sells[0], "invoice_amount"));
        QCOMPARE(TestEnv::backend().saleCount(), 1);
        const auto sellPosts = TestEnv::backend().requests("POST", "/connector/api/sell");
        QCOMPARE(sellPosts.size(), 1);
        const Json sent = jsonMember(sellPosts[0].json, "sells");
        QVERIFY(sent.is_array() && sent.size() == 1);
        QCOMPARE(jsonText(sent[0], "is_quotation"), QString("1"));
        QCOMPARE(jsonText(sent[0], "status"), QString("draft"));
        const Json lineRows = sqlRows("SELECT quantity FROM sell_lines WHERE is_completed = 1 ORDER BY id");
        QCOMPARE(int(lineRows.size()), 2);
        QCOMPARE(jsonNumber(lineRows[0], "quantity"), 12.0);
        QVERIFY(printer_->jobs.isEmpty());
    }

    // A stored sale edited through "/cart" -> "/customer": the order values
    // set on the cart survive a dialog, and the sale's customer is chosen
    // although "Walk-In Customer" is in the list.
    void editedSaleKeepsItsCustomer() {
        const Variations::Page page = Variations().get(1, 0);
        QVERIFY(page.outcome.ok && page.rows.size() >= 2);
        Json line = ProductModel().product(page.rows[0]);
        line["quantity"] = 2;
        SaleSave save;
        save.sale = SaleRecord::made(3, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(100), "1_202511", 0, 1,
                                     Money::fromDouble(100), "final", std::nullopt, "2025-01-01 10:00:00");
        save.sale->lines = saletest::chargedLines(Json::array({line}));
        save.sale->payments = {SalePaymentRecord::of(QStringLiteral("cash"), Money::fromDouble(100))};
        const auto saved = Sell().saveSale(save);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const qint64 sellId = saved->sellId;
        const QString customerName = jsonText(Contact().getCustomerDetailById(3), "name");
        QVERIFY(!customerName.isEmpty());

        ScreenDriver d;
        QVERIFY(d.open("/home"));  // the sales list's place below the cart
        QVERIFY(d.open("/cart", RouteArgument(Json{{"locationId", 1}, {"sellId", sellId}, {"is_quotation", 0}})));
        auto *cart = d.page<CartPage>();
        QVERIFY(QTest::qWaitFor([&] { return cart->lineCards().size() == 1; }, 3000));
        showBack(cart);
        ScreenDriver::clearField(cart->discountField());
        ScreenDriver::type(cart->discountField(), "7");
        // A dialog over the page (the delete question, answered "no") keeps what was typed.
        QVERIFY(ScreenDriver::click(cart->lineCards().first()->deleteButton));
        QVERIFY(ScreenDriver::answer("confirmNo"));  // returns once the question has gone
        QCOMPARE(cart->cubit()->state().discountAmount.toDouble(), 7.0);
        QCOMPARE(cart->discountField()->text(), QString("7"));
        QCOMPARE(cart->lineCards().size(), 1);
        QVERIFY(cart->customerButton());
        QVERIFY(ScreenDriver::click(cart->customerButton()));
        QVERIFY(QTest::qWaitFor([&] { return d.route() == "/customer"; }, 3000));
        auto *customer = d.page<CustomerPage>();
        QVERIFY(QTest::qWaitFor([&] { return jsonInt(customer->cubit()->state().selectedCustomer, "id") == 3; }, 2000));
        QCOMPARE(jsonText(customer->cubit()->state().selectedCustomer, "name"), customerName);
        QCOMPARE(jsonNumber(customer->cubit()->state().arguments, "discountAmount"), 7.0);
        // No new quotation from a stored sale.
        QVERIFY(!customer->quotationButton()->isVisible());
        QVERIFY(customer->checkoutButton());
        QCOMPARE(jsonInt(customer->cubit()->checkoutArguments(), "sellId"), std::optional<qint64>(sellId));

        // Back on the cart page: its back arrow leads to the products of that sale.
        QVERIFY(d.navigator()->pop());
        QVERIFY(ScreenDriver::click(cart->appBar()->backButton()));
        QVERIFY(QTest::qWaitFor([&] { return d.route() == "/products"; }, 3000));
        const RouteArgument back = Navigator::argumentOf(d.navigator()->currentPage());
        QVERIFY(back.json());
        QCOMPARE(jsonInt(*back.json(), "sellId"), std::optional<qint64>(sellId));
    }

    // The stored-cart road in English and Arabic, for a person to look at
    // (TILLVORO_SCREENSHOT_DIR, xvfb-run): the cart page, the customer step
    // with its quotation question, the checkout and its balance question.
    void roadScreenshots_data() { ScreenDriver::languageRows(); }
    void roadScreenshots() {
        QFETCH(QString, language);
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("TILLVORO_SCREENSHOT_DIR not set");
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) AppTheme::apply(*app);
        ScreenFixture::useLanguage(language);
        {
            ScreenDriver d;
            QVERIFY(d.open("/layout"));
            QVERIFY(d.navigator()->pushNamed("/products"));
            auto *products = d.page<Products>();
            QVERIFY(products);
            QVERIFY(ScreenDriver::choose(products->locationChoice(), "Main Street Store"));
            QVERIFY(QTest::qWaitFor([&] { return products->cubit()->rows().size() >= 3; }, 5000));
            for (int i : {0, 1}) QVERIFY(ScreenDriver::clickRow(products->productView(), i));
            QVERIFY(ScreenDriver::waitUntilClear(d.window()));
            shot(d.window(), "road_products_" + language);
            QVERIFY(ScreenDriver::click(products->cartButton()));
            QVERIFY(QTest::qWaitFor([&] { return d.route() == "/cart"; }, 3000));
            auto *cart = d.page<CartPage>();
            QVERIFY(QTest::qWaitFor([&] { return cart->lineCards().size() == 2; }, 3000));
            shot(d.window(), "road_cart_" + language);
            showBack(cart);
            shot(d.window(), "road_cart_totals_" + language);
            ScreenDriver::press(cart->discountField(), Qt::Key_Return);
            QVERIFY(QTest::qWaitFor([&] { return d.route() == "/customer"; }, 3000));
            auto *customer = d.page<CustomerPage>();
            shot(d.window(), "road_customer_" + language);
            QVERIFY(ScreenDriver::click(customer->quotationButton()));
            QVERIFY(QTest::qWaitFor([&] { return customer->quotationDialog() && customer->quotationDialog()->isVisible(); }, 2000));
            QVERIFY(ScreenDriver::waitUntilStill(d.window()));
            QImage withDialog = d.window()->grab().toImage();
            {
                QPainter p(&withDialog);
                QWidget *q = customer->quotationDialog();
                p.drawPixmap(d.window()->mapFromGlobal(q->mapToGlobal(QPoint(0, 0))), q->grab());
            }
            QVERIFY(withDialog.save(dir + "/road_quotation_question_" + language + ".png"));
            QTest::keyClick(customer->quotationDialog(), Qt::Key_Escape);
            QTRY_VERIFY(!customer->quotationDialog() || !customer->quotationDialog()->isVisible());
            QTRY_VERIFY(customer->checkoutButton() && customer->checkoutButton()->isVisible());
            QVERIFY(ScreenDriver::click(customer->checkoutButton()));
            QVERIFY(QTest::qWaitFor([&] { return d.route() == "/checkout"; }, 3000));
            auto *checkout = d.page<CheckoutScreen>();
            QVERIFY(checkout);
            QTRY_VERIFY(!checkout->paymentCards().isEmpty());
            QVERIFY(ScreenDriver::click(checkout->addPaymentButton()));
            QTRY_COMPARE(checkout->paymentCards().size(), qsizetype(2));
            shot(d.window(), "road_checkout_" + language);
        }
    }
};

TILLVORO_TEST(CartRoadTest, "cart_road")
#include "tst_cart_road.moc"
