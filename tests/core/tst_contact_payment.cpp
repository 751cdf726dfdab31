// The contact payment's holder against the test back end: the due of the
// customer picked, the payment body as the server receives it, the checks
// before sending, and what a failed due or payment leaves.
#include "locale/my_localizations.h"
#include "notice_spy.h"
#include "test_env.h"
#include "test_registry.h"
#include "apis/contact_payment.h"
#include "apis/http.h"
#include "apis/system.h"
#include "platform/connectivity.h"
#include "states/contact_payment_state.h"
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kPayment = QStringLiteral("/connector/api/contactapi-payment");
const QString kDue = QStringLiteral("/connector/api/contactapi/\\d+");

Json customer(qint64 id) {
    for (const Json &c : TestEnv::backend().data("customers")["customers"])
        if (c["id"] == id) return Json{{"id", id}, {"name", c["name"]}, {"mobile", c["mobile"]}};
    return nullptr;
}

int indexOf(const Json &list, const char *key, const QString &value) {
    for (size_t i = 0; i < list.size(); ++i)
        if (jsonText(list[i], key) == value) return int(i);
    return -1;
}

// A holder opened with the customer's due loaded and the branch chosen.
void prepare(ContactPaymentState &s, qint64 customerId, const QString &branch = "Main Street Store") {
    s.start();
    QCoro::waitFor(s.pickCustomer(customer(customerId)));
    s.chooseLocation(indexOf(s.locationChoices(), "name", branch));
}
}  // namespace

class ContactPaymentTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(TestEnv::start(TestEnv::UserAndCatalogue));
        QCoro::waitFor(PaymentAccounts().get());
        TestEnv::backend().data("customers")["generated"] = 0;
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        Connectivity::setForced(true);
        Money::setPrecision(2);
    }

    // Paid at 15:30: the time on the 24-hour clock, the amount a number, in this order.
    void paymentAtHalfPastThree() {
        ContactPaymentState s;
        s.clock = [] { return QDateTime(QDate(2026, 3, 5), QTime(15, 30, 5)); };
        prepare(s, 2);
        QCOMPARE(s.paidCustomerId(), 2);
        QCOMPARE(s.due(), QString("250.0000"));
        QCOMPARE(jsonText(s.chosenMethod(), "name"), QString("cash"));
        QCOMPARE(jsonText(s.chosenAccount(), "name"), QString("Cash Drawer"));
        s.amount = "50";
        QSignalSpy paid(&s, &ContactPaymentState::paid);
        QCoro::waitFor(s.onSubmit());
        QCOMPARE(paid.count(), 1);
        const auto log = TestEnv::backend().requests("POST", kPayment);
        QCOMPARE(log.size(), 1);
        // The note carries the client's reference (the lookup of a lost answer finds it by it).
        const QByteArray fixed =
            "{\"contact_id\":2,\"amount\":50.0,\"method\":\"cash\",\"account_id\":1,\"paid_on\":\"2026-03-05 15:30:05\",\"note\":\"TD-";
        QVERIFY2(log[0].body.startsWith(fixed) && log[0].body.size() == fixed.size() + 14 && log[0].body.endsWith("\"}"),
                 log[0].body.constData());
        QCOMPARE(jsonText(TestEnv::backend().data("visits")["dues"], "2"), QString("200.0000"));
    }

    // The amount at the currency's precision, sent as typed: the server
    // holds what was typed; more decimals than the currency has is refused
    // and nothing is sent.
    void paymentAtEachPrecision_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");  // the body's amount, "" nothing sent
        QTest::addColumn<QString>("dueAfter");
        QTest::newRow("0, whole") << 0 << "10" << "10.0" << "240.0000";
        QTest::newRow("0, decimals refused") << 0 << "10.49" << "" << "250.0000";
        QTest::newRow("2") << 2 << "12.34" << "12.34" << "237.6600";
        QTest::newRow("3") << 3 << "1.234" << "1.234" << "248.7660";
        QTest::newRow("3, four decimals refused") << 3 << "1.2345" << "" << "250.0000";
    }
    void paymentAtEachPrecision() {
        QFETCH(int, precision);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, dueAfter);
        Money::setPrecision(precision);
        ContactPaymentState s;
        prepare(s, 2);
        QCOMPARE(s.due(), QString("250.0000"));
        s.amount = typed;
        QCoro::waitFor(s.onSubmit());
        const auto log = TestEnv::backend().requests("POST", kPayment);
        QCOMPARE(log.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) QCOMPARE(qs(log[0].json["amount"].dump()), sent);
        QCOMPARE(jsonText(TestEnv::backend().data("visits")["dues"], "2"), dueAfter);
    }

    void amountCheck_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("valid");
        QTest::newRow("equal to the due") << "250" << "250.0000" << true;
        QTest::newRow("a cent more") << "250.01" << "250.0000" << false;
        QTest::newRow("one cent") << "0.01" << "250.0000" << true;
        QTest::newRow("zero") << "0" << "250.0000" << false;
        QTest::newRow("zero with decimals") << "0.00" << "250.0000" << false;
        QTest::newRow("a point alone") << "." << "250.0000" << false;
        QTest::newRow("empty") << "" << "250.0000" << false;
        QTest::newRow("nothing due") << "1" << "0.00" << false;
        QTest::newRow("due with more decimals") << "1200.50" << "1200.5000" << true;
        QTest::newRow("three decimals") << "1.005" << "250.0000" << false;
    }
    void amountCheck() {
        QFETCH(QString, amount);
        QFETCH(QString, due);
        QFETCH(bool, valid);
        QCOMPARE(!ContactPaymentState::validateAmount(amount, due).has_value(), valid);
    }

    // A customer whose due fails after one whose due loaded: nothing can be
    // paid for the earlier one; the status says why (shown in place of the due).
    void failedDueAfterAGoodOne_data() {
        QTest::addColumn<qint64>("second");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("kind");
        QTest::newRow("server error") << qint64(4) << 500 << "failed" << int(LoadFailure::Kind::Refused);
        QTest::newRow("null sell_due") << qint64(5) << 0 << "failed" << int(LoadFailure::Kind::BrokenReply);
        QTest::newRow("sell_due not a number") << qint64(8) << 0 << "failed" << int(LoadFailure::Kind::BrokenReply);
        QTest::newRow("the select entry") << qint64(0) << 0 << "content" << -1;
    }
    void failedDueAfterAGoodOne() {
        QFETCH(qint64, second);
        QFETCH(int, status);
        QFETCH(QString, phase);
        QFETCH(int, kind);
        ContactPaymentState s;
        prepare(s, 2);
        QVERIFY(s.detailsShown());
        s.amount = "10";
        if (status) {
            backend::Override o;
            o.status = status;
            TestEnv::backend().setOverride("GET", QStringLiteral("/connector/api/contactapi/%1").arg(second), o);
        }
        NoticeSpy errors(&s, NoticeSpy::Of::Errors);
        NoticeSpy toasts(&s, NoticeSpy::Of::Plain);
        QCoro::waitFor(s.pickCustomer(second ? customer(second) : ContactPaymentState::selectCustomerEntry()));
        QCOMPARE(s.paidCustomerId(), 0);
        QVERIFY(!s.detailsShown());
        QCOMPARE(errors.count(), 0);
        QCOMPARE(s.status()->phaseName(), phase);
        if (kind >= 0) QCOMPARE(int(s.status()->failure()->kind), kind);
        QCoro::waitFor(s.onSubmit());
        QCOMPARE(TestEnv::backend().count("POST", kPayment), 0);
        QCOMPARE(toasts.last().text, translate("please_pick_customer"));
    }

    // Before any due: the location check speaks first; a branch without
    // methods offers only the placeholder, which is never sent.
    void checksBeforeSending() {
        ContactPaymentState s;
        s.start();
        NoticeSpy toasts(&s, NoticeSpy::Of::Plain);
        QCoro::waitFor(s.onSubmit());
        QCOMPARE(toasts.last().text, translate("error_invalid_location"));
        QCoro::waitFor(s.pickCustomer(customer(2)));
        s.chooseLocation(indexOf(s.locationChoices(), "name", "Warehouse Outlet"));
        QCOMPARE(jsonText(s.chosenMethod(), "value"), QString("value"));
        QCOMPARE(jsonText(s.chosenAccount(), "name"), QString("None"));
        s.amount = "10";
        QCoro::waitFor(s.onSubmit());
        QCOMPARE(toasts.last().text, translate("please_choose_payment_method"));
        s.amount = "250.01";
        QCoro::waitFor(s.onSubmit());
        QCOMPARE(s.amountError(), QString("enter_valid_payment_amount"));
        Connectivity::setForced(false);
        QCoro::waitFor(s.pickCustomer(customer(4)));
        QCOMPARE(toasts.last().text, translate("check_connectivity"));
        QCOMPARE(TestEnv::backend().count("POST", kPayment), 0);
        QCOMPARE(TestEnv::backend().count("GET", kDue), 1);
    }

    // The account chosen for a method comes back with that method.
    void accountStaysWithItsMethod() {
        ContactPaymentState s;
        prepare(s, 2);
        const int card = indexOf(s.methodChoices(), "name", "card"), cash = indexOf(s.methodChoices(), "name", "cash");
        s.chooseMethod(card);
        QCOMPARE(jsonText(s.chosenAccount(), "name"), QString("Main Bank Account"));
        s.chooseAccount(indexOf(s.accountChoices(), "name", "Cash Drawer"));
        s.chooseMethod(cash);
        s.chooseMethod(card);
        QCOMPARE(jsonText(s.chosenAccount(), "name"), QString("Cash Drawer"));
        QCOMPARE(s.paymentBody(QDateTime::currentDateTime())["account_id"], Json(1));
        // The accounts offered: "None" and those the branch's methods name.
        QStringList names;
        for (const Json &a : s.accountChoices()) names << jsonText(a, "name");
        QCOMPARE(names, (QStringList{"None", "Cash Drawer", "Main Bank Account"}));
    }

    // A second press while the payment is on its way sends nothing more; a
    // refusal and a lost reply each say so and keep the entries.
    void oneSendAtATime() {
        ContactPaymentState s;
        prepare(s, 2);
        s.amount = "20";
        backend::Override late;
        late.delayMs = 300;
        TestEnv::backend().setOverride("POST", kPayment, late);
        auto first = s.onSubmit();
        QVERIFY(s.isSending());
        QCoro::waitFor(s.onSubmit());
        QCoro::waitFor(std::move(first));
        QCOMPARE(TestEnv::backend().count("POST", kPayment), 1);
    }

    void failedPayment_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused") << false << 422 << "payment_refused";
        // A server failure proves nothing: the payment may have been recorded.
        QTest::newRow("server error") << false << 500 << "write_not_confirmed";
        QTest::newRow("no reply") << true << 0 << "write_not_confirmed";
    }
    void failedPayment() {
        QFETCH(bool, drop);
        QFETCH(int, status);
        QFETCH(QString, notice);
        ContactPaymentState s;
        prepare(s, 2);
        s.amount = "20";
        backend::Override o;
        o.drop = drop;
        o.status = status;
        TestEnv::backend().setOverride("POST", kPayment, o);
        QSignalSpy paid(&s, &ContactPaymentState::paid);
        NoticeSpy errors(&s, NoticeSpy::Of::Errors);
        QCoro::waitFor(s.onSubmit());
        QCOMPARE(paid.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().text, translate(notice));
        QCOMPARE(s.amount, QString("20"));
        QVERIFY(s.detailsShown());
        QVERIFY(!s.isSending());
    }
};

TILLVORO_TEST(ContactPaymentTest, "contact_payment")
#include "tst_contact_payment.moc"
