// Start-up, sign-in and memory of the client, measured from outside:
//   bench_startup [variations] [customers] [launches] [sign-ins] [--page-delay MIN-MAX]
//   (default 20000 5000 10 4, a back end answering at once)
// (1) the real client binary launched again and again (fresh local files,
//     TILLVORO_REPORT_STARTUP) until its splash is painted: median time since
//     the launch, beside a bare Qt program painting a plain window;
// (2) a sign-in with the stand-alone test back end in another process
//     serving that many variations and customers (with --page-delay, each
//     page of the catalogue and of the customer list answered that late):
//     from the press of "login" to the main layout painted, median over
//     fresh local files, beside the same requests fetched alone by a bare
//     client in the order and overlap the sign-in needs them (what the
//     server and the wire take at the least), and beside those requests
//     plus the catalogue the client stored written bare once it has ended
//     (the layout opens with the whole catalogue stored);
// (3) the resident memory (VmRSS) of the client process with the layout
//     shown and once the customer download has ended, with the freed heap
//     handed back and without; and its peak (VmHWM) during the sign-in,
//     offscreen and in a real X window (the xcb platform on an Xvfb server
//     this program starts; skipped, with the reason printed, when there is
//     none), each beside the same process's peak at the login screen
//     before the press.
// The driven client is this program started again with "--client": the
// program's own start-up steps, then the splash's "login", the form typed
// and "login" pressed as a cashier would, its event loop running meanwhile
// as the application's own does.
#include "bench_support.h"
#include "screen_driver.h"
#include "config.h"
#include "apis/customer_api.h"
#include "pages/layout.h"
#include "pages/splash.h"
#include "locale/app_language.h"
#include "pages/my_app.h"
#include "pages/start_up.h"
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <optional>

namespace {
qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A figure of /proc/<pid>/status in MB: VmRSS (resident now) or VmHWM (the
// most it has been resident).
double statusMbOf(qint64 pid, const char *field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const auto m = QRegularExpression(QLatin1String(field) + ":\\s+(\\d+) kB").match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}
double residentMbOf(qint64 pid) { return statusMbOf(pid, "VmRSS"); }

// Processor time (user and system) a process has used, in seconds.
double cpuSecondsOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// ---- the driven client (this program with --client)

// Runs the event loop, as the application's own does, until `done` holds
// (looked at every `everyMs`) or the time is up. QTest::qWaitFor and qWait
// sleep 10 ms between their turns of the event loop: each reply, each
// queued step of the sign-in would wait out a sleep there.
bool runUntil(const std::function<bool()> &done, int timeoutMs, int everyMs = 5) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check, deadline;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(everyMs);
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}
void runFor(int ms) { (void)runUntil([] { return false; }, ms); }

int runClient(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tillvoro-desk");
    QApplication::setOrganizationName("Tillvoro");
    Config::load();
    StartUp::installPlatformServices();
    StartUp::connectHooks();
    StartUp::Application a = StartUp::run(true);
    auto fail = [](const char *what) {
        std::printf("failed %s\n", what);
        std::fflush(stdout);
        return 1;
    };
    Splash *splash = nullptr;
    if (!runUntil([&] { return (splash = a.root->findChild<Splash *>()) && !splash->isLoading(); }, 10000))
        return fail("splash");
    runFor(50);
    if (!ScreenDriver::click(splash->loginButton())) return fail("splash-login");
    QWidget *screen = nullptr;
    if (!runUntil([&] { return (screen = a.root->findChild<QWidget *>("loginScreen")) && screen->isVisible(); }, 10000))
        return fail("login-screen");
    runFor(100);
    ScreenDriver::type(screen->findChild<QLineEdit *>("usernameField"), "demo");
    ScreenDriver::type(screen->findChild<QLineEdit *>("passwordField"), "demo1234");
    QPushButton *login = screen->findChild<QPushButton *>("loginButton");
    // The most this process has been resident so far: the login screen shown
    // and typed into, before the press.
    std::printf("idle-peak %.1f\n", statusMbOf(QCoreApplication::applicationPid(), "VmHWM"));
    std::printf("submit %lld\n", static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
    if (!ScreenDriver::click(login)) return fail("login");
    Layout *layout = nullptr;
    if (!runUntil([&] { return (layout = a.root->findChild<Layout *>()) && layout->isVisible(); }, 120000))
        return fail("layout");
    // What the layout starts (the home page, its reads) settles; the launcher
    // reads the memory, then again once the customer download has ended, and
    // ends this process.
    runFor(1500);
    std::printf("settled\n");
    std::fflush(stdout);
    (void)runUntil([] { return !CustomerApi::downloadsRunning(); }, 180000);
    runFor(500);
    // The user's file, for the launcher's own work once this process ends.
    std::printf("file %s\n", qPrintable(DbProvider().database().databaseName()));
    std::printf("ready %d\n", CustomerApi::lastDownload().published ? 1 : 0);
    std::fflush(stdout);
    return app.exec();
}

// A bare Qt program: a plain window painted, reported like the client's splash.
int runBare(int argc, char *argv[]) {
    QApplication app(argc, argv);
    struct Window : QWidget {
        bool done = false;
        void paintEvent(QPaintEvent *) override {
            if (done) return;
            done = true;
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "tillvoro-startup splash -1 %lld\n", static_cast<long long>(monotonicNs()));
                std::fflush(stderr);
            });
        }
    } w;
    w.resize(1280, 800);
    w.show();
    return app.exec();
}

