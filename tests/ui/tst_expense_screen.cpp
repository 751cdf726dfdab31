// The add-expense form driven like a cashier: the lists as shown, the
// amounts filtered as typed, the summary, the checks under the fields, an
// expense at 15:30:05 sent once with its exact body and the form closed, a
// refusal that keeps everything typed, and Clear Form.
// Pictures: TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a build/tests/ui_tests expense_screen screenshots
#include "apis/system.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "pages/expenses/expense.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "ui/message_bar.h"
#include "ui/screen_frame.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/confirm_dialog.h"
#include "ui/unsettled_write_choice.h"
#include <QLabel>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using backend::Json;
using backend::Override;
using Field = ExpenseState::Field;

namespace {
const QString kApi = QStringLiteral("/connector/api");
const QDateTime kAt(QDate(2026, 1, 27), QTime(15, 30, 5));
}  // namespace

class ExpenseScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenDriver> driver_;

    Expense *form() const { return driver_->page<Expense>(); }
    // The sales list below, the form pushed over it, as the drawer does.
    void openForm() {
        QVERIFY(driver_->open("/sale", RouteArgument(0)));
        QVERIFY(driver_->navigator()->pushNamed("/expense"));
        QVERIFY(form());
        form()->state()->clock = [] { return kAt; };
        QTRY_VERIFY(form()->formShown());
    }
    QString shownText(Field f) const { return form()->choice(f)->currentText(); }
    void fillWaterBill() {
        QVERIFY(ScreenDriver::choose(form()->choice(Field::Location), "Main Street Store"));
        QTRY_VERIFY(form()->choice(Field::Category)->count() > 1);
        QVERIFY(ScreenDriver::choose(form()->choice(Field::Category), "Utilities"));
        QVERIFY(ScreenDriver::choose(form()->choice(Field::SubCategory), "Water"));
        QVERIFY(ScreenDriver::choose(form()->choice(Field::Tax), "VAT 7% (7%)"));
        ScreenDriver::type(form()->expenseAmountField(), "100.25");
        ScreenDriver::type(form()->noteField(), "Quarterly water bill");
        // a part of it paid now
        ScreenDriver::type(form()->paymentAmountField(), "60.5");
        QVERIFY(ScreenDriver::choose(form()->choice(Field::Method), "Card"));
    }
    void save(const QString &name) {
        QVERIFY(ScreenDriver::screenshot(driver_->window(), name));
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue));
        Helper::currencyPrecisionSetting = 2;
        QCoro::waitFor(PaymentAccounts().get());
        driver_ = std::make_unique<ScreenDriver>();
    }
    void cleanup() {
        driver_.reset();
        ScreenFixture::finish();
    }

    // The form as it opens: its texts, the placeholders, the focus on the
    // branch; a method's account follows it; the summary as typed.
    void asShown() {
        openForm();
        QCOMPARE(form()->appBar()->title(), QString("Expenses"));
        QCOMPARE(form()->clearButton()->toolTip(), QString("Clear form"));
        QCOMPARE(shownText(Field::Location), QString("Set location"));
        QCOMPARE(shownText(Field::Tax), QString("Tax rate (0%)"));
        QCOMPARE(shownText(Field::Category), QString("Please select"));
        QCOMPARE(shownText(Field::SubCategory), QString("Please select"));
        QCOMPARE(shownText(Field::Method), QString("Select method"));
        QCOMPARE(shownText(Field::Account), QString("None"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form()->choice(Field::Location)));
        fillWaterBill();
        QCOMPARE(shownText(Field::Account), QString("Main Bank Account"));
        const QList<QPair<QString, QString>> lines{
            {"Expense amount", "€ 100.25"}, {"Tax (7%)", "€ 7.02"}, {"Total", "€ 107.27"}, {"Payment amount", "€ 60.50"}};
        QCOMPARE(form()->summaryLines(), lines);
        // One grid: the fields of the details card stand at even gaps, a
        // field with a check as one without.
        QList<int> tops;
        for (const char *key : {"location", "tax", "expense_categories", "sub_categories", "expense_amount"}) {
            auto *label = form()->findChild<QLabel *>(QString(key) + "Label");
            QVERIFY2(label, key);
            tops << label->mapTo(form(), QPoint(0, 0)).y();
        }
        for (int i = 2; i < tops.size(); ++i) QCOMPARE(tops[i] - tops[i - 1], tops[1] - tops[0]);
        // Submit whole in the window at 1280 x 800 (never cut at its bottom),
        // and also in a lower one.
        for (const QSize size : {QSize(1280, 800), QSize(1024, 600)}) {
            driver_->resize(size);
            QTRY_VERIFY(form()->submitButton()->isVisible());
            QPushButton *submit = form()->submitButton();
            const QRect inWindow(submit->mapTo(submit->window(), QPoint(0, 0)), submit->size());
            QTRY_VERIFY2(submit->window()->rect().contains(inWindow) && submit->visibleRegion().boundingRect() == submit->rect(),
                         qPrintable(QString("submit at %1,%2 in %3x%4").arg(inWindow.x()).arg(inWindow.y())
                                        .arg(size.width()).arg(size.height())));
        }
    }

    // What the amount fields keep of what is typed or pasted.
    void amountFilter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("three decimals typed") << "12.345" << false << "12.34";
        QTest::newRow("two points pasted") << "1.2.3" << true << "1.2";
        QTest::newRow("letters typed") << "abc" << false << "";
    }
    void amountFilter() {
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        QFETCH(QString, kept);
        openForm();
        if (pasted) {
            form()->expenseAmountField()->setFocus();
            form()->expenseAmountField()->insert(text);
        } else {
            ScreenDriver::type(form()->expenseAmountField(), text);
        }
        QCOMPARE(form()->expenseAmountField()->text(), kept);
        QCOMPARE(form()->summaryLines().first().second, QString("€ ") + (kept.isEmpty() ? "0.00" : QString::number(kept.toDouble(), 'f', 2)));
    }

    // Submit with nothing chosen: every message under its field, the focus
    // on the first; nothing sent.
    void checksUnderFields() {
        openForm();
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(form()->message("location"), QString("Please select a location"));
        QCOMPARE(form()->message("category"), QString("Select category"));
        QCOMPARE(form()->message("expense_amount"), QString("Please enter the expense amount"));
        QCOMPARE(form()->message("payment_amount"), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form()->choice(Field::Location)));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 0);
    }

    // An expense at 15:30:05 goes out once with exactly this body; the form
    // closes with "expense_added_successfully". Enter in a field submits.
    void submit() {
        openForm();
        fillWaterBill();
        ScreenDriver::press(form()->paymentAmountField(), Qt::Key_Return);
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        QCOMPARE(ScreenDriver::toast(), QString("Expense added successfully"));
        const QList<backend::Request> sent = TestEnv::backend().requests("POST", kApi + "/expense");
        QCOMPARE(sent.size(), 1);
        // The client's own reference number goes last.
        const QString fixed = QStringLiteral(
            "{\"location_id\":1,\"final_total\":100.25,\"transaction_date\":\"2026-01-27 15:30:05\","
            "\"tax_rate_id\":2,\"additional_notes\":\"Quarterly water bill\",\"expense_category_id\":2,"
            "\"expense_sub_category_id\":6,\"payment\":[{\"amount\":60.5,\"method\":\"card\",\"account_id\":2}],"
            "\"ref_no\":\"TD-");
        const QString body = QString::fromUtf8(sent[0].body);
        QVERIFY2(body.startsWith(fixed) && body.size() == fixed.size() + 14 && body.endsWith(QStringLiteral("\"}")),
                 sent[0].body.constData());
    }

    // A refusal keeps the form and everything typed; sent again it goes through.
    void refusalKeepsForm() {
        openForm();
        fillWaterBill();
        Override o;
        o.status = 422;
        o.body = Override::Body::Json;
        o.json = Json{{"error", Json{{"message", "The given data was invalid."}}}};
        o.times = 1;
        TestEnv::backend().setOverride("POST", kApi + "/expense", o);
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        // The server's own words for what it refused.
        QTRY_COMPARE(ScreenDriver::messageBarText(), QString("The given data was invalid."));
        QTRY_VERIFY(form() && form()->formShown());
        QCOMPARE(form()->expenseAmountField()->text(), QString("100.25"));
        QCOMPARE(form()->paymentAmountField()->text(), QString("60.5"));
        QCOMPARE(form()->noteField()->toPlainText(), QString("Quarterly water bill"));
        QCOMPARE(shownText(Field::SubCategory), QString("Water"));
        QCOMPARE(shownText(Field::Account), QString("Main Bank Account"));
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 2);
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
    }

    // An expense whose answer was lost after the server took it: the form
    // opened again (the screen reopened, or the program started again) shows
    // it as typed and its Submit checks with the server; the press finds it
    // there and the form closes: one expense, one POST. The next form is empty.
    void lostAnswerOfferedAgain_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("screen reopened") << false;
        QTest::newRow("program restarted") << true;
    }
    void lostAnswerOfferedAgain() {
        QFETCH(bool, restart);
        openForm();
        fillWaterBill();
        Override lost;
        lost.applyFirst = true;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", kApi + "/expense", lost);
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(form()->submitButton()->text(), QString("Check with the server"));
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
        driver_->navigator()->pop();
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        if (restart) {
            driver_.reset();
            DbProvider::closeDatabase();
            driver_ = std::make_unique<ScreenDriver>();
        }
        openForm();
        QCOMPARE(form()->submitButton()->text(), QString("Check with the server"));
        QCOMPARE(shownText(Field::Location), QString("Main Street Store"));
        QCOMPARE(shownText(Field::Category), QString("Utilities"));
        QCOMPARE(shownText(Field::SubCategory), QString("Water"));
        QCOMPARE(shownText(Field::Tax), QString("VAT 7% (7%)"));
        QCOMPARE(shownText(Field::Method), QString("Card"));
        QCOMPARE(shownText(Field::Account), QString("Main Bank Account"));
        QCOMPARE(form()->expenseAmountField()->text(), QString("100.25"));
        QCOMPARE(form()->paymentAmountField()->text(), QString("60.5"));
        QCOMPARE(form()->noteField()->toPlainText(), QString("Quarterly water bill"));
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 1);
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
        openForm();
        QCOMPARE(form()->submitButton()->text(), QString("Submit"));
        QCOMPARE(form()->expenseAmountField()->text(), QString());
    }

    // Two identical expenses, one after the other, the second's answer lost
    // after the server made it: the check finds the second, never the first
    // (which this client already holds), on a server that keeps the client's
    // reference and on one that writes its own. Both on the server once.
    void identicalTwiceSecondUnclear_data() {
        QTest::addColumn<bool>("keepsRefNo");
        QTest::newRow("the server keeps ref_no") << true;
        QTest::newRow("the server writes its own ref_no") << false;
    }
    void identicalTwiceSecondUnclear() {
        QFETCH(bool, keepsRefNo);
        backend::TestBackend::Kind kind;
        kind.keepsRefNo = keepsRefNo;
        TestEnv::backend().setKind(kind);
        openForm();
        fillWaterBill();
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        Override lost;
        lost.applyFirst = true;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", kApi + "/expense", lost);
        openForm();
        fillWaterBill();
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(form()->submitButton()->text(), QString("Check with the server"));
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(2));
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 2);
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(2));
    }

    // A send whose answer is lost before the server made it: "Saving…" stands
    // in the form's place while it is under way, then the form is back with
    // what was typed and the bar above it tells of it with "Check with the
    // server", which asks the server first and sends it once.
    void failedSaveOffersRetryOnTheBar() {
        openForm();
        fillWaterBill();
        Override failing;
        failing.drop = true;
        failing.times = 1;
        failing.delayMs = 300;
        TestEnv::backend().setOverride("POST", kApi + "/expense", failing);
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(form()->frame()->shownPage(), QString("working"));
        QCOMPARE(form()->frame()->workingLabel()->text(), QString("Saving…"));
        QTRY_VERIFY(ScreenDriver::messageBar());
        QCOMPARE(ScreenDriver::messageBarText(), ExpenseState::text("write_not_confirmed"));
        QTRY_VERIFY(form()->formShown());
        QCOMPARE(form()->expenseAmountField()->text(), QString("100.25"));
        MessageBar *bar = ScreenDriver::messageBar();
        QCOMPARE(bar->kind(), Notice::Kind::Error);
        QCOMPARE(bar->actionButtons().size(), 1);
        QCOMPARE(bar->actionButtons().first()->text(), QString("Check with the server"));
        QCOMPARE(bar->actionButtons().first()->accessibleName(), QString("Check with the server"));
        QVERIFY(TestEnv::backend().data("expenses").empty());
        QVERIFY(ScreenDriver::click(bar->actionButtons().first()));
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 2);
    }

    // A send whose reply was lost before the server made it, while the
    // server's list cannot be read: within the offer time the press waits
    // for a check and sends nothing; past it the user is asked, told when it
    // was sent, and "Send again" sends it: one expense on the server.
    void lookupsFailingPastTheOfferTime_data() {
        QTest::addColumn<bool>("offerOver");
        QTest::newRow("within the offer time") << false;
        QTest::newRow("past the offer time") << true;
    }
    void lookupsFailingPastTheOfferTime() {
        QFETCH(bool, offerOver);
        openForm();
        fillWaterBill();
        Override lost;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", kApi + "/expense", lost);
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(form()->submitButton()->text(), QString("Check with the server"));
        QVERIFY(TestEnv::backend().data("expenses").empty());
        Override broken;
        broken.status = 500;
        TestEnv::backend().setOverride("GET", kApi + "/expense", broken);
        if (offerOver) BackOfficeWrite::setOfferMs(0);
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        if (!offerOver) {
            QTRY_COMPARE(ScreenDriver::messageBarText(), ExpenseState::text("write_waits_for_check"));
            QVERIFY(!UnsettledWriteChoice::current());
            QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 1);
            return;
        }
        QTRY_VERIFY(UnsettledWriteChoice::current() && UnsettledWriteChoice::current()->isVisible());
        ConfirmDialog *question = UnsettledWriteChoice::current();
        const QString text = question->findChild<QLabel *>("confirmText")->text();
        QVERIFY2(text.startsWith("What the form shows was sent at " + QString(QChar(0x2066)) + day), qPrintable(text));
        QVERIFY2(text.contains("The server could not be asked for a long time whether it has it. Send again: if the "
                               "server has it, it will hold it twice. Drop it: if the server did not get it, it is missing."),
                 qPrintable(text));
        QCOMPARE(question->yesButton()->text(), QString("Send again"));
        QCOMPARE(question->noButton()->text(), QString("Drop it"));
        QVERIFY(ScreenDriver::click(question->yesButton()));
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 2);
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
    }

    // An expense whose answer was lost, on a server without a list of
    // expenses: no check can tell, so the user is asked. Neither answer is
    // the default: the keyboard rests on neither button, Enter chooses
    // nothing and Escape only puts the question off, as the question says.
    // Nothing is sent again and nothing is dropped: the form keeps the
    // expense, and each time it is opened again it asks again, until an
    // answer is clicked.
    void unsettledQuestionWithoutDefault_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void unsettledQuestionWithoutDefault() {
        QFETCH(int, key);
        backend::TestBackend::Kind noLists;
        noLists.extraLists = false;
        TestEnv::backend().setKind(noLists);
        openForm();
        fillWaterBill();
        Override lost;
        lost.applyFirst = true;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", kApi + "/expense", lost);
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(form()->submitButton()->text(), QString("Check with the server"));
        auto question = [] {
            ConfirmDialog *d = UnsettledWriteChoice::current();
            return d && d->isVisible() ? d : nullptr;
        };
        auto ask = [&] {
            if (!ScreenDriver::click(form()->submitButton())) return false;
            return QTest::qWaitFor([&] { return question() != nullptr; }, 15000);
        };
        QVERIFY(ask());
        ConfirmDialog *asked = question();
        for (QPushButton *answer : {asked->yesButton(), asked->noButton()}) {
            QVERIFY(!answer->hasFocus());
            QVERIFY(!answer->isDefault());
        }
        const QString text = asked->findChild<QLabel *>("confirmText")->text();
        QVERIFY2(text.contains("Send again: if the server has it, it will hold it twice. Drop it: if the server did not "
                               "get it, it is missing."),
                 qPrintable(text));
        QVERIFY2(text.endsWith("Close this question to decide later: nothing is sent or dropped, and it is asked again "
                               "at the next check."),
                 qPrintable(text));
        QVERIFY(ScreenDriver::key(key));
        if (key != Qt::Key_Escape) {
            // Enter answered nothing: the question is still up; Escape then puts it off.
            QCoreApplication::processEvents();
            QVERIFY(question());
            QVERIFY(ScreenDriver::key(Qt::Key_Escape));
        }
        QTRY_VERIFY(!question());
        QTRY_COMPARE(ScreenDriver::messageBarText(), ExpenseState::text("write_needs_choice"));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 1);
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
        QCOMPARE(form()->submitButton()->text(), QString("Check with the server"));
        QCOMPARE(form()->expenseAmountField()->text(), QString("100.25"));

        // The form opened again offers the expense and asks again by itself;
        // put off once more, the next opening asks again.
        for (int opening = 0; opening < 2; ++opening) {
            driver_->navigator()->pop();
            QTRY_COMPARE(driver_->route(), QString("/sale"));
            QVERIFY(driver_->navigator()->pushNamed("/expense"));
            QVERIFY(form());
            QVERIFY(QTest::qWaitFor([&] { return question() != nullptr; }, 15000));
            QCOMPARE(form()->expenseAmountField()->text(), QString("100.25"));
            QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 1);
            if (opening == 0) {
                QVERIFY(ScreenDriver::key(Qt::Key_Escape));
                QTRY_VERIFY(!question());
                QTRY_VERIFY(form()->formShown());
                QCOMPARE(form()->submitButton()->text(), QString("Check with the server"));
            }
        }
        QVERIFY(ScreenDriver::click(question()->noButton()));
        QTRY_COMPARE(ScreenDriver::messageBarText(), ExpenseState::text("write_dropped"));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/expense"), 1);
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
    }

    // An expense with nothing paid and no method sends no payment line (no
    // method "name"), and the form closes with the success text, in English
    // and in Arabic.
    void withoutMethod_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void withoutMethod() {
        QFETCH(QString, language);
        ScreenFixture::useLanguage(language);
        openForm();
        QVERIFY(ScreenDriver::choose(form()->choice(Field::Location), form()->choice(Field::Location)->itemText(1)));
        QTRY_VERIFY(form()->choice(Field::Category)->count() > 1);
        QVERIFY(ScreenDriver::choose(form()->choice(Field::Category), form()->choice(Field::Category)->itemText(1)));
        ScreenDriver::type(form()->expenseAmountField(), "40");
        QVERIFY(ScreenDriver::click(form()->submitButton()));
        QTRY_COMPARE(driver_->route(), QString("/sale"));
        QCOMPARE(ScreenDriver::toast(), ExpenseState::text("expense_added_successfully"));
        const QList<backend::Request> sent = TestEnv::backend().requests("POST", kApi + "/expense");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromStdString(sent[0].json["payment"].dump()), QString("[]"));
        QVERIFY(!sent[0].body.contains("\"name\""));
    }

    // Clear Form: every choice to its first entry, the inputs empty, the
    // sub-categories only the placeholder; the lists stay.
    void clearForm() {
        openForm();
        fillWaterBill();
        QVERIFY(ScreenDriver::click(form()->clearButton()));
        QCOMPARE(shownText(Field::Location), QString("Set location"));
        QCOMPARE(shownText(Field::Category), QString("Please select"));
        QCOMPARE(form()->choice(Field::SubCategory)->count(), 1);
        QCOMPARE(shownText(Field::Method), QString("Select method"));
        QCOMPARE(form()->choice(Field::Method)->count(), 5);  // the last branch's methods stay
        QCOMPARE(form()->expenseAmountField()->text(), QString());
        QCOMPARE(form()->noteField()->toPlainText(), QString());
        QCOMPARE(form()->summaryLines().at(2).second, QString("€ 0.00"));
    }

    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, language);
        ScreenFixture::useLanguage(language);
        openForm();
        save("expense_empty" + (language == "en" ? QString() : "_" + language));
        fillWaterBill();
        QVERIFY(ScreenDriver::choose(form()->choice(Field::Tax), form()->choice(Field::Tax)->itemText(4)));
        QVERIFY(ScreenDriver::waitUntilClear(driver_->window()));
        save("expense_filled" + (language == "en" ? QString() : "_" + language));
    }
};

TILLVORO_TEST(ExpenseScreenTest, "expense_screen")
#include "tst_expense_screen.moc"
