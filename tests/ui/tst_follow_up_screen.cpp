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
#include "ui/time_field.h"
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

// What a keyboard types for a text the language writes: its digits as the
// digit keys, the other marks it can type (direction marks left out).
QString keyed(const QString &written) {
    QString out;
    for (const QChar c : written) {
        if (c.digitValue() >= 0) out += QChar(u'0' + c.digitValue());
        else if (c.unicode() < 0x7F) out += c;
    }
    return out;
}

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
        // the day and time as the language writes them, no mask
        QVERIFY2(form->startField()->text().contains("3:00 PM"), qPrintable(form->startField()->text()));
        QVERIFY(!form->startField()->text().contains("yyyy"));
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
            auto *time = picker->findChild<TimeField *>("pickerTime");
            QVERIFY(time);
            time->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(time->hasFocus());
            QTest::keyClicks(QApplication::focusWidget(), typed);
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
    // The field shows the language's form, left to right in Arabic too, and
    // so does the form's field once the picker is closed.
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
        auto *time = picker->findChild<TimeField *>("pickerTime");
        QVERIFY(time);
        QCOMPARE(time->layoutDirection(), Qt::LeftToRight);
        const QLocale locale = AppLocalizations::of().dateLocale();
        QCOMPARE(time->text(), TimeField::written(time->time(), locale));
        QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->width() - 30, time->height() / 2));
        QTRY_VERIFY(time->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "1745");
        QCOMPARE(time->time(), QTime(17, 45));
        // Tab to the next control: the time is written in the language's form.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(!time->hasFocus());
        QCOMPARE(time->text(), TimeField::written(QTime(17, 45), locale));
        // back in, and a second click on the minutes: typed minutes replace them
        time->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(time->hasFocus());
        const QString shown = time->text();
        int minutesAt = -1;
        for (int i = shown.size() - 1; i > 0; --i)
            if (shown[i].digitValue() >= 0 && shown[i - 1].digitValue() < 0) {
                minutesAt = i;
                break;
            }
        QVERIFY(minutesAt > 0);
        int x = -1;
        for (int px = 0; px < time->width() && x < 0; ++px)
            if (time->cursorPositionAt(QPoint(px, time->height() / 2)) == minutesAt + 1) x = px;
        QVERIFY(x >= 0);
        QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(x, time->height() / 2));
        QTest::keyClicks(QApplication::focusWidget(), "05");
        QCOMPARE(time->time(), QTime(17, 5));
        QVERIFY(ScreenDriver::screenshot(form->window(), language == "en" ? "follow_up_picker" : "follow_up_picker_" + language));
        QVERIFY(ScreenDriver::click(picker->findChild<QPushButton *>("pickerOk")));
        QTRY_VERIFY(form->state()->startText().endsWith(" 17:05"));
        const QString written = TimeField::written(QTime(17, 5), locale);
        QVERIFY2(form->startField()->text().contains(written), qPrintable(form->startField()->text()));
        QVERIFY(!form->startField()->text().contains("yyyy"));
    }

    // The keyboard alone sets the time, every way a user types one: a click
    // into the time box and "1545", Ctrl+A and "15:45", Tab from the day and
    // "0915", Home and "15" (the hour, the minutes kept); the day is typed as
    // the language writes it; the picker is titled with what the field asks.
    void typedTimesAndDates_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");  // -1: the minutes the picker opened with
        for (const char *language : {"en", "de", "ar"}) {
            QTest::addRow("%s click 1545", language) << language << "click" << "1545" << 15 << 45;
            QTest::addRow("%s ctrl+a 15:45", language) << language << "ctrlA" << "15:45" << 15 << 45;
            QTest::addRow("%s tab 0915", language) << language << "tab" << "0915" << 9 << 15;
            QTest::addRow("%s home 15", language) << language << "home" << "15" << 15 << -1;
        }
        QTest::addRow("en 3:45 pm") << "en" << "ctrlA" << "3:45 pm" << 15 << 45;
    }
    void typedTimesAndDates() {
        QFETCH(QString, language);
        QFETCH(QString, way);
        QFETCH(QString, typed);
        QFETCH(int, hour);
        QFETCH(int, minute);
        ScreenFixture::useLanguage(language);
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        ScreenDriver d;
        FollowUpForm *form = openEditForm(d);
        QVERIFY(form);
        QTRY_COMPARE(form->frame()->shownPage(), QString("content"));
        QVERIFY(ScreenDriver::click(form->endField()));
        QWidget *picker = nullptr;
        QTRY_VERIFY((picker = form->window()->findChild<QWidget *>("dateTimePicker")) && picker->isVisible());
        bool titled = false;
        for (QLabel *l : picker->findChildren<QLabel *>()) titled = titled || l->text() == translate("end_datetime");
        QVERIFY(titled);
        auto *time = picker->findChild<TimeField *>("pickerTime");
        auto *date = picker->findChild<DateField *>("pickerDate");
        QVERIFY(time && date);
        const QLocale locale = AppLocalizations::of().dateLocale();
        const int openedMinute = time->time().minute();
        // the day, typed as the language writes it
        const QDate day = QDate::currentDate().addDays(3);
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() / 2, date->height() / 2));
        QTRY_VERIFY(date->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), keyed(DateField::written(day, locale)));
        QCOMPARE(date->date(), day);
        QCOMPARE(picker->findChild<QCalendarWidget *>("pickerCalendar")->selectedDate(), day);
        if (way == "click") {
            QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->width() / 2, time->height() / 2));
        } else if (way == "tab") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else {
            QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->width() / 2, time->height() / 2));
            QTRY_VERIFY(time->hasFocus());
            if (way == "ctrlA") QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            else QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        }
        QTRY_VERIFY(time->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(time->time(), QTime(hour, minute < 0 ? openedMinute : minute));
        QVERIFY(time->isAcceptable());
        QVERIFY(ScreenDriver::click(picker->findChild<QPushButton *>("pickerOk")));
        const QTime expected(hour, minute < 0 ? openedMinute : minute);
        QTRY_COMPARE(form->state()->endText(), day.toString("yyyy-MM-dd") + " " + expected.toString("HH:mm"));
        QCOMPARE(form->endField()->text().remove(QChar(0x202A)).remove(QChar(0x202C)),
                 writtenDateTime(QDateTime(day, expected)));
    }

    // What reads as no time or no day is marked and keeps the last one.
    void unreadableTimeKeepsTheLast() {
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(TimeField::parse("25:10", locale), std::nullopt);
        QCOMPARE(TimeField::parse("abc", locale), std::nullopt);
        QCOMPARE(TimeField::parse("12:30 am", locale), std::optional<QTime>(QTime(0, 30)));
        QCOMPARE(TimeField::parse("945", locale), std::optional<QTime>(QTime(9, 45)));
        QCOMPARE(DateField::parse("2026-02-30", locale), std::nullopt);
        QCOMPARE(DateField::parse("12/20/2026", locale), std::optional<QDate>(QDate(2026, 12, 20)));
        QCOMPARE(DateField::parse("20.12.2026", QLocale(QLocale::German)), std::optional<QDate>(QDate(2026, 12, 20)));
        TimeField field(QTime(10, 0));
        field.show();
        field.setFocus();
        field.selectAll();
        QTest::keyClicks(&field, "9x");  // 9:00 at the first key, then no time
        QVERIFY(!field.isAcceptable());
        QCOMPARE(field.time(), QTime(9, 0));
        QCOMPARE(field.property("unreadable").toBool(), true);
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