// ---- the launcher

// Fresh local files: a folder for home, config, data, cache and state, and
// the settings file naming the back end.
struct Sandbox {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With `display`, the client draws on that X server (the xcb platform);
    // without, offscreen.
    explicit Sandbox(const QString &baseUrl = {}, int pagesInFlight = 0, const QString &display = {}) {
        for (const char *sub : {"home", "config", "data", "cache", "state", "run"}) QDir(dir.path()).mkpath(sub);
        QFile(dir.path() + "/run").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("HOME", dir.path() + "/home");
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("XDG_CACHE_HOME", dir.path() + "/cache");
        env.insert("XDG_STATE_HOME", dir.path() + "/state");
        env.insert("XDG_RUNTIME_DIR", dir.path() + "/run");
        env.insert("QT_QPA_PLATFORM", display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        env.insert("TILLVORO_REPORT_STARTUP", "1");
        const QString settings = dir.path() + "/settings.ini";
        QFile f(settings);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("[server]\nbase_url=%1\nclient_id=16\n"
                                   "client_secret=tillvoroDemoClientSecret0123456789abcdef\n\n"
                                   "[network]\nconnectivity=online\n%2")
                        .arg(baseUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:9") : baseUrl,
                             pagesInFlight > 0 ? QStringLiteral("pages_in_flight=%1\n").arg(pagesInFlight) : QString())
                        .toUtf8());
        }
        env.insert("TILLVORO_SETTINGS", settings);
    }
};

// Reads a process's output line by line until `done` says so or the time is up.
bool readLines(QProcess &p, int timeoutMs, const std::function<bool(const QByteArray &, bool err)> &done) {
    QElapsedTimer t;
    t.start();
    QByteArray out, err;
    while (t.elapsed() < timeoutMs) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        err += p.readAllStandardError();
        for (QByteArray *buf : {&out, &err}) {
            int nl;
            while ((nl = int(buf->indexOf('\n'))) >= 0) {
                const QByteArray line = buf->left(nl);
                buf->remove(0, nl + 1);
                if (done(line, buf == &err)) return true;
            }
        }
        if (p.state() == QProcess::NotRunning) return false;
    }
    return false;
}

void stop(QProcess &p) {
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

// An X server of this program's own for the client's real window: Xvfb on
// a display it picks itself. Without one, `display` is empty and `reason`
// says why (the rows of the real window are then left out, never failed).
struct XServer {
    QProcess process;
    QString display, reason;
    XServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            reason = QStringLiteral("no Xvfb on the PATH");
            return;
        }
        // -displayfd: the number of a free display, written once it takes connections.
        process.start(program, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
        QByteArray said;
        readLines(process, 20000, [&](const QByteArray &line, bool err) {
            bool number = false;
            const int n = line.trimmed().toInt(&number);
            if (!err && number) display = QStringLiteral(":%1").arg(n);
            else if (err) said = line;
            return !display.isEmpty();
        });
        if (display.isEmpty()) {
            reason = QStringLiteral("Xvfb did not start") + (said.isEmpty() ? QString() : ": " + QString::fromLocal8Bit(said));
            stop(process);
        }
    }
    ~XServer() {
        if (process.state() != QProcess::NotRunning) stop(process);
    }
};

struct Launch {
    double ms = -1;         // launch to splash painted (launcher's clock)
    double ownMs = -1;      // the same by the kernel's process start
    double residentMb = -1; // at the splash
    double peakMb = -1;     // the most resident until then (VmHWM)
};

Launch launchToSplash(const QString &program, const QStringList &args, const QString &display = {}) {
    Sandbox box({}, 0, display);
    QProcess p;
    p.setProcessEnvironment(box.env);
    Launch l;
    const qint64 t0 = monotonicNs();
    p.start(program, args);
    readLines(p, 20000, [&](const QByteArray &line, bool) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 4 || f[0] != "tillvoro-startup" || f[1] != "splash") return false;
        l.ms = double(f[3].toLongLong() - t0) / 1e6;
        l.ownMs = f[2].toDouble();
        l.residentMb = residentMbOf(p.processId());
        l.peakMb = statusMbOf(p.processId(), "VmHWM");
        return true;
    });
    stop(p);
    return l;
}

