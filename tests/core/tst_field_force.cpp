// The field-force visits without a screen: the display map of a visit
// record, the list address, the day toggles (a day the clocks change too),
// the coordinates as sent, the list read page by page from the test back end
// and the field-force client's statuses.
#include "notice_spy.h"
#include "test_env.h"
#include "test_registry.h"
#include "apis/field_force.h"
#include "models/database.h"
#include "models/field_force.h"
#include "states/field_force_state.h"
#include "states/visit_form_state.h"
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {
const QString kList = QStringLiteral("/connector/api/field-force");

// Finds a visit by id in the back end's "visits" fixture and returns a null Json when no record
// has that id, so a wrong id reaches getVisits as null instead of failing here.
Json fixtureVisit(qint64 id) {
    for (const Json &v : TestEnv::backend().data("visits")["visits"])
        if (v["id"] == id) return v;
    return nullptr;
}

// Collects a Json object's keys in iteration order, so that comparing with a QStringList checks
// both which keys a map has and their order.
QStringList keysOf(const Json &map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it) out << qs(it.key());
    return out;
}
}  // namespace

class FieldForceTest : public QObject {
    Q_OBJECT

private slots:
    // Every test starts from a fresh environment, and QVERIFY ends the test at once if the start
    // fails.
    void init() {
        QVERIFY(TestEnv::start());
    }
    // Overrides that a test sets, such as a delay, a status or a dropped connection, are removed
    // after each test so they never carry over into the next.
    void cleanup() { TestEnv::backend().clearOverrides(); }

    void displayMap() {
        // Visit 602 has a full contact record, so every key of the display map is present, and the
        // expected list fixes their order as well as their set.
        const Json map = FiledForceModel::getVisits(fixtureVisit(602));
        QCOMPARE(keysOf(map), (QStringList{"id", "visit_id", "contact_id", "contact", "assigned_to", "user", "status",
                                          "visit_on", "visited_on", "visited_address_latitude", "visited_address_longitude",
                                          "visited_address", "meet_with", "meet_with2", "meet_with3", "meet_with_mobile_no",
                                          "meet_with_mobile_no2", "meet_with_mobile_no3", "meet_with_designation",
                                          "meet_with_designation2", "meet_with_designation3"}));
        QCOMPARE(map["contact_id"], Json("CO0004"));
        QCOMPARE(map["user"], (Json{{"name", "Mr Dana Demo"}}));
        const Json &contact = map["contact"];
        QCOMPARE(keysOf(contact), (QStringList{"supplier_business_name", "name", "contact_numbers", "address", "email"}));
        QCOMPARE(contact["supplier_business_name"], Json("Berg Bygg AB"));
        // Both of the contact's numbers are kept together as one array under contact_numbers.
        QCOMPARE(contact["contact_numbers"], Json::array({"+46 8 555 123 45", "+46 70 555 00 01"}));
        // The address lines are joined with newlines, and the last line combines city, country and
        // postcode.
        QCOMPARE(contact["address"], Json("Industrivägen 12\nHus B\nStockholm, Sweden, 120 30"));
        // An empty email stays an empty string, while the blank name checked in blankNameIsNoName
        // becomes null.
        QCOMPARE(contact["email"], Json(""));
        // Visit 604 covers the meet-with fields: a number that is present comes through as text,
        // and a missing second designation stays null.
        const Json met = FiledForceModel::getVisits(fixtureVisit(604));
        QCOMPARE(met["meet_with_mobile_no"], Json("0739876543"));
        QCOMPARE(met["meet_with_designation2"], Json(nullptr));
    }

