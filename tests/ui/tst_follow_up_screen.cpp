// The follow-up list ("/followUp") and the edit road to the follow-up form,
// driven as a user would.
#include "place_kept_check.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "pages/follow_up/follow_up.h"
#include "pages/follow_up/follow_up_form.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/helper_views.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/side_drawer.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {
const QString kFollowUpList = QStringLiteral("/connector/api/crm/follow-ups");

FollowUp *openList(ScreenDriver &d) {
    d.open("/followUp");
    auto *f = d.page<FollowUp>();
    if (f && f->state()->permitted() &&
        !QTest::qWaitFor([f] { return f->state()->list()->readsStarted() > 0 && !f->state()->list()->isLoading(); }, 5000))
        qWarning("the first page never came");
    return f;
}

FollowUpCard *cardTitled(FollowUp *f, const QString &title) {
    for (FollowUpCard *c : f->cards()) {
        // A right-to-left screen wraps Latin texts in isolates.
        const QString text = QString(c->text()).remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]")));
        if (text.contains("\n" + title + "\n") || text.startsWith(title + "\n")) return c;
    }
    return nullptr;
}
// The edit form of "Confirm the delivery date", from its card's edit icon;
// `beforeEdit` runs once the card shows (to arm a fault).
FollowUpForm *openEditForm(ScreenDriver &d, const std::function<void()> &beforeEdit = {}) {
    FollowUp *f = openList(d);
    if (!f || !QTest::qWaitFor([f] { return cardTitled(f, "Confirm the delivery date") != nullptr; }, 5000)) return nullptr;
    if (beforeEdit) beforeEdit();
    if (!ScreenDriver::click(cardTitled(f, "Confirm the delivery date")->editButton())) return nullptr;
    FollowUpForm *form = nullptr;
    (void)QTest::qWaitFor([&] { return (form = qobject_cast<FollowUpForm *>(d.navigator()->currentPage())) != nullptr; }, 5000);
    return form;
}
}  // namespace

class FollowUpScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody));
        TestEnv::backend().data("customers")["generated"] = 0;
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        ScreenFixture::finish();
    }

    void unauthorised() {
        QVERIFY(!TestEnv::signInDirect("cashier", "cashier1234").isEmpty());
        ScreenDriver d;
        FollowUp *f = openList(d);
        QVERIFY(f);
        QTRY_VERIFY(f->unauthorised()->isVisible());
        QCOMPARE(f->unauthorised()->text(), QString("You are not authorised to view this"));
        QCOMPARE(TestEnv::backend().count("GET", kFollowUpList), 0);
    }

    // Today's follow-ups, newest start first; the card shows what is there,
    // the edit icon for open ones, the call and chat menus for open calls.
    void todaysCards() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUp *f = openList(d);
        QVERIFY(f);
        QVERIFY(f->dayButton(0)->isChecked());
        QTRY_COMPARE(f->cards().size(), 7);
        FollowUpCard *call = cardTitled(f, "Call about the overdue invoice");
        QVERIFY(call);
        QCOMPARE(call->text(), QString("Call about the overdue invoice\nCustomer : Zoe Adams\nFollow-up type : CALL\nStatus : OPEN\n"
                                       "Follow-up category : Payment reminder\nStart : %1 09:30:00\nEnd : %1 09:45:00")
                                   .arg(QDate::currentDate().toString("yyyy-MM-dd")));
        QVERIFY(call->editButton() && call->callMenu() && call->chatMenu());
        QCOMPARE(call->callMenu()->menu()->actions().size(), 1);
        FollowUpCard *meeting = cardTitled(f, "Show the new catalogue");
        QVERIFY(meeting);
        QVERIFY(!meeting->editButton() && !meeting->callMenu());
        QVERIFY(meeting->text().startsWith("Nordic Traders AB\n"));
        FollowUpCard *email = cardTitled(f, "Renewal offer by e-mail");
        QVERIFY(email->editButton() && !email->callMenu());
        FollowUpCard *sms = cardTitled(f, "Remind about the unpaid balance");
        QVERIFY(!sms->text().contains("End :"));
        FollowUpCard *noCategory = cardTitled(f, "Confirm the delivery date");
        QVERIFY(!noCategory->text().contains("Follow-up category"));
        // The chevron unfolds one card at a time.
        QVERIFY(ScreenDriver::click(call->chevron()));
        QTRY_VERIFY(cardTitled(f, "Call about the overdue invoice")->isExpanded());
        QVERIFY(cardTitled(f, "Call about the overdue invoice")->text().contains("Uppsala"));
        QVERIFY(ScreenDriver::click(cardTitled(f, "Show the new catalogue")->chevron()));
        QTRY_VERIFY(cardTitled(f, "Show the new catalogue")->isExpanded());
        QVERIFY(!cardTitled(f, "Call about the overdue invoice")->isExpanded());
        QVERIFY(ScreenDriver::click(cardTitled(f, "Show the new catalogue")->chevron()));
        QTRY_VERIFY(!cardTitled(f, "Show the new catalogue")->isExpanded());
    }

    // The day toggles and the filter panel's lists.
    void filters() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUp *f = openList(d);
        QVERIFY(f);
        QVERIFY(ScreenDriver::click(f->dayButton(1)));
        QVERIFY(f->dayButton(1)->isChecked() && !f->dayButton(0)->isChecked());
        QTRY_VERIFY(!f->state()->list()->isLoading());
        QTRY_COMPARE(f->cards().size(), 2);
        QVERIFY(ScreenDriver::click(f->filterButton()));
        QTRY_VERIFY(f->drawer()->isOpen());
        QVERIFY(ScreenDriver::choose(f->statusChoice(), "Open"));
        QTRY_VERIFY(!f->state()->list()->isLoading());
        QVERIFY(f->drawer()->isOpen());
        QVERIFY(ScreenDriver::choose(f->typeChoice(), "Meeting"));
        QTRY_VERIFY(!f->state()->list()->isLoading());
        const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");
        QCOMPARE(TestEnv::backend().requests("GET", kFollowUpList).last().query,
                 "order_by=start_datetime&direction=desc&per_page=10&start_date=" + tomorrow + "&end_date=" + tomorrow +
                     "&follow_up_type=meeting&status=open");
        QTRY_COMPARE(f->cards().size(), 1);
        QVERIFY(ScreenDriver::choose(f->typeChoice(), "Email"));
        QTRY_VERIFY(f->emptyView()->isVisible());
    }

    // The edit road: the icon fetches the follow-up and opens the form with
    // its values; the PUT closes it and builds the list anew.
    void editRoad() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUp *f = openList(d);
        QVERIFY(f);
        QTRY_VERIFY(cardTitled(f, "Confirm the delivery date"));
        QVERIFY(ScreenDriver::click(cardTitled(f, "Confirm the delivery date")->editButton()));
        QTRY_VERIFY(qobject_cast<FollowUpForm *>(d.navigator()->currentPage()));
        auto *form = qobject_cast<FollowUpForm *>(d.navigator()->currentPage());
        QCOMPARE(form->appBar()->title(), QString("Edit follow-up"));
        QTRY_COMPARE(form->titleField()->text(), QString("Confirm the delivery date"));
        QCOMPARE(form->statusChoice()->currentText(), QString("Open"));  // the server's "open", in the language shown
        QCOMPARE(form->categoryChoice()->currentText(), QString("Please select"));
        // A description the server does not have shows as empty, not "null".
        QCOMPARE(form->descriptionField()->toPlainText(), QString());
        QVERIFY(form->startField()->text().contains("    03:00 PM"));
        QVERIFY(ScreenDriver::choose(form->categoryChoice(), "Renewal"));
        QVERIFY(ScreenDriver::choose(form->statusChoice(), "Completed"));
        ScreenDriver::type(form->descriptionField(), "left at the gate");
        QVERIFY(ScreenDriver::click(form->submitButton()));
        QTRY_COMPARE(d.navigator()->routeNames(), QStringList{"/followUp"});
        QVERIFY(d.page<FollowUp>() != f);
        const auto puts = TestEnv::backend().requests("PUT", kFollowUpList + "/304");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(jsonText(puts[0].json, "description"), QString("Left at the gate"));
        QCOMPARE(jsonText(puts[0].json, "followup_category_id"), QString("3"));
        QCOMPARE(jsonText(puts[0].json, "contact_id"), QString("8"));
        QCOMPARE(jsonText(puts[0].json, "status"), QString("completed"));  // the server's word, not the shown one
    }

    // The picker's time is typed as hours then minutes; an end before the
    // start is refused by the form with its reason, and nothing is sent; the
    // check message takes no room from the fields (nothing moves).
    void typedTimeAndOrder() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUp *f = openList(d);
        QVERIFY(f);
        QTRY_VERIFY(cardTitled(f, "Confirm the delivery date"));
        QVERIFY(ScreenDriver::click(cardTitled(f, "Confirm the delivery date")->editButton()));
        QTRY_VERIFY(qobject_cast<FollowUpForm *>(d.navigator()->currentPage()));
        auto *form = qobject_cast<FollowUpForm *>(d.navigator()->currentPage());
        QTRY_COMPARE(form->titleField()->text(), QString("Confirm the delivery date"));
        auto shownPicker = [&]() -> QWidget * {
            for (QWidget *w : QApplication::allWidgets())
                if (w->objectName() == QLatin1String("dateTimePicker") && w->isVisible()) return w;
            return nullptr;
        };
        auto pick = [&](DateTimeField *field, const QString &typed, QDate *day) {
            QVERIFY(ScreenDriver::click(field));
            QWidget *picker = nullptr;
            QTRY_VERIFY((picker = shownPicker()));
            auto *calendar = picker->findChild<QCalendarWidget *>("pickerCalendar");
            if (day->isValid()) calendar->setSelectedDate(*day);
            *day = calendar->selectedDate();
            auto *time = picker->findChild<QTimeEdit *>("pickerTime");
            QVERIFY(time);
            time->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(time, typed);
            QVERIFY(ScreenDriver::click(picker->findChild<QPushButton *>("pickerOk")));
            QTRY_VERIFY(!shownPicker());
        };
        QDate day;
        pick(form->startField(), "1745", &day);
        QCOMPARE(form->state()->startText(), day.toString("yyyy-MM-dd") + " 17:45");
        pick(form->endField(), "0905", &day);
        QCOMPARE(form->state()->endText(), day.toString("yyyy-MM-dd") + " 09:05");
        QVERIFY(ScreenDriver::choose(form->categoryChoice(), "Renewal"));
        const QPoint submitAt = form->submitButton()->mapTo(form, QPoint(0, 0));
        const QPoint descriptionAt = form->descriptionField()->mapTo(form, QPoint(0, 0));
        QVERIFY(ScreenDriver::click(form->submitButton()));
        QTRY_VERIFY(form->message("end_datetime")->isVisible());
        QCOMPARE(form->message("end_datetime")->text(), QString("The end cannot be before the start"));
        QCOMPARE(form->submitButton()->mapTo(form, QPoint(0, 0)), submitAt);
        QCOMPARE(form->descriptionField()->mapTo(form, QPoint(0, 0)), descriptionAt);
        QVERIFY(TestEnv::settle());
        QCOMPARE(TestEnv::backend().requests("PUT", kFollowUpList + "/304").size(), 0);
        // an end after the start goes through
        pick(form->endField(), "1900", &day);
        QVERIFY(ScreenDriver::click(form->submitButton()));
        QTRY_COMPARE(TestEnv::backend().requests("PUT", kFollowUpList + "/304").size(), 1);
        const auto put = TestEnv::backend().requests("PUT", kFollowUpList + "/304")[0];
        QVERIFY(jsonText(put.json, "end_datetime").contains("19:00"));
    }

    // Categories that cannot be had: the form waits behind the failed view
    // (the reason, "retry"), no notice that vanishes; "retry" reads them and
    // the form shows, filled, with its categories.
    void categoriesFailed_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("retry");
        QTest::newRow("en") << "en" << "The server refused the request." << "Retry";
        QTest::newRow("ar") << "ar" << QString::fromUtf8("رفض الخادم الطلب.") << QString::fromUtf8("إعادة المحاولة");
    }
    void categoriesFailed() {
        QFETCH(QString, language);
        QFETCH(QString, reason);
        QFETCH(QString, retry);
        ScreenFixture::useLanguage(language);
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUpForm *form = openEditForm(d, [] {
            backend::Override fail;
            fail.status = 503;
            TestEnv::backend().setOverride("GET", "/connector/api/taxonomy", fail);
        });
        QVERIFY(form);
        QTRY_COMPARE(form->frame()->shownPage(), QString("failed"));
        QCOMPARE(form->frame()->failedView()->reasonLabel()->text(), reason);
        QCOMPARE(form->frame()->failedView()->retryButton()->text(), retry);
        QVERIFY(form->frame()->failedView()->retryButton()->isVisible());
        QVERIFY(!form->submitButton()->isVisible());
        QVERIFY(ScreenDriver::toast().isEmpty());
        TestEnv::backend().clearOverrides();
        QVERIFY(ScreenDriver::click(form->frame()->failedView()->retryButton()));
        QTRY_COMPARE(form->frame()->shownPage(), QString("content"));
        QVERIFY(form->submitButton()->isVisible());
        QCOMPARE(form->titleField()->text(), QString("Confirm the delivery date"));
        QCOMPARE(form->categoryChoice()->count(), 4);
        QVERIFY(ScreenDriver::choose(form->categoryChoice(), "Renewal"));
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/taxonomy"), 2);
    }

    // A time typed into the picker after a click on its time field: the
    // hours, then the minutes; a later click on the minutes takes them whole.
    // In Arabic the time reads 17:45 too.
    void timeTypedAfterAClick_data() { ScreenDriver::languageRows(); }
    void timeTypedAfterAClick() {
        QFETCH(QString, language);
        ScreenFixture::useLanguage(language);
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUpForm *form = openEditForm(d);
        QVERIFY(form);
        QTRY_COMPARE(form->frame()->shownPage(), QString("content"));
        QVERIFY(ScreenDriver::click(form->startField()));
        QWidget *picker = nullptr;
        QTRY_VERIFY((picker = form->window()->findChild<QWidget *>("dateTimePicker")) && picker->isVisible());
        auto *time = picker->findChild<QTimeEdit *>("pickerTime");
        QVERIFY(time);
        QCOMPARE(time->layoutDirection(), Qt::LeftToRight);
        QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->width() - 30, time->height() / 2));
        QTRY_VERIFY(time->hasFocus());
        QTest::keyClicks(time, "1745");
        QCOMPARE(time->time(), QTime(17, 45));
        QCOMPARE(time->text(), QString("17:45"));
        // a second click, on the minutes: typed minutes replace them
        QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->fontMetrics().horizontalAdvance("17:4") + 4, time->height() / 2));
        QTest::keyClicks(time, "05");
        QCOMPARE(time->time(), QTime(17, 5));
        QVERIFY(ScreenDriver::click(picker->findChild<QPushButton *>("pickerOk")));
        QTRY_VERIFY(form->state()->startText().endsWith(" 17:05"));
        QVERIFY2(form->startField()->text().contains("05:05 PM"), qPrintable(form->startField()->text()));
    }

    // A failed fetch of the edit road says so; the form is not opened.
    void editFetchFails() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUp *f = openList(d);
        QTRY_VERIFY(cardTitled(f, "Confirm the delivery date"));
        backend::Override fail;
        fail.status = 503;
        TestEnv::backend().setOverride("GET", kFollowUpList + "/304", fail);
        QVERIFY(ScreenDriver::click(cardTitled(f, "Confirm the delivery date")->editButton()));
        QTRY_COMPARE(ScreenDriver::toast(), translate("failed_to_load_follow_up"));
        QCOMPARE(d.navigator()->currentPage(), f);
    }

    // The follow-up list keeps its place: the later page of today's
    // follow-ups, and today's button pressed again, leave the top card where
    // it was, each follow-up shown once.
    void placeKeptThroughPagingAndReload() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        Json &stored = TestEnv::backend().data("follow_ups")["follow_ups"];
        const Json first = stored[0];
        for (int i = 1; i <= 7; ++i) {
            Json more = first;
            more["id"] = 900 + i;
            more["title"] = QString("Call back, round %1").arg(i).toStdString();
            more["start_datetime"] = QString("{day+0} 16:%1:00").arg(i, 2, 10, QChar('0')).toStdString();
            more["end_datetime"] = QString("{day+0} 17:%1:00").arg(i, 2, 10, QChar('0')).toStdString();
            stored.push_back(more);
        }
        ScreenDriver d(QSize(1280, 600));
        FollowUp *f = openList(d);
        QVERIFY(f);
        checkPlaceKept<FollowUpCard>({f->list(), [f] { return f->cards(); }, f->state()->list(),
                                      [f] { ScreenDriver::click(f->dayButton(0)); }, {}, 10, 14});
    }
};

TILLVORO_TEST(FollowUpScreenTest, "follow_up_screen")
#include "tst_follow_up_screen.moc"
