// The checkout screen driven as a cashier would: typed amounts, an added
// payment line, shipping, the pending question, the finish, and where it
// leads. Pictures for people to look at:
//   TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a ./build/tests/ui_tests checkout_screen
#include "apis/system.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/payment_database.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "pages/checkout/checkout_screen.h"
#include "platform/connectivity.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "ui/app_bar.h"
#include "ui/custom_snackbar.h"
#include "ui/platform/system_print_service.h"
#include <QFileDialog>
#include <QTemporaryDir>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemView>
#include <QTest>
#include <QToolButton>

namespace {
// Builds the arguments the customer step would pass: customer 1, a fixed discount of 0, no tax and
// no quotation flag. A null sellId stands for a new cart; storedSale passes a stored sale's id to
// reopen it.
Json route(double amount, const Json &sellId = nullptr) {
    return Helper::argument(1, {.customerId = 1, .discountAmount = 0.0, .discountType = "fixed",
                                .invoiceAmount = amount, .isQuotation = nullptr, .sellId = sellId,
                                .taxId = nullptr});
}

// A cart line with 10 in stock and stock tracking on, priced at the given unit price. Quantity and
// discount fields are left null.
Json cartProduct(int productId, int variationId, double price) {
    return Json{{"variation_id", variationId}, {"product_id", productId}, {"tax_rate_id", nullptr},
                {"discount_type", nullptr},    {"quantity", nullptr},     {"discount_amount", nullptr},
                {"stock_available", 10},       {"display_name", "P"},     {"product_image_url", ""},
                {"enable_stock", 1},           {"unit_price", price}};
}

// The stored sales as a JSON array. Tests compare its size before and after finishing to count how
// many sales were saved.
Json sells() { return *SellDatabase().getSells(true); }

// The messages of the snackbars CustomSnackbarManager holds right now. Tests use it to look for a
// notice by its translated text.
QStringList noticeTexts() {
    QStringList out;
    for (const SnackbarData &d : CustomSnackbarManager::snackbars()) out << d.message;
    return out;
}
}  // namespace

