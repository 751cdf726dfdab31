// The background customer download and customer creation, against the test back end.
#include "test_env.h"
#include "test_registry.h"
#include "apis/customer_api.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "locale/my_localizations.h"
#include <QCoroTask>
#include <QMutex>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

namespace {
// Collects every log line of the process (workers' threads included).
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    {
        QMutexLocker lock(&g_logMutex);
        g_log << text;
    }
    if (type != QtWarningMsg && type != QtInfoMsg && g_previous) g_previous(type, context, text);
}
QStringList logLines() {
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

int scalarCustomerDownload(const QString &sql) {
    QSqlQuery q(DbProvider().database());
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

QSet<qint64> storedIds() {
    QSet<qint64> ids;
    for (const Json &row : Contact().get()) ids.insert(row["id"].get<qint64>());
    return ids;
}

// The ids of the customers the back end serves on page n of `pageSize`.
QSet<qint64> idsOfPage(int n, int pageSize) {
    Json all = Json::array();
    const Json &fx = TestEnv::backend().data("customers");
    for (const Json &c : fx["customers"])
        if (c["type"] == "customer" || c["type"] == "both") all.push_back(c["id"]);
    for (int i = 0; i < fx["generated"].get<int>(); ++i) all.push_back(10001 + i);
    QSet<qint64> ids;
    for (int i = (n - 1) * pageSize; i < qMin(int(all.size()), n * pageSize); ++i) ids.insert(all[size_t(i)].get<qint64>());
    return ids;
}

// Pages the workers asked for, in request order.
QList<int> requestedPages() {
    QList<int> pages;
    for (const auto &r : TestEnv::backend().requests("GET", "/connector/api/contactapi"))
        if (!r.queryValue("page").isEmpty()) pages << r.queryValue("page").toInt();
    return pages;
}

// Serves `customers` customers (7 listed + generated ones) in pages of `pageSize`.
void servePages(int customers, int pageSize) {
    Json &fx = TestEnv::backend().data("customers");
    fx["page_size"] = pageSize;
    fx["generated"] = customers - 7;
}
}  // namespace

Q_DECLARE_METATYPE(QList<CustomerDownloadPlan::Range>)

class CustomerDownloadTest : public QObject {
    Q_OBJECT
    QString token_;

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        token_ = TestEnv::token();
        CustomerApi::setProcessorCount(8);
        CustomerApi::setPauseMs(5);
        {
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        g_previous = qInstallMessageHandler(collect);
    }
    void cleanup() {
        CustomerApi::stopDownloads(true);
        CustomerApi::setProcessorCount(std::nullopt);
        CustomerApi::setPauseMs(std::nullopt);
        qInstallMessageHandler(g_previous);
        // a token never reaches the log
        for (const QString &line : logLines()) QVERIFY2(!line.contains(token_), qPrintable(line));
    }

    void plan_data() {
        using R = CustomerDownloadPlan::Range;
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("pagesPerWorker");
        QTest::addColumn<int>("leftover");
        QTest::addColumn<QList<R>>("ranges");
        QTest::addColumn<int>("pauseMs");
        const QList<R> none;
        // a single processor still gets one worker; no pages, no workers
        QTest::newRow("P1 L0") << 1 << 0 << 0 << 0 << 0 << none << 0;
        QTest::newRow("P1 L1") << 1 << 1 << 1 << 1 << 0 << QList<R>{{1, 1}} << 1500;
        QTest::newRow("P1 L3") << 1 << 3 << 1 << 3 << 0 << QList<R>{{1, 3}} << 1500;
        QTest::newRow("P1 L7") << 1 << 7 << 1 << 7 << 0 << QList<R>{{1, 7}} << 1500;
        QTest::newRow("P1 L10") << 1 << 10 << 1 << 10 << 0 << QList<R>{{1, 10}} << 1500;
        QTest::newRow("P2 L0") << 2 << 0 << 0 << 0 << 0 << none << 0;
        QTest::newRow("P2 L1") << 2 << 1 << 1 << 1 << 0 << QList<R>{{1, 1}} << 1500;
        QTest::newRow("P2 L3") << 2 << 3 << 1 << 3 << 0 << QList<R>{{1, 3}} << 1500;
        QTest::newRow("P2 L7") << 2 << 7 << 1 << 7 << 0 << QList<R>{{1, 7}} << 1500;
        QTest::newRow("P2 L10") << 2 << 10 << 1 << 10 << 0 << QList<R>{{1, 10}} << 1500;
        QTest::newRow("P8 L0") << 8 << 0 << 0 << 0 << 0 << none << 0;
        QTest::newRow("P8 L1") << 8 << 1 << 1 << 1 << 0 << QList<R>{{1, 1}} << 1500;
        QTest::newRow("P8 L3") << 8 << 3 << 3 << 1 << 0 << QList<R>{{1, 1}, {2, 1}, {3, 1}} << 4615;
        QTest::newRow("P8 L7") << 8 << 7 << 4 << 1 << 3 << QList<R>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 3}} << 6000;
        QTest::newRow("P8 L10") << 8 << 10 << 4 << 2 << 2 << QList<R>{{1, 2}, {3, 2}, {5, 2}, {7, 2}, {9, 2}} << 6000;
        QTest::newRow("P3 L7") << 3 << 7 << 2 << 3 << 1 << QList<R>{{1, 3}, {4, 3}, {7, 1}} << 3000;
        QTest::newRow("P4 L3") << 4 << 3 << 3 << 1 << 0 << QList<R>{{1, 1}, {2, 1}, {3, 1}} << 4615;
        QTest::newRow("P0 L2") << 0 << 2 << 1 << 2 << 0 << QList<R>{{1, 2}} << 1500;
    }
    void plan() {
        QFETCH(int, processors);
        QFETCH(int, lastPage);
        QFETCH(int, workers);
        QFETCH(int, pagesPerWorker);
        QFETCH(int, leftover);
        QFETCH(QList<CustomerDownloadPlan::Range>, ranges);
        QFETCH(int, pauseMs);
        const CustomerDownloadPlan p = CustomerApi::plan(processors, lastPage);
        QCOMPARE(p.workers, workers);
        QCOMPARE(p.pagesPerWorker, pagesPerWorker);
        QCOMPARE(p.leftover, leftover);
        QCOMPARE(p.ranges, ranges);
        QCOMPARE(p.expectedMessages(), workers + (leftover > 0 ? 1 : 0));
        QCOMPARE(p.pauseMs, pauseMs);
        int covered = 0;
        for (const auto &r : p.ranges) covered += r.pages;
        QCOMPARE(covered, lastPage);
    }

    void downloadStoresEveryPage_data() {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("customers");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("workers");  // workers started for the pages after 1, the extra one included
        // at most three workers (pages in flight) and an extra one
        QTest::newRow("fixture as served: 750 a page") << 8 << 2307 << 750 << 3;
        QTest::newRow("8 pages, three workers and an extra one") << 8 << 80 << 10 << 4;
        QTest::newRow("7 pages, two workers") << 3 << 65 << 10 << 2;
        QTest::newRow("single processor") << 1 << 25 << 10 << 1;
    }
    void downloadStoresEveryPage() {
        QFETCH(int, processors);
        QFETCH(int, customers);
        QFETCH(int, pageSize);
        QFETCH(int, workers);
        CustomerApi::setProcessorCount(processors);
        if (pageSize != 750) servePages(customers, pageSize);
        const int lastPage = (customers + pageSize - 1) / pageSize;

        CustomerApi api;
        const Outcome o = QCoro::waitFor(api.get());
        QVERIFY2(o.ok, qPrintable(o.error));
        // The caller goes on once each worker has sent one message; the
        // table is replaced whole only when the last page is in.
        CustomerDownloadStatus s = CustomerApi::lastDownload();
        QCOMPARE(s.plan.lastPage, lastPage);
        QCOMPARE(s.plan.expectedMessages(), workers);
        QCOMPARE(s.arrivalsAtRelease, workers);
        QCOMPARE(s.published, s.pagesWritten == lastPage);
        QSet<qint64> all;
        for (int n = 1; n <= lastPage; ++n) all += idsOfPage(n, pageSize);
        if (s.published) QCOMPARE(storedIds(), all);
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 60000);

        s = CustomerApi::lastDownload();
        QVERIFY(s.published);
        QCOMPARE(s.arrivalsAtRelease, workers);
        QCOMPARE(s.arrivals, lastPage - 1);  // page 1 came with the page count
        QCOMPARE(s.pagesWritten, lastPage);
        QCOMPARE(s.errors, 0);
        QVERIFY(!s.stopped);
        QCOMPARE(storedIds(), all);
        QCOMPARE(int(all.size()), customers);
        QVERIFY(!all.contains(7));  // the supplier is not a customer

        // page 1 is asked once (the page count, whose customers are kept),
        // every later page once by a worker
        QList<int> pages = requestedPages();
        std::sort(pages.begin(), pages.end());
        QList<int> once;
        for (int n = 2; n <= lastPage; ++n) once << n;
        QCOMPARE(pages, once);
        const auto requests = TestEnv::backend().requests("GET", "/connector/api/contactapi");
        QCOMPARE(requests.size(), lastPage);
        QCOMPARE(requests.front().queryValue("page"), QString());
        for (const auto &r : requests) {
            QCOMPARE(r.queryValue("type"), QString("customer"));
            QCOMPARE(r.queryValue("per_page"), QString("750"));
            QCOMPARE(r.header("Authorization"), "Bearer " + token_.toUtf8());
            QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        }
        Contact contact;
        QCOMPARE(qs(contact.getCustomerDetailById(4)["name"].get<std::string>()), QString("Nordic Traders AB"));
        QCOMPARE(qs(contact.getCustomerDetailById(5)["name"].get<std::string>()), QString::fromUtf8("Çağla Öztürk"));
    }

    // The caller goes on after the first page of each worker; while the
    // later pages arrive in the background the table keeps the customers of
    // before, and the whole new list replaces them at once after the last.
    void oldCustomersStayUntilTheLastPage() {
        QVERIFY(Contact().insertContact(Json{{"id", 99999}, {"name", "Gone Customer"}}).ok);
        servePages(100, 10);  // 10 pages: page 1 with the count, three workers of 3
        backend::Override slow;
        slow.delayMs = 1500;
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi?page=10", slow);
        CustomerApi api;
        const Outcome o = QCoro::waitFor(api.get());
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(CustomerApi::lastDownload().arrivalsAtRelease, 3);
        QVERIFY(!CustomerApi::lastDownload().published);
        QCOMPARE(storedIds(), QSet<qint64>{99999});
        QTRY_COMPARE_WITH_TIMEOUT(CustomerApi::lastDownload().arrivals, 8, 20000);
        QCOMPARE(storedIds(), QSet<qint64>{99999});
        QTRY_VERIFY_WITH_TIMEOUT(CustomerApi::lastDownload().published, 20000);
        QSet<qint64> all;
        for (int n = 1; n <= 10; ++n) all += idsOfPage(n, 10);
        QCOMPARE(storedIds(), all);
        const CustomerDownloadStatus s = CustomerApi::lastDownload();
        QCOMPARE(s.arrivals, 9);
        QCOMPARE(s.arrivalsAtRelease, 3);
        QVERIFY(!s.stopped);
    }

    // Page 1 comes with the count; worker 0 has pages 2-4, worker 1 pages 5-7. A failure on worker 1's
    // first page comes before the caller goes on: the call fails with the
    // message of that failure. A failure on worker 0's second page comes
    // after: the call has succeeded. Either way the other worker stops, the
    // failing worker's later pages are never fetched and the customers of
    // before stay.
    void failingWorkerFailsTheDownload_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("page");       // the failing page
        QTest::addColumn<int>("laterPage");  // a later page of the same worker
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("message");  // a translation key, or the text; empty: the call succeeds
        struct Fault {
            const char *name, *fault, *logged, *message;
        };
        const Fault faults[] = {
            {"status 500", "500", "Failed to fetch page %1: 500", "Internal Server Error"},
            {"malformed body", "malformed", "Failed to read page %1: the reply is not JSON", "server_reply_unreadable"},
            {"no data list", "nodata", "Failed to read page %1: the reply has no \"data\" list", "server_reply_unreadable"},
            {"dropped connection", "drop", "Failed to fetch page %1: ",
             "Connection to API server failed due to internet connection"},
            {"50 MB page", "large", "Failed to fetch page %1: The server's reply is larger than the 32 MB this till takes",
             "server_reply_unreadable"},
        };
        for (const Fault &f : faults) {
            QTest::addRow("%s, before release", f.name)
                << f.fault << 5 << 6 << QString(f.logged).arg(5) << QString(f.message);
            QTest::addRow("%s, after release", f.name) << f.fault << 3 << 4 << QString(f.logged).arg(3) << QString();
        }
    }
    void failingWorkerFailsTheDownload() {
        QFETCH(QString, fault);
        QFETCH(int, page);
        QFETCH(int, laterPage);
        QFETCH(QString, logged);
        QFETCH(QString, message);
        const bool beforeRelease = !message.isEmpty();
        QVERIFY(Contact().insertContact(Json{{"id", 99999}, {"name", "Kept Customer"}}).ok);
        CustomerApi::setProcessorCount(3);
        // Before the release worker 0 pauses after its first page until it is
        // stopped; after it, the failing page answers late so that both first
        // pages are surely in before it.
        if (beforeRelease) CustomerApi::setPauseMs(600000);
        servePages(70, 10);
        backend::Override o;
        if (fault == "500") {
            o.status = 500;
            o.body = backend::Override::Body::Json;
            o.json = Json{{"message", "Server Error"}};
        } else if (fault == "malformed") {
            o.body = backend::Override::Body::Malformed;
        } else if (fault == "nodata") {
            o.body = backend::Override::Body::Json;
            o.json = Json{{"message", "Too many requests"}};
        } else if (fault == "large") {
            o.body = backend::Override::Body::Bytes;
            o.bytes = "{\"data\":[{\"id\":1,\"name\":\"" + QByteArray(50 << 20, 'x') + "\"}]}";
        } else {
            o.drop = true;
        }
        if (!beforeRelease) o.delayMs = 800;
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi?page=" + QString::number(page), o);

        CustomerApi api;
        const Outcome result = QCoro::waitFor(api.get());
        if (beforeRelease) {
            QVERIFY(!result.ok);
            QCOMPARE(result.error, message.contains(' ') ? message : translate(message));
        } else {
            QVERIFY2(result.ok, qPrintable(result.error));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 60000);
        const CustomerDownloadStatus s = CustomerApi::lastDownload();
        QCOMPARE(s.plan.ranges, (QList<CustomerDownloadPlan::Range>{{2, 3}, {5, 3}}));
        // the caller stopped waiting at the failure (worker 0's page may or
        // may not have come first), or at the second first page
        if (beforeRelease) QVERIFY(s.arrivalsAtRelease == 1 || s.arrivalsAtRelease == 2);
        else QCOMPARE(s.arrivalsAtRelease, 2);
        QCOMPARE(s.errors, 1);
        QVERIFY(s.stopped);
        QVERIFY(!s.published);
        QCOMPARE(storedIds(), QSet<qint64>{99999});
        QVERIFY(!requestedPages().contains(laterPage));  // its later pages are never fetched
        QCOMPARE(scalarCustomerDownload("SELECT count(*) FROM sqlite_temp_master WHERE name LIKE 'staging%'"), 0);
        int failures = 0, lateNotes = 0;
        for (const QString &line : logLines()) {
            if (line.contains(logged)) ++failures;
            if (line.contains("failed after the caller went on")) ++lateNotes;
        }
        QCOMPARE(failures, 1);
        QCOMPARE(lateNotes, beforeRelease ? 0 : 1);
    }

    // The user changes after the caller went on, while workers still have
    // pages to fetch: the download stops, nothing reaches either user's table.
    void userSwitchLeavesBothTablesAlone() {
        QVERIFY(Contact().insertContact(Json{{"id", 99999}, {"name", "Kept Customer"}}).ok);
        CustomerApi::setProcessorCount(3);
        CustomerApi::setPauseMs(600000);
        servePages(70, 10);  // page 1 with the count, workers of pages 2-4 and 5-7
        CustomerApi api;
        const Outcome o = QCoro::waitFor(api.get());
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(CustomerApi::lastDownload().arrivalsAtRelease, 2);

        TestEnv::signInDirect("cashier", "cashier1234");  // user 2, its own file
        QCOMPARE(*currentUserId(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 20000);
        QVERIFY(CustomerApi::lastDownload().stopped);
        QCOMPARE(Contact().get().size(), size_t(0));
        QCOMPARE(requestedPages().size(), 2);  // the pausing workers fetched nothing more
        setCurrentUserId(1);
        QCOMPARE(storedIds(), QSet<qint64>{99999});
    }

    // A page that arrives after the user changed is dropped, and a caller
    // still waiting is told the download stopped.
    void lateFirstPageAfterUserSwitch() {
        CustomerApi::setProcessorCount(3);
        CustomerApi::setPauseMs(600000);
        servePages(50, 10);  // page 1 with the count, workers of pages 2-3 and 4-5
        backend::Override slow;
        slow.delayMs = 1500;
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi?page=4", slow);
        CustomerApi api;
        auto task = api.get();
        QTRY_COMPARE_WITH_TIMEOUT(CustomerApi::lastDownload().arrivals, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(TestEnv::backend().count("GET", "/connector/api/contactapi"), 3, 20000);
        setCurrentUserId(2);
        const Outcome o = QCoro::waitFor(task);
        QVERIFY(!o.ok);
        QVERIFY2(o.error.contains("user changed"), qPrintable(o.error));
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 20000);
        QCOMPARE(Contact().get().size(), size_t(0));
        setCurrentUserId(1);
        QCOMPARE(storedIds(), QSet<qint64>{});
    }

    // Stopping the workers while they pause after their last page, just as
    // their pause ends: each pause ends once, nothing runs after the stop.
    void stopDuringTheLastPause() {
        servePages(30, 10);  // page 1 with the count, two workers of one page each
        for (int round = 0; round < 60; ++round) {
            CustomerApi api;
            QVERIFY(QCoro::waitFor(api.get()).ok);
            // The stop comes at another moment of the 5 ms pause each round:
            // time itself is what varies here, so this pause stays.
            QTest::qWait(round % 6);
            CustomerApi::stopDownloads(true);
            QVERIFY(!CustomerApi::downloadsRunning());
        }
        QCOMPARE(int(storedIds().size()), 30);
    }

    // Shutting down while the workers still have pages to fetch from a slow
    // server: the stop ends every worker at once, whether it pauses between
    // pages or waits for a page's answer, with no warning, and the table
    // keeps the customers of before.
    void shutdownStopEndsEveryWorkerAtOnce_data() {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("waitsForAnswer");
        QTest::newRow("pausing between pages") << 600000 << false;
        QTest::newRow("waiting for a page's answer") << 5 << true;
    }
    void shutdownStopEndsEveryWorkerAtOnce() {
        QFETCH(int, pauseMs);
        QFETCH(bool, waitsForAnswer);
        QVERIFY(Contact().insertContact(Json{{"id", 99999}, {"name", "Kept Customer"}}).ok);
        CustomerApi::setPauseMs(pauseMs);
        servePages(130, 10);  // page 1 with the count, three workers of 4 pages
        TestEnv::backend().setPageDelay("/connector/api/contactapi", 300, 300);
        backend::Override slow;
        slow.delayMs = 60000;  // the second pages answer long after the stop
        for (const int page : {3, 7, 11})
            TestEnv::backend().setOverride("GET", "/connector/api/contactapi?page=" + QString::number(page), slow);
        CustomerApi api;
        const Outcome o = QCoro::waitFor(api.get());
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(CustomerApi::lastDownload().plan.ranges, (QList<CustomerDownloadPlan::Range>{{2, 4}, {6, 4}, {10, 4}}));
        QCOMPARE(CustomerApi::lastDownload().arrivalsAtRelease, 3);
        if (waitsForAnswer) QTRY_COMPARE_WITH_TIMEOUT(TestEnv::backend().heldAnswers(), 3, 20000);
        QVERIFY(CustomerApi::downloadsRunning());

        CustomerApi::stopDownloads(true);
        QVERIFY(!CustomerApi::downloadsRunning());
        for (const QString &line : logLines()) QVERIFY2(!line.contains("did not stop in time"), qPrintable(line));
        const CustomerDownloadStatus s = CustomerApi::lastDownload();
        QVERIFY(s.stopped);
        QVERIFY(!s.published);
        QVERIFY(!s.running);
        QCOMPARE(storedIds(), QSet<qint64>{99999});
        QCOMPARE(scalarCustomerDownload("SELECT count(*) FROM sqlite_temp_master WHERE name LIKE 'staging%'"), 0);
        if (!waitsForAnswer) QCOMPARE(requestedPages().size(), 3);  // nothing fetched after the first pages
    }

    void pageCountUnreadable_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");  // a translation key, or the text
        const QString unreadable = "server_reply_unreadable";
        QTest::newRow("dropped connection") << "drop" << ""
                                            << "Connection to API server failed due to internet connection";
        QTest::newRow("html error page") << "html" << "" << "Internal Server Error";
        QTest::newRow("malformed JSON") << "malformed" << "" << unreadable;
        QTest::newRow("no meta") << "json" << R"({"data":[]})" << unreadable;
        QTest::newRow("last_page as text") << "json" << R"({"data":[],"meta":{"last_page":"3"}})" << unreadable;
        QTest::newRow("last_page real") << "json" << R"({"data":[],"meta":{"last_page":3.0}})" << unreadable;
        QTest::newRow("negative last_page") << "json" << R"({"data":[],"meta":{"last_page":-2}})" << unreadable;
        QTest::newRow("refused token") << "401" << "" << "Failed to load data - status code: 401";
    }
    void pageCountUnreadable() {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QVERIFY(Contact().insertContact(Json{{"id", 99999}, {"name", "Kept Customer"}}).ok);
        backend::Override o;
        if (kind == "drop") o.drop = true;
        else if (kind == "html") {
            o.status = 500;
            o.body = backend::Override::Body::Html;
        } else if (kind == "malformed") o.body = backend::Override::Body::Malformed;
        else if (kind == "json") {
            o.body = backend::Override::Body::Json;
            o.json = Json::parse(ss(body));
        }
        if (kind == "401") TestEnv::backend().revokeTokens();
        else TestEnv::backend().setOverride("GET", "/connector/api/contactapi", o);
        CustomerApi api;
        const Outcome r = QCoro::waitFor(api.get());
        QVERIFY(!r.ok);
        QCOMPARE(r.error, message.contains(' ') ? message : translate(message));
        QCOMPARE(requestedPages().size(), 0);
        QVERIFY(!CustomerApi::downloadsRunning());
        QCOMPARE(storedIds(), QSet<qint64>{99999});
    }

    void noCustomerPagesFinishesAtOnce() {
        backend::Override o;
        o.body = backend::Override::Body::Json;
        o.json = Json{{"data", Json::array()}, {"meta", {{"current_page", 1}, {"last_page", 0}}}};
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi", o);
        CustomerApi api;
        const Outcome r = QCoro::waitFor(api.get());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(CustomerApi::lastDownload().plan.workers, 0);
        QVERIFY(!CustomerApi::downloadsRunning());
        QCOMPARE(requestedPages().size(), 0);
    }

    void noTokenFails() {
        setCurrentUserId(5);  // a user without a stored token
        CustomerApi api;
        const Outcome r = QCoro::waitFor(api.get());
        QVERIFY(!r.ok);
        QCOMPARE(TestEnv::backend().log().size(), 0);
        QVERIFY(!QCoro::waitFor(api.add(Json{{"first_name", "A"}, {"mobile", "1"}})).reply);
        QCOMPARE(TestEnv::backend().log().size(), 0);
    }

    // A second call while the user's download runs waits for that download
    // and gets its outcome; a call after it has ended downloads again.
    void secondCallJoinsTheRunningDownload() {
        servePages(50, 10);
        backend::Override slow;
        slow.delayMs = 800;
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi?page=5", slow);
        CustomerApi first, second;
        auto a = first.get();
        QTRY_VERIFY_WITH_TIMEOUT(CustomerApi::downloadsRunning(), 10000);
        auto b = second.get();
        QVERIFY(QCoro::waitFor(a).ok);
        QVERIFY(QCoro::waitFor(b).ok);
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/contactapi"), 1 + 4);  // page 1 once
        QSet<qint64> all;
        for (int n = 1; n <= 5; ++n) all += idsOfPage(n, 10);
        QCOMPARE(storedIds(), all);

        TestEnv::backend().clearOverrides();
        CustomerApi third;
        QVERIFY(QCoro::waitFor(third.get()).ok);
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/contactapi"), 2 * (1 + 4));
        QCOMPARE(storedIds(), all);
    }

    // A second call after the first one's caller went on, while its later
    // pages still come: the older download stops (its staging dropped, its
    // pausing workers ended) and the new one fetches and publishes the list.
    void secondCallAfterTheReleaseDownloadsAnew() {
        QVERIFY(Contact().insertContact(Json{{"id", 99999}, {"name", "Gone Customer"}}).ok);
        CustomerApi::setProcessorCount(3);
        CustomerApi::setPauseMs(600000);  // the first download's workers pause after their first page
        servePages(70, 10);               // page 1 with the count, workers of pages 2-4 and 5-7
        CustomerApi first;
        QVERIFY(QCoro::waitFor(first.get()).ok);
        QCOMPARE(CustomerApi::lastDownload().arrivalsAtRelease, 2);
        QVERIFY(CustomerApi::downloadsRunning());

        CustomerApi::setPauseMs(5);
        CustomerApi second;
        QVERIFY(QCoro::waitFor(second.get()).ok);
        // ends only if the first download's pausing workers were stopped
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 30000);
        const CustomerDownloadStatus s = CustomerApi::lastDownload();
        QVERIFY(s.published);
        QVERIFY(!s.stopped);
        QCOMPARE(s.pagesWritten, 7);
        QSet<qint64> all;
        for (int n = 1; n <= 7; ++n) all += idsOfPage(n, 10);
        QCOMPARE(storedIds(), all);
        QList<int> pages = requestedPages();
        std::sort(pages.begin(), pages.end());
        QCOMPARE(pages, (QList<int>{2, 2, 3, 4, 5, 5, 6, 7}));
        QCOMPARE(scalarCustomerDownload("SELECT count(*) FROM sqlite_temp_master WHERE name LIKE 'staging%'"), 0);
    }

    // Two calls whose page counts are in flight together (a sign-in and a
    // manual sync): the second is answered first and its download starts;
    // the first's count comes while that download still waits for a page.
    // Each download keeps its pages apart from the other's: both calls
    // succeed, neither publishes a list the other emptied or half filled,
    // and the table ends with the whole list.
    void overlappingDownloadsKeepTheirPagesApart() {
        QVERIFY(Contact().insertContact(Json{{"id", 99999}, {"name", "Gone Customer"}}).ok);
        servePages(50, 10);  // page 1 with the count, four workers of one page
        auto &b = TestEnv::backend();
        backend::Override latePage;
        latePage.delayMs = 2000;  // each download's page 5 comes after the first call's count
        b.setOverride("GET", "/connector/api/contactapi?page=5", latePage);  // matched before the next one
        backend::Override lateCount;
        lateCount.delayMs = 1000;
        lateCount.times = 1;  // the first call's page count only
        b.setOverride("GET", "/connector/api/contactapi", lateCount);
        CustomerApi first, second;
        auto a = first.get();
        QTRY_COMPARE_WITH_TIMEOUT(b.heldAnswers(), 1, 10000);
        auto c = second.get();
        // The second download waits for its page 5 when the first's count arrives.
        QTRY_COMPARE_WITH_TIMEOUT(b.count("GET", "/connector/api/contactapi"), 2 + 2 * 4, 20000);
        const Outcome outA = QCoro::waitFor(a), outC = QCoro::waitFor(c);
        QVERIFY2(outA.ok, qPrintable(outA.error));
        QVERIFY2(outC.ok, qPrintable(outC.error));
        QTRY_VERIFY_WITH_TIMEOUT(!CustomerApi::downloadsRunning(), 20000);
        QSet<qint64> all;
        for (int n = 1; n <= 5; ++n) all += idsOfPage(n, 10);
        QCOMPARE(storedIds(), all);
        QCOMPARE(int(all.size()), 50);
        for (const QString &line : logLines()) {
            QVERIFY2(!line.contains("was not stored"), qPrintable(line));
            QVERIFY2(!line.contains("could not be replaced"), qPrintable(line));
        }
        QCOMPARE(scalarCustomerDownload("SELECT count(*) FROM sqlite_temp_master WHERE name LIKE 'staging%'"), 0);
    }

    void add_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");  // "data", "errors" or "null"
        const QString full = R"({"type":"customer","prefix":"Ms","first_name":"Greta","middle_name":"","last_name":"Lind",)"
                             R"("mobile":"+46 70 999","address_line_1":"Storgatan 1","address_line_2":"","city":"Uppsala",)"
                             R"("state":"Uppland","country":"Sweden","zip_code":"75320"})";
        QTest::newRow("created") << full << "" << "data";
        QTest::newRow("422 without data") << R"({"type":"customer","first_name":"Greta"})" << "" << "errors";
        QTest::newRow("dropped connection") << full << "drop" << "null";
        QTest::newRow("html reply") << full << "html" << "null";
    }
    void add() {
        QFETCH(QString, body);
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        backend::Override o;
        if (fault == "drop") o.drop = true;
        if (fault == "html") o.body = backend::Override::Body::Html;
        if (!fault.isEmpty()) TestEnv::backend().setOverride("POST", "/connector/api/contactapi", o);
        const Json sent = Json::parse(ss(body));
        CustomerApi api;
        const HttpResult result = QCoro::waitFor(api.add(sent));
        const Json reply = result.reply ? result.reply->json().value_or(Json(nullptr)) : Json(nullptr);
        if (expected == "null") {
            QVERIFY(reply.is_null());
        } else if (expected == "errors") {
            QCOMPARE(reply["message"], Json("The given data was invalid."));
            QVERIFY(!reply.contains("data"));
        } else {
            QVERIFY(reply["data"].is_object());
            QCOMPARE(reply["data"]["name"], Json("Ms Greta Lind"));
            // stored as the new-customer form does, replacing nothing else
            QVERIFY(Contact().insertContact(Contact::contactModel(reply["data"])).ok);
            const Json row = Contact().getCustomerDetailById(reply["data"]["id"]);
            QCOMPARE(row["mobile"], Json("+46 70 999"));
        }
        const auto posts = TestEnv::backend().requests("POST", "/connector/api/contactapi");
        // One send is one request, also when the connection drops before any
        // answer (Qt would send it again by itself).
        QCOMPARE(posts.size(), 1);
        for (const auto &post : posts) {
            QCOMPARE(post.query, QString("type=customer"));
            QCOMPARE(post.json, sent);
            QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(post.header("Authorization"), "Bearer " + token_.toUtf8());
        }
    }
};

TILLVORO_TEST(CustomerDownloadTest, "customer_download")
#include "tst_customer_download.moc"
