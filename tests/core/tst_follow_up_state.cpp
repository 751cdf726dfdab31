// The follow-up list's and the follow-up form's state holders against the
// test back end: the list address, permissions, paging, a filter change
// during a slow page, the edit road, and the form's add and edit with the
// bodies the back end received.
#include "notice_spy.h"
#include "test_env.h"
#include "test_registry.h"
#include "apis/system.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/follow_up_model.h"
#include "states/follow_up_form_state.h"
#include "states/follow_up_state.h"
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kFollowUpList = QStringLiteral("/connector/api/crm/follow-ups");

QStringList queriesFollowUp() {
    QStringList out;
    for (const backend::Request &r : TestEnv::backend().requests("GET", kFollowUpList)) out << r.query;
    return out;
}

// A fault switch: a status, a delay, how often (-1: always).
backend::Override fault(int status, int delayMs = 0, int times = -1) {
    backend::Override o;
    o.status = status;
    o.delayMs = delayMs;
    o.times = times;
    return o;
}

QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

bool signInWith(const Json &permissions) {
    for (Json &u : TestEnv::backend().data("users"))
        if (u["username"] == "cashier") u["user"]["all_permissions"] = permissions;
    if (TestEnv::signInDirect("cashier", "cashier1234").isEmpty()) return false;
    QCoro::waitFor(Permissions().get());  // the stored permission list
    return true;
}

QStringList titles(PagedLoader *list) {
    QStringList out;
    for (const Json &row : list->rows()) out << jsonText(row, "title");
    return out;
}

}  // namespace

class FollowUpStateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() {
        TestEnv::reset();
        TestEnv::backend().data("customers")["generated"] = 0;
    }
    void cleanup() { TestEnv::backend().clearOverrides(); }
    void cleanupTestCase() { AppLocalizations::setCurrent(nullptr); }

    void address_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("query");
        const QString d = "2026-12-16";
        QTest::newRow("today, all") << 0 << "All" << "All"
                                    << "order_by=start_datetime&direction=desc&per_page=10&start_date=" + d + "&end_date=" + d;
        QTest::newRow("tomorrow") << 1 << "All" << "All"
                                  << "order_by=start_datetime&direction=desc&per_page=10&start_date=2026-12-17&end_date=2026-12-17";
        QTest::newRow("any day, canceled, sms")
            << 2 << "Canceled" << "Sms" << "order_by=start_datetime&direction=desc&per_page=10&follow_up_type=sms&status=canceled";
        QTest::newRow("today, open") << 0 << "Open" << "All"
                                     << "order_by=start_datetime&direction=desc&per_page=10&start_date=" + d + "&end_date=" + d + "&status=open";
    }
    void address() {
        QFETCH(int, day);
        QFETCH(QString, status);
        QFETCH(QString, type);
        QFETCH(QString, query);
        FollowUpState state;
        // Tomorrow is 86,400 seconds on: from half a minute before midnight, the next date.
        state.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(23, 59, 30)); };
        const QString url = FollowUpState::getFollowUpURL(state.dayText(day), status.toLower(), type.toLower());
        QCOMPARE(url, TestEnv::backend().baseUrl() + "/connector/api/crm/follow-ups?" + query);
    }

    // Without either permission nothing is asked and the list stays shut;
    // with one of them today's first page is read.
    void permissions_data() {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("none") << QStringList{"sell.view"} << false;
        QTest::newRow("all schedules") << QStringList{"crm.access_all_schedule"} << true;
        QTest::newRow("own schedules") << QStringList{"crm.access_own_schedule"} << true;
    }
    void permissions() {
        QFETCH(QStringList, granted);
        QFETCH(bool, permitted);
        Json list = Json::array();
        for (const QString &p : granted) list.push_back(p.toStdString());
        QVERIFY(signInWith(list));
        TestEnv::backend().clearLog();
        FollowUpState state;
        state.getPermission();
        QCOMPARE(state.permitted(), permitted);
        if (permitted) QTRY_VERIFY(state.list()->readsStarted() == 1 && !state.list()->isLoading());
        else QVERIFY(TestEnv::settle());
        QCOMPARE(queriesFollowUp(), permitted ? QStringList{"order_by=start_datetime&direction=desc&per_page=10&start_date=" + today() +
                                                    "&end_date=" + today()}
                                      : QStringList());
    }

    // Any day: twelve follow-ups, newest start first, in two pages; then nothing more.
    void pagedToTheEnd() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        FollowUpState state;
        state.getPermission();
        state.chooseDay(2);
        QTRY_VERIFY(state.list()->count() == 10 && !state.list()->isLoading());
        state.list()->scrolled(50, 50);
        QTRY_VERIFY(state.list()->atEnd());
        QCOMPARE(state.list()->count(), 12);
        QCOMPARE(queriesFollowUp().last(), QString("order_by=start_datetime&direction=desc&per_page=10&page=2"));
        QStringList starts;
        for (const Json &row : state.list()->rows()) starts << jsonText(row, "start_datetime");
        QStringList sorted = starts;
        std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
        QCOMPARE(starts, sorted);
        const int asked = queriesFollowUp().size();
        state.list()->scrolled(50, 50);
        QVERIFY(TestEnv::settle());
        QCOMPARE(queriesFollowUp().size(), asked);
    }

    // A status chosen while today's page is still on its way: only the
    // chosen status's follow-ups are listed.
    void filterDuringSlowPage() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        TestEnv::backend().setOverride("GET", kFollowUpList, fault(0, 700, 1));
        FollowUpState state;
        state.getPermission();
        QTRY_COMPARE(queriesFollowUp().size(), 1);
        state.chooseStatus("Scheduled");
        QTRY_VERIFY(queriesFollowUp().size() == 2 && !state.list()->isLoading());
        QVERIFY(TestEnv::settleLateAnswers());  // today's page has come meanwhile
        QCOMPARE(titles(state.list()), QStringList{"Show the new catalogue"});
    }

    void failedPage() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        TestEnv::backend().setOverride("GET", kFollowUpList, fault(500, 0, 1));
        FollowUpState state;
        NoticeSpy toasts(&state);
        state.getPermission();
        // The first page's failure is the screen's failed view, with the refusal's status.
        QTRY_VERIFY(state.status()->is(LoadStatus::Phase::Failed));
        QCOMPARE(state.status()->failure()->kind, LoadFailure::Kind::Refused);
        QCOMPARE(state.status()->failure()->status, 500);
        QVERIFY(toasts.isEmpty());
        QCOMPARE(state.list()->count(), 0);
        state.list()->loadMore();
        QTRY_VERIFY(state.list()->count() > 0);
    }

    // The edit map of a server follow-up: absent values are empty, never "null".
    void editMap() {
        const Json record{{"id", 42},          {"contact_id", 7},       {"title", "Call back"},  {"status", "open"},
                          {"schedule_type", nullptr}, {"followup_category", Json{{"id", "3"}, {"name", "Renewal"}}},
                          {"start_datetime", "2026-12-16 10:00:00"}, {"end_datetime", nullptr},
                          {"description", nullptr},
                          {"customer", Json{{"name", "Lars Berg"}, {"mobile", nullptr}, {"landline", "018 11"}}}};
        const std::optional<Json> map = FollowUpModel::followUpForm(record);
        QVERIFY(map);
        QCOMPARE(QString::fromStdString(map->dump()),
                 QString(R"({"id":7,"followUpId":42,"name":"Lars Berg","mobile":"","landline":"018 11","alternate_number":"",)"
                         R"("title":"Call back","status":"open","followup_category":{"id":3,"name":"Renewal"},"schedule_type":"",)"
                         R"("start_datetime":"2026-12-16 10:00:00","end_datetime":"","description":""})"));
        Json noCustomer = record;
        noCustomer.erase("customer");
        QVERIFY(!FollowUpModel::followUpForm(noCustomer));
    }

    // The edit road: the single follow-up fetched, its map handed on; a
    // failed fetch and a follow-up without customer say so and open nothing.
    void editRoad() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        FollowUpState state;
        QSignalSpy forms(&state, &FollowUpState::openForm);
        NoticeSpy toasts(&state);
        const Json open{{"id", 301}, {"status", "open"}};
        state.edit(open);
        QTRY_COMPARE(forms.size(), 1);
        const Json map = forms.at(0).at(0).value<Json>();
        QCOMPARE(jsonText(map, "followUpId"), QString("301"));
        QCOMPARE(jsonText(map, "id"), QString("2"));
        QCOMPARE(jsonText(map, "name"), QString("Zoe Adams"));

        TestEnv::backend().setOverride("GET", kFollowUpList + "/301", fault(500, 0, 1));
        state.edit(open);
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.at(0).text, translate("failed_to_load_follow_up"));

        for (Json &f : TestEnv::backend().data("follow_ups")["follow_ups"])
            if (f["id"] == 301) f["contact_id"] = 999999;
        state.edit(open);
        QTRY_COMPARE(toasts.size(), 2);
        QCOMPARE(toasts.at(1).text, translate("follow_up_without_customer"));
        QCOMPARE(forms.size(), 1);
    }

    // A new follow-up from a contact's record: the body as the back end got
    // it, 201 and 200 succeed and lead to "/leads", 422 keeps the form, a
    // double press sends once.
    void addFollowUp_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("201") << 0 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("422") << 422 << false;
    }
    void addFollowUp() {
        QFETCH(int, status);
        QFETCH(bool, succeeds);
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        if (status) {
            backend::Override o;
            o.status = status;
            o.body = backend::Override::Body::Json;
            o.json = status == 422 ? Json{{"message", "The given data was invalid."}} : Json{{"data", Json::object()}};
            TestEnv::backend().setOverride("POST", kFollowUpList, o);
        }
        const Json contact{{"id", 4}, {"name", "Lars Berg"}, {"supplier_business_name", "Nordic Traders AB"}};
        FollowUpFormState form(contact, Json());
        QVERIFY(!form.editing());
        QCOMPARE(form.followUpStatus(), QString("completed"));
        QCOMPARE(form.scheduleType(), QString("call"));
        QSignalSpy saved(&form, &FollowUpFormState::saved);
        NoticeSpy toasts(&form);
        form.start();
        QTRY_VERIFY(form.categoriesLoaded());
        QCOMPARE(int(form.categories().size()), 4);
        QCOMPARE(jsonText(form.categories()[2], "id"), QString("2"));  // the back end's "2"
        // Nothing chosen: the category and the texts are refused.
        const QMap<QString, QString> messages = form.validate();
        QCOMPARE(messages.value("follow_up_category"), QString("Follow-up category is required"));
        QCOMPARE(messages.value("title"), QString("Title is required"));
        form.setTitle("Call about the order");
        form.chooseCategory(2);
        form.setStatus("cancelled");
        form.setStart("2026-12-16 10:00");
        form.setEnd("2026-12-16 10:30");
        QVERIFY(form.validate().isEmpty());
        form.onSubmit();
        form.onSubmit();  // the second press while the first is on its way does nothing
        if (succeeds) {
            QTRY_COMPARE(saved.size(), 1);
            QCOMPARE(saved.at(0).at(0).toString(), QString("/leads"));
        } else {
            // A refusal in the server's own words.
            QTRY_COMPARE(toasts.size(), 1);
            QCOMPARE(toasts.at(0).text, QString("The given data was invalid."));
            QCOMPARE(form.title(), QString("Call about the order"));
        }
        const auto posts = TestEnv::backend().requests("POST", kFollowUpList);
        QCOMPARE(posts.size(), 1);
        // The additional info carries the client's reference (the lookup of a lost answer finds it by it).
        const QString sentText = QString::fromStdString(posts[0].json.dump());
        const QString fixed = QStringLiteral("{\"title\":\"Call about the order\",\"contact_id\":4,\"schedule_type\":\"call\","
                                             "\"user_id\":[1],\"status\":\"cancelled\",\"followup_category_id\":2,"
                                             "\"start_datetime\":\"2026-12-16 10:00\",\"end_datetime\":\"2026-12-16 10:30\","
                                             "\"description\":\"\",\"followup_additional_info\":\"TD-");
        QVERIFY2(sentText.startsWith(fixed) && sentText.size() == fixed.size() + 14 && sentText.endsWith(QStringLiteral("\"}")),
                 posts[0].body.constData());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(sentText.mid(fixed.size(), 12)).hasMatch());
    }

    // A save whose outcome is unclear is kept with what the form held: a
    // form of the same contact (or follow-up) made later, as after a restart,
    // is filled with it and checks with the server; a refused or settled
    // save, or another contact's form, offers nothing.
    void pendingSaveOffered_data() {
        QTest::addColumn<int>("status");     // the first send's answer (0: the connection drops before the server has it)
        QTest::addColumn<bool>("offered");
        QTest::newRow("no answer") << 0 << true;
        QTest::newRow("503") << 503 << true;
        QTest::newRow("422") << 422 << false;
    }
    void pendingSaveOffered() {
        QFETCH(int, status);
        QFETCH(bool, offered);
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        backend::Override first;
        first.times = 1;
        if (status == 0) {
            first.drop = true;
        } else {
            first.status = status;
            first.body = backend::Override::Body::Json;
            first.json = Json{{"message", "No."}};
        }
        TestEnv::backend().setOverride("POST", kFollowUpList, first);
        const Json contact{{"id", 4}, {"name", "Lars Berg"}};
        {
            FollowUpFormState form(contact, Json());
            form.start();
            QTRY_VERIFY(form.categoriesLoaded());
            form.setTitle("Call about the order");
            form.chooseCategory(2);
            form.setStatus("open");
            form.setScheduleType("meeting");
            form.setStart("2026-12-16 10:00");
            form.setEnd("2026-12-16 10:30");
            form.setDescription("Bring the samples");
            form.onSubmit();
            QTRY_VERIFY(!form.isSending());
            QCOMPARE(form.awaitingCheck(), offered);
        }
        DbProvider::closeDatabase();  // as a restart leaves the file
        FollowUpFormState other(Json{{"id", 5}, {"name", "Çağla Öztürk"}}, Json());
        other.start();
        QTRY_VERIFY(other.categoriesLoaded());
        QVERIFY(!other.awaitingCheck());
        QCOMPARE(other.title(), QString());

        FollowUpFormState again(contact, Json());
        QSignalSpy filled(&again, &FollowUpFormState::filled);
        QSignalSpy saved(&again, &FollowUpFormState::saved);
        again.start();
        QTRY_VERIFY(again.categoriesLoaded());
        QCOMPARE(again.awaitingCheck(), offered);
        if (!offered) {
            QCOMPARE(again.title(), QString());
            QCOMPARE(filled.size(), 0);
            return;
        }
        QCOMPARE(filled.size(), 1);
        QCOMPARE(again.title(), QString("Call about the order"));
        QCOMPARE(jsonText(again.selectedCategory(), "id"), QString("2"));
        QCOMPARE(again.followUpStatus(), QString("open"));
        QCOMPARE(again.scheduleType(), QString("meeting"));
        QCOMPARE(again.startText(), QString("2026-12-16 10:00"));
        QCOMPARE(again.endText(), QString("2026-12-16 10:30"));
        QCOMPARE(again.description(), QString("Bring the samples"));
        // The press looks it up (not there) and sends it again, with the first reference.
        again.onSubmit();
        QTRY_COMPARE(saved.size(), 1);
        const auto posts = TestEnv::backend().requests("POST", kFollowUpList);
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[1].json["followup_additional_info"], posts[0].json["followup_additional_info"]);

        FollowUpFormState settled(contact, Json());
        settled.start();
        QTRY_VERIFY(settled.categoriesLoaded());
        QVERIFY(!settled.awaitingCheck());
        QCOMPARE(settled.title(), QString());
    }

    // An edit: the fields are filled once the categories have come, the
    // follow-up's category is chosen, absent texts are empty, and the PUT
    // goes to the follow-up's address and leads to "/followUp".
    void editFollowUp() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        TestEnv::backend().setOverride("GET", "/connector/api/taxonomy", fault(0, 300));
        const Json map{{"id", 5},           {"followUpId", 303},     {"name", "Çağla Öztürk"}, {"title", "Renewal offer"},
                       {"status", "open"},  {"followup_category", Json{{"id", 3}, {"name", "Renewal"}}},
                       {"schedule_type", "email"}, {"start_datetime", "2026-12-16 13:00:00"}, {"end_datetime", ""},
                       {"description", ""}};
        FollowUpFormState form(map, Json(true));
        QVERIFY(form.editing());
        QSignalSpy filled(&form, &FollowUpFormState::filled);
        QSignalSpy saved(&form, &FollowUpFormState::saved);
        form.start();
        QTRY_VERIFY(TestEnv::backend().count("GET", "/connector/api/taxonomy") >= 1);  // answered late
        QVERIFY(form.title().isEmpty());  // not before the categories have come
        QCOMPARE(filled.size(), 0);
        QTRY_COMPARE(filled.size(), 1);
        QCOMPARE(form.title(), QString("Renewal offer"));
        QCOMPARE(form.scheduleType(), QString("email"));
        QCOMPARE(jsonText(form.selectedCategory(), "name"), QString("Renewal"));
        QCOMPARE(form.shownCategoryIndex(), 3);
        QCOMPARE(form.validate().keys(), QStringList{"end_datetime"});
        form.setEnd("2026-12-16 13:30");
        form.onSubmit();
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), QString("/followUp"));
        const auto puts = TestEnv::backend().requests("PUT", kFollowUpList + "/303");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(QString::fromStdString(puts[0].json.dump()),
                 QString(R"({"title":"Renewal offer","contact_id":5,"schedule_type":"email","user_id":[1],"status":"open",)"
                         R"("followup_category_id":3,"start_datetime":"2026-12-16 13:00:00","end_datetime":"2026-12-16 13:30",)"
                         R"("description":"","followup_additional_info":""})"));
    }

    // The edit flag counts only when it is exactly true.
    void editFlag_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("editing");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("absent") << "null" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("text") << "\"true\"" << false;
    }
    void editFlag() {
        QFETCH(QString, flag);
        QFETCH(bool, editing);
        FollowUpFormState form(Json{{"id", 1}}, Json::parse(flag.toStdString()));
        QCOMPARE(form.editing(), editing);
    }

    // Categories that cannot be had: the status says why (the screen's
    // failed view, with "retry"), only "Please select" is offered; the
    // retry reads them.
    void categoriesFailed() {
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        TestEnv::backend().setOverride("GET", "/connector/api/taxonomy", fault(500));
        FollowUpFormState form(Json{{"id", 4}, {"name", "Lars Berg"}}, Json());
        QCOMPARE(form.status()->phaseName(), QString("loading"));
        NoticeSpy toasts(&form);
        form.start();
        QTRY_COMPARE(form.status()->phaseName(), QString("failed"));
        QCOMPARE(int(form.status()->failure()->kind), int(LoadFailure::Kind::Refused));
        QCOMPARE(form.status()->failure()->status, 500);
        QCOMPARE(toasts.size(), 0);
        QCOMPARE(int(form.categories().size()), 1);
        TestEnv::backend().clearOverrides();
        form.status()->retry();
        QTRY_COMPARE(form.status()->phaseName(), QString("content"));
        QCOMPARE(int(form.categories().size()), 4);
    }
};

TILLVORO_TEST(FollowUpStateTest, "follow_up_state")
#include "tst_follow_up_state.moc"
