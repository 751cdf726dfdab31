// Attendance without a window: the status from the back end's latest record,
// the elapsed time, the clock-in and clock-out bodies as the back end
// received them (bare IP, position, note), failures that say so and keep the
// note, and one clock flow at a time.
#include "notice_spy.h"
#include "apis/attendance.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "platform/position.h"
#include "platform/public_ip.h"
#include "platform/connectivity.h"
#include "platform_doubles.h"
#include "states/home_state.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using backend::Json;
using backend::Override;


namespace {
const QString kApi = QStringLiteral("/connector/api");
const QDateTime kAt(QDate(2026, 1, 27), QTime(15, 30, 5));

QStringList notices(const NoticeSpy &spy) { return spy.texts(); }
Json record(const char *in, const Json &out) {
    return Json{{"id", 7}, {"user_id", 1}, {"clock_in_time", in}, {"clock_out_time", out}};
}
}  // namespace

class AttendanceTest : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingPositionSource> position_;

    // A holder whose status has been read, with the clock at kAt.
    std::unique_ptr<HomeState> loadedHolder() {
        auto holder = std::make_unique<HomeState>();
        holder->clock = [] { return kAt; };
        QCoro::waitFor(holder->checkIOButtonDisplay());
        return holder;
    }
    Json lastBody(const QString &path) {
        const QList<backend::Request> sent = TestEnv::backend().requests("POST", kApi + path);
        return sent.isEmpty() ? Json(nullptr) : sent.last().json;
    }

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        position_ = std::make_shared<RecordingPositionSource>();
        position_->otherwise = GeoPosition{52.52, 13.405};
        PositionSource::setInstance(position_);
    }
    void cleanup() {
        AppLocalizations::setCurrent(nullptr);
        PositionSource::setInstance(nullptr);
    }

    // The status and check-in time from the latest record.
    void status_data() {
        QTest::addColumn<Json>("records");
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<QString>("labelKey");
        QTest::newRow("no record") << Json::array() << false << "check_in";
        QTest::newRow("clocked in") << Json::array({record("2026-01-27 14:25:56", nullptr)}) << true << "check_out";
        QTest::newRow("clocked out") << Json::array({record("2026-01-27 08:00:00", "2026-01-27 12:00:00")}) << false << "check_in";
        QTest::newRow("empty record") << Json::array({Json{{"user_id", 1}}}) << true << "check_out";
    }
    void status() {
        QFETCH(Json, records);
        QFETCH(bool, clockedIn);
        QFETCH(QString, labelKey);
        TestEnv::backend().data("attendance") = records;
        auto holder = loadedHolder();
        QCOMPARE(holder->state().attendanceStatus, std::optional<bool>(clockedIn));
        QCOMPARE(holder->attendanceLabelKey(), labelKey);
        if (!clockedIn) QCOMPARE(holder->attendanceElapsed(), QString());
        else if (records[0].contains("clock_in_time")) QCOMPARE(holder->attendanceElapsed(), QString("1:04:09"));
        QCOMPARE(TestEnv::backend().count("GET", kApi + "/get-attendance/1"), 2);
    }

    // A record with only the user: an object with members, clock_out_time absent.
    void emptyObjectIsNotClockedIn() { QVERIFY(!Attendance::isClockedIn(Json::object())); }

    void elapsed_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("one hour five minutes nine seconds") << 3909 << "1:05:09";
        QTest::newRow("past a day") << 26 * 3600 + 61 << "26:01:01";
        QTest::newRow("just now") << 0 << "0:00:00";
        QTest::newRow("clocks apart") << -600 << "-0:10:00";
    }
    void elapsed() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(Attendance::elapsedText(kAt, kAt.addSecs(seconds)), text);
    }

    // A clock_in_time that cannot be read keeps the last good value.
    void unreadableCheckInTime() {
        TestEnv::backend().data("attendance") = Json::array({record("2026-01-27 14:00:00", nullptr)});
        auto holder = loadedHolder();
        QCOMPARE(holder->state().checkInTime, QDateTime(QDate(2026, 1, 27), QTime(14, 0)));
        TestEnv::backend().data("attendance") = Json::array({record("soon", nullptr)});
        QCoro::waitFor(holder->checkIOButtonDisplay());
        QCOMPARE(holder->state().checkInTime, QDateTime(QDate(2026, 1, 27), QTime(14, 0)));
    }

    // Clock-in then clock-out as the back end received them: members in
    // order and in their types, the bare IP, the position, the note; the
    // server's message shown; the note cleared; the status read again.
    void clockInThenOut() {
        auto holder = loadedHolder();
        NoticeSpy spy(holder.get());
        QVERIFY(holder->startClockFlow());
        holder->setNote("Early shift");
        QCoro::waitFor(holder->checkIO());
        QCOMPARE(QString::fromStdString(lastBody("/clock-in").dump()),
                 QString("{\"user_id\":1,\"clock_in_time\":\"2026-01-27 15:30:05\",\"clock_in_note\":\"Early shift\","
                         "\"ip_address\":\"203.0.113.7\",\"latitude\":\"52.52\",\"longitude\":\"13.405\"}"));
        QCOMPARE(notices(spy), QStringList{"Clocked in successfully"});
        QCOMPARE(holder->state().note, QString());
        QCOMPARE(holder->state().attendanceStatus, std::optional<bool>(true));
        QCOMPARE(holder->attendanceLabelKey(), QString("check_out"));
        QCOMPARE(holder->attendanceElapsed(), QString("0:00:00"));
        QCOMPARE(position_->asked, 2);  // before the IP lookup and after it

        // No position this time: the last one obtained on the page is sent.
        position_->otherwise = std::nullopt;
        QCoro::waitFor(holder->checkIO());
        QCOMPARE(QString::fromStdString(lastBody("/clock-out").dump()),
                 QString("{\"user_id\":1,\"clock_out_time\":\"2026-01-27 15:30:05\",\"clock_out_note\":\"\","
                         "\"latitude\":\"52.52\",\"longitude\":\"13.405\"}"));
        QCOMPARE(notices(spy).last(), QString("Clocked out successfully"));
        QCOMPARE(holder->state().attendanceStatus, std::optional<bool>(false));
    }

    // Never a position on this page: empty latitude and longitude.
    void withoutPosition() {
        position_->otherwise = std::nullopt;
        auto holder = loadedHolder();
        QCoro::waitFor(holder->checkIO());
        const Json body = lastBody("/clock-in");
        QCOMPARE(body["latitude"], Json(""));
        QCOMPARE(body["longitude"], Json(""));
    }

    // A refusal is shown as the back end words it, "success": false
    // included, and the status follows the back end.
    void refusal() {
        TestEnv::backend().data("attendance") = Json::array({record("2026-01-27 14:25:56", nullptr)});
        auto holder = loadedHolder();
        Override o;
        o.body = Override::Body::Json;
        o.json = Json{{"success", false}, {"msg", "You are not clocked in"}};
        TestEnv::backend().setOverride("POST", kApi + "/clock-out", o);
        NoticeSpy spy(holder.get());
        holder->setNote("Going home");
        QCoro::waitFor(holder->checkIO());
        QCOMPARE(notices(spy), QStringList{"You are not clocked in"});
        QCOMPARE(spy.first().isError(), true);
        QCOMPARE(holder->state().attendanceStatus, std::optional<bool>(true));
    }

    // Failures say so and keep the note: the IP lookup (nothing sent), the
    // request, and a reply with neither "success" nor "error".
    void failures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");  // 0 status 500 HTML, 1 dropped, 2 malformed, 3 neither member
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("sent");
        const QString ipFailed = "This computer's public address could not be found. Nothing was sent; your note is kept.";
        const QString notConfirmed = "The server did not confirm this. Your note is kept; the button shows what the server reports now.";
        QTest::newRow("IP echo 500") << "/ip-echo" << 0 << ipFailed << 0;
        QTest::newRow("IP echo dropped") << "/ip-echo" << 1 << ipFailed << 0;
        QTest::newRow("IP echo not an address") << "/ip-echo" << 2 << ipFailed << 0;
        QTest::newRow("clock-in 500 HTML") << kApi + "/clock-in" << 0 << notConfirmed << 1;
        QTest::newRow("clock-in dropped") << kApi + "/clock-in" << 1 << notConfirmed << 1;
        QTest::newRow("clock-in malformed") << kApi + "/clock-in" << 2 << notConfirmed << 1;
        QTest::newRow("clock-in neither member") << kApi + "/clock-in" << 3 << notConfirmed << 1;
    }
    void failures() {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, notice);
        QFETCH(int, sent);
        auto holder = loadedHolder();
        Override o;
        if (kind == 0) {
            o.status = 500;
            o.body = Override::Body::Html;
        }
        if (kind == 1) o.drop = true;
        if (kind == 2) o.body = Override::Body::Malformed;
        if (kind == 3) {
            o.body = Override::Body::Json;
            o.json = Json{{"message", "Done"}};
        }
        TestEnv::backend().setOverride(path.startsWith("/ip") ? "GET" : "POST", path, o);
        NoticeSpy spy(holder.get());
        holder->setNote("Early shift");
        QCoro::waitFor(holder->checkIO());
        QCOMPARE(notices(spy), QStringList{notice});
        QCOMPARE(spy.first().isError(), true);
        QCOMPARE(holder->state().note, QString("Early shift"));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/clock-in"), sent);
        QCOMPARE(holder->state().attendanceStatus, std::optional<bool>(false));
        QVERIFY(!holder->state().clocking);
    }

    // Offline at "ok": nothing is sent, the note stays.
    void offline() {
        auto holder = loadedHolder();
        Connectivity::setForced(false);
        NoticeSpy spy(holder.get());
        holder->setNote("Early shift");
        QCoro::waitFor(holder->checkIO());
        QCOMPARE(notices(spy), QStringList{"Please check your internet connection"});
        QCOMPARE(TestEnv::backend().count("GET", "/ip-echo"), 0);
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/clock-in"), 0);
        QCOMPARE(holder->state().note, QString("Early shift"));
    }

    // A second press while a flow runs does nothing: one request.
    void oneFlowAtATime() {
        auto holder = loadedHolder();
        Override late;
        late.delayMs = 400;
        TestEnv::backend().setOverride("POST", kApi + "/clock-in", late);
        auto first = holder->checkIO();
        QTRY_VERIFY(holder->state().clocking);
        QVERIFY(!holder->startClockFlow());
        QCoro::waitFor(holder->checkIO());
        QCoro::waitFor(std::move(first));
        QCOMPARE(TestEnv::backend().count("POST", kApi + "/clock-in"), 1);
        QCOMPARE(holder->state().attendanceStatus, std::optional<bool>(true));
    }
};

TILLVORO_TEST(AttendanceTest, "attendance")
#include "tst_attendance.moc"
