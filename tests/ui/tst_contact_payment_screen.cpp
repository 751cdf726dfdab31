// The contact payment screen driven like the shop's staff: pick the customer
// in the search, wait for the due, type the amount, choose the branch and
// submit; what a failed due or a second press leaves; its pictures.
//   TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a ./build/tests/ui_tests contact_payment_screen screenshots
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "apis/system.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/contact_payment/contact_payment.h"
#include "pages/pos/pos_selectors.h"
#include "platform/connectivity.h"
#include "ui/choice_box.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
// The payment endpoint. The tests count the POSTs sent to it and read their bodies to see what the
// screen paid.
const QString kPayment = QStringLiteral("/connector/api/contactapi-payment");

// The customer search: typed, and the first suggestion taken with Enter.
void pickCustomer(ContactPayment *screen, const QString &typed) {
    // The window is activated and focus is awaited before typing, because keys typed into a field
    // without focus would reach no search at all.
    QLineEdit *search = screen->customerField()->searchField();
    search->window()->activateWindow();
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());
    // Cleared first so that a second pick, as in the failed-due test ("zoe" then "nordic"),
    // replaces the earlier name instead of adding to it.
    ScreenDriver::clearField(search);
    ScreenDriver::type(search, typed);
    // Enter is pressed only once the suggestion list is visible. Pressed earlier, there would be
    // no first suggestion for it to take.
    QTRY_VERIFY(screen->customerField()->suggestions()->isVisible());
    ScreenDriver::press(search, Qt::Key_Return);
}
}  // namespace

// Drives the contact payment screen through its search, amount, branch and submit steps, with the
// backend's replies changed by overrides for the failing and slow cases.
class ContactPaymentScreenTest : public QObject {
    Q_OBJECT