    // Records the list cannot read as a contact visit: shown as visits to
    // the person or company, a missing user as an empty name.
    void incompleteRecords_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::newRow("no contact") << qint64(603) << "Nordic Cafe Group" << "Drottninggatan 50\nStockholm" << "Mr Dana Demo";
        QTest::newRow("contact id without its record") << qint64(607) << "Berit Sjöberg" << "Skolvägen 3, Sigtuna" << "Mr Dana Demo";
        QTest::newRow("no user") << qint64(608) << "Zoe Adams" << "Storgatan 4\nUppsala, Uppland, Sweden, 753 20" << "";
    }
    void incompleteRecords() {
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, user);
        const Json map = FiledForceModel::getVisits(fixtureVisit(id));
        QCOMPARE(jsonText(map["contact"], "name"), name);
        QCOMPARE(jsonText(map["contact"], "address"), address);
        QCOMPARE(jsonText(map["user"], "name"), user);
        // Zoe Adams's row lacks only the user and keeps its contact id, so just the other two rows
        // are expected to lose the id and the numbers.
        if (name != "Zoe Adams") {
            QCOMPARE(map["contact_id"], Json(nullptr));
            QCOMPARE(map["contact"]["contact_numbers"], Json::array());
        }
    }

    void blankNameIsNoName() {
        const Json map = FiledForceModel::getVisits(fixtureVisit(606));
        QCOMPARE(map["contact"]["name"], Json(nullptr));
    }

    void listAddress_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("query");
        // With a day given, start_date and end_date carry the same date and the status comes after
        // them, while per_page and assigned_to always lead.
        QTest::newRow("a day and a status") << "2026-03-05" << "assigned"
                                            << "per_page=10&assigned_to=1&start_date=2026-03-05&end_date=2026-03-05&status=assigned";
        // A missing day together with the status "all" adds no filter parameters at all.
        QTest::newRow("any day, any status") << QString() << "all" << "per_page=10&assigned_to=1";
        // The space becomes %20 and the ampersand %26, so a status value can never split the query
        // into two parameters.
        QTest::newRow("a key to encode") << QString() << "did not&met" << "per_page=10&assigned_to=1&status=did%20not%26met";
    }
    void listAddress() {
        QFETCH(QString, start);
        QFETCH(QString, status);
        QFETCH(QString, query);
        // An empty start column stands for no day, and the same optional is passed as both the
        // start and the end.
        const std::optional<QString> day = start.isEmpty() ? std::nullopt : std::optional<QString>(start);
        QCOMPARE(FieldForceState::getFieldForceURL(day, day, status),
                 TestEnv::backend().baseUrl() + "/connector/api/field-force?" + query);
    }

    // "tomorrow" is the next day of the calendar, also when the clocks
    // change and 24 hours from now are still today or already the day after.
    void tomorrow_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("tomorrow");
        const QTimeZone zone("Europe/Stockholm");
        // Clocks go back that day, giving it 25 hours: 24 hours after 00:30 is still 23:30 on the
        // 25th, yet the expected answer is the 26th.
        QTest::newRow("clocks back, just after midnight") << QDateTime(QDate(2026, 10, 25), QTime(0, 30), zone) << QDate(2026, 10, 26);
        // Clocks go forward overnight, so 24 hours after 23:30 on the 28th is 00:30 on the 30th,
        // while the calendar's next day is the 29th.
        QTest::newRow("clocks forward, late evening") << QDateTime(QDate(2026, 3, 28), QTime(23, 30), zone) << QDate(2026, 3, 29);
        QTest::newRow("an ordinary day") << QDateTime(QDate(2026, 6, 30), QTime(12, 0), zone) << QDate(2026, 7, 1);
    }
    void tomorrow() {
        QFETCH(QDateTime, now);
        QFETCH(QDate, tomorrow);
        // dayOf maps 0 to today and 1 to the next calendar date, while 2 gives no date at all.
        QCOMPARE(FieldForceState::dayOf(1, now), std::optional<QDate>(tomorrow));
        QCOMPARE(FieldForceState::dayOf(0, now), std::optional<QDate>(now.date()));
        QVERIFY(!FieldForceState::dayOf(2, now));
        FieldForceState s;
        // The clock is replaced before pressDay, so the address is built from the row's time and
        // not from the real one.
        s.clock = [now] { return now; };
        s.pressDay(1);
        const QString day = tomorrow.toString("yyyy-MM-dd");
        QVERIFY2(s.firstPageAddress().endsWith("&start_date=" + day + "&end_date=" + day), qPrintable(s.firstPageAddress()));
        // Waits for the page started by pressDay to finish, so its reply does not outlive the
        // state.
        QTRY_VERIFY(!s.visits()->isLoading());
    }

    void coordinates_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("latitudeText");
        QTest::addColumn<QString>("longitudeText");
        // Latitude is clamped to the range −90 to 90, while longitude wraps around by whole turns:
        // 190 − 360 gives −170.
        QTest::newRow("beyond the poles and the date line") << 91.0 << 190.0 << "90.0" << "-170.0";
        // A longitude of 180 wraps to −180, so the wrapped range includes −180 but excludes 180.
        QTest::newRow("the date line itself") << -91.0 << 180.0 << "-90.0" << "-180.0";
        QTest::newRow("west of the date line") << 0.0 << -180.0 << "0.0" << "-180.0";
        // −200 + 360 gives 160.
        QTest::newRow("far east and west") << 45.5 << -200.0 << "45.5" << "160.0";
        // 540 − 360 gives 180, which wraps again to −180.
        QTest::newRow("more than a turn") << 35.0 << 540.0 << "35.0" << "-180.0";
        // The sum 0.1 + 0.2 is not exactly 0.3, so its text keeps every digit needed to read back
        // the same double.
        QTest::newRow("shortest text") << 59.3293 << 0.1 + 0.2 << "59.3293" << "0.30000000000000004";
        // A tiny value is written as a plain decimal rather than in exponent form.
        QTest::newRow("small") << -0.00001 << 18.0686 << "-0.00001" << "18.0686";
    }
    void coordinates() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, latitudeText);
        QFETCH(QString, longitudeText);
        // The clamping or wrapping and the text are checked together, as the values are sent.
        QCOMPARE(VisitFormState::coordinateText(VisitFormState::clampLatitude(latitude)), latitudeText);
        QCOMPARE(VisitFormState::coordinateText(VisitFormState::wrapLongitude(longitude)), longitudeText);
    }

    // Today's visits of the user, ten a page; the end is known; another
    // filter starts again and drops a page of the one before.
    void pages() {
        FieldForceState s;
        s.start();
        PagedLoader *visits = s.visits();
        // The first page holds ten rows, which is the full page size.
        QTRY_COMPARE(visits->count(), 10);
        QCOMPARE(TestEnv::backend().count("GET", kList), 1);
        const auto first = TestEnv::backend().requests("GET", kList).first();
        QCOMPARE(first.header("content-Type"), QByteArray("application/json"));
        QCOMPARE(first.queryValue("start_date"), QDate::currentDate().toString("yyyy-MM-dd"));
        // The default status "all" adds no status parameter to the query.
        QVERIFY(!first.queryItems.hasQueryItem("status"));
        visits->loadMore();
        // The second page brings only two more rows, twelve in all, and this short page marks the
        // end of the list.
        QTRY_COMPARE(visits->count(), 12);
        QVERIFY(visits->atEnd());
        // Once the end is reached, loadMore asks nothing more, so the count of GETs stays at two.
        visits->loadMore();
        QVERIFY(TestEnv::settle());
        QCOMPARE(TestEnv::backend().count("GET", kList), 2);
        // Every row belongs to user 1, matching the assigned_to=1 parameter in the address.
        for (const Json &v : visits->rows()) QCOMPARE(v["assigned_to"], Json(1));

        backend::Override late;
        late.delayMs = 400;
        // Holds back the reply to the next list read by 400 ms so that a second filter change can
        // overtake it.
        TestEnv::backend().setOverride("GET", kList, late);
        s.chooseStatus("assigned");
        QTRY_COMPARE(TestEnv::backend().count("GET", kList), 3);  // its reply is held back
        TestEnv::backend().clearOverrides();
        // Choosing "any day" starts a fresh read while the assigned-only read is still waiting,
        // and the list must end up showing only the later read's rows.
        s.pressDay(2);
        QTRY_VERIFY(!visits->isLoading() && visits->count() > 0);
        QVERIFY(TestEnv::settleLateAnswers());  // the earlier filter's reply has come and gone
        for (const Json &v : visits->rows()) QCOMPARE(v["status"], Json("assigned"));
        const auto last = TestEnv::backend().requests("GET", kList).last();
        QCOMPARE(last.queryValue("status"), QString("assigned"));
        // The last request keeps the chosen status but drops the day, because dayOf(2) gives no
        // date.
        QVERIFY(!last.queryItems.hasQueryItem("start_date"));
    }

    void failedPageSaysSo() {
        backend::Override o;
        o.status = 500;
        TestEnv::backend().setOverride("GET", kList, o);
        FieldForceState s;
        NoticeSpy toasts(&s);
        s.start();
        // The first page's failure is the screen's failed view, with the refusal's status.
        QTRY_VERIFY(s.status()->is(LoadStatus::Phase::Failed));
        QCOMPARE(s.status()->failure()->kind, LoadFailure::Kind::Refused);
        QCOMPARE(s.status()->failure()->status, 500);
        // The failure is shown by the status alone, and no notice is raised.
        QVERIFY(toasts.isEmpty());
        QCOMPARE(s.visits()->count(), 0);
        TestEnv::backend().clearOverrides();
        // With the override gone, loadMore reads the first page again and fills ten rows.
        s.visits()->loadMore();
        QTRY_COMPARE(s.visits()->count(), 10);
    }

    // The client gives the status of any reply and nothing without one.
    void clientStatuses_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("expected");
        // A status of 0 leaves the back end's own answer in place, which the expected value shows
        // as 200.
        QTest::newRow("created") << 0 << false << 200;
        QTest::newRow("server error") << 500 << false << 500;
        // With drop set, the connection closes without any reply, so got.reply is empty and −1
        // stands in for the comparison.
        QTest::newRow("no reply") << 0 << true << -1;
    }
    void clientStatuses() {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(int, expected);
        backend::Override o;
        o.status = status;
        o.drop = drop;
        TestEnv::backend().setOverride("POST", "/connector/api/field-force/create", o);
        FieldForceApi api;
        const Json body{{"visit_to", "Kiosk"}, {"visit_address", "Torget 1"}, {"assigned_to", 1},
                        {"visit_on", "2026-03-05 15:30:00"}, {"visit_for", ""}};
        // waitFor blocks until the coroutine finishes, so the result can be checked in line.
        const HttpResult got = QCoro::waitFor(api.create(body));
        QCOMPARE(got.reply ? got.reply->status : -1, expected);
    }
};

// Registers this class with the test registry under the name "field_force".
TILLVORO_TEST(FieldForceTest, "field_force")
#include "tst_field_force.moc"
