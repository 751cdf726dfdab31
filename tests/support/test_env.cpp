#include "test_env.h"
#include "models/installation.h"
#include <QFile>
#include "models/send_clock.h"
#include "apis/session_watch.h"
#include "helpers/counter_printer.h"
#include "helpers/sale_upload_queue.h"
#include "config.h"
#include "apis/category_brand.h"
#include "apis/customer_api.h"
#include "apis/system.h"
#include "apis/http.h"
#include "apis/sell_api.h"
#include "models/database.h"
#include "helpers/backoffice_write.h"
#include "models/sell.h"
#include "models/system.h"
#include "models/variations.h"
#include "platform/connectivity.h"
#include "platform/documents.h"
#include "platform/position.h"
#include "platform/preferences.h"
#include "platform/public_ip.h"
#include "platform/runtime_permissions.h"
#include "platform/token_protection.h"
#include <QDir>
#include <QTest>
#include <QSqlDatabase>

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<backend::TestBackend> g_backend;
int g_round = 0;
QString g_token;  // of the last sign-in
}  // namespace

void TestEnv::prepareProcess() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    g_dir = std::make_unique<QTemporaryDir>();
    // Caches (the pictures' disk cache) stay inside the test's own folder.
    qputenv("XDG_CACHE_HOME", (g_dir->path() + "/cache").toUtf8());
    // So do the log file and the window's place (the state folder).
    qputenv("XDG_STATE_HOME", (g_dir->path() + "/state").toUtf8());
    // The back end and its fixtures live in this process too: handing the
    // freed heap back after every sign-in and download (malloc_trim) walked
    // all of it, page by page, and took half the processor time of a suite
    // that signs in eighty times. A test process keeps its freed memory.
    if (qEnvironmentVariableIsEmpty("TILLVORO_NO_MALLOC_TRIM")) qputenv("TILLVORO_NO_MALLOC_TRIM", "1");
    reset();
}

backend::TestBackend &TestEnv::backend() {
    if (!g_backend) {
        g_backend = std::make_unique<backend::TestBackend>();
        if (!g_backend->start(0)) qFatal("test back end cannot listen");
    }
    return *g_backend;
}

QString TestEnv::dir() { return g_dir->path(); }

bool TestEnv::settle(int timeoutMs) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QTest::qWaitFor([] { return Http::openRequests() == 0; }, timeoutMs);
}

bool TestEnv::settleLateAnswers(int timeoutMs) {
    QDeadlineTimer until(timeoutMs);
    if (!QTest::qWaitFor([] { return backend().heldAnswers() == 0; }, timeoutMs)) return false;
    return settle(qMax(1, int(until.remainingTime())));
}

bool TestEnv::waitPast(qint64 msSinceEpoch) {
    const qint64 left = qMax<qint64>(0, msSinceEpoch - QDateTime::currentMSecsSinceEpoch());
    return QTest::qWaitFor([msSinceEpoch] { return QDateTime::currentMSecsSinceEpoch() > msSinceEpoch; },
                           int(left) + 5000);
}