    ContactPayment *open(ScreenDriver &d) {
        // The main layout is opened first and the payment screen pushed on top, so the route stack
        // reads "/layout", "/contactPayment" and Home sits under the back arrow. It returns null
        // if no ContactPayment page is found, so callers verify it.
        d.open("/layout");
        d.navigator()->pushNamed("/contactPayment");
        auto *screen = d.page<ContactPayment>();
        if (screen) screen->window()->activateWindow();
        return screen;
    }

private slots:
    void init() {
        // Each test starts from the user-and-catalogue fixture. The payment accounts are awaited
        // before any screen opens, and the backend's customers are put into the local contact
        // store. The test stops here if that insert does not report ok.
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue));
        TestEnv::backend().data("customers")["generated"] = 0;
        QCoro::waitFor(PaymentAccounts().get());
        QVERIFY(Contact().insertContact(TestEnv::backend().data("customers")["customers"]).ok);
    }
    void cleanup() {
        // Overrides go first so that a delay or error status set by one test cannot reach the
        // next. Finishing waits until no modal widget is left open.
        TestEnv::backend().clearOverrides();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        ScreenFixture::finish();
    }

    // The whole road: the due shows, the amount field takes the focus, Enter
    // pays, and a fresh main layout opens in the place of the one before:
    // one Home, no second one under the back arrow.
    void payAsTheStaffDo() {
        ScreenDriver d;
        ContactPayment *screen = open(d);
        QVERIFY(screen);
        QCOMPARE(d.navigator()->routeNames(), (QStringList{"/layout", "/contactPayment"}));
        // A QPointer becomes null when its widget is deleted, so it can later prove the first Home
        // was destroyed rather than kept under the new one.
        QPointer<QWidget> firstHome = d.navigator()->pageAt(0);
        QVERIFY(firstHome);
        QVERIFY(!screen->details()->isVisible());
        QTRY_VERIFY(screen->customerField()->searchField()->hasFocus());
        pickCustomer(screen, "zoe");
        QTRY_VERIFY(screen->details()->isVisible());
        QCOMPARE(screen->dueText()->text(), QString::fromUtf8("€ 250.00"));
        QTRY_VERIFY(screen->amountField()->hasFocus());
        // Three decimals typed, two kept: "12.345" shows as "12.34", and 12.34 is the amount later
        // found in the POST.
        ScreenDriver::type(screen->amountField(), "12.345");
        QCOMPARE(screen->amountField()->text(), QString("12.34"));
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        // With the branch chosen, the method defaults to Cash with the Cash Drawer account.
        // Switching to Card moves the account to Main Bank Account, so the account follows the
        // method.
        QCOMPARE(screen->methodChoice()->currentText(), QString("Cash"));
        QCOMPARE(screen->accountChoice()->currentText(), QString("Cash Drawer"));
        QVERIFY(ScreenDriver::choose(screen->methodChoice(), "Card"));
        QCOMPARE(screen->accountChoice()->currentText(), QString("Main Bank Account"));
        ScreenDriver::press(screen->amountField(), Qt::Key_Return);
        QTRY_COMPARE(d.navigator()->routeNames(), (QStringList{"/layout"}));
        QTRY_VERIFY(firstHome.isNull());
        QVERIFY(d.navigator()->currentPage());
        // pop() fails because nothing lies under the single layout left after the payment.
        QVERIFY(!d.navigator()->pop());
        QCOMPARE(d.navigator()->routeNames(), (QStringList{"/layout"}));
        QCOMPARE(ScreenDriver::toast(), translate("payment_successful"));
        // Exactly one POST. Its body carries the cut amount, the method in the server's lowercase
        // word and the account of the Card choice (id 2).
        const auto log = TestEnv::backend().requests("POST", kPayment);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].json["amount"], Json(12.34));
        QCOMPARE(log[0].json["method"], Json("card"));
        QCOMPARE(log[0].json["account_id"], Json(2));
    }

    // A customer whose due fails after one whose due loaded: the details go,
    // nothing is paid for the first one, and the screen says why in place of
    // the due (never a due of 0), with "retry", which loads it.
    void failedDueHidesTheDetails_data() {
        // Each row runs the test in one language, with the failure reason and the retry button
        // text expected in it.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("retry");
        QTest::newRow("en") << "en" << "The server refused the request." << "Retry";
        QTest::newRow("ar") << "ar" << QString::fromUtf8("رفض الخادم الطلب.") << QString::fromUtf8("إعادة المحاولة");
    }
    void failedDueHidesTheDetails() {
        QFETCH(QString, language);
        QFETCH(QString, reason);
        QFETCH(QString, retry);
        // The language is set before the driver and screen are built, so every label is made in
        // it.
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        ContactPayment *screen = open(d);
        // Before any customer is picked, the due frame shows its prompt page rather than a due.
        QCOMPARE(screen->dueFrame()->shownPage(), QString("prompt"));
        QCOMPARE(screen->dueFrame()->promptLabel()->text(), translate("please_pick_customer"));
        pickCustomer(screen, "zoe");
        QTRY_VERIFY(screen->details()->isVisible());
        ScreenDriver::type(screen->amountField(), "10");
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        backend::Override o;
        o.status = 500;
        // The due request for customer 4 ("nordic", as the end of the test shows) answers 500,
        // while "zoe" was already loaded with an amount and a branch.
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi/4", o);
        pickCustomer(screen, "nordic");
        QTRY_COMPARE(screen->dueFrame()->shownPage(), QString("failed"));
        QCOMPARE(screen->dueFrame()->failedView()->reasonLabel()->text(), reason);
        QCOMPARE(screen->dueFrame()->failedView()->retryButton()->text(), retry);
        QVERIFY(!screen->dueText()->isVisible());
        // A failed due must not fall back to showing a zero amount.
        QVERIFY(!screen->dueText()->text().contains("0.00"));
        QVERIFY(ScreenDriver::toast().isEmpty());
        QVERIFY(!screen->details()->isVisible());
        // The picked name may sit in the search text or in its placeholder, so either is accepted.
        QVERIFY(screen->customerField()->searchField()->placeholderText().startsWith("Nordic Traders AB") ||
                screen->customerField()->searchField()->text().startsWith("Nordic Traders AB"));
        // Submitting now gives the pick-a-customer toast and sends no POST, so the amount and
        // branch typed for "zoe" are not paid.
        QVERIFY(ScreenDriver::click(screen->submitButton()));
        QTRY_COMPARE(ScreenDriver::toast(), translate("please_pick_customer"));
        QCOMPARE(TestEnv::backend().count("POST", kPayment), 0);
        // The override is cleared before Retry, so the repeated due request succeeds and the
        // content page with 1,200.50 comes back.
        TestEnv::backend().clearOverrides();
        QVERIFY(ScreenDriver::click(screen->dueFrame()->failedView()->retryButton()));
        QTRY_VERIFY(screen->details()->isVisible());
        QCOMPARE(screen->dueFrame()->shownPage(), QString("content"));
        QCOMPARE(screen->dueText()->text(), QString::fromUtf8("€ 1,200.50"));
        QCOMPARE(screen->state()->paidCustomerId(), 4);
    }

    // While a due loads nothing can be paid, for this customer or the one
    // before: the button is off, a press and Enter send nothing, and no due
    // is shown; once it is in, the payment goes for that customer.
    void noPaymentWhileTheDueLoads() {
        ScreenDriver d;
        ContactPayment *screen = open(d);
        pickCustomer(screen, "zoe");
        QTRY_VERIFY(screen->details()->isVisible());
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        ScreenDriver::type(screen->amountField(), "10");
        QVERIFY(screen->submitButton()->isEnabled());
        backend::Override slow;
        // An 800 ms delay keeps the due of customer 4 loading long enough for the presses below to
        // land inside the load.
        slow.delayMs = 800;
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi/4", slow);
        pickCustomer(screen, "nordic");
        QTRY_VERIFY(screen->state()->isLoadingDue());
        QCOMPARE(screen->dueFrame()->shownPage(), QString("loading"));
        QVERIFY(!screen->dueText()->isVisible());
        QVERIFY(!screen->submitButton()->isEnabled());
        // A raw mouse click on the disabled button, then Enter in the amount field: both are tried
        // while the due loads.
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        ScreenDriver::press(screen->amountField(), Qt::Key_Return);
        QVERIFY(screen->state()->isLoadingDue());  // still loading: the presses came during the load
        QTRY_VERIFY(screen->details()->isVisible());
        // Once pending work has settled, still no POST exists, so neither press was queued to fire
        // after the load.
        QVERIFY(TestEnv::settle());
        QCOMPARE(TestEnv::backend().count("POST", kPayment), 0);
        QVERIFY(screen->submitButton()->isEnabled());
        // The "10" typed for "zoe" is not carried over to the new customer; the amount has to be
        // typed again.
        QCOMPARE(screen->amountField()->text(), QString());
        ScreenDriver::type(screen->amountField(), "10");
        ScreenDriver::press(screen->amountField(), Qt::Key_Return);
        QTRY_COMPARE(TestEnv::backend().count("POST", kPayment), 1);
        QCOMPARE(TestEnv::backend().requests("POST", kPayment)[0].json["contact_id"], Json(4));
    }

    // Two presses while the first payment is on its way send one payment;
    // an amount above the due says so under the field.
    void secondPressSendsNothing() {
        ScreenDriver d;
        ContactPayment *screen = open(d);
        pickCustomer(screen, "zoe");
        QTRY_VERIFY(screen->details()->isVisible());
        // 300 is above zoe's due of 250.00, so submit shows the amount error under the field
        // instead of paying.
        ScreenDriver::type(screen->amountField(), "300");
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        QVERIFY(ScreenDriver::click(screen->submitButton()));
        QTRY_VERIFY(screen->amountError()->isVisible());
        QCOMPARE(screen->amountError()->text(), translate("enter_valid_payment_amount"));
        ScreenDriver::clearField(screen->amountField());
        ScreenDriver::type(screen->amountField(), "30");
        backend::Override late;
        late.delayMs = 400;
        // The POST is held back 400 ms, so both clicks and the Enter below arrive while the first
        // payment is still on its way.
        TestEnv::backend().setOverride("POST", kPayment, late);
        screen->submitButton()->click();
        screen->submitButton()->click();
        ScreenDriver::press(screen->amountField(), Qt::Key_Return);
        QTRY_COMPARE(d.navigator()->routeNames(), (QStringList{"/layout"}));
        QCOMPARE(TestEnv::backend().count("POST", kPayment), 1);
    }

    // The choices' placeholders in the user's language: no location yet, no
    // method of a branch without methods, no account.
    void placeholderWords_data() {
        // Each row gives one language with its location placeholder, method placeholder and the
        // account's "None" text.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("none");
        QTest::newRow("en") << "en" << "Set location" << "Choose a payment method" << "None";
        QTest::newRow("ar") << "ar" << QString::fromUtf8("تحديد الموقع") << QString::fromUtf8("اختر طريقة الدفع")
                            << QString::fromUtf8("لا شيء");
    }
    void placeholderWords() {
        QFETCH(QString, language);
        QFETCH(QString, location);
        QFETCH(QString, method);
        QFETCH(QString, none);
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        ContactPayment *screen = open(d);
        pickCustomer(screen, "zoe");
        QTRY_VERIFY(screen->details()->isVisible());
        // Index -1 means no location is chosen yet, which is when the placeholder text shows.
        QCOMPARE(screen->locationChoice()->currentIndex(), -1);
        QCOMPARE(screen->locationChoice()->placeholderText(), location);
        QCOMPARE(screen->methodChoice()->placeholderText(), method);
        QCOMPARE(screen->accountChoice()->currentText(), none);
        // Warehouse Outlet has no payment methods, so after it is picked the method stays at -1
        // with its placeholder and the account still reads "None".
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Warehouse Outlet"));
        QCOMPARE(screen->methodChoice()->currentIndex(), -1);
        QCOMPARE(screen->methodChoice()->placeholderText(), method);
        QCOMPARE(screen->accountChoice()->currentText(), none);
    }

    // The rows supply the "language" column fetched below.
    void screenshots_data() { ScreenDriver::languageRows(); }
    void screenshots() {
        QFETCH(QString, language);
        // English pictures carry no suffix ("contact_payment"); any other language adds "_" and
        // its code, such as "contact_payment_ar".
        const QString suffix = language == "en" ? QString() : "_" + language;
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        ContactPayment *screen = open(d);
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "contact_payment" + suffix));
        pickCustomer(screen, "nordic");
        QTRY_VERIFY(screen->details()->isVisible());
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        // 1500 is above nordic's due of 1,200.50, so the second picture shows the amount error
        // under the field.
        ScreenDriver::type(screen->amountField(), "1500");
        QVERIFY(ScreenDriver::click(screen->submitButton()));
        QTRY_VERIFY(screen->amountError()->isVisible());
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "contact_payment_details" + suffix));
    }
};

// Registers the class under "contact_payment_screen", the name given to ui_tests on the command
// line in the header comment.
TILLVORO_TEST(ContactPaymentScreenTest, "contact_payment_screen")
#include "tst_contact_payment_screen.moc"
