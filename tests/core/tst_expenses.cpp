// The expense form's holder without a window: the payload,
// the choice lists of the settings and the server, the method and account
// linkage, the summary, the checks, and the submission against the test
// back end (exact body, a refusal keeps the form, no answer is told apart).
#include "notice_spy.h"
#include "apis/expenses.h"
#include "apis/system.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/expenses.h"
#include "money.h"
#include "models/system.h"
#include "platform/connectivity.h"
#include "states/expense_state.h"
#include "log_lines.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using backend::Json;
using backend::Override;
using Field = ExpenseState::Field;

namespace {
// Base path of the expense API on the test back end; overrides, request lists and request counts
// are all addressed as a method plus this prefix and an endpoint.
const QString kExpensesApi = QStringLiteral("/connector/api");
// Fixed moment used both as the holder's clock and as Input.at, so transaction_date in every
// compared body is predictable; the non-zero seconds show that the full 24-hour time with seconds
// is sent.
const QDateTime kSpentAt(QDate(2026, 1, 27), QTime(15, 30, 5));

// Turns a field's entries into their display texts in list order through the static entryText, so
// whole lists, placeholders included, compare as plain strings.
QStringList texts(const ExpenseState &s, Field f) {
    QStringList out;
    for (const Json &e : s.entries(f)) out << ExpenseState::entryText(f, e);
    return out;
}
// Position of the first entry whose text matches exactly, or -1 when none does; it rebuilds the
// text list on each call, so it always reflects the current entries.
int indexOf(const ExpenseState &s, Field f, const QString &text) { return int(texts(s, f).indexOf(text)); }
// Reads the notice texts the spy has captured from the holder.
QStringList noticesExpenses(const NoticeSpy &spy) { return spy.texts(); }
}  // namespace

// Each slot starts from a fresh back end prepared by init, and every holder is made inside the
// slot, so no slot sees another's choices or overrides.
class ExpensesTest : public QObject {
    Q_OBJECT

    // A holder opened with the settings of the fixture business.
    std::unique_ptr<ExpenseState> opened() {
        // The clock is set before initialization, so any time the holder reads while opening or
        // submitting is the fixed moment.
        auto s = std::make_unique<ExpenseState>();
        s->clock = [] { return kSpentAt; };
        // waitFor runs the event loop until the opening coroutine finishes, so the returned holder
        // has its lists filled and is no longer loading.
        QCoro::waitFor(s->_initializeData());
        return s;
    }
    // Returns false when the text is not listed, so callers wrap it in QVERIFY and a missing entry
    // fails the slot instead of choosing some other index.
    static bool choose(ExpenseState &s, Field f, const QString &text) {
        const int i = indexOf(s, f, text);
        if (i < 0) return false;
        s.choose(f, i);
        return true;
    }

private slots:
    // English texts are loaded once for the whole run because every compared placeholder, message
    // and notice is the English one; they are cleared again at the end.
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void cleanupTestCase() { AppLocalizations::setCurrent(nullptr); }
    // Runs before each slot: starts the back end with a user and the catalogue, or fails the slot;
    // precision 2 yields the two decimals seen as "100.00" in the summary; the payment accounts
    // are awaited before any holder is opened.
    void init() {
        QVERIFY(TestEnv::start(TestEnv::UserAndCatalogue));
        Helper::currencyPrecisionSetting = 2;
        QCoro::waitFor(PaymentAccounts().get());
    }