void TestEnv::reset() {
    // No upload of an earlier test's sale goes on into this round's tables.
    SaleUploadQueue::instance().clear();
    for (QDeadlineTimer until(35000); SaleUploadQueue::instance().pendingCount() > 0 && !until.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ++g_round;
    g_token.clear();
    const QString round = g_dir->path() + QStringLiteral("/r%1").arg(g_round);
    QDir().mkpath(round + "/Documents");
    Documents::setOverride(round + "/Documents");
    Preferences::setFile(round + "/preferences.ini");
    TokenProtection::setKeyFile(round + "/keys/token.key");
    // No customer download of an earlier test goes on writing; later ones pause briefly.
    CustomerApi::stopDownloads(true);
    CustomerApi::setPauseMs(5);
    // The same workers on every machine: with fewer processors there are
    // fewer workers, so more customer pages would come after the sign-in went
    // on, and a road's "middle page" would change sides.
    CustomerApi::setProcessorCount(8);
    setCurrentUserId(std::nullopt);
    // Close the user databases of the last round, so the next use opens the
    // file in this round's documents folder.
    DbProvider::closeDatabase();  // its lock too
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    Connectivity::setForced(true);
    RuntimePermissions::clearOverrides();
    RuntimePermissions::clearAsked();
    Http::setTimeoutMs(httpTimeoutMs);
    // A send that got no answer is checked at the next upload at once, and a
    // create the lookup does not find is sent again; the tests of the grace
    // period and of the server's working time turn them on.
    Sell::setGracePeriodMs(0);
    Sell::setServerWorkMs(0);
    Sell::setCutHoldFloorMs(-1);
    SellApi::resetPace();  // the server's pace as this test's own requests show it
    Installation::setMachineIdFiles({});
    SendClock::setWallOffsetMs(0);
    // A write whose lookups fail is offered for the set time, as in use.
    BackOfficeWrite::setOfferMs(-1);
    auto &b = backend();
    // A request that a screen of the last test sent just before it closed
    // reaches the back end now, not in the next test's log: what the closed
    // screens left queued runs, then every request still open is one that the
    // back end has received and answers late.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!QTest::qWaitFor([&] { return Http::openRequests() <= b.heldAnswers(); }, 10000))
        qWarning("a request of the last test has not reached the back end");
    b.clearOverrides();
    b.refuseConnections(false);
    b.clearLog();
    b.resetData();
    // No settings file (an earlier test's values go), then the back end's server.
    Config::load(dir() + "/no-settings-file.ini");
    Config::set(b.baseUrl(), b.options().clientId, b.options().clientSecret);
    // No receipt printer unless a test sets one up.
    Config::receiptPrinter = ReceiptPrinterSettings();
    CounterPrinter::instance().setSettings(std::nullopt);
    // No position unless a test gives one; the public address from the back end's echo.
    PositionSource::setInstance(std::make_shared<FixedPositionSource>(std::nullopt));
    PublicIpLookup::setInstance(nullptr);
    PublicIpLookup::setEchoUrl(b.baseUrl() + "/ip-echo");
    PublicIpLookup::setTimeoutMs(15000);
}

QString TestEnv::signInDirect(const QString &username, const QString &password) {
    auto &b = backend();
    Json user = nullptr;
    for (const Json &u : b.data("users"))
        if (QString::fromStdString(u.value("username", "")) == username &&
            QString::fromStdString(u.value("password", "")) == password)
            user = u["user"];
    g_token.clear();
    if (user.is_null()) return {};
    const QString token = b.issueToken(user);
    g_token = token;
    setCurrentUserId(int(user["id"].get<int>()));
    System system;
    system.insertToken(token);
    system.insertUserDetails(user);
    return token;
}

bool TestEnv::setMachineId(const QByteArray &id) {
    const QString path = dir() + "/machine-id";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(id + '\n') != id.size() + 1) return false;
    f.close();
    Installation::setMachineIdFiles({path});
    return true;
}

QString TestEnv::signInAgain(const QString &username, const QString &password) {
    auto &b = backend();
    for (const Json &u : b.data("users"))
        if (QString::fromStdString(u.value("username", "")) == username &&
            QString::fromStdString(u.value("password", "")) == password) {
            g_token = b.issueToken(u["user"]);
            if (!System().replaceToken(g_token)) return {};
            SessionWatch::instance().renewed();
            return g_token;
        }
    return {};
}

bool TestEnv::signInWithCatalogue(const QString &username, const QString &password) {
    if (signInDirect(username, password).isEmpty()) return false;
    QCoro::waitFor(Business().get());
    QCoro::waitFor(Permissions().get());
    QCoro::waitFor(Location().get());
    QCoro::waitFor(Tax().get());
    QCoro::waitFor(Category().get());
    QCoro::waitFor(Brand().get());
    if (!refreshCatalogue().ok) return false;
    System().insertProductLastSyncDateTimeNow();
    return true;
}

Outcome TestEnv::refreshCatalogue() {
    const Outcome outcome = QCoro::waitFor(Variations().refresh());
    // and the tables made from the catalogue, made aside once it returned
    QTest::qWaitFor([] { return !DbProvider::derivedPending(); }, 30000);
    return outcome;
}

bool TestEnv::start(SignIn signIn, const QString &username, const QString &password) {
    reset();
    switch (signIn) {
    case Nobody: return true;
    case User: return !signInDirect(username, password).isEmpty();
    case UserAndCatalogue: return signInWithCatalogue(username, password);
    }
    return false;
}

QString TestEnv::token() { return g_token; }
