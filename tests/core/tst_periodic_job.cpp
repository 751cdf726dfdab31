// The periodic job: clock minutes divisible by N, one more job per start,
// and the call-log check it runs.
#include "test_env.h"
#include "test_registry.h"
#include "config.h"
#include "helpers/cron_job.h"
#include "helpers/helper.h"
#include "models/database.h"
#include "models/system.h"
#include "platform/connectivity.h"
#include "platform/runtime_permissions.h"
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// Dereferences the parsed optional without a check, so only date-time texts known to parse are
// handed to it.
QDateTime at(const char *text) { return *System::parseDateTimeText(QString::fromLatin1(text)); }

// A clock that starts at `start` and runs at the real pace.
CronJob::Clock runningClock(const QDateTime &start) {
    // The timer is held through a shared pointer so that the returned clock, which the job keeps
    // after this function returns, keeps it alive, and every copy of the clock reads the same
    // start.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // Each call gives start plus the real milliseconds since the clock was made; for example,
    // starting at 10:04:59.800 it reads 10:05:00 about 200 ms later, so a job due on that minute
    // fires quickly.
    return [start, elapsed] { return start.addMSecs(elapsed->elapsed()); };
}
}  // namespace

class PeriodicJobTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so each case starts from a fresh
    // environment.
    void init() { TestEnv::reset(); }

    // The next run is the first clock minute divisible by every that lies strictly after now,
    // counted within the hour: a time exactly on such a minute gets the following one, 7 from
    // 10:56:10 jumps to 11:00 because 63 is not a minute, and 45 allows only minutes 0 and 45.
    void nextRunAfter_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("every");
        QTest::addColumn<QString>("next");
        QTest::newRow("mid interval") << "2026-12-14 10:04:30.000" << 5 << "2026-12-14 10:05:00.000";
        QTest::newRow("on the minute: the next one") << "2026-12-14 10:05:00.000" << 5 << "2026-12-14 10:10:00.000";
        QTest::newRow("just after the minute") << "2026-12-14 10:05:00.001" << 5 << "2026-12-14 10:10:00.000";
        QTest::newRow("not started at a multiple") << "2026-12-14 10:01:00.000" << 15 << "2026-12-14 10:15:00.000";
        QTest::newRow("7 does not divide 60") << "2026-12-14 10:56:10.000" << 7 << "2026-12-14 11:00:00.000";
        QTest::newRow("every minute") << "2026-12-14 10:56:10.000" << 1 << "2026-12-14 10:57:00.000";
        QTest::newRow("45: minutes 0 and 45") << "2026-12-14 10:46:00.000" << 45 << "2026-12-14 11:00:00.000";
        QTest::newRow("past midnight") << "2026-12-31 23:58:59.999" << 15 << "2027-01-01 00:00:00.000";
        QTest::newRow("60: on the hour") << "2026-12-14 10:00:00.000" << 60 << "2026-12-14 11:00:00.000";
    }
    void nextRunAfter() {
        QFETCH(QString, now);
        QFETCH(int, every);
        QFETCH(QString, next);
        // Compared as text, so a wrong millisecond shows up in the failure message.
        const QDateTime result = CronJob::nextRunAfter(*System::parseDateTimeText(now), every);
        QCOMPARE(System::dateTimeText(result), next);
    }

    void firesOnTheClockMinute() {
        int runs = 0;
        // The clock starts 200 ms before 10:05, so the first firing comes well inside the
        // ten-second wait below.
        CronJob job(5, [&runs] { ++runs; }, runningClock(at("2026-12-14 10:04:59.800")));
        QCOMPARE(job.schedule(), QString("*/5 * * * *"));
        job.start();
        QVERIFY(job.isActive());
        QCOMPARE(job.nextRun(), at("2026-12-14 10:05:00.000"));
        QSignalSpy fired(&job, &CronJob::fired);
        QVERIFY(fired.wait(10000));
        // The fired signal carries the scheduled minute, not the clock's reading at the moment it
        // fired.
        QCOMPARE(fired.first().first().toDateTime(), at("2026-12-14 10:05:00.000"));
        QCOMPARE(runs, 1);
        QCOMPARE(job.nextRun(), at("2026-12-14 10:10:00.000"));
        QVERIFY(job.isActive());  // goes on after a run
    }

    // Every start adds a job, and each runs the call-log check.
    void eachStartAddsAJob() {
        RuntimePermissions::setOverride(RuntimePermissions::Kind::Phone, RuntimePermissions::Status::Granted);
        const int every = Config::jobIntervalMinutes;
        // Starts 300 ms before the first run after 10:00 for the configured interval, so both jobs
        // fire within the wait.
        const QDateTime start = CronJob::nextRunAfter(at("2026-12-14 10:00:00.000"), every).addMSecs(-300);
        std::unique_ptr<CronJob> first(Helper::jobScheduler(runningClock(start)));
        std::unique_ptr<CronJob> second(Helper::jobScheduler(runningClock(start)));
        QVERIFY(first.get() != second.get());
        // Parented to the application object, yet the unique pointers still delete the jobs when
        // the test ends.
        QCOMPARE(first->parent(), QCoreApplication::instance());  // lives until the process ends
        QCOMPARE(first->schedule(), QStringLiteral("*/%1 * * * *").arg(every));
        QSignalSpy a(first.get(), &CronJob::fired), b(second.get(), &CronJob::fired);
        QTRY_VERIFY_WITH_TIMEOUT(a.count() == 1 && b.count() == 1, 10000);
        // Two Phone permission requests, one per job, show that each job ran the call-log check on
        // its own.
        QCOMPARE(RuntimePermissions::asked().count(RuntimePermissions::Kind::Phone), 2);
    }

    void callLogWindow_data() {
        QTest::addColumn<QString>("permission");  // granted / denied
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("stored");      // "none", "unreadable" or minutes ago ("30", "30.micro")
        QTest::addColumn<int>("minutes");         // -1: the check ends early
        // A minutes value of -1 means syncCallLogs returns no window; never synced and three days
        // ago are both held to 1440 minutes, one day.
        QTest::newRow("no permission") << "denied" << true << "30" << -1;
        QTest::newRow("offline") << "granted" << false << "30" << -1;
        QTest::newRow("never synced") << "granted" << true << "none" << 1440;
        QTest::newRow("three days ago") << "granted" << true << "4320" << 1440;
        QTest::newRow("30 minutes ago") << "granted" << true << "30" << 30;
        QTest::newRow("with microseconds") << "granted" << true << "30.micro" << 30;
        QTest::newRow("unreadable time") << "granted" << true << "unreadable" << -1;
    }
    void callLogWindow() {
        QFETCH(QString, permission);
        QFETCH(bool, online);
        QFETCH(QString, stored);
        QFETCH(int, minutes);
        setCurrentUserId(1);
        RuntimePermissions::setOverride(RuntimePermissions::Kind::Phone, permission == "granted"
                                                                            ? RuntimePermissions::Status::Granted
                                                                            : RuntimePermissions::Status::Denied);
        Connectivity::setForced(online);
        const QDateTime before = QDateTime::currentDateTime();
        // A text that does not parse as a date-time, which ends the check without a window.
        if (stored == "unreadable") System().insert("call_logs_last_sync", "last tuesday");
        else if (stored != "none") {
            // For "30.micro" the split keeps "30"; the extra 5 seconds place the stored time
            // inside the thirtieth minute, so truncation still yields 30. Appending "456"
            // stretches the milliseconds to microsecond precision.
            const QDateTime last = before.addSecs(-60 * stored.split('.').first().toInt() - 5);
            System().insert("call_logs_last_sync", System::dateTimeText(last) + (stored.endsWith("micro") ? "456" : ""));
        }
        // Counting connectivity checks lets a denied permission be shown to end the check before
        // any network test.
        const int checksBefore = Connectivity::checks();
        const auto window = Helper::syncCallLogs();
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(window.has_value(), minutes >= 0);
        if (permission != "granted") QCOMPARE(Connectivity::checks(), checksBefore);  // ended before the network
        if (!window) return;
        QCOMPARE(window->minutes, minutes);
        // The window start must lie exactly minutes before the moment of the call, bracketed by
        // the times read before and after it.
        QVERIFY(window->start >= before.addSecs(-60LL * minutes));
        QVERIFY(window->start <= after.addSecs(-60LL * minutes));
    }

    void windowMinutesAreTruncated() {
        // Elapsed time is truncated to whole minutes: 30:59.999 gives 30, and 23 h 59 min 59.999 s
        // gives 1439. No stored time gives 1440, and an unreadable one gives no value.
        const QDateTime now = at("2026-12-14 10:30:59.999");
        QCOMPARE(*Helper::callLogWindowMinutes(QString("2026-12-14 10:00:00.000"), now), 30);
        QCOMPARE(*Helper::callLogWindowMinutes(QString("2026-12-13 10:31:00.000"), now), 1439);
        QCOMPARE(*Helper::callLogWindowMinutes(std::nullopt, now), 1440);
        QVERIFY(!Helper::callLogWindowMinutes(QString("soon"), now));
    }
};

TILLVORO_TEST(PeriodicJobTest, "periodic_job")
#include "tst_periodic_job.moc"