// The sign-in's steps as the back end saw them (its --trace lines), in ms.
struct Phases {
    double toFirstRequest = -1;  // the press to the sign-in request's arrival
    double settings = -1;        // sign-in, user and settings fetches, to the first customer or catalogue request
    double customers = -1;       // the customer page count and the workers' first pages (beside the catalogue)
    double catalogue = -1;       // the catalogue pages, from the first request to the last one answered
    double serverCatalogue = 0;  // of which the server took to answer
    double betweenPages = 0;     // of which the client took between a page's answer and the next request
    double toLayout = -1;        // the last page answered to the layout painted
    double afterUser = -1;       // the user record answered to the first settings request
    // The catalogue pages' idle time: from the first page's answer until the
    // last page arrived, the time in which the server held fewer catalogue
    // requests than the client may have in flight (it waited for the client
    // to ask), in all and the longest stretch of it; beside the time the
    // server held at least one (its own time for the pages).
    double idleTotal = -1, idleLargest = -1, serverPages = -1;
};

struct SignIn {
    double ms = -1;          // submit to layout painted
    double residentMb = -1;  // the layout shown, settled
    double customersMb = -1; // once the customer download has ended
    double peakMb = -1;      // the most resident until then (VmHWM)
    double idlePeakMb = -1;  // the most resident at the login screen, before the press
    bool customersWhole = false;
    double splashMb = -1;
    double cpuSeconds = -1;  // the client's processor time from the submit to the layout settled
    Phases phases;
};

Phases phasesOf(const QByteArray &trace, qint64 submit, qint64 layout, int inFlight) {
    Phases ph;
    std::vector<std::pair<qint64, int>> pageEvents;  // (time, +1 arrived / -1 answered)
    qint64 sign = 0, firstCustomer = 0, customersDone = 0, firstPage = 0, lastPage = 0, lastAnswer = 0;
    qint64 userAnswered = 0, firstSetting = 0;
    for (const QByteArray &line : trace.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5 || f[0] != "request") continue;
        const qint64 arrived = f[1].toLongLong(), answered = f[2].toLongLong();
        if (arrived < submit || arrived > layout) continue;
        if (f[4] == "/oauth/token" && !sign) sign = arrived;
        if (f[4] == "/connector/api/user/loggedin" && (!userAnswered || answered < userAnswered)) userAnswered = answered;
        if (f[4].startsWith("/connector/api/contactapi")) {
            if (!firstCustomer) firstCustomer = arrived;
            customersDone = std::max(customersDone, answered);
        }
        if (f[4].startsWith("/connector/api/variation")) {
            if (!firstPage) firstPage = arrived;
            if (lastAnswer) ph.betweenPages += double(std::max<qint64>(0, arrived - lastAnswer)) / 1e6;
            lastAnswer = answered;
            lastPage = std::max(lastPage, answered);
            ph.serverCatalogue += double(answered - arrived) / 1e6;
            pageEvents.emplace_back(arrived, 1);
            pageEvents.emplace_back(answered, -1);
        }
    }
    // The first request that arrived after the user record's answer.
    for (const QByteArray &line : trace.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5 || f[0] != "request" || !userAnswered) continue;
        const qint64 arrived = f[1].toLongLong();
        if (arrived > userAnswered && arrived <= layout && (!firstSetting || arrived < firstSetting)) firstSetting = arrived;
    }
    if (!sign || !firstCustomer || !firstPage) return ph;
    ph.toFirstRequest = double(sign - submit) / 1e6;
    ph.settings = double(std::min(firstCustomer, firstPage) - sign) / 1e6;
    ph.customers = double(customersDone - firstCustomer) / 1e6;
    ph.catalogue = double(lastPage - firstPage) / 1e6;
    ph.toLayout = double(layout - lastPage) / 1e6;
    if (userAnswered && firstSetting) ph.afterUser = double(firstSetting - userAnswered) / 1e6;
    std::sort(pageEvents.begin(), pageEvents.end());
    qint64 firstAnswer = 0, lastArrival = 0;
    for (const auto &[at, change] : pageEvents) {
        if (change < 0 && !firstAnswer) firstAnswer = at;
        if (change > 0) lastArrival = at;
    }
    ph.idleTotal = ph.idleLargest = ph.serverPages = 0;
    int held = 0;
    qint64 since = 0;
    double stretch = 0;
    for (const auto &[at, change] : pageEvents) {
        if (since) {
            if (held > 0) ph.serverPages += double(at - since) / 1e6;
            const qint64 from = std::max(since, firstAnswer), to = std::min(at, lastArrival);
            if (to > from && held < inFlight) {
                ph.idleTotal += double(to - from) / 1e6;
                stretch += double(to - from) / 1e6;
                ph.idleLargest = std::max(ph.idleLargest, stretch);
            } else if (to > from) {
                stretch = 0;
            }
        }
        held += change;
        since = at;
    }
    return ph;
}