    // The payload in its order: tax_rate_id always there, category keys
    // only when not 0, amounts as floating numbers, the 24-hour time.
    void payload_data() {
        // tax, category and sub are ids where 0 means none; payment is the typed text; body is the
        // exact expected dump.
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("category");
        QTest::addColumn<qint64>("sub");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("body");
        // Every id set: tax 2, category 2 and sub 5 appear as keys; the typed "40.5" becomes 40.5
        // and the expense "100" becomes 100.0.
        QTest::newRow("all") << qint64(2) << qint64(2) << qint64(5) << "40.5"
                             << "{\"location_id\":1,\"final_total\":100.0,\"transaction_date\":\"2026-01-27 15:30:05\","
                                "\"tax_rate_id\":2,\"additional_notes\":\"Light bulbs\",\"expense_category_id\":2,"
                                "\"expense_sub_category_id\":5,\"payment\":[{\"amount\":40.5,\"method\":\"cash\",\"account_id\":1}]}";
        // tax 0 becomes tax_rate_id null while sub 0 drops its key; the empty payment still yields
        // a payment entry with amount 0.0 and the method and account.
        QTest::newRow("no tax, no sub-category, no payment")
            << qint64(0) << qint64(1) << qint64(0) << ""
            << "{\"location_id\":1,\"final_total\":100.0,\"transaction_date\":\"2026-01-27 15:30:05\","
               "\"tax_rate_id\":null,\"additional_notes\":\"Light bulbs\",\"expense_category_id\":1,"
               "\"payment\":[{\"amount\":0.0,\"method\":\"cash\",\"account_id\":1}]}";
    }
    void payload() {
        QFETCH(qint64, tax);
        QFETCH(qint64, category);
        QFETCH(qint64, sub);
        QFETCH(QString, payment);
        QFETCH(QString, body);
        ExpenseManagement::Input in;
        in.locationId = 1;
        in.taxId = tax;
        in.categoryId = category;
        in.subCategoryId = sub;
        in.methodName = "cash";
        in.accountId = 1;
        in.expenseAmount = "100";
        in.paymentAmount = payment;
        in.note = "Light bulbs";
        in.at = kSpentAt;
        // The dump is compared as text, so key order and the form of each number matter, not only
        // the values.
        QCOMPARE(QString::fromStdString(ExpenseManagement::createExpense(in)->dump()), body);
        // A lone point as the expense amount makes createExpense return nothing, although checks()
        // shows that the same text passes validation.
        in.expenseAmount = ".";
        QVERIFY(!ExpenseManagement::createExpense(in));
    }

    // The lists of the opening: placeholders first, the settings' branches
    // and taxes, the server's categories.
    void lists() {
        auto s = opened();
        // Loading has ended once the opening coroutine has been awaited.
        QVERIFY(!s->loading());
        // Placeholder first, then the settings' branches in their stored order.
        QCOMPARE(texts(*s, Field::Location), (QStringList{"Set location", "Main Street Store", "Harbour Kiosk", "Warehouse Outlet"}));
        // Each tax reads as its name with the rate in parentheses; 12.5 keeps its decimal, and the
        // placeholder shows 0%.
        QCOMPARE(texts(*s, Field::Tax), (QStringList{"Tax rate (0%)", "VAT 19% (19%)", "VAT 7% (7%)", "Service 5% (5%)",
                                                     "Deposit 12.5% (12.5%)"}));
        QCOMPARE(texts(*s, Field::Category), (QStringList{"Please select", "Rent", "Utilities", "Office supplies", "Staff meals"}));
        // Until a category is chosen, sub-categories, methods and accounts hold only their
        // placeholders; methods and accounts wait for a branch.
        QCOMPARE(texts(*s, Field::SubCategory), QStringList{"Please select"});
        QCOMPARE(texts(*s, Field::Method), QStringList{"Select method"});
        QCOMPARE(texts(*s, Field::Account), QStringList{"None"});
        QCOMPARE(s->currencySymbol(), QString("€"));
        QVERIFY(!s->categoriesFailed());
        // Choosing Utilities replaces the sub-category list with its children alone; no
        // placeholder is left in front of them.
        QVERIFY(choose(*s, Field::Category, "Utilities"));
        QCOMPARE(texts(*s, Field::SubCategory), (QStringList{"Electricity", "Water"}));
        // resetForm brings the sub-categories back to the placeholder and the category back to
        // index 0.
        s->resetForm();
        QCOMPARE(texts(*s, Field::SubCategory), QStringList{"Please select"});
        QCOMPARE(s->shownIndex(Field::Category), 0);
    }

