// The amount, quantity, price and percent fields as a cashier types and
// pastes into them, at the business's precisions: an amount takes the
// currency's decimals (without decimals a point may stand, with nothing
// after it), a quantity the quantity's, a price keeps the stored price's own
// (up to 6), a percent two; "," between thousands is dropped; an amount
// longer than an amount can hold is refused with a tip.
#include "apis/system.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/sell.h"
#include "models/system.h"
#include "pages/cart/cart_page.h"
#include "pages/checkout/checkout_screen.h"
#include "pages/pos/cart_summary.h"
#include "pages/pos/pos_screen.h"
#include "states/pos_screen_state.h"
#include "platform_doubles.h"
#include "models/database.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <sys/stat.h>

namespace {
Json cartItem(int productId, int variationId, const Json &taxId, const Json &price) {
    return Json{{"variation_id", variationId}, {"product_id", productId}, {"tax_rate_id", taxId},
                {"discount_type", nullptr},    {"quantity", nullptr},     {"discount_amount", nullptr},
                {"stock_available", 9999},     {"display_name", "P"},     {"product_image_url", ""},
                {"enable_stock", 0},           {"unit_price", price}};
}

// A catalogue row that does not track its stock.
bool addCatalogueRow(int productId, int variationId, const QString &name) {
    QSqlQuery q(DbProvider().database());
    q.prepare("INSERT INTO variations (product_id, variation_id, product_name, display_name, sub_sku, type, "
              "enable_stock, default_sell_price, sell_price_inc_tax) VALUES (?, ?, ?, ?, ?, 'single', 0, 0, 0)");
    for (const QVariant &v : QVariantList{productId, variationId, name, name, QString("SKU%1").arg(variationId)})
        q.addBindValue(v);
    return q.exec();
}

// The business's precisions as the main layout reads them.
void setPrecisions(int currency, int quantity) {
    Json business = System().get("business");
    business[0]["currency_precision"] = currency;
    business[0]["quantity_precision"] = quantity;
    System().replace("business", {System::Row{std::nullopt, dumpJson(business)}});
    Money::setPrecision(currency);
    Helper::quantityPrecisionSetting = quantity;
}

void typeInto(QLineEdit *field, const QString &text) {
    ScreenDriver::clearField(field);
    ScreenDriver::type(field, text);
}

void pasteInto(QLineEdit *field, const QString &text) {
    ScreenDriver::clearField(field);
    QApplication::clipboard()->setText(text);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}
}  // namespace

class AmountFieldsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenDriver> driver_;
    std::shared_ptr<RecordingPrintService> printer_;

    // The cart page of branch 1 with its one line shown: that line's card.
    CartLineCard *openCartOfOneLine() {
        driver_ = std::make_unique<ScreenDriver>();
        if (!driver_->open("/cart", RouteArgument(Json{{"locationId", 1}}))) return nullptr;
        auto *cart = driver_->page<CartPage>();
        if (!cart || !QTest::qWaitFor([&] { return cart->lineCards().size() == 1; }, 3000)) return nullptr;
        return cart->lineCards()[0];
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start());
        QCoro::waitFor(Business().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(PaymentAccounts().get());
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    void cleanup() {
        driver_.reset();
        PrintService::setInstance(nullptr);
        Money::setPrecision(2);
        Helper::quantityPrecisionSetting = 2;
        ScreenFixture::finish();
    }

    // The checkout's payment amount: typed and pasted.
    void paymentAmount_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0, typed decimals") << 0 << false << "12.5" << "12.";
        QTest::newRow("2, typed") << 2 << false << "12.345" << "12.34";
        QTest::newRow("3, typed") << 3 << false << "1.2345" << "1.234";
        QTest::newRow("2, typed with grouping") << 2 << false << "1,000.50" << "1000.50";
        QTest::newRow("2, pasted with grouping") << 2 << true << "1,000.50" << "1000.50";
        QTest::newRow("3, pasted with grouping") << 3 << true << "12,345.678" << "12345.678";
        QTest::newRow("0, pasted with grouping") << 0 << true << "1,000" << "1000";
        // 13 whole digits at 2 decimals are what an amount holds exactly: the 14th is refused
        QTest::newRow("2, too long") << 2 << false << "92233720368547" << "9223372036854";
        QTest::newRow("2, too long pasted") << 2 << true << "9,223,372,036,854,775,807" << "";
    }
    void paymentAmount() {
        QFETCH(int, precision);
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QVERIFY(*Sell().addToCart(cartItem(10, 100, nullptr, 60.0), std::nullopt) > 0);
        setPrecisions(precision, 2);
        driver_ = std::make_unique<ScreenDriver>();
        driver_->open("/layout");
        driver_->navigator()->pushNamed(
            "/checkout", RouteArgument(Helper::argument(1, {.customerId = 1, .discountAmount = 0.0, .discountType = "fixed",
                                                            .invoiceAmount = 60.0, .isQuotation = nullptr,
                                                            .sellId = nullptr, .taxId = nullptr})));
        auto *screen = driver_->page<CheckoutScreen>();
        QVERIFY(screen);
        QVERIFY(QTest::qWaitFor([&] { return !screen->loadingShown() && !screen->paymentCards().isEmpty(); }, 5000));
        QLineEdit *amount = screen->paymentCards()[0].amount;
        if (paste) pasteInto(amount, input);
        else typeInto(amount, input);
        QCOMPARE(amount->text(), shown);
        if (input.size() > 13 && !paste) QTRY_VERIFY(QToolTip::isVisible());
    }

    // The cart page: the quantity takes the quantity's decimals; the price
    // field shows the stored price with its own decimals (43.2366 with 19 %
    // in it is kept as 36.333277, which gives 43.2366 back for 1000 units
    // too), and the line keeps its total when the shown price is typed
    // again.
    void cartFields_data() {
        QTest::addColumn<int>("quantityPrecision");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("kept");
        QTest::newRow("whole quantities") << 0 << "2.5" << "2.";
        QTest::newRow("three decimals") << 3 << "1.1255" << "1.125";
    }
    void cartFields() {
        QFETCH(int, quantityPrecision);
        QFETCH(QString, quantity);
        QFETCH(QString, kept);
        setPrecisions(2, quantityPrecision);
        QVERIFY(addCatalogueRow(10, 100, "Gloves"));
        QVERIFY(*Sell().addToCart(cartItem(10, 100, 1, Json("43.2366")), std::nullopt) > 0);
        CartLineCard *card = openCartOfOneLine();
        QVERIFY(card);
        CartPage *cart = driver_->page<CartPage>();
        QVERIFY(ScreenDriver::click(card->editButton));
        QTRY_VERIFY(card->quantityField->isVisible());
        QCOMPARE(card->unitPriceField->text(), QString("36.333277"));
        typeInto(card->quantityField, quantity);
        QCOMPARE(card->quantityField->text(), kept);
        typeInto(card->unitPriceField, "36.333277");
        QCOMPARE(card->unitPriceField->text(), QString("36.333277"));
        // 43.2366 a unit, whatever the quantity: 2 -> 86.47, 1.125 -> 48.64
        QCOMPARE(Helper::formatCurrency(cart->cubit()->grandTotal()), QString(quantityPrecision == 0 ? "86.47" : "48.64"));
    }

    // A cart line named with markup by the server shows the markup as text,
    // in the line, its tooltip and the opened line: nothing the name names is
    // read (a FIFO would hold the window for good, a picture would be opened).
    void cartLineNameIsText_data() {
        QTest::addColumn<QString>("name");  // %1: a picture file, %2: a FIFO
        QTest::addColumn<QString>("tip");
        QTest::newRow("local picture") << "<img src=\"file://%1\">Gloves" << "<p>&lt;img src=\"file://%1\"&gt;Gloves</p>";
        QTest::newRow("FIFO") << "<img src=\"%2\"> Gloves" << "<p>&lt;img src=\"%2\"&gt; Gloves</p>";
        QTest::newRow("emphasis") << "<b>Gloves</b> & more" << "<p>&lt;b&gt;Gloves&lt;/b&gt; &amp; more</p>";
    }
    void cartLineNameIsText() {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        const QString fifo = TestEnv::dir() + "/name-fifo";
        QFile::remove(fifo);
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString picture = TestEnv::dir() + "/name.png";
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        name.replace("%1", picture).replace("%2", fifo);
        tip.replace("%1", picture).replace("%2", fifo);
        QVERIFY(addCatalogueRow(10, 100, name));
        Json item = cartItem(10, 100, nullptr, 10.0);
        item["display_name"] = ss(name);
        QVERIFY(*Sell().addToCart(item, std::nullopt) > 0);
        CartLineCard *card = openCartOfOneLine();
        QVERIFY(card);
        QLabel *label = card->nameLabel;
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->toolTip(), tip);
        QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), label->toolTip());
        QToolTip::hideText();
        QVERIFY(ScreenDriver::click(card->editButton));
        QTRY_VERIFY(card->quantityField->isVisible());
        QCOMPARE(label->text(), name);
    }

    // The POS discount: an amount at the currency's decimals, a percent with
    // two whatever the currency has (12.5 % at precision 0).
    void posDiscount_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("percent") << "percentage" << "12.5" << "12.5";
        QTest::newRow("amount") << "fixed" << "12.5" << "12.";
    }
    void posDiscount() {
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        setPrecisions(0, 0);
        driver_ = std::make_unique<ScreenDriver>();
        driver_->navigator()->pushPage(new PosScreen);
        QCoreApplication::processEvents();
        auto *pos = driver_->page<PosScreen>();
        QVERIFY(pos);
        pos->state()->cart()->setDiscountType(type);
        QCoreApplication::processEvents();
        QLineEdit *discount = pos->cartSummary()->discountField();
        typeInto(discount, typed);
        QCOMPARE(discount->text(), shown);
    }
};

TILLVORO_TEST(AmountFieldsTest, "amount_fields")
#include "tst_amount_fields.moc"