// `afterwards`, when given, runs with the client's database file once the
// client has ended and the sign-in's figures are taken, before its local
// files go.
SignIn signInOnce(const QString &self, QProcess &server, const QString &baseUrl, bool trim, int pagesInFlight = 0,
                  const QString &display = {}, const std::function<void(const QString &file)> &afterwards = {}) {
    Sandbox box(baseUrl, pagesInFlight, display);
    if (!trim) box.env.insert("TILLVORO_NO_MALLOC_TRIM", "1");
    QProcess p;
    p.setProcessEnvironment(box.env);
    p.start(self, {"--client"});
    SignIn s;
    qint64 submit = 0, layout = 0;
    double cpuAtSubmit = 0;
    QString file;
    const bool ok = readLines(p, 360000, [&](const QByteArray &line, bool err) {
        const QList<QByteArray> f = line.split(' ');
        if (err) {
            if (f.size() == 4 && f[0] == "tillvoro-startup" && f[1] == "layout") layout = f[3].toLongLong();
            if (f.size() == 4 && f[0] == "tillvoro-startup" && f[1] == "splash") s.splashMb = residentMbOf(p.processId());
            return false;
        }
        if (f.size() >= 2 && f[0] == "file") file = QString::fromUtf8(line.mid(5));
        if (f.size() == 2 && f[0] == "idle-peak") s.idlePeakMb = f[1].toDouble();
        if (f.size() == 2 && f[0] == "submit") {
            submit = f[1].toLongLong();
            cpuAtSubmit = cpuSecondsOf(p.processId());
        }
        if (f[0] == "failed") {
            std::fprintf(stderr, "the driven client stopped at: %s\n", line.constData());
            return true;
        }
        if (line == "settled") {
            s.residentMb = residentMbOf(p.processId());
            s.cpuSeconds = cpuSecondsOf(p.processId()) - cpuAtSubmit;
        }
        if (f.size() == 2 && f[0] == "ready") {
            s.customersMb = residentMbOf(p.processId());
            s.peakMb = statusMbOf(p.processId(), "VmHWM");
            s.customersWhole = f[1] == "1";
            return true;
        }
        return false;
    });
    if (ok && submit && layout) s.ms = double(layout - submit) / 1e6;
    stop(p);
    QByteArray trace = server.readAllStandardOutput();
    while (server.waitForReadyRead(200)) trace += server.readAllStandardOutput();
    if (s.ms >= 0) s.phases = phasesOf(trace, submit, layout, pagesInFlight > 0 ? pagesInFlight : Config::pagesInFlight);
    if (s.ms >= 0 && afterwards && !file.isEmpty()) afterwards(file);
    return s;
}

