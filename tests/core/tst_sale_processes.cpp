// Sales across processes: a client killed at random points while it saves
// sales leaves every sale whole or absent; a client killed while its create
// is at the server does not cause a second copy; a second client of the same
// user is refused, so two processes never upload at once.
#include "platform/documents.h"
#include "platform/instance_lock.h"
#include "platform/token_protection.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_programs.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QTest>
#include <QThread>
#include <map>
#include <set>

using namespace saletest;

namespace {

// Where the workers write their developer log (scanned with the tests' logs).
QString workerLog() {
    const QString dir = qEnvironmentVariable("TILLVORO_TEST_LOG_DIR");
    return dir.isEmpty() ? TestEnv::dir() + "/worker.log" : dir + "/core.sale_processes.worker.log";
}

QStringList workerArgs(const QStringList &mode, bool withServer = false) {
    QStringList args{"--docs", Documents::path(), "--key", TokenProtection::keyFile(), "--user", "1", "--log", workerLog()};
    if (withServer) args << "--base" << TestEnv::backend().baseUrl() << "--secret" << TestEnv::backend().options().clientSecret;
    return args + mode;
}

// Waits for a line of the worker's output that starts with the text, keeping
// the event loop (and so the test back end) running; false when the worker
// ends or the time runs out first.
bool waitForLine(QProcess &p, const QString &start, QString *line = nullptr, int ms = 10000) {
    QString seen;
    (void)QTest::qWaitFor(
        [&] {
            while (p.canReadLine()) {
                const QString l = QString::fromUtf8(p.readLine()).trimmed();
                if (l.startsWith(start)) {
                    seen = l;
                    return true;
                }
            }
            return p.state() == QProcess::NotRunning && !p.canReadLine();
        },
        ms);
    if (line) *line = seen;
    return !seen.isEmpty();
}

// The user's database is locked by the process that opened it: the test
// gives it up before a worker opens it (its next use here opens it again).
void letWorkersIn() { DbProvider::closeDatabase(); }

// Lets a worker save at least that many sales, then stops it.
bool saveSales(int atLeast) {
    letWorkersIn();
    QProcess saver;
    saver.start(TILLVORO_SALE_WORKER, workerArgs({"save", "1"}));
    const bool saved = saver.waitForStarted() && waitForLine(saver, QStringLiteral("saved %1").arg(atLeast));
    saver.kill();
    saver.waitForFinished();
    return saved;
}

struct CrashCheck {
    QString error;  // empty: every sale whole or absent
    int sales = 0;
    int openCartLines = 0;
    int takenOverFromEarlier = 0;  // cart lines left by a killed save and taken over by a later sale
};

// Reads the user's file through a connection of its own (as the next start
// of the client would, rolling back what a killed process left half done)
// and checks that every sale written by the worker is whole.
CrashCheck checkFile(const QString &path) {
    CrashCheck out;
    const QString name = QStringLiteral("crash-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open()) {
            out.error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.exec("PRAGMA integrity_check");
            const QString integrity = q.next() ? q.value(0).toString() : QString("no answer");
            if (integrity != "ok") out.error = "integrity_check: " + integrity;
            std::map<qint64, qint64> saleOfTicket;  // ticket -> sale id
            std::map<qint64, std::pair<qint64, double>> sales;  // id -> ticket, invoice amount
            q.exec("SELECT id, invoice_no, invoice_amount FROM sell");
            while (q.next()) {
                const qint64 ticket = q.value(1).toString().mid(1).toLongLong();
                sales[q.value(0).toLongLong()] = {ticket, q.value(2).toDouble()};
                saleOfTicket[ticket] = q.value(0).toLongLong();
            }
            out.sales = int(sales.size());
            std::map<qint64, std::map<qint64, std::pair<double, int>>> linesOf;  // sale -> variation -> qty, completed
            q.exec("SELECT sell_id, variation_id, quantity, is_completed FROM sell_lines");
            while (out.error.isEmpty() && q.next()) {
                const qint64 variation = q.value(1).toLongLong(), ticket = variation / 10, kind = variation % 10;
                if (q.value(0).isNull()) {
                    if (kind > 2 || q.value(3).toInt() != 0) out.error = QStringLiteral("a line of no sale: %1").arg(variation);
                    if (saleOfTicket.count(ticket)) out.error = QStringLiteral("cart line %1 left by its saved sale").arg(variation);
                    ++out.openCartLines;
                    continue;
                }
                const qint64 sale = q.value(0).toLongLong();
                if (!sales.count(sale)) out.error = QStringLiteral("line %1 of a missing sale %2").arg(variation).arg(sale);
                else if (linesOf[sale].count(variation)) out.error = QStringLiteral("line %1 twice").arg(variation);
                else linesOf[sale][variation] = {q.value(2).toDouble(), q.value(3).toInt()};
            }
            std::map<qint64, std::vector<double>> paymentsOf;
            q.exec("SELECT sell_id, amount FROM sell_payments");
            while (q.next()) paymentsOf[q.value(0).toLongLong()].push_back(q.value(1).toDouble());
            for (const auto &[sale, payments] : paymentsOf)
                if (!sales.count(sale)) out.error = QStringLiteral("a payment of a missing sale %1").arg(sale);
            for (const auto &[sale, info] : sales) {
                if (!out.error.isEmpty()) break;
                const auto [ticket, amount] = info;
                const auto &lines = linesOf[sale];
                const std::map<qint64, double> own{{ticket * 10 + 1, 1}, {ticket * 10 + 2, 1},
                                                   {ticket * 10 + 5, double(ticket % 3 + 1)}, {ticket * 10 + 6, 2}};
                for (const auto &[variation, qty] : own) {
                    auto it = lines.find(variation);
                    if (it == lines.end() || it->second.first != qty || it->second.second != 1)
                        out.error = QStringLiteral("sale T%1 lacks its line %2").arg(ticket).arg(variation);
                }
                for (const auto &[variation, line] : lines) {
                    if (own.count(variation)) continue;
                    // Only cart lines of an earlier ticket whose own save was killed.
                    if (variation % 10 > 2 || saleOfTicket.count(variation / 10) || line.second != 1)
                        out.error = QStringLiteral("sale T%1 holds a line %2 not its own").arg(ticket).arg(variation);
                    ++out.takenOverFromEarlier;
                }
                const auto &payments = paymentsOf[sale];
                if (payments.size() != 1 || payments[0] != amount)
                    out.error = QStringLiteral("sale T%1 has %2 payment lines").arg(ticket).arg(payments.size());
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
}  // namespace

class SaleProcessesTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(TestEnv::start());
    }

    // A client killed (SIGKILL) at random instants while it saves sale after
    // sale: after every kill the file is sound and each sale is whole (its
    // row, every line it charged, the cart lines it took over, its payment)
    // or absent (its cart lines still open for the next sale).
    void killedWhileSaving() {
        const int runs = qEnvironmentVariableIntValue("TILLVORO_CRASH_RUNS") > 0
                             ? qEnvironmentVariableIntValue("TILLVORO_CRASH_RUNS")
                             : 110;
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        qInfo("%d runs, seed %u", runs, seed);
        const QString path = DbProvider::filePath(1);
        letWorkersIn();
        QElapsedTimer clock;
        clock.start();
        int cartsLeft = 0;  // kills that fell between a cart add and the save that takes it over
        CrashCheck last;
        for (int run = 0; run < runs; ++run) {
            QProcess worker;
            worker.start(TILLVORO_SALE_WORKER, workerArgs({"save", QString::number(run * 1000 + 1)}));
            QVERIFY(worker.waitForStarted());
            // From its first saved sale on, the worker saves without pause:
            // the kill falls at a random instant among the saves that follow.
            QByteArray said;
            while (!said.contains("saved") && worker.waitForReadyRead(10000)) said += worker.readAllStandardOutput();
            QVERIFY2(said.contains("saved"), qPrintable(worker.readAllStandardError()));
            QThread::usleep(random.bounded(30000));
            worker.kill();
            QVERIFY(worker.waitForFinished(10000));
            QCOMPARE(worker.exitStatus(), QProcess::CrashExit);
            const CrashCheck check = checkFile(path);
            QVERIFY2(check.error.isEmpty(), qPrintable(QStringLiteral("run %1 (seed %2): %3").arg(run).arg(seed).arg(check.error)));
            if (check.openCartLines > 0) ++cartsLeft;
            last = check;
        }
        qInfo("%d kills in %lld ms: %d sales, each whole; %d kills left cart lines unsaved, %d such lines taken over "
              "whole by a later sale, %d still open; integrity_check ok after every kill",
              runs, qint64(clock.elapsed()), last.sales, cartsLeft, last.takenOverFromEarlier, last.openCartLines);
        QVERIFY(last.sales >= runs);
    }

    // Two clients of one user never upload at once: the second is refused
    // while the first posts the sales, each sale is posted once.
    void secondClientRefused() {
        auto &server = TestEnv::backend();
        QVERIFY(saveSales(3));

        backend::Override slow;
        slow.delayMs = 300;
        server.setOverride("POST", kSells, slow);
        QProcess first, second;
        letWorkersIn();
        first.start(TILLVORO_SALE_WORKER, workerArgs({"upload"}, true));
        QVERIFY(waitForLine(first, "locked"));
        second.start(TILLVORO_SALE_WORKER, workerArgs({"upload"}, true));
        QString refusal;
        QVERIFY(waitForLine(second, "already running", &refusal));
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(second.exitCode(), 3);
        QVERIFY(refusal.contains(QString::number(first.processId())));
        QString done;
        QVERIFY(waitForLine(first, "uploaded", &done, 20000));
        QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 10000));
        const int saved = int(all("sell").size());
        QVERIFY(saved >= 3);
        QCOMPARE(done, QStringLiteral("uploaded %1 failed 0").arg(saved));
        QCOMPARE(server.count("POST", kSells), saved);
        QCOMPARE(server.saleCount(), saved);
        // Once the first has left, the next one may run (and finds nothing to send).
        letWorkersIn();
        QProcess third;
        third.start(TILLVORO_SALE_WORKER, workerArgs({"upload"}, true));
        QVERIFY(waitForLine(third, "uploaded 0 failed 0"));
        QCOMPARE(server.count("POST", kSells), saved);
    }

    // The client is killed while its create is at the server (stored there,
    // the answer not yet sent): the next upload finds that sale rather than
    // posting it again; unchanged here since, it is settled without an update.
    void killedWhileCreateAtServer() {
        auto &server = TestEnv::backend();
        QVERIFY(saveSales(1));
        const int saved = int(all("sell").size());

        backend::Override atServer;
        atServer.applyFirst = true;
        atServer.delayMs = 5000;
        atServer.times = 1;
        server.setOverride("POST", kSells, atServer);
        QProcess uploader;
        letWorkersIn();
        uploader.start(TILLVORO_SALE_WORKER, workerArgs({"upload"}, true));
        QVERIFY(waitForLine(uploader, "locked"));
        QVERIFY(QTest::qWaitFor([&] { return server.count("POST", kSells) == 1; }, 10000));
        uploader.kill();
        uploader.waitForFinished();
        QCOMPARE(server.saleCount(), 1);

        server.clearOverrides();
        server.clearLog();
        const SellUploadReport report = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY(report.ok());
        QCOMPARE(report.uploaded.size(), saved);
        QCOMPARE(server.count("POST", kSells), saved - 1);
        QCOMPARE(server.count("PUT", kSells + "/1001"), 0);
        QCOMPARE(server.saleCount(), saved);
        const Json first = (*SellDatabase().getSellBySellId(1))[0];
        QCOMPARE(first["transaction_id"], Json(1001));
        QCOMPARE(first["is_synced"], Json(1));
    }

    // Two processes over the core library alone (no program start, so no
    // start-up lock): the second cannot open the user's database while the
    // first uploads, and every sale is posted once.
    void twoProcessesThroughCoreLibrary() {
        auto &server = TestEnv::backend();
        QVERIFY(saveSales(3));
        backend::Override slow;
        slow.delayMs = 300;
        server.setOverride("POST", kSells, slow);
        QProcess first, second;
        letWorkersIn();
        first.start(TILLVORO_SALE_WORKER, workerArgs({"--core-only", "upload"}, true));
        QVERIFY(waitForLine(first, "locked"));
        second.start(TILLVORO_SALE_WORKER, workerArgs({"--core-only", "upload"}, true));
        QString refusal;
        QVERIFY(waitForLine(second, "database in use", &refusal));
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(second.exitCode(), 4);
        QVERIFY2(refusal.contains(QString::number(first.processId())), qPrintable(refusal));
        QString done;
        QVERIFY(waitForLine(first, "uploaded", &done, 20000));
        QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 10000));
        const int saved = int(all("sell").size());
        QCOMPARE(done, QStringLiteral("uploaded %1 failed 0").arg(saved));
        QCOMPARE(server.count("POST", kSells), saved);
        QCOMPARE(server.saleCount(), saved);
    }

    // The program itself: a second start of the same user's client says so
    // and leaves, while the first holds the lock.
    void secondProgramRefused() {
        const QString home = TestEnv::dir() + "/home";
        QDir().mkpath(home + "/Documents");
        InstanceLock held(home + "/DocumentsDudEder.lock");
        QVERIFY(held.tryLock());
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.remove("XDG_DOCUMENTS_DIR");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(TILLVORO_DESK_BINARY, {});
        QVERIFY(second.waitForStarted());
        QByteArray said;
        QVERIFY(QTest::qWaitFor([&] {
            said += second.readAllStandardError();
            return said.contains("already running") || second.state() == QProcess::NotRunning;
        }, 20000));
        QVERIFY2(said.contains("Tillvoro Desk is already running for this user"), said.constData());
        QCOMPARE(second.state(), QProcess::Running);  // showing the notice
        second.kill();
        second.waitForFinished();
    }
};

TILLVORO_TEST(SaleProcessesTest, "sale_processes")
#include "tst_sale_processes.moc"
