// The purchase screens driven as the shop's staff would: the purchases list
// with its badges, the add-purchase form (choices, the date popup, the
// required choices, a failed load and its retry), the product picker (pages
// while scrolling, "add", "+", "−", the stock cap, "next") and the checkout,
// against the test back end.
//
// Pictures of the four screens, in English and Arabic:
//   TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a -s "-screen 0 1600x1000x24"
//     env QT_QPA_PLATFORM=xcb build/tests/ui_tests purchase_screens screenshots
// (one command line)
#include "later_page_check.h"
#include "purchase_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "locale/my_localizations.h"
#include "pages/purchases/add_purchases_screen.h"
#include "pages/purchases/products_selection_screen.h"
#include "pages/purchases/purchase_controls.h"
#include "pages/purchases/purchases_screen.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
using backend::Override;

// n products of the fixture's first, sold at branch 1, with prices and stock.
void serveProducts(int n) {
    purchasefixture::serveProducts(n, [](int i) { return i == 1 ? "10.5000" : i == 2 ? "4" : "2.2500"; },
                          [](int i) { return i == 2 ? "3.0000" : "40.0000"; });
}
}  // namespace

class PurchaseScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenDriver> driver_;

    // The product picker of a purchase of supplier 7 at the first branch.
    ProductsSelectionScreen *openPicker() {
        PurchasesParameters header;
        header.supplierId = "7";
        header.locationId = 1;
        header.purchaseState = "received";
        driver_->open("/products_selection", RouteArgument::of(header));
        return driver_->page<ProductsSelectionScreen>();
    }

    AddPurchasesScreen *openForm() {
        driver_->open("/add_purchases");
        auto *form = driver_->page<AddPurchasesScreen>();
        if (!form || !QTest::qWaitFor([&] { return form->shownPage() == "form"; }, 5000)) return nullptr;
        return form;
    }
    bool fillForm(AddPurchasesScreen *form) {
        return ScreenDriver::choose(form->supplier()->box(), "Fjord Supplies AS") &&
               ScreenDriver::choose(form->location()->box(), "Main Street Store") &&
               ScreenDriver::choose(form->status()->box(), translate("received"));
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

    // The list: one card per purchase with its texts as sent; a green badge
    // only for "paid", at the top right in English and the top left in Arabic.
    void list_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void list() {
        QFETCH(QString, language);
        ScreenFixture::useLanguage(language);
        Json &purchases = TestEnv::backend().data("purchases")["purchases"];
        purchases[2]["payment_status"] = "awaiting_approval";  // no translation: shown as it is
        QVERIFY(driver_->open("/purchases"));
        auto *screen = driver_->page<PurchasesScreen>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->shownPage(), QString("list"));
        const auto cards = screen->cards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(screen->appBar()->title(), translate("purchases"));
        QCOMPARE(cards[0]->title()->text(), QString("Mr Dana Demo"));
        QCOMPARE(cards[1]->subtitle()->text(), QString("PO2026/0002"));
        // the server's "89.1250" as every amount is shown
        QCOMPARE(cards[1]->total()->text(), QString::fromUtf8("€ 89.13"));
        QCOMPARE(cards[0]->badge()->text(), translate("paid"));
        QCOMPARE(cards[2]->badge()->text(), QString("awaiting_approval"));
        QCOMPARE(cards[0]->badge()->property("badgeColor").value<QColor>(), QColor(0x8B, 0xC3, 0x4A));
        QCOMPARE(cards[1]->badge()->property("badgeColor").value<QColor>(), QColor(0xFF, 0xAB, 0x40));
        const QRect badge = cards[0]->badge()->geometry();
        QCOMPARE(badge.top(), 4);
        if (language == "en") QCOMPARE(badge.right(), cards[0]->width() - 6);
        else QCOMPARE(badge.left(), 5);
        // The floating button covers no card (its total and badge) wherever
        // the list is scrolled: the cards keep out of its column.
        const auto clearOfTheButton = [screen, &cards] {
            const QRect button(screen->addButton()->mapTo(screen, QPoint(0, 0)), screen->addButton()->size());
            for (PurchaseWidget *card : cards) {
                const QRect at(card->mapTo(screen, QPoint(0, 0)), card->size());
                if (at.width() < 200 || !(at.right() < button.left() || at.left() > button.right())) return false;
            }
            return true;
        };
        QTRY_VERIFY(clearOfTheButton());
        QVERIFY(ScreenDriver::click(screen->addButton()));
        QCOMPARE(driver_->route(), QString("/add_purchases"));
    }

    // A failed list says why; "retry" reads it again.
    void listFails() {
        Override o;
        o.status = 500;
        o.times = 1;
        TestEnv::backend().setOverride("GET", "/connector/api/purchases", o);
        QVERIFY(driver_->open("/purchases"));
        auto *screen = driver_->page<PurchasesScreen>();
        QTRY_COMPARE(screen->shownPage(), QString("failed"));
        QCOMPARE(screen->failedView()->reasonLabel()->text(), QString("The server refused the request."));
        QCOMPARE(screen->failedView()->detailLabel()->text(), QChar(0x2068) + QString("500 Internal Server Error") + QChar(0x2069));
        QVERIFY(ScreenDriver::click(screen->failedView()->retryButton()));
        QTRY_COMPARE(screen->shownPage(), QString("list"));
    }

    // The suppliers' names keep their own order in a right-to-left list
    // (a final dot stays at the end); the purchase's status reads in the
    // user's language.
    void namesInRightToLeft_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("ordered");
        QTest::newRow("en") << "en" << QString() << QString() << "Ordered";
        QTest::newRow("ar") << "ar" << QString(QChar(0x2068)) << QString(QChar(0x2069)) << QString::fromUtf8("مطلوب");
    }
    void namesInRightToLeft() {
        QFETCH(QString, language);
        QFETCH(QString, open);
        QFETCH(QString, close);
        QFETCH(QString, ordered);
        ScreenFixture::useLanguage(language);
        AddPurchasesScreen *form = openForm();
        QVERIFY(form);
        QTRY_COMPARE(form->shownPage(), QString("form"));
        QStringList suppliers;
        for (int i = 0; i < form->supplier()->box()->count(); ++i) suppliers << form->supplier()->box()->itemText(i);
        QVERIFY2(suppliers.contains(open + "Fjord Supplies AS" + close), qPrintable(suppliers.join(" | ")));
        QStringList statuses;
        for (int i = 0; i < form->status()->box()->count(); ++i) statuses << form->status()->box()->itemText(i);
        QVERIFY2(statuses.contains(open + ordered + close), qPrintable(statuses.join(" | ")));
    }

    // The form: required choices say "not_empty" until chosen; the date
    // popup writes as the wheel turns, "cancel" keeps it; the form is as
    // left when the picker is closed; a failed load offers a retry.
    void form() {
        Override o;
        o.drop = true;
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi", o);
        driver_->open("/add_purchases");
        auto *form = driver_->page<AddPurchasesScreen>();
        QTRY_COMPARE(form->shownPage(), QString("failed"));
        // A dropped connection: no reply at all.
        QCOMPARE(form->failedView()->reasonLabel()->text(), translate("load_failed_no_connection"));
        const int tried = TestEnv::backend().count("GET", "/connector/api/contactapi");
        TestEnv::backend().clearOverrides();
        QVERIFY(ScreenDriver::click(form->failedView()->retryButton()));
        QTRY_COMPARE(form->shownPage(), QString("form"));
        QCOMPARE(form->appBar()->title(), translate("add_purchase"));
        // The hints show the 24-hour clock.
        QCOMPARE(form->purchaseDate()->field()->placeholderText().size(), 19);
        QVERIFY(QDateTime::fromString(form->purchaseDate()->field()->placeholderText(), "yyyy-MM-dd HH:mm:ss").isValid());

        QVERIFY(ScreenDriver::click(form->nextButton()));
        QCOMPARE(driver_->route(), QString("/add_purchases"));
        QVERIFY(form->supplier()->errorLabel()->isVisible());
        QCOMPARE(form->supplier()->errorLabel()->text(), translate("not_empty"));
        QVERIFY(form->location()->errorLabel()->isVisible());
        QVERIFY(form->status()->errorLabel()->isVisible());
        QVERIFY(!form->discountType()->errorLabel()->isVisible());
        QVERIFY(fillForm(form));
        QVERIFY(!form->supplier()->errorLabel()->isVisible());

        QVERIFY(ScreenDriver::click(form->purchaseDate()->field()));
        auto *popup = form->window()->findChild<DateWheelPopup *>();
        QVERIFY(popup && popup->isVisible());
        popup->setDateTime(QDateTime(QDate(2026, 12, 3), QTime(16, 45)));
        QCOMPARE(form->purchaseDate()->field()->text(), QString("2026-12-03 16:45:00.000"));
        QVERIFY(ScreenDriver::click(popup->cancelButton()));
        QTRY_VERIFY(!form->window()->findChild<DateWheelPopup *>());
        QCOMPARE(form->purchaseDate()->field()->text(), QString("2026-12-03 16:45:00.000"));

        ScreenDriver::type(form->shippingCharges()->field(), "12.505");
        QCOMPARE(form->shippingCharges()->field()->text(), QString("12.50"));
        QVERIFY(ScreenDriver::click(form->nextButton()));
        QCOMPARE(driver_->route(), QString("/products_selection"));
        const RouteArgument handed = Navigator::argumentOf(driver_->navigator()->currentPage());
        const PurchasesParameters *header = handed.as<PurchasesParameters>();
        QVERIFY(header);
        QCOMPARE(header->supplierId, QString("7"));
        QCOMPARE(header->locationId, 1);
        QCOMPARE(header->purchaseState, QString("received"));
        QCOMPARE(header->purchaseDate, QString("2026-12-03 16:45:00.000"));
        QCOMPARE(header->shippingCharge, std::optional<QString>("12.50"));
        QVERIFY(driver_->navigator()->pop());
        QCOMPARE(form->supplier()->value(), QString("7"));
        QCOMPARE(form->shippingCharges()->field()->text(), QString("12.50"));
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/contactapi"), tried + 1);
    }

    // The picker: pages read as the list is scrolled; "add", "+" up to the
    // stock, "−" back to "add"; "next" only with a choice, carrying the
    // products in the order first chosen.
    void picker() {
        serveProducts(14);
        AddPurchasesScreen *form = openForm();
        QVERIFY(form);
        QVERIFY(fillForm(form));
        QVERIFY(ScreenDriver::click(form->nextButton()));
        auto *picker = driver_->page<ProductsSelectionScreen>();
        QVERIFY(picker);
        QTRY_COMPARE(picker->shownPage(), QString("list"));
        QTRY_VERIFY(picker->cubit()->count() == 10 || picker->cubit()->count() == 14);
        // "next" holds its place from the start and waits for a choice.
        QVERIFY(picker->nextButton()->isVisible());
        QVERIFY(!picker->nextButton()->isEnabled());
        ProductItem *second = picker->item(1);
        QVERIFY(second);
        QCOMPARE(second->nameLabel()->text(), QString("Product 2"));
        QCOMPARE(second->priceLabel()->text(), QString::fromUtf8("€ 4.00"));
        QCOMPARE(second->stockLabel()->text(), QString("3.00"));
        const QPoint addAt = second->addButton()->mapTo(picker, second->addButton()->rect().center());
        const QRect listBefore = picker->productList()->geometry();
        QVERIFY(ScreenDriver::click(second->addButton()));
        QCOMPARE(second->quantityLabel()->text(), QString("1"));
        QVERIFY(picker->nextButton()->isEnabled());
        // Nothing moved: the list keeps its height, and under the pointer is this row, not "next".
        QCOMPARE(picker->productList()->geometry(), listBefore);
        QCOMPARE(picker->childAt(addAt) == picker->nextButton(), false);
        QVERIFY(second->rect().contains(second->mapFrom(picker, addAt)));
        QVERIFY(ScreenDriver::click(second->increaseButton()));
        QVERIFY(ScreenDriver::click(second->increaseButton()));
        QCOMPARE(second->quantityLabel()->text(), QString("3"));
        QVERIFY(!second->increaseButton()->isVisible());
        QVERIFY(ScreenDriver::click(second->decreaseButton()));
        QVERIFY(second->increaseButton()->isVisible());
        for (int i = 0; i < 5 && picker->cubit()->hasMore(); ++i) {
            ScreenDriver::scrollToEnd(picker->productList());
            (void)QTest::qWaitFor([&] { return picker->cubit()->count() == 14; }, 1000);
        }
        QCOMPARE(picker->cubit()->count(), 14);
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/product"), 2);
        ProductItem *last = picker->item(13);
        QVERIFY(last);
        QVERIFY(ScreenDriver::click(last->addButton()));
        ProductItem *first = picker->item(0);
        QVERIFY(ScreenDriver::click(first->addButton()));
        QVERIFY(ScreenDriver::click(picker->nextButton()));
        QCOMPARE(driver_->route(), QString("/purchase_checkout"));
        const RouteArgument handed = Navigator::argumentOf(driver_->navigator()->currentPage());
        const PurchasesParameters *chosen = handed.as<PurchasesParameters>();
        QVERIFY(chosen && chosen->products);
        QCOMPARE(chosen->products->size(), 3);
        QCOMPARE((*chosen->products)[0].first.name, std::optional<QString>("Product 2"));
        QCOMPARE((*chosen->products)[0].second, 2);
        QCOMPARE((*chosen->products)[1].first.name, std::optional<QString>("Product 14"));
        QCOMPARE((*chosen->products)[2].first.name, std::optional<QString>("Product 1"));
        QCOMPARE(chosen->supplierId, QString("7"));
        // Back in the picker the choice is as it was; taking all out hides "next".
        QVERIFY(driver_->navigator()->pop());
        QCOMPARE(picker->item(1)->quantityLabel()->text(), QString("2"));
        for (int row : {1, 1, 13, 0}) QVERIFY(ScreenDriver::click(picker->item(row)->decreaseButton()));
        QVERIFY(picker->nextButton()->isVisible());
        QVERIFY(!picker->nextButton()->isEnabled());
    }

    // A later page that fails: the rows stay and the screen says why;
    // scrolling does not ask again, the end row's "Retry" does.
    void pickerLaterPageFails() {
        serveProducts(14);
        Override o;
        o.status = 500;
        o.times = 1;
        TestEnv::backend().setOverride("GET", "/connector/api/product?page=2", o);
        // No read by itself after the pause within the test.
        PagedLoader::setRetryPauseMs(600000);
        const auto pauseBack = qScopeGuard([] { PagedLoader::setRetryPauseMs(-1); });
        auto *picker = openPicker();
        QTRY_COMPARE(picker->cubit()->count(), 10);
        ScreenDriver::scrollToEnd(picker->productList());
        QTRY_COMPARE(picker->endText()->text(), QString("Internal Server Error"));
        QCOMPARE(picker->shownPage(), QString("list"));
        QCOMPARE(picker->cubit()->count(), 10);
        QTRY_COMPARE(ScreenDriver::toast(), QString("Internal Server Error"));
        const int asked = TestEnv::backend().count("GET", "/connector/api/product");
        ScreenDriver::wheel(picker->productList()->viewport(), -2);
        ScreenDriver::wheel(picker->productList()->viewport(), 4);
        QVERIFY(TestEnv::settle());
        QCOMPARE(picker->cubit()->count(), 10);
        QVERIFY(ScreenDriver::click(picker->endRow()->retryButton()));
        QTRY_COMPARE(picker->cubit()->count(), 14);
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/product"), asked + 1);
    }

    // A later page that keeps failing is not asked for in a loop; the end
    // row's "Retry" reads it.
    void pickerFailedLaterPageAsksAtMostTwice() {
        serveProducts(14);
        auto *picker = openPicker();
        QVERIFY(picker);
        checkFailingLaterPage({"/connector/api/product", picker->productList(), picker->endRow(),
                               [picker] { return picker->cubit()->count(); }, 10, 14});
    }

    // Opened without a purchase header (as the route table test does): a
    // message, nothing read.
    void withoutHeader() {
        QVERIFY(driver_->open("/products_selection"));
        auto *picker = driver_->page<ProductsSelectionScreen>();
        QVERIFY(picker);
        QCOMPARE(picker->shownPage(), QString("no header"));
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/product"), 0);
    }

    // Pictures of the screens, in English and Arabic.
    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        ScreenFixture::useLanguage(language);
        serveProducts(14);
        driver_->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(driver_->window()));
        QVERIFY(driver_->open("/purchases"));
        QTRY_COMPARE(driver_->page<PurchasesScreen>()->shownPage(), QString("list"));
        QVERIFY(driver_->shoot("purchases" + suffix));
        QVERIFY(ScreenDriver::click(driver_->page<PurchasesScreen>()->addButton()));
        auto *form = driver_->page<AddPurchasesScreen>();
        QTRY_COMPARE(form->shownPage(), QString("form"));
        QVERIFY(driver_->shoot("add_purchase" + suffix));
        QVERIFY(ScreenDriver::click(form->nextButton()));
        QVERIFY(driver_->shoot("add_purchase_missing" + suffix));
        QVERIFY(fillForm(form));
        ScreenDriver::type(form->shippingCharges()->field(), "12.50");
        QVERIFY(ScreenDriver::click(form->purchaseDate()->field()));
        QVERIFY(driver_->shoot("add_purchase_date" + suffix));
        QVERIFY(ScreenDriver::click(form->window()->findChild<DateWheelPopup *>()->okButton()));
        QTRY_VERIFY(!form->window()->findChild<DateWheelPopup *>());
        QVERIFY(ScreenDriver::click(form->nextButton()));
        auto *picker = driver_->page<ProductsSelectionScreen>();
        QTRY_COMPARE(picker->cubit()->count(), 10);
        QVERIFY(ScreenDriver::click(picker->item(1)->addButton()));
        QVERIFY(ScreenDriver::click(picker->item(1)->increaseButton()));
        QVERIFY(ScreenDriver::click(picker->item(0)->addButton()));
        QVERIFY(driver_->shoot("products_selection" + suffix));
    }
};

TILLVORO_TEST(PurchaseScreensTest, "purchase_screens")
#include "tst_purchase_screens.moc"