// The requests the sign-in waits for, fetched by a bare client (no JSON
// kept, nothing stored) in the order and overlap the sign-in needs them with
// `inFlight` pages at a time: the sign-in, the user, the eight settings
// fetches together, then side by side the customer page count (page 1) with
// the first page of each customer worker after it, and the catalogue's first
// page with the pages it counts, at most `inFlight` unanswered. What the
// server and the wire take at the least.
double fetchAloneMs(const QString &baseUrl, int inFlight) {
    QNetworkAccessManager nam;
    QString token;
    auto request = [&](const QString &url) {
        QNetworkRequest r{QUrl(url)};
        r.setRawHeader("Accept", "application/json");
        r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return r;
    };
    // Sends the requests together; the replies' JSON objects in order.
    auto all = [&](const QList<QNetworkRequest> &requests, const QByteArray *post = nullptr) {
        QList<QNetworkReply *> replies;
        for (const QNetworkRequest &r : requests) replies << (post ? nam.post(r, *post) : nam.get(r));
        QList<QJsonObject> out;
        for (QNetworkReply *reply : replies) {
            if (!reply->isFinished()) {
                QEventLoop loop;
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
            }
            out << QJsonDocument::fromJson(reply->readAll()).object();
            reply->deleteLater();
        }
        return out;
    };
    QUrlQuery form;
    form.addQueryItem("grant_type", "password");
    form.addQueryItem("client_id", "16");
    form.addQueryItem("client_secret", "tillvoroDemoClientSecret0123456789abcdef");
    form.addQueryItem("username", "demo");
    form.addQueryItem("password", "demo1234");
    QNetworkRequest tokenRequest(QUrl(baseUrl + "/oauth/token"));
    tokenRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    tokenRequest.setRawHeader("Accept", "application/json");
    const QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8();
    const QString api = baseUrl + "/connector/api";
    return bench::elapsedMs([&] {
        token = all({tokenRequest}, &body).value(0).value("access_token").toString();
        all({request(api + "/user/loggedin")});
        QList<QNetworkRequest> settings;
        for (const char *path : {"/business-details", "/user/loggedin", "/brand", "/taxonomy?type=product",
                                 "/payment-methods", "/tax", "/business-location", "/payment-accounts"})
            settings << request(api + path);
        all(settings);
        // The customers: the page count, then the first page of each worker.
        const QString customers = api + "/contactapi?type=customer&per_page=750";
        QNetworkReply *count = nam.get(request(customers));
        QList<QNetworkReply *> firstPages;
        QObject::connect(count, &QNetworkReply::finished, &nam, [&, count] {
            const int last = QJsonDocument::fromJson(count->readAll()).object().value("meta").toObject().value("last_page").toInt();
            for (const CustomerDownloadPlan::Range &range : CustomerApi::planAfterCount(last, true, inFlight).ranges)
                firstPages << nam.get(request(customers + "&page=" + QString::number(range.firstPage)));
        });
        // The catalogue: the first page, then the pages it counts, a few at a time.
        const QJsonObject first = all({request(api + "/variation?per_page=3000&not_for_selling=0")}).value(0);
        const int lastPage = first.value("meta").toObject().value("last_page").toInt(1);
        const QUrl numbered(first.value("links").toObject().value("next").toString());
        int nextToAsk = 2, open = 0;
        QEventLoop pages;
        std::function<void()> askMore = [&] {
            while (nextToAsk <= lastPage && open < inFlight) {
                QUrl url = numbered;
                QUrlQuery query(url);
                query.removeAllQueryItems("page");
                query.addQueryItem("page", QString::number(nextToAsk++));
                url.setQuery(query);
                QNetworkReply *reply = nam.get(request(url.toString()));
                ++open;
                QObject::connect(reply, &QNetworkReply::finished, &nam, [&, reply] {
                    reply->readAll();
                    reply->deleteLater();
                    --open;
                    askMore();
                    if (!open) pages.quit();
                });
            }
        };
        if (numbered.isValid() && lastPage >= 2) {
            askMore();
            pages.exec();
        }
        (void)runUntil([&] {
            if (!count->isFinished()) return false;
            for (QNetworkReply *r : firstPages)
                if (!r->isFinished()) return false;
            return true;
        }, 60000, 1);
        count->deleteLater();
        for (QNetworkReply *r : firstPages) r->deleteLater();
    });
}
// The catalogue the client stored in `file` written bare into a fresh file
// in a folder of its own: its rows, the indexes the download makes with them
// and the search index (what the layout cannot open without); the ms of the
// transaction, -1 when there were no rows or the write failed.
double catalogueWrittenBareMs(const QString &file) {
    const bench::CatalogueFloor floor = bench::catalogueFloorOf(file);
    if (floor.rows.empty() || floor.rows[0].values.empty()) return -1;
    QTemporaryDir dir;
    return bench::bareInsertMs(dir.filePath("bare.db"), floor.schema, floor.rows, floor.after);
}
}  // namespace

// The stand-alone test back end serving that many variations and customers;
// the address it listens on, empty when it did not start.
QString startBackend(QProcess &server, int variations, int customers, const QString &pageDelay) {
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--port", "0", "--variations", QString::number(variations), "--customers", QString::number(customers),
                     "--trace"};
    if (!pageDelay.isEmpty()) args << "--page-delay" << pageDelay;
    server.start(TILLVORO_BACKEND_BINARY, args);
    QString baseUrl;
    readLines(server, 60000, [&](const QByteArray &line, bool) {  // the trace lines come later
        const auto m = QRegularExpression("listening on (\\S+)").match(QString::fromUtf8(line));
        if (m.hasMatch()) baseUrl = m.captured(1);
        return m.hasMatch();
    });
    return baseUrl;
}