    // Methods and accounts of the chosen branch: each linked account once,
    // a method's account chosen with it, an account choice remembered by the
    // method until the list is rebuilt.
    void methodsAndAccounts() {
        auto s = opened();
        // A branch choice builds its method and account lists.
        QVERIFY(choose(*s, Field::Location, "Main Street Store"));
        QCOMPARE(texts(*s, Field::Method), (QStringList{"Select method", "Cash", "Card", "Cheque", "Bank Transfer"}));
        // Each linked account is listed once even if several methods point to it, after the None
        // placeholder.
        QCOMPARE(texts(*s, Field::Account), (QStringList{"None", "Cash Drawer", "Main Bank Account"}));
        // Card carries its linked account, so choosing it also shows Main Bank Account.
        QVERIFY(choose(*s, Field::Method, "Card"));
        QCOMPARE(ExpenseState::entryText(Field::Account, s->shown(Field::Account)), QString("Main Bank Account"));
        // Cheque has no linked account, so the account goes back to None.
        QVERIFY(choose(*s, Field::Method, "Cheque"));
        QCOMPARE(ExpenseState::entryText(Field::Account, s->shown(Field::Account)), QString("None"));
        // A hand-chosen account for Cash is kept through Card and back to Cash, rather than being
        // replaced by Cash's own linked account.
        QVERIFY(choose(*s, Field::Method, "Cash"));
        QVERIFY(choose(*s, Field::Account, "Main Bank Account"));
        QVERIFY(choose(*s, Field::Method, "Card"));
        QVERIFY(choose(*s, Field::Method, "Cash"));
        QCOMPARE(ExpenseState::entryText(Field::Account, s->shown(Field::Account)), QString("Main Bank Account"));
        // A new branch rebuilds both lists with its own accounts and resets method and account to
        // index 0, which also drops the remembered choice.
        QVERIFY(choose(*s, Field::Location, "Harbour Kiosk"));
        QCOMPARE(texts(*s, Field::Account), (QStringList{"None", "Cash Drawer", "Card Terminal"}));
        QCOMPARE(s->shownIndex(Field::Method), 0);
        QCOMPARE(s->shownIndex(Field::Account), 0);
    }

    void summary() {
        auto s = opened();
        // 100 at 12.5%: tax 100 × 0.125 = 12.50, total 112.50 in bold, and the payment row comes
        // last.
        s->setExpenseAmount("100");
        s->setPaymentAmount("50");
        QVERIFY(choose(*s, Field::Tax, "Deposit 12.5% (12.5%)"));
        QStringList rows;
        // Each row becomes label=value, with a trailing ! marking a bold row, so one list compare
        // checks text and weight together.
        for (const ExpenseState::SummaryRow &r : s->summary()) rows << r.label + "=" + r.value + (r.bold ? "!" : "");
        QCOMPARE(rows, (QStringList{"Expense amount=€ 100.00", "Tax (12.5%)=€ 12.50", "Total=€ 112.50!", "Payment amount=€ 50.00"}));
        // 100 at 7.5 %: 7.50 tax, 107.50 in total, the rate shown as (8%).
        Json taxes = System().get("tax");
        // The fourth stored tax is the Deposit entry; only its rate changes to 7.5, while its name
        // keeps "12.5%".
        taxes[3]["amount"] = 7.5;
        // Written back through System so that a holder opened afterwards reads the changed rate.
        QVERIFY(System().replace("tax", {{std::nullopt, QString::fromStdString(taxes.dump())}}));
        // A new holder is opened because the tax list is read when the form opens.
        auto again = opened();
        again->setExpenseAmount("100");
        // The entry text joins the unchanged name with the new rate, hence "Deposit 12.5% (7.5%)".
        QVERIFY(choose(*again, Field::Tax, "Deposit 12.5% (7.5%)"));
        const QList<ExpenseState::SummaryRow> exact = again->summary();
        // 100 × 0.075 = 7.50 tax and 107.50 total; the label keeps the rate's decimal.
        QCOMPARE(exact[1].label + "=" + exact[1].value, QString("Tax (7.5%)=€ 7.50"));
        QCOMPARE(exact[2].value, QString("€ 107.50"));
    }