// printer_ records print jobs so receipts can be counted. driver_ owns the window and its
// navigator; it is replaced by openCheckout and dropped in cleanup.
class CheckoutScreenTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingPrintService> printer_;
    std::unique_ptr<ScreenDriver> driver_;

    // The screen over the main layout, as the customer step leaves it.
    CheckoutScreen *openCheckout(const Json &arguments) {
        // Each call builds a fresh driver, replacing any earlier one. This lets
        // otherLayoutScreenshots reopen the screen after switching language.
        driver_ = std::make_unique<ScreenDriver>();
        driver_->open("/layout");
        // Checkout is pushed over "/layout", so the stack is layout then checkout. Finishing
        // either replaces the whole stack or lands on a route over the layout.
        driver_->navigator()->pushNamed("/checkout", RouteArgument(arguments));
        auto *screen = driver_->page<CheckoutScreen>();
        if (!screen) return nullptr;
        // Waits up to 5 s for the loading view to go. A screen still loading yields null, so the
        // caller's QVERIFY(screen) fails instead of touching half-built fields.
        if (!QTest::qWaitFor([&] { return !screen->loadingShown(); }, 5000)) return nullptr;
        // One more pass of the event loop, so work queued as loading ended runs before the test
        // reads any field.
        QCoreApplication::processEvents();
        return screen;
    }

    // Clears the field first, so the typed text replaces the old amount rather than adding to it.
    void typeAmount(QLineEdit *field, const QString &text) {
        ScreenDriver::clearField(field);
        ScreenDriver::type(field, text);
    }

    void screenshot(const QString &name) { QVERIFY(driver_->shoot(name)); }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start());
        // Each fetch is awaited before the next, and all of them finish before the cart lines are
        // added and any screen is opened.
        QCoro::waitFor(Business().get());
        QCoro::waitFor(Location().get());
        QCoro::waitFor(Tax().get());
        QCoro::waitFor(PaymentAccounts().get());
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
        // The two lines cost 60 and 40, summing to 100. That matches route(100), so the invoice
        // amount and the cart agree.
        QVERIFY(*Sell().addToCart(cartProduct(10, 100, 60.0), std::nullopt) > 0);
        QVERIFY(*Sell().addToCart(cartProduct(11, 110, 40.0), std::nullopt) > 0);
    }
    void cleanup() {
        // Precision goes back to 2 here as well, because a failing check in precisionThree returns
        // before its own reset.
        Money::setPrecision(2);
        // Waits up to 8 s for notices to leave. Otherwise a snackbar from this test could satisfy
        // noticeTexts in the next one.
        QTRY_VERIFY_WITH_TIMEOUT(CustomSnackbarManager::snackbars().isEmpty(), 8000);
        driver_.reset();
        PrintService::setInstance(nullptr);
        ScreenFixture::finish();
    }

    // A new cart: two payment lines and shipping, one save, one upload, the
    // receipt, and the whole stack replaced by "/layout".
    void newCart() {
        auto &server = TestEnv::backend();
        CheckoutScreen *screen = openCheckout(route(100));
        QVERIFY(screen);
        QCOMPARE(screen->paymentCards().size(), qsizetype(1));
        QVERIFY(!screen->paymentCards()[0].remove);  // the first line stays
        QCOMPARE(screen->paymentCards()[0].amount->text(), QString("100.00"));
        // Focus lands on the first amount once the screen is shown, so the test waits for it
        // rather than checking at once.
        QTRY_COMPARE(screen->window()->focusWidget(), static_cast<QWidget *>(screen->paymentCards()[0].amount));  // the cashier types the amount first

        ScreenDriver::type(screen->paymentCards()[0].amount, "70");  // replaces the selected amount
        QCOMPARE(screen->paymentCards()[0].amount->text(), QString("70"));
        QVERIFY(ScreenDriver::click(screen->addPaymentButton()));
        QCOMPARE(screen->paymentCards().size(), qsizetype(2));
        QTRY_VERIFY(screen->paymentCards()[1].method->isVisible());
        QVERIFY(screen->paymentCards()[1].remove);
        // The added line offers the remainder: 100 − 70 = 30.00.
        QCOMPARE(screen->paymentCards()[1].amount->text(), QString("30.00"));  // the rest
        QVERIFY(ScreenDriver::choose(screen->paymentCards()[1].method, "Card"));
        // Choosing "Card" selects that method's account; it is stored later as account_id 2.
        QCOMPARE(screen->paymentCards()[1].account->currentText(), QString("Main Bank Account"));
        typeAmount(screen->paymentCards()[1].amount, "30.345");
        // Extra decimals are cut to the currency precision: 30.345 is shown as 30.34, not rounded
        // up.
        QCOMPARE(screen->paymentCards()[1].amount->text(), QString("30.34"));
        typeAmount(screen->shippingChargesField(), "10");
        ScreenDriver::type(screen->sellNoteField(), "gift wrap");
        // Tile 0 is the total: 100 invoice + 10 shipping = 110.00, after the currency symbol and a
        // space.
        QCOMPARE(screen->tile(0)->valueText(), screen->cubit()->state().symbol + " " + QString::number(110) + ".00");
        // Paid so far is 70 + 30.34 = 100.34 against 110, so 9.66 is still due. Tile 3 turns red
        // and tile 2 stays dark.
        QCOMPARE(screen->tile(3)->valueColor(), QColor(0xD3, 0x2F, 0x2F));  // 9.66 still due
        QCOMPARE(screen->tile(2)->valueColor(), QColor(0x2B, 0x33, 0x3D));

        // a balance is left: the question comes, "cancel" changes nothing
        QVERIFY(ScreenDriver::click(screen->finishButton()));
        // With a balance left, finishing asks first. Answering "no" must leave the route unchanged
        // and store nothing.
        QVERIFY(ScreenDriver::waitForDialog());
        QVERIFY(ScreenDriver::answer("confirmNo"));
        QVERIFY(TestEnv::settle());
        QCOMPARE(driver_->route(), QString("/checkout"));
        QCOMPARE(sells().size(), size_t(0));

        typeAmount(screen->paymentCards()[1].amount, "40.50");
        QCOMPARE(screen->tile(3)->valueColor(), QColor(0x2B, 0x33, 0x3D));
        // Now 70 + 40.50 = 110.50 against 110. Nothing is due, and 0.50 is change, so the red
        // moves to tile 2.
        QCOMPARE(screen->tile(2)->valueColor(), QColor(0xD3, 0x2F, 0x2F));  // 0.50 to give back
        screenshot("checkout");
        // Return in the last amount field finishes directly. No balance remains, so no question
        // appears.
        ScreenDriver::press(screen->paymentCards()[1].amount, Qt::Key_Return);  // Enter finishes
        QTRY_COMPARE_WITH_TIMEOUT(driver_->route(), QString("/layout"), 5000);
        // A depth of 1 shows the whole stack was replaced by "/layout", not just popped back to
        // it.
        QCOMPARE(driver_->navigator()->depth(), 1);

        const Json saved = sells();
        QCOMPARE(saved.size(), size_t(1));
        QCOMPARE(saved[0]["invoice_amount"], Json("110.00"));
        QCOMPARE(saved[0]["shipping_charges"], Json("10"));
        QCOMPARE(saved[0]["sale_note"], Json("gift wrap"));
        // The change is stored without trailing zeros ("0.5"), while invoice_amount keeps two
        // decimals.
        QCOMPARE(saved[0]["change_return"], Json("0.5"));
        QCOMPARE(saved[0]["is_synced"], Json(1));
        QCOMPARE(server.count("POST", "/connector/api/sell"), 1);
        QCOMPARE(server.saleCount(), 1);
        const Json payments = *PaymentDatabase().getPaymentLineByReturnValue(saved[0]["id"].get<qint64>(), 0);
        QCOMPARE(payments.size(), size_t(2));
        QCOMPARE(payments[1]["method"], Json("card"));
        QCOMPARE(payments[1]["account_id"], Json(2));
        // One receipt is recorded because print_invoice is left ticked; pdfToChosenFolder unticks
        // it to take the PDF path instead.
        QCOMPARE(printer_->jobs.size(), qsizetype(1));
    }

    // The wheel turned over a closed drop-down keeps its choice (Cash stays
    // Cash while the cashier scrolls the page); from its list it changes.
    void wheelKeepsChoice_data() { ScreenDriver::languageRows(); }
    void wheelKeepsChoice() {
        QFETCH(QString, language);
        ScreenFixture::useLanguage(language);
        CheckoutScreen *screen = openCheckout(route(100));
        // Wheel turns of one, two, minus one and minus three notches over the closed box must keep
        // "Cash". Only a pick from its list may change it.
        QComboBox *method = screen->paymentCards()[0].method;
        QTRY_VERIFY(method->isVisible());
        QVERIFY(method->count() >= 2);
        QVERIFY(ScreenDriver::choose(method, "Cash"));
        for (int notches : {1, 2, -1, -3}) {
            ScreenDriver::wheel(method, notches);
            QCOMPARE(method->currentText(), QString("Cash"));
        }
        // The list stayed closed, so the wheel reached the box itself and not its popup.
        QVERIFY(!method->view()->isVisible());
        QVERIFY(ScreenDriver::choose(method, "Card"));
        QCOMPARE(method->currentText(), QString("Card"));
        ScreenDriver::wheel(method, -1);
        QCOMPARE(method->currentText(), QString("Card"));
    }

    // A stored sale reached with "sellId": its lines are shown, it is
    // updated (PUT), never stored again, and the stack goes to "/sale".
    void storedSale() {
        auto &server = TestEnv::backend();
        qint64 sellId = 0;
        {
            // A cubit used without a screen makes a sale paying 30 of 100, leaving 70 pending. The
            // block destroys it before the screen reopens that sale.
            CheckoutCubit first;
            QCoro::waitFor(first.init(route(100)));
            first.updatePaymentAmount(0, "30");
            QCoro::waitFor(first.finishInvoice());
            sellId = first.state().sellId.value_or(0);
        }
        QVERIFY(sellId > 0);
        CheckoutScreen *screen = openCheckout(route(100, sellId));
        QVERIFY(screen);
        QCOMPARE(screen->paymentCards().size(), qsizetype(1));
        // The stored payment comes back as the only line, showing 30.00.
        QCOMPARE(screen->paymentCards()[0].amount->text(), QString("30.00"));
        QVERIFY(ScreenDriver::click(screen->addPaymentButton()));
        QTRY_VERIFY(screen->paymentCards()[1].amount->isVisible());
        // 30 stored + 70 typed covers the 100, so finishing asks nothing.
        typeAmount(screen->paymentCards()[1].amount, "70");
        QVERIFY(ScreenDriver::click(screen->finishButton()));  // nothing due: no question
        QTRY_COMPARE_WITH_TIMEOUT(driver_->route(), QString("/sale"), 5000);
        // The sales list, over the main layout: its back arrow leads there.
        QCOMPARE(driver_->navigator()->routeNames(), (QStringList{"/layout", "/sale"}));
        QToolButton *back = nullptr;
        // The button is fetched again on each try, because the app bar's back button may only
        // become visible after the event loop runs.
        QTRY_VERIFY((back = driver_->navigator()->currentPage()->findChild<AppBar *>()->backButton()) && back->isVisible());
        QVERIFY(ScreenDriver::click(back));
        QTRY_COMPARE(driver_->route(), QString("/layout"));

        QCOMPARE(sells().size(), size_t(1));
        QCOMPARE(server.saleCount(), 1);
        // Still one POST, from the first save; the update is sent as one PUT, and "\\d+" stands
        // for the sale's id in the path.
        QCOMPARE(server.count("POST", "/connector/api/sell"), 1);
        QCOMPARE(server.count("PUT", "/connector/api/sell/\\d+"), 1);
        const Json row = (*SellDatabase().getSellBySellId(sellId))[0];
        // Pending drops from 70 to 0.00 after the update, and the row is marked sent.
        QCOMPARE(row["pending_amount"], Json("0.00"));
        QCOMPARE(row["is_synced"], Json(1));
    }

    // An upload that fails: the sale stays saved and unsynced, a notice says
    // so, and the checkout goes on.
    void failingUpload() {
        auto &server = TestEnv::backend();
        // Every POST of a sale answers 503 with a JSON message.
        backend::Override failing;
        failing.status = 503;
        failing.body = backend::Override::Body::Json;
        failing.json = Json{{"message", "Service Unavailable"}};
        server.setOverride("POST", "/connector/api/sell", failing);
        CheckoutScreen *screen = openCheckout(route(100));
        QVERIFY(screen);
        // The default amount already covers 100, so no question comes before the upload.
        QVERIFY(ScreenDriver::click(screen->finishButton()));
        QTRY_COMPARE_WITH_TIMEOUT(driver_->route(), QString("/layout"), 5000);
        QVERIFY(noticeTexts().contains(translate("sale_saved_not_sent")));
        const Json saved = sells();
        QCOMPARE(saved.size(), size_t(1));
        // The sale is kept locally but marked unsent (is_synced 0), and the server holds none.
        QCOMPARE(saved[0]["is_synced"], Json(0));
        QCOMPARE(server.saleCount(), 0);
    }

    // A save that fails (no line in the cart) says so and stays with the
    // typed payments; a double press saves once.
    void failedSaveAndDoublePress() {
        // An empty cart makes the save fail, so the screen must stay on "/checkout" with its
        // loading view gone.
        QVERIFY(*Sell().resetCart());
        CheckoutScreen *screen = openCheckout(route(100));
        QVERIFY(screen);
        typeAmount(screen->paymentCards()[0].amount, "100");
        QVERIFY(ScreenDriver::click(screen->finishButton()));
        QTRY_VERIFY(!noticeTexts().isEmpty());
        QCOMPARE(driver_->route(), QString("/checkout"));
        QVERIFY(!screen->loadingShown());
        // The typed "100" survives the failure, redisplayed with two decimals.
        QCOMPARE(screen->paymentCards()[0].amount->text(), QString("100.00"));  // the typed amount is kept
        QVERIFY(printer_->jobs.isEmpty());

        // A line is added back so the next save can succeed.
        QVERIFY(*Sell().addToCart(cartProduct(10, 100, 60.0), std::nullopt) > 0);
        QTRY_VERIFY(screen->finishButton()->isVisible());
        QPushButton *finish = screen->finishButton();
        QVERIFY(ScreenDriver::click(finish));
        // A second press is sent only while the button is still visible. One sale and one POST
        // must come of it.
        if (finish->isVisible()) ScreenDriver::click(finish);
        QTRY_COMPARE_WITH_TIMEOUT(driver_->route(), QString("/layout"), 5000);
        QCOMPARE(sells().size(), size_t(1));
        QCOMPARE(TestEnv::backend().count("POST", "/connector/api/sell"), 1);
    }

    // Right to left in Arabic, and a narrow window with the totals under the
    // payments (pictures only).
    void otherLayoutScreenshots() {
        ScreenFixture::useLanguage("ar");
        // 1250.5 is the invoice amount, so the tiles show four-digit values in Arabic.
        CheckoutScreen *screen = openCheckout(route(1250.5));
        QVERIFY(screen);
        typeAmount(screen->paymentCards()[0].amount, "1000");
        // The date in the format's order (day, month, year, then the time as
        // hours:minutes), not the sections turned round.
        const QString shown = screen->dateField()->text();
        const QString at = screen->dateField()->time().toString("HH:mm");
        const QString arabicTime = QLocale(QLocale::Arabic).toString(screen->dateField()->time(), "HH:mm");
        // The time may appear in Arabic-Indic or Latin digits, so either form passes. It must end
        // the text, after the date.
        QVERIFY2(shown.endsWith(arabicTime) || shown.endsWith(at), qPrintable(shown));
        // The day must come first, in either digit form. That shows the sections were not reversed
        // by the right-to-left layout.
        QVERIFY2(shown.startsWith(QLocale(QLocale::Arabic).toString(screen->dateField()->date(), "dd")) ||
                     shown.startsWith(screen->dateField()->date().toString("dd")),
                 qPrintable(shown));
        screenshot("checkout_ar");
        ScreenFixture::useLanguage("en");
        // The driver is dropped before reopening, so the English screen is built fresh.
        driver_.reset();
        screen = openCheckout(route(1250.5));
        QVERIFY(screen);
        // At 820 px wide the totals sit under the payments; only a picture is taken, with no
        // checks.
        driver_->resize({820, 1000});
        screenshot("checkout_narrow");
    }

    // "print_invoice" unticked: the receipt is shared as a PDF through the
    // system's save dialog. The file lands where the cashier chose and the
    // checkout finishes; a cancelled dialog finishes too.
    void pdfToChosenFolder_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    void pdfToChosenFolder() {
        QFETCH(bool, save);
        // The system print service replaces the recorder, so unticking print_invoice leads to a
        // real file dialog.
        PrintService::setInstance(std::make_shared<SystemPrintService>());
        CheckoutScreen *screen = openCheckout(route(100));
        QVERIFY(screen);
        // Space toggles the focused check box off; the cubit's state must follow.
        ScreenDriver::press(screen->printInvoiceBox(), Qt::Key_Space);  // unticked
        QVERIFY(!screen->cubit()->state().printInvoice);
        QTemporaryDir chosen;
        const QString target = chosen.filePath("receipt for the customer.pdf");
        QVERIFY(ScreenDriver::click(screen->finishButton()));
        QFileDialog *dialog = nullptr;
        // Polls the top-level widgets for up to 10 s until a visible QFileDialog appears.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) dialog = d;
                return dialog != nullptr;
            },
            10000));
        // The name field is found by object name; a null result fails the check.
        QLineEdit *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        if (save) {
            ScreenDriver::clearField(name);
            ScreenDriver::type(name, target);
            ScreenDriver::press(name, Qt::Key_Return);
        } else {
            ScreenDriver::press(name, Qt::Key_Escape);
        }
        // Both branches must end on "/layout" with one sale stored. A cancelled dialog does not
        // block the finish.
        QTRY_COMPARE_WITH_TIMEOUT(driver_->route(), QString("/layout"), 8000);
        QCOMPARE(sells().size(), size_t(1));
        QCOMPARE(QFileInfo::exists(target), save);
        if (save) {
            QFile pdf(target);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            // The file's first five bytes must be the PDF header.
            QVERIFY(pdf.read(5) == "%PDF-");
        }
    }

    // A business whose currency has three decimals, in English and Arabic:
    // the fields take three decimals, the tiles show them, and paying the
    // shown balance on a second line settles the sale.
    void precisionThree_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void precisionThree() {
        QFETCH(QString, language);
        Json business = System().get("business");
        // The stored business row is rewritten with precision 3, and Money is switched to match,
        // before the screen opens.
        business[0]["currency_precision"] = 3;
        System().replace("business", {System::Row{std::nullopt, dumpJson(business)}});
        Money::setPrecision(3);
        ScreenFixture::useLanguage(language);
        CheckoutScreen *screen = openCheckout(route(590.933));
        QVERIFY(screen);
        const QString symbol = screen->cubit()->state().symbol + QLatin1Char(' ');
        QCOMPARE(screen->paymentCards()[0].amount->text(), QString("590.933"));
        QCOMPARE(screen->tile(0)->valueText(), symbol + "590.933");
        typeAmount(screen->paymentCards()[0].amount, "542.99");
        // Paying 542.99 of 590.933 leaves 47.943 due, shown with three decimals.
        QCOMPARE(screen->tile(3)->valueText(), symbol + "47.943");
        QVERIFY(ScreenDriver::click(screen->addPaymentButton()));
        QTRY_COMPARE(screen->paymentCards().size(), qsizetype(2));
        typeAmount(screen->paymentCards()[1].amount, "47.9439");
        // 47.9439 is cut to 47.943, which settles the balance exactly: 0.000, in the dark colour.
        QCOMPARE(screen->paymentCards()[1].amount->text(), QString("47.943"));
        QCOMPARE(screen->tile(3)->valueText(), symbol + "0.000");
        QCOMPARE(screen->tile(3)->valueColor(), QColor(0x2B, 0x33, 0x3D));
        screenshot("checkout_precision3_" + language);
        ScreenDriver::press(screen->paymentCards()[1].amount, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(driver_->route(), QString("/layout"), 5000);
        const Json saved = sells();
        QCOMPARE(saved.size(), size_t(1));
        QCOMPARE(saved[0]["invoice_amount"], Json("590.933"));
        // Both amounts are stored with three decimals: "590.933" and "0.000".
        QCOMPARE(saved[0]["pending_amount"], Json("0.000"));
        Money::setPrecision(2);
    }
};

TILLVORO_TEST(CheckoutScreenTest, "checkout_screen")
#include "tst_checkout_screen.moc"