int main(int argc, char *argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "--client") == 0) return runClient(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0) return runBare(argc, argv);
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString pageDelay;
    if (const int at = int(args.indexOf("--page-delay")); at >= 0 && at + 1 < args.size()) {
        pageDelay = args[at + 1];
        args.remove(at, 2);
    }
    const int variations = args.size() > 0 ? args[0].toInt() : 20000;
    const int customers = args.size() > 1 ? args[1].toInt() : 5000;
    const int launches = args.size() > 2 ? args[2].toInt() : 10;
    const int signIns = args.size() > 3 ? args[3].toInt() : 4;
    const QString self = QCoreApplication::applicationFilePath();

    // (1) start to splash
    if (launches > 0) {
        std::vector<double> client, clientOwn, clientMb, bare;
        for (int i = 0; i < launches; ++i) {
            const Launch c = launchToSplash(TILLVORO_CLIENT_BINARY, {});
            const Launch b = launchToSplash(self, {"--bare"});
            if (c.ms < 0 || b.ms < 0) {
                std::fprintf(stderr, "a launch did not report its first paint\n");
                return 1;
            }
            client.push_back(c.ms);
            clientOwn.push_back(c.ownMs);
            clientMb.push_back(c.residentMb);
            bare.push_back(b.ms);
        }
        std::printf("== start to splash painted, median of %d launches (offscreen, fresh local files) ==\n", launches);
        std::printf("client: %.0f ms from the launch (%.0f ms by the kernel's start time)   bare Qt window painted: %.0f ms   "
                    "(client's own start-up %.0f ms); resident at the splash %.0f MB\n",
                    median(client), median(clientOwn), median(bare), median(client) - median(bare), median(clientMb));
    }
    if (signIns <= 0) return 0;

    // (2), (3) the sign-in against a back end in another process
    QProcess server;
    const QString baseUrl = startBackend(server, variations, customers, pageDelay);
    if (baseUrl.isEmpty()) {
        std::fprintf(stderr, "the test back end did not start\n");
        return 1;
    }
    std::printf("== sign-in with the test back end in another process: %d variations, %d generated customers, %s ==\n",
                variations, customers,
                pageDelay.isEmpty() ? "pages answered at once" : qPrintable("each page answered after " + pageDelay + " ms"));
    // The real window's X server, and a bare Qt window painted offscreen and
    // there: what the toolkit itself takes on each.
    XServer xServer;
    const Launch bareOffscreen = launchToSplash(self, {"--bare"});
    Launch bareX;
    if (!xServer.display.isEmpty() && (bareX = launchToSplash(self, {"--bare"}, xServer.display)).ms < 0) {
        xServer.reason = QStringLiteral("a bare Qt window did not paint on the xcb platform (display %1)").arg(xServer.display);
        xServer.display.clear();
    }
    if (xServer.display.isEmpty())
        std::printf("the real X window's rows are left out: %s\n", qPrintable(xServer.reason));
    std::vector<double> ms, alone, aloneOne, mb, customersMb, peakMb, splashMb, cpu, oneMs, oneMb, onePeakMb;
    std::vector<double> idlePeakMb, xMs, xPeakMb, xIdlePeakMb, xCustomersMb, bareCatalogue;
    std::vector<double> ph[11];
    bool whole = true;
    auto failed = [&](const char *why = "a sign-in did not reach the main layout") {
        std::fprintf(stderr, "%s\n", why);
        stop(server);
        return 1;
    };
    // Each run: the requests alone, the sign-in as it is (pages asked for a
    // few at a time), and the same sign-in asking for one page at a time
    // ("pages_in_flight=1", the download as it was before), taking turns.
    for (int i = 0; i < signIns; ++i) {
        alone.push_back(fetchAloneMs(baseUrl, Config::pagesInFlight));
        aloneOne.push_back(fetchAloneMs(baseUrl, 1));
        const SignIn one = i % 2 ? signInOnce(self, server, baseUrl, true, 1) : SignIn{};
        // Once it has ended, the catalogue it stored written bare.
        const SignIn s = signInOnce(self, server, baseUrl, true, 0, {}, [&](const QString &file) {
            bareCatalogue.push_back(catalogueWrittenBareMs(file));
        });
        const SignIn oneAfter = i % 2 ? SignIn{} : signInOnce(self, server, baseUrl, true, 1);
        const SignIn &base = i % 2 ? one : oneAfter;
        // The same sign-in in a real X window.
        const SignIn real = xServer.display.isEmpty() ? SignIn{} : signInOnce(self, server, baseUrl, true, 0, xServer.display);
        if (s.ms < 0 || s.residentMb < 0 || base.ms < 0 || (!xServer.display.isEmpty() && real.ms < 0)) return failed();
        if (bareCatalogue.size() != size_t(i + 1) || bareCatalogue.back() < 0)
            return failed("the catalogue the client stored could not be written bare");
        idlePeakMb.push_back(s.idlePeakMb);
        if (!xServer.display.isEmpty()) {
            xMs.push_back(real.ms);
            xPeakMb.push_back(real.peakMb);
            xIdlePeakMb.push_back(real.idlePeakMb);
            xCustomersMb.push_back(real.customersMb);
        }
        ms.push_back(s.ms);
        mb.push_back(s.residentMb);
        customersMb.push_back(s.customersMb);
        peakMb.push_back(s.peakMb);
        oneMs.push_back(base.ms);
        oneMb.push_back(base.customersMb);
        onePeakMb.push_back(base.peakMb);
        whole = whole && s.customersWhole && base.customersWhole;
        splashMb.push_back(s.splashMb);
        cpu.push_back(s.cpuSeconds);
        const Phases &x = s.phases;
        int k = 0;
        for (double v : {x.toFirstRequest, x.settings, x.customers, x.catalogue, x.serverCatalogue, x.betweenPages,
                         x.toLayout, x.afterUser, x.idleTotal, x.idleLargest, x.serverPages})
            ph[k++].push_back(v);
        std::printf("  run %d: %.0f ms (one page at a time %.0f ms; the requests alone %.0f ms, one page at a time "
                    "%.0f ms; the catalogue written bare %.0f ms), %.0f MB at the layout, %.0f MB after the customers, peak %.0f MB (one page at a time "
                    "%.0f MB), client processor time %.2f s; from the user record's answer to the first settings request %.0f ms\n",
                    i + 1, s.ms, base.ms, alone.back(), aloneOne.back(), bareCatalogue.back(), s.residentMb, s.customersMb, s.peakMb,
                    base.peakMb, s.cpuSeconds, x.afterUser);
        if (!xServer.display.isEmpty())
            std::printf("         in a real X window (xcb): %.0f ms, peak %.0f MB (%.0f MB at the login screen before the "
                        "press), %.0f MB after the customers\n",
                        real.ms, real.peakMb, real.idlePeakMb, real.customersMb);
    }
    // The freed heap kept (no malloc_trim), once: what the allocator holds.
    const SignIn kept = signInOnce(self, server, baseUrl, false);
    if (kept.ms < 0) return failed();
    stop(server);
    const double ratio = median(ms) / median(oneMs);
    std::printf("sign-in press to layout: %.0f ms median of %d   one page at a time (as before), same run: %.0f ms   "
                "%.2fx (target at most 0.5x)   the requests alone: %.0f ms, one page at a time %.0f ms (%.2fx)   client "
                "processor time %.2f s\n",
                median(ms), signIns, median(oneMs), ratio, median(alone), median(aloneOne),
                median(alone) / median(aloneOne), median(cpu));
    // The least the sign-in can take: it opens the layout with the whole
    // catalogue stored.
    const double floorMs = median(alone) + median(bareCatalogue);
    std::printf("  beside its requests alone and the catalogue it stored written bare (the rows, the download's "
                "indexes and the search index, %.0f ms): %.0f ms, %.2fx\n",
                median(bareCatalogue), floorMs, median(ms) / floorMs);
    std::printf("  steps, as the back end saw them (median): the press to the sign-in request %.0f ms, sign-in, user and "
                "settings %.0f ms, then beside each other the customers' page count and first pages %.0f ms and the "
                "catalogue pages %.0f ms (the server answering %.0f ms of it, the client between a page's answer and "
                "the next request %.0f ms), the last page to the layout painted %.0f ms; from the user record's "
                "answer to the first settings request %.0f ms\n",
                median(ph[0]), median(ph[1]), median(ph[2]), median(ph[3]), median(ph[4]), median(ph[5]), median(ph[6]),
                median(ph[7]));
    std::printf("  the catalogue pages' idle time (the server holding fewer of them than the client may have in "
                "flight, from the first page's answer to the last page's request): %.0f ms in all, the longest "
                "stretch %.0f ms, beside the server's own time for the pages %.0f ms (median)\n",
                median(ph[8]), median(ph[9]), median(ph[10]));
    std::printf("resident memory: layout shown %.0f MB, after the customer download %.0f MB (target under 64 MB; every "
                "customer page in: %s); peak during the sign-in %.0f MB (target under 80 MB; one page at a time %.0f "
                "MB, after it %.0f MB)   freed heap kept (no malloc_trim): %.0f / %.0f MB   driven client at its "
                "splash: %.0f MB\n",
                median(mb), median(customersMb), whole ? "yes" : "NO", median(peakMb), median(onePeakMb),
                median(oneMb), kept.residentMb, kept.customersMb, median(splashMb));
    std::printf("peak memory during the sign-in, median: offscreen %.0f MB (the login screen before the press %.0f MB, "
                "a bare Qt window painted %.0f MB)",
                median(peakMb), median(idlePeakMb), bareOffscreen.peakMb);
    if (xServer.display.isEmpty()) std::printf("; the real X window left out (%s)\n", qPrintable(xServer.reason));
    else
        std::printf("; a real X window (xcb on Xvfb, a 1920x1080 screen) %.0f MB (the login screen before the press "
                    "%.0f MB, a bare Qt window painted %.0f MB; its sign-in %.0f ms, %.0f MB after the customers); "
                    "target under 80 MB\n",
                    median(xPeakMb), median(xIdlePeakMb), bareX.peakMb, median(xMs), median(xCustomersMb));
    // The rows name the server they ran against: pages answered at once
    // (bench.startup) or each page late (bench.signin_*, "350-1300 ms a page").
    const QString served = pageDelay.isEmpty() ? QStringLiteral("pages answered at once")
                                               : QStringLiteral("%1 ms a page").arg(pageDelay);
    bench::row(qPrintable(QStringLiteral("sign-in, 5,000 customers, %1").arg(served)), variations,
               QStringLiteral("%1 ms").arg(qRound(median(ms))),
               QStringLiteral("one page at a time %1 ms").arg(qRound(median(oneMs))), ratio);
    bench::row(qPrintable(QStringLiteral("sign-in beside its requests alone, %1").arg(served)), variations,
               QStringLiteral("%1 ms").arg(qRound(median(ms))),
               QStringLiteral("the requests alone %1 ms").arg(qRound(median(alone))), median(ms) / median(alone));
    bench::row(qPrintable(QStringLiteral("sign-in beside its requests and the catalogue written bare, %1").arg(served)),
               variations, QStringLiteral("%1 ms").arg(qRound(median(ms))),
               QStringLiteral("the requests alone %1 ms + the catalogue written bare %2 ms")
                   .arg(qRound(median(alone)))
                   .arg(qRound(median(bareCatalogue))),
               median(ms) / floorMs);
    bench::row(qPrintable(QStringLiteral("catalogue pages, idle in all, %1").arg(served)), variations,
               QStringLiteral("%1 ms").arg(qRound(median(ph[8]))),
               QStringLiteral("the server's own time %1 ms").arg(qRound(median(ph[10]))), median(ph[8]) / median(ph[10]));
    bench::row(qPrintable(QStringLiteral("catalogue pages, longest idle, %1").arg(served)), variations,
               QStringLiteral("%1 ms").arg(qRound(median(ph[9]))),
               QStringLiteral("the server's own time %1 ms").arg(qRound(median(ph[10]))), median(ph[9]) / median(ph[10]));
    bench::row(qPrintable(QStringLiteral("the sign-in's requests alone, %1").arg(served)), variations,
               QStringLiteral("%1 ms").arg(qRound(median(alone))),
               QStringLiteral("one page at a time %1 ms").arg(qRound(median(aloneOne))), median(alone) / median(aloneOne));
    bench::row("peak memory during the sign-in", variations, QStringLiteral("%1 MB").arg(qRound(median(peakMb))),
               QStringLiteral("one page at a time %1 MB").arg(qRound(median(onePeakMb))),
               median(peakMb) / median(onePeakMb));
    bench::row("memory after the customers", variations, QStringLiteral("%1 MB").arg(qRound(median(customersMb))),
               QStringLiteral("one page at a time %1 MB").arg(qRound(median(oneMb))),
               median(customersMb) / median(oneMb));
    bench::row("peak memory during the sign-in, offscreen", variations, QStringLiteral("%1 MB").arg(qRound(median(peakMb))),
               QStringLiteral("the login screen before the press %1 MB").arg(qRound(median(idlePeakMb))),
               median(peakMb) / median(idlePeakMb));
    if (!xServer.display.isEmpty())
        bench::row("peak memory during the sign-in, real X window (Xvfb)", variations,
                   QStringLiteral("%1 MB").arg(qRound(median(xPeakMb))),
                   QStringLiteral("the login screen before the press %1 MB").arg(qRound(median(xIdlePeakMb))),
                   median(xPeakMb) / median(xIdlePeakMb));
    // The growth table is of the slow server (bench.signin_*); the run with
    // the pages answered at once would take the same cell at its size.
    if (!pageDelay.isEmpty()) {
        bench::growth("sign-in press to layout (x one page at a time)", variations,
                      QStringLiteral("%1 / %2 ms (%3x)").arg(qRound(median(ms))).arg(qRound(median(oneMs))).arg(ratio, 0, 'f', 2));
        bench::growth("resident memory: peak / after the customers", variations,
                      QStringLiteral("%1 / %2 MB").arg(qRound(median(peakMb))).arg(qRound(median(customersMb))));
        bench::growth("peak during the sign-in: offscreen / real X window", variations,
                      xServer.display.isEmpty() ? QStringLiteral("%1 MB / not measured").arg(qRound(median(peakMb)))
                                          : QStringLiteral("%1 / %2 MB").arg(qRound(median(peakMb))).arg(qRound(median(xPeakMb))));
    }
    return 0;
}