    // The checks of Submit, all at once.
    void checks_data() {
        // An empty text means that field is left unset or untouched.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("failing");
        // The failing keys are in sorted order, since the slot sorts them before comparing; with
        // no payment there is no payment_method failure.
        QTest::newRow("nothing chosen") << "" << "" << "" << "" << "" << QStringList{"category", "expense_amount", "location"};
        QTest::newRow("payment equal") << "Main Street Store" << "Rent" << "20" << "20" << "Cash" << QStringList{};
        // A payment one cent above the expense fails on payment_amount alone.
        QTest::newRow("payment a cent more") << "Main Street Store" << "Rent" << "20" << "20.01" << "Cash"
                                             << QStringList{"payment_amount"};
        QTest::newRow("no payment") << "Main Street Store" << "Rent" << "20" << "" << "" << QStringList{};
        // A zero expense puts no upper limit on the payment.
        QTest::newRow("zero expense, any payment") << "Main Street Store" << "Rent" << "0" << "99" << "Cash" << QStringList{};
        QTest::newRow("a payment without method") << "Main Street Store" << "Rent" << "20" << "5" << ""
                                                  << QStringList{"payment_method"};
        // "." passes every check, unlike createExpense in payload().
        QTest::newRow("lone point passes") << "Main Street Store" << "Rent" << "." << "" << "" << QStringList{};
    }
    void checks() {
        QFETCH(QString, location);
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, payment);
        QFETCH(QString, method);
        QFETCH(QStringList, failing);
        auto s = opened();
        // The branch is chosen before the category because a branch choice reads the categories
        // again.
        if (!location.isEmpty()) QVERIFY(choose(*s, Field::Location, location));
        // QTRY_VERIFY keeps the event loop running until the category list holds more than its
        // placeholder.
        QTRY_VERIFY(texts(*s, Field::Category).size() > 1);
        if (!category.isEmpty()) QVERIFY(choose(*s, Field::Category, category));
        if (!method.isEmpty()) QVERIFY(choose(*s, Field::Method, method));
        s->setExpenseAmount(amount);
        s->setPaymentAmount(payment);
        // validate returns messages keyed by field names; only the keys are compared here.
        QStringList keys = s->validate().keys();
        keys.sort();
        QCOMPARE(keys, failing);
    }

    // A failed category load says so (the form could never pass), and
    // choosing a branch reads them again; quick branch changes never double them.
    void categoriesFail() {
        // A single 500 reply with an HTML body for the categories; later requests get the normal
        // answer.
        Override o;
        o.status = 500;
        o.body = Override::Body::Html;
        o.times = 1;
        TestEnv::backend().setOverride("GET", kExpensesApi + "/expense-categories", o);
        // Built directly rather than through opened(), so the spy is attached before
        // initialization runs.
        auto s = std::make_unique<ExpenseState>();
        NoticeSpy spy(s.get());
        QCoro::waitFor(s->_initializeData());
        QVERIFY(s->categoriesFailed());
        // At the opening the screen's failed view tells it, with the refusal's status.
        QVERIFY(s->status()->is(LoadStatus::Phase::Failed));
        QCOMPARE(s->status()->failure()->kind, LoadFailure::Kind::Refused);
        QCOMPARE(s->status()->failure()->status, 500);
        // The failure shows in the status and in validate, not as a notice.
        QVERIFY(noticesExpenses(spy).isEmpty());
        QCOMPARE(texts(*s, Field::Category), QStringList{"Please select"});
        QCOMPARE(s->validate().value("category"), QString("The expense categories could not be loaded. Choose the location again to retry."));
        // Later category requests succeed but arrive 150 ms late, so the three branch choices
        // below overlap.
        Override late;
        late.delayMs = 150;
        TestEnv::backend().setOverride("GET", kExpensesApi + "/expense-categories", late);
        QVERIFY(choose(*s, Field::Location, "Main Street Store"));
        QVERIFY(choose(*s, Field::Location, "Harbour Kiosk"));
        QVERIFY(choose(*s, Field::Location, "Main Street Store"));
        // Four reads in all: the failed one at the opening and one for each of the three branch
        // choices.
        QTRY_COMPARE(TestEnv::backend().count("GET", kExpensesApi + "/expense-categories"), 4);
        QTRY_VERIFY(!s->categoriesFailed());
        // After every delayed answer has arrived, the list still holds each category once.
        QVERIFY(TestEnv::settleLateAnswers());  // every late answer has come
        QCOMPARE(texts(*s, Field::Category), (QStringList{"Please select", "Rent", "Utilities", "Office supplies", "Staff meals"}));
    }

    // No business record and an account id that is no integer: the opening
    // still ends, with what there is.
    void openingWithoutData() {
        // With the business record removed, the currency symbol stays empty, yet the opening still
        // finishes.
        System().deleteKey("business");
        Json methods = System().get("payment_method", 1);
        // The first method for key 1 gets a string account id; its account then drops out of the
        // branch's list, as the compare below shows, while Main Bank Account remains.
        methods[0]["account_id"] = "drawer";
        QVERIFY(System().replace("payment_method", {{1, QString::fromStdString(methods.dump())}}));
        auto s = opened();
        QVERIFY(!s->loading());
        QCOMPARE(s->currencySymbol(), QString());
        QVERIFY(choose(*s, Field::Location, "Main Street Store"));
        QCOMPARE(texts(*s, Field::Account), (QStringList{"None", "Main Bank Account"}));
    }

    // A submission at 15:30:05 sends 15:30:05; the back end keeps it once.
    void submit() {
        auto s = opened();
        NoticeSpy spy(s.get());
        // done is counted to show that one successful submission emits it exactly once.
        QSignalSpy done(s.get(), &ExpenseState::done);
        QVERIFY(choose(*s, Field::Location, "Main Street Store"));
        QTRY_VERIFY(texts(*s, Field::Category).size() > 1);
        QVERIFY(choose(*s, Field::Category, "Utilities"));
        QVERIFY(choose(*s, Field::SubCategory, "Water"));
        QVERIFY(choose(*s, Field::Tax, "VAT 7% (7%)"));
        QVERIFY(choose(*s, Field::Method, "Card"));
        s->setExpenseAmount("100");
        s->setPaymentAmount("100");
        s->setNote("Quarterly water bill");
        // The await returns only when the submission has ended, with Sent for an accepted one.
        QCOMPARE(QCoro::waitFor(s->onSubmit()), ExpenseState::SubmitEnd::Sent);
        // Exactly one POST reached the endpoint.
        const QList<backend::Request> sent = TestEnv::backend().requests("POST", kExpensesApi + "/expense");
        QCOMPARE(sent.size(), 1);
        // The client's own reference number goes last (the lookup of a lost answer finds it by it).
        const QRegularExpression expected(QRegularExpression::anchoredPattern(QRegularExpression::escape(
            "{\"location_id\":1,\"final_total\":100.0,\"transaction_date\":\"2026-01-27 15:30:05\","
            "\"tax_rate_id\":2,\"additional_notes\":\"Quarterly water bill\",\"expense_category_id\":2,"
            "\"expense_sub_category_id\":6,\"payment\":[{\"amount\":100.0,\"method\":\"card\",\"account_id\":2}],"
            "\"ref_no\":\"") + "TD-[0-9a-f]{12}\"\\}"));
        // On a mismatch the sent body is printed as the failure message.
        QVERIFY2(expected.match(QString::fromUtf8(sent[0].body)).hasMatch(), sent[0].body.constData());
        QCOMPARE(noticesExpenses(spy), QStringList{"Expense added successfully"});
        QCOMPARE(done.size(), 1);
        // The back end's store holds exactly one expense after the submission.
        QCOMPARE(TestEnv::backend().data("expenses").size(), size_t(1));
    }

    // What the back end answered decides: a refusal (an "error" member or a
    // 4xx) keeps the form and says "error_submission"; no answer (or a
    // server failure) says the outcome is unknown.
    void outcomes_data() {
        QTest::addColumn<int>("status");
        // status is the reply's HTTP code, and 0 when the connection is dropped.
        QTest::addColumn<int>("kind");  // 0 JSON error object, 1 dropped, 2 HTML, 3 JSON without error
        QTest::addColumn<int>("end");
        QTest::newRow("200 with error") << 200 << 0 << int(ExpenseState::SubmitEnd::Refused);
        QTest::newRow("422 with error") << 422 << 0 << int(ExpenseState::SubmitEnd::Refused);
        QTest::newRow("403 without error") << 403 << 3 << int(ExpenseState::SubmitEnd::Refused);
        // A 5xx counts as unknown even with a JSON body, and so does HTML with a 200; only a 4xx
        // or an "error" member counts as a refusal.
        QTest::newRow("500 JSON") << 500 << 3 << int(ExpenseState::SubmitEnd::Unknown);
        QTest::newRow("dropped") << 0 << 1 << int(ExpenseState::SubmitEnd::Unknown);
        QTest::newRow("HTML with 200") << 200 << 2 << int(ExpenseState::SubmitEnd::Unknown);
        QTest::newRow("accepted") << 201 << 3 << int(ExpenseState::SubmitEnd::Sent);
    }
    void outcomes() {
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(int, end);
        auto s = opened();
        QVERIFY(choose(*s, Field::Location, "Main Street Store"));
        QTRY_VERIFY(texts(*s, Field::Category).size() > 1);
        QVERIFY(choose(*s, Field::Category, "Rent"));
        s->setExpenseAmount("850");
        s->setNote("January");
        Override o;
        o.status = status;
        // kind chooses the reply body: an error object, a dropped connection, HTML, or JSON
        // without an error member.
        if (kind == 0) {
            o.body = Override::Body::Json;
            o.json = Json{{"error", Json{{"message", "The given data was invalid."}}}};
        }
        if (kind == 1) o.drop = true;
        if (kind == 2) o.body = Override::Body::Html;
        if (kind == 3) {
            o.body = Override::Body::Json;
            o.json = Json{{"message", "Something"}};
        }
        TestEnv::backend().setOverride("POST", kExpensesApi + "/expense", o);
        QSignalSpy done(s.get(), &ExpenseState::done);
        // Lines written to this log category during the submission are captured for the count
        // below.
        LogLines log("tillvoro.backoffice_write");
        QCOMPARE(int(QCoro::waitFor(s->onSubmit())), end);
        // A refusal leaves one line in the log, with the status.
        const QStringList refused = log.lines.filter("refused by the server");
        // Exactly one "refused by the server" line for a refusal, and none otherwise.
        QCOMPARE(refused.size(), end == int(ExpenseState::SubmitEnd::Refused) ? 1 : 0);
        // That line ends with the reply's status number.
        if (!refused.isEmpty()) QVERIFY2(refused[0].endsWith(QString::number(status)), qPrintable(refused[0]));
        QCOMPARE(done.size(), end == int(ExpenseState::SubmitEnd::Sent) ? 1 : 0);
        // In every row, accepted included, the amount, note and category stay as entered, and
        // submitting has ended by the time the await returns.
        QCOMPARE(s->expenseAmount(), QString("850"));
        QCOMPARE(s->note(), QString("January"));
        QCOMPARE(ExpenseState::entryText(Field::Category, s->shown(Field::Category)), QString("Rent"));
        QVERIFY(!s->submitting());
    }

    void offline() {
        auto s = opened();
        // Connectivity is forced off, so onSubmit ends as Offline with a notice before any POST
        // and leaves no field messages.
        Connectivity::setForced(false);
        NoticeSpy spy(s.get());
        QCOMPARE(QCoro::waitFor(s->onSubmit()), ExpenseState::SubmitEnd::Offline);
        QCOMPARE(noticesExpenses(spy), QStringList{"Please check your internet connection"});
        QVERIFY(s->messages().isEmpty());
        QCOMPARE(TestEnv::backend().count("POST", kExpensesApi + "/expense"), 0);
    }
};

// Registers the class under the name "expenses".
TILLVORO_TEST(ExpensesTest, "expenses")
#include "tst_expenses.moc"
