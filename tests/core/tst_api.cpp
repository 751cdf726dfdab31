// The server client base: endpoints, headers, the password-grant login and the user fetch.
#include "helpers/backoffice_write.h"
#include "test_env.h"
#include "test_registry.h"
#include "api_end_points.h"
#include "apis/api.h"
#include "apis/http.h"
#include "apis/user.h"
#include "config.h"
#include "platform/connectivity.h"
#include "platform/public_ip.h"
#include <QCoroTask>
#include <QFile>
#include <QScopeGuard>
#include <QDir>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

// Qt Test case whose private slots are the tests, each `_data` slot feeding the slot of the same
// name one row at a time; Qt Test runs init before every test function and before each data row,
// so each starts from the state TestEnv::reset gives.
class ApiTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so backend overrides, sign-ins and loaded settings
    // from one test do not leak into the next; static Config fields that a test changes are still
    // put back by that test where it matters.
    void init() { TestEnv::reset(); }

    // Config::set fixes the base URL, client id and secret. The first nine endpoints come back as
    // full URLs on that base, while brand, product, purchase and notification come back as bare
    // paths.
    void endpoints() {
        Config::set("https://shop.example", "16", "secret");
        QCOMPARE(ApiEndPoints::loginUrl(), QString("https://shop.example/oauth/token"));
        QCOMPARE(ApiEndPoints::getUser(), QString("https://shop.example/connector/api/user/loggedin"));
        QCOMPARE(ApiEndPoints::getContact(), QString("https://shop.example/connector/api/contactapi?type=customer&per_page=750"));
        QCOMPARE(ApiEndPoints::addContact(), QString("https://shop.example/connector/api/contactapi?type=customer"));
        QCOMPARE(ApiEndPoints::customerDue(), QString("https://shop.example/connector/api/contactapi/"));
        QCOMPARE(ApiEndPoints::addContactPayment(), QString("https://shop.example/connector/api/contactapi-payment"));
        QCOMPARE(ApiEndPoints::getAttendance(), QString("https://shop.example/connector/api/get-attendance/"));
        QCOMPARE(ApiEndPoints::checkIn(), QString("https://shop.example/connector/api/clock-in"));
        QCOMPARE(ApiEndPoints::checkOut(), QString("https://shop.example/connector/api/clock-out"));
        QCOMPARE(ApiEndPoints::allBrands(), QString("/connector/api/brand"));
        QCOMPARE(ApiEndPoints::products(), QString("/connector/api/product"));
        QCOMPARE(ApiEndPoints::purchases(), QString("/connector/api/purchases"));
        QCOMPARE(ApiEndPoints::allNotifications(), QString("/connector/api/notifications"));
        // A Config built after set uses the same base for its image addresses; the language list
        // holds 11 codes, with "my" both at index 7 and as the code of the last languages entry.
        Config config;
        QCOMPARE(config.noDataImage, QString("https://shop.example/Uploads/mobile/no_data.jpg"));
        QCOMPARE(config.businessDefaultImage, QString("https://shop.example/Uploads/business_default.jpg"));
        QCOMPARE(config.languageCodes.size(), 11);
        QCOMPARE(config.languageCodes.at(7), QString("my"));
        QCOMPARE(QString::fromStdString(config.languages.back()["languageCode"]), QString("my"));
        QVERIFY(!config.showFieldForce);
    }

    void settingsFile() {
        const QString path = TestEnv::dir() + "/settings.ini";
        {
            // Kept in its own block so the QSettings destructor writes the values to disk before
            // Config::load reads the file.
            QSettings s(path, QSettings::IniFormat);
            s.setValue("server/base_url", "https://pos.example.org/");
            s.setValue("server/client_id", "21");
            s.setValue("server/client_secret", "abc");
        }
        Config::load(path);
        // The trailing slash written in base_url is gone after load, so endpoint paths can be
        // joined to the base with their own leading slash.
        QCOMPARE(Config::baseUrl, QString("https://pos.example.org"));
        QCOMPARE(Config().clientId, QString("21"));
        QCOMPARE(Config().clientSecret, QString("abc"));
        // True here because the file gives both an address and a secret; the settingsFileValues
        // rows show that either one missing makes it false.
        QVERIFY(Config::isConfigured());
        QCOMPARE(Config::settingsFile(), path);
    }

    // The settings file as people write it: a secret holding ";" or "#" is
    // read whole, quoted or not; comment lines and other sections are skipped.
    void settingsFileValues_data() {
        // Rows are written as raw bytes rather than through QSettings, to test hand-written files:
        // inline ";" and "#" are kept, quotes are stripped with their inner blanks kept, escapes
        // are resolved, and keys outside [server] are ignored.
        QTest::addColumn<QByteArray>("text");  // empty: no file at all
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("configured");
        const QByteArray url = "[server]\nbase_url=https://pos.example.org\n";
        QTest::newRow("plain") << url + "client_secret=Abc123" << "Abc123" << true;
        QTest::newRow("semicolon and hash") << url + "client_secret=ab;cd#ef" << "ab;cd#ef" << true;
        // Blanks around "=" and after the closing quote are dropped, but those inside the quotes
        // stay: the secret read is " ab;c #d ", with a blank at each end.
        QTest::newRow("quoted, blanks kept") << url + "client_secret = \" ab;c #d \"  " << " ab;c #d " << true;
        // The file holds "a\"b\\c" in quotes; each backslash escape becomes one character, so the
        // secret is a, quote, b, backslash, c.
        QTest::newRow("quoted with escapes") << url + "client_secret=\"a\\\"b\\\\c\"" << "a\"b\\c" << true;
        // Only client_secret inside [server] counts: the one under [network], the line commented
        // with ";" and the one under [other] are all skipped, leaving "right".
        QTest::newRow("comments and other sections")
            << "; the shop's server\n# written by hand\n[network]\nclient_secret=wrong\n" + url +
                   "; client_secret=commented\nclient_secret=right\n[other]\nclient_secret=also wrong\n"
            << "right" << true;
        QTest::newRow("no secret") << url << "" << false;
        // With no base_url the secret is still read, but isConfigured stays false because the
        // address is missing.
        QTest::newRow("no address") << QByteArray("[server]\nclient_secret=Abc123\n") << "Abc123" << false;
        QTest::newRow("no file") << QByteArray() << "" << false;
    }
    void settingsFileValues() {
        QFETCH(QByteArray, text);
        QFETCH(QString, secret);
        QFETCH(bool, configured);
        // Blanks the secret before each row, so the expected "" of the rows without a secret is
        // checked against a known start.
        Config::set("http://127.0.0.1:8080", "16", "");
        // The data tag goes into the file name so rows never share a file; for the empty row
        // nothing is written and load gets a path that does not exist.
        const QString path = TestEnv::dir() + "/values-" + QTest::currentDataTag() + ".ini";
        if (!text.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        Config::load(path);
        QCOMPARE(Config().clientSecret, secret);
        QCOMPARE(Config::isConfigured(), configured);
        // settingsFile reports the path handed to load even when no file was there.
        QCOMPARE(Config::settingsFile(), path);
    }

    // How long a back-office write whose lookups fail is offered for a check
    // before the user is asked: [backoffice] pending_offer_hours, 24 hours
    // unless the file gives a whole number above 0.
    void pendingOfferHours_data() {
        // Expected milliseconds: 6 hours is 6 × 3600 × 1000 = 21,600,000; "soon", 0 and a file
        // with no [backoffice] section all give 24 hours, 86,400,000.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("six hours") << QByteArray("[backoffice]\npending_offer_hours=6\n") << qint64(6) * 3600 * 1000;
        QTest::newRow("not a number") << QByteArray("[backoffice]\npending_offer_hours=soon\n") << qint64(24) * 3600 * 1000;
        QTest::newRow("zero") << QByteArray("[backoffice]\npending_offer_hours=0\n") << qint64(24) * 3600 * 1000;
        QTest::newRow("not given") << QByteArray("[sales]\nserver_work_minutes=5\n") << qint64(24) * 3600 * 1000;
    }
    void pendingOfferHours() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, ms);
        // Both static settings are saved so they can be put back at the end; serverWorkMinutes is
        // saved too because the "not given" row sets that key.
        const int hours = Config::pendingOfferHours;
        const int minutes = Config::serverWorkMinutes;
        // Set to 24 before load, so a row whose file does not override it shows the 24-hour
        // default rather than a value left by an earlier row.
        Config::pendingOfferHours = 24;
        const QString path = TestEnv::dir() + "/offer-" + QTest::currentDataTag() + ".ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        Config::load(path);
        // Called after load and before offerMs is read, so the compared value follows the hours
        // from the file this row wrote.
        BackOfficeWrite::setOfferMs(-1);
        QCOMPARE(BackOfficeWrite::offerMs(), ms);
        Config::pendingOfferHours = hours;
        Config::serverWorkMinutes = minutes;
    }

    // Only a regular file of at most 1 MB is read: a FIFO (which would hold
    // the start for good), a folder or a 200 MB file gives no settings, at
    // once; the values before stay.
    void settingsFileRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("200 MB") << "large";
    }
    void settingsFileRefused() {
        QFETCH(QString, kind);
        const QString path = TestEnv::dir() + "/refused-" + kind + ".ini";
        // mkfifo makes a named pipe; opening one to read waits for a writer, so this row checks
        // that load refuses it instead of hanging.
        if (kind == "fifo") {
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == "folder") {
            // mkpath leaves a directory where the settings file is expected.
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[server]\nbase_url=https://wrong.example\nclient_secret=x\n");
            // 200 << 20 is 209,715,200 bytes; resize grows the file past the 1 MB bound without
            // writing that much, while its real first lines name another server that must not be
            // taken.
            QVERIFY(f.resize(200ll << 20));  // sparse: the size without the writing
        }
        // Captured before the load to show that a refused file leaves the earlier base URL in
        // place.
        const QString before = Config::baseUrl;
        Config::load(path);
        QCOMPARE(Config::baseUrl, before);
        QVERIFY(!Config::isConfigured());
        // setting gives "" for the key, so nothing from the refused file is kept for later lookups
        // either.
        QCOMPARE(Config::setting("server", "base_url"), QString());
    }

    // One settings file for every setting: the connectivity, the position
    // and the IP echo address come from the file load() read, and it is read
    // once (a change on disk counts from the next start).
    void oneSettingsFile() {
        const QString path = TestEnv::dir() + "/one.ini";
        auto write = [&](const QByteArray &text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        // One file feeds three parts: [network] gives connectivity and ip_echo_url, and [position]
        // gives source.
        write("[network]\nconnectivity=offline\nip_echo_url=https://echo.example/ip\n[position]\nsource=none\n");
        // Clearing any forced state first means the forced value of false after load can only come
        // from the file's "offline".
        Connectivity::setForced(std::nullopt);  // as the settings file says
        Config::load(path);
        QCOMPARE(Connectivity::forced(), std::optional<bool>(false));
        // Clearing the echo URL held in code leaves the address from the loaded file as what
        // echoUrl reports.
        PublicIpLookup::setEchoUrl({});
        QCOMPARE(PublicIpLookup::echoUrl(), QString("https://echo.example/ip"));
        // Looked up as "Position" while the file wrote "position", so section names are matched
        // without regard to case.
        QCOMPARE(Config::setting("Position", "source"), QString("none"));
        // The file is rewritten but not loaded again; forced() staying false shows a change on
        // disk takes effect only on the next load.
        write("[network]\nconnectivity=online\n");
        QCOMPARE(Connectivity::forced(), std::optional<bool>(false));
    }

    // A settings file that holds the client secret and that others may read
    // is warned about (the file is still read: the till keeps working).
    void settingsFileReadableByOthers_data() {
        // mode holds octal permission bits; only rows where group or others can read a file that
        // holds client_secret expect the warning.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<bool>("warned");
        QTest::newRow("0600 with the secret") << 0600 << true << false;
        QTest::newRow("0640 with the secret") << 0640 << true << true;
        QTest::newRow("0644 with the secret") << 0644 << true << true;
        QTest::newRow("0644 without a secret") << 0644 << false << false;
    }
    void settingsFileReadableByOthers() {
        QFETCH(int, mode);
        QFETCH(bool, secret);
        QFETCH(bool, warned);
        const QString path = TestEnv::dir() + "/mode.ini";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(secret ? "[server]\nbase_url=https://pos.example\nclient_secret=S3cret\n" : "[maps]\nsearch_url=x\n");
        }
        // chmod after writing sets the exact bits, since the mode a new file gets depends on the
        // umask.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        // The warning names the full path and asks for owner-only reading, which is mode 0600, the
        // row that stays silent.
        const QString warning = "Settings file " + path +
                                " holds the client secret and other users may read it; make it readable by its owner only (chmod 600)";
        // ignoreMessage makes the exact warning expected for warned rows, while failOnWarning
        // turns any such warning into a failure for the others.
        if (warned) QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        else QTest::failOnWarning(QRegularExpression("other users may read it"));
        Config::load(path);
        // The secret rows read S3cret even when warned, so the warning does not stop the load; the
        // row without one keeps the test backend's secret.
        QCOMPARE(Config().clientSecret, secret ? QString("S3cret") : QString(TestEnv::backend().options().clientSecret));
    }

    // getHeader always gives these three pairs in this order; an empty token still yields "Bearer
    // " with its trailing space rather than dropping the header.
    void headers() {
        const HeaderList h = Api::getHeader("abc");
        QCOMPARE(h.size(), 3);
        QCOMPARE(h[0], qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        QCOMPARE(h[1], qMakePair(QByteArray("Accept"), QByteArray("application/json")));
        QCOMPARE(h[2], qMakePair(QByteArray("Authorization"), QByteArray("Bearer abc")));
        QCOMPARE(Api::getHeader("")[2].second, QByteArray("Bearer "));
    }

    // forOrigin keeps Authorization only for a URL on the scheme, host and port of
    // Config::baseUrl; another host or another port on loopback leaves just the two content
    // headers.
    void tokenStaysHome() {
        const HeaderList h = Api::getHeader("secret-token");
        QCOMPARE(Api::forOrigin(QUrl(Config::baseUrl + "/connector/api/x"), h).size(), 3);
        QCOMPARE(Api::forOrigin(QUrl("http://evil.example/connector/api/x"), h).size(), 2);
        QCOMPARE(Api::forOrigin(QUrl("http://127.0.0.1:1/x"), h).size(), 2);  // another port
    }

    // A reply's body as the server sent it, whatever its length (a long one
    // taken piece by piece as it comes in), with zeros allocated after its
    // end for a parser that reads in wide blocks; after a redirect followed,
    // the answer's body alone.
    void replyBodies_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("redirected");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("short") << 17 << false;
        QTest::newRow("long, 3 MB") << 3 * 1024 * 1024 + 5 << false;
        QTest::newRow("long, after a redirect with a body of its own") << 3 * 1024 * 1024 + 5 << true;
    }
    void replyBodies() {
        QFETCH(int, size);
        QFETCH(bool, redirected);
        auto &b = TestEnv::backend();
        // A repeating 23-letter pattern, so a dropped, doubled or reordered chunk of a 3 MB body
        // fails the comparison.
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) bytes[i] = char('a' + i % 23);
        backend::Override answer;
        answer.status = 200;
        answer.body = backend::Override::Body::Bytes;
        answer.bytes = bytes;
        b.setOverride("GET", "/connector/api/tax", answer);
        if (redirected) {
            backend::Override hop;
            hop.status = 302;
            hop.body = backend::Override::Body::Bytes;
            // The 302 carries a 200,000-byte body of its own; after the redirect is followed, only
            // the target's bytes may be left in the reply.
            hop.bytes = QByteArray(200000, 'x');
            // Location points back to the same backend, so the redirect stays on its own origin
            // and is followed.
            hop.headers = {{"Location", (b.baseUrl() + "/connector/api/tax").toUtf8()}};
            b.setOverride("GET", "/connector/api/brand", hop);
        }
        HttpRequest request;
        request.url = QUrl(b.baseUrl() + (redirected ? "/connector/api/brand" : "/connector/api/tax"));
        const HttpResult r = QCoro::waitFor(Http::send(request));
        QVERIFY(r.reply);
        QCOMPARE(r.reply->status, 200);
        QCOMPARE(r.reply->body.size(), qsizetype(size));
        QVERIFY(r.reply->body == bytes);
        // At least kBodyPadding bytes of capacity lie past the body's end and all are zero, so a
        // parser reading in wide blocks stays inside the allocation.
        QVERIFY(r.reply->body.capacity() - r.reply->body.size() >= Http::kBodyPadding);
        const char *end = r.reply->body.constData() + r.reply->body.size();
        QVERIFY(std::all_of(end, end + Http::kBodyPadding, [](char c) { return c == 0; }));
        // The tax route is asked exactly once whether it was reached directly or through the
        // redirect.
        QCOMPARE(b.count("GET", "/connector/api/tax"), 1);
    }

    // A redirect never takes the token or the login form to another origin:
    // an authorised request follows one only to its own scheme, host and
    // port; the login's form is never sent again; the 3xx is the answer.
    void redirects_data() {
        QTest::addColumn<QString>("request");  // "user" (GET with the token) or "login" (the form)
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");  // the target: this server, or another port of loopback
        QTest::addColumn<bool>("followed");
        // For each of the five redirect codes, a target on another port is not followed, with the
        // token or with the login form.
        for (int status : {301, 302, 303, 307, 308}) {
            const QByteArray code = QByteArray::number(status);
            QTest::newRow("user, " + code + " to another port") << "user" << status << false << false;
            QTest::newRow("login, " + code + " to another port") << "login" << status << false << false;
        }
        QTest::newRow("user, 302 on its own server") << "user" << 302 << true << true;
        // On its own server, a user GET is followed, but the login POST is still not.
        QTest::newRow("login, 307 on its own server") << "login" << 307 << true << false;
    }
    void redirects() {
        QFETCH(QString, request);
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        QFETCH(bool, followed);
        // A second backend on its own port stands for the other origin; its empty log shows
        // nothing was sent there.
        backend::TestBackend other;
        QVERIFY(other.start() > 0);
        auto &b = TestEnv::backend();
        const QString path = request == "user" ? "/connector/api/user/loggedin" : "/oauth/token";
        const QString method = request == "user" ? "GET" : "POST";
        backend::Override o;
        o.status = status;
        o.body = backend::Override::Body::Empty;
        // times = 1 gives only the first request the redirect, so a followed request on the same
        // path reaches the normal handler.
        o.times = 1;
        o.headers = {{"Location", ((sameOrigin ? b.baseUrl() : other.baseUrl()) + path).toUtf8()}};
        b.setOverride(method, path, o);
        // A real token for the first demo user, so a followed GET can return a user, and its
        // header can be matched at the end.
        const QString token = b.issueToken(b.data("users")[0]["user"]);
        if (request == "user") {
            auto r = QCoro::waitFor(User().get(token));
            QCOMPARE(bool(r.user), followed);
        } else {
            auto r = QCoro::waitFor(Api().login("demo", "demo1234"));
            // Login never yields a result here, whether the redirect goes to this server or to the
            // other port.
            QVERIFY(!r.result);
        }
        if (followed) {
            // Followed once; on a busy machine the network stack now and then
            // sends one of the two GETs once more (it restarts the reply).
            const int asked = b.count(method, path);
            // asked counts the first request plus the followed one; 3 is allowed for a reply the
            // network stack restarts.
            QVERIFY2(asked == 2 || asked == 3, qPrintable(QString::number(asked)));
        } else {
            QCOMPARE(b.count(method, path), 1);
        }
        QCOMPARE(other.log().size(), 0);  // nothing, token or form, reached the other port
        // The last logged request on this server is the followed one, and it still carries the
        // token, since it stays on its own origin.
        if (followed) QCOMPARE(b.requests(method, path).last().header("Authorization"), "Bearer " + token.toUtf8());
    }

    // A server whose certificate is not trusted (a self-signed one here) is
    // refused in the handshake: the request fails as a bad certificate, the
    // log says so by the server's address alone, and nothing reaches it.
    void certificateRefused() {
        const QString key = TestEnv::dir() + "/tls.key", cert = TestEnv::dir() + "/tls.crt";
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile keyFile(key);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        tls.setLocalCertificate(QSslCertificate::fromPath(cert).value(0));
        QSslServer server;
        server.setSslConfiguration(tls);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int served = 0;
        // QSslServer signals pendingConnectionAvailable only once a TLS handshake has finished, so
        // served staying 0 means no handshake ever completed.
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] { ++served; });
        Config::set(QString("https://127.0.0.1:%1").arg(server.serverPort()), "16", "secret");
        // The warning must be the address alone, scheme, host and port, then " - " and a reason
        // that starts with a non-blank.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Certificate refused: https://127\\.0\\.0\\.1:\\d+ - \\S"));
        const auto r = QCoro::waitFor(User().get("secret-token"));
        QVERIFY(!r.user);
        QVERIFY(r.failure);
        QCOMPARE(r.failure->kind, HttpFailure::Kind::BadCertificate);
        QCOMPARE(served, 0);
    }

    // A list page is read once: its records, whether it names the next
    // page, and why it failed, whatever shape the body has.
    void listPageReading_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("object");
        // records -1 means the page has no "data" list; next "" means links.next is not text.
        QTest::addColumn<int>("records");  // -1: no "data" list
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("next");  // empty: null
        QTest::addColumn<QString>("why");
        QTest::newRow("records and next") << 200 << QByteArray("{\"data\":[{\"id\":1},{\"id\":2}],\"links\":{\"next\":\"http://x/sell?page=2\"}}")
                                          << true << 2 << true << "http://x/sell?page=2" << "status 200";
        QTest::newRow("last page") << 200 << QByteArray("{\"data\":[],\"links\":{\"next\":null}}") << true << 0 << true << ""
                                   << "status 200";
        QTest::newRow("no links") << 200 << QByteArray("{\"data\":[{\"id\":1}]}") << true << 1 << false << "" << "status 200";
        // A number in links.next is not taken as a next page: next comes back null.
        QTest::newRow("next no text") << 200 << QByteArray("{\"data\":[],\"links\":{\"next\":7}}") << true << 0 << true << ""
                                      << "status 200";
        QTest::newRow("data no list") << 200 << QByteArray("{\"data\":{\"id\":1},\"links\":{}}") << true << -1 << true << ""
                                      << "status 200";
        QTest::newRow("list body") << 200 << QByteArray("[1,2]") << false << -1 << false << "" << "status 200";
        QTest::newRow("not json") << 200 << QByteArray("<html>portal</html>") << false << -1 << false << "" << "status 200";
        // A 500 is not read, even with a well-formed body: object false and no records.
        QTest::newRow("refused") << 500 << QByteArray("{\"data\":[{\"id\":1}],\"links\":{}}") << false << -1 << false << ""
                                 << "status 500";
    }
    void listPageReading() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, object);
        QFETCH(int, records);
        QFETCH(bool, linked);
        QFETCH(QString, next);
        QFETCH(QString, why);
        TestEnv::signInDirect();
        backend::Override o;
        o.status = status;
        o.body = backend::Override::Body::Bytes;
        o.bytes = body;
        TestEnv::backend().setOverride("GET", "/connector/api/sell", o);
        const QUrl first(Config::baseUrl + "/connector/api/sell?per_page=10");
        // readListPage takes the page URL as a string and as a QUrl; it returns the status,
        // whether the body is a JSON object, the data list, whether "links" is there, a text next
        // or null, and a reason.
        const Api::ListPage page = QCoro::waitFor(Api::readListPage(first.toString(), first));
        QCOMPARE(page.status, status);
        QCOMPARE(page.object, object);
        QCOMPARE(page.records ? int(page.records->size()) : -1, records);
        QCOMPARE(page.linked, linked);
        QCOMPARE(page.next.is_string() ? qs(page.next.get<std::string>()) : QString(), next);
        QVERIFY(page.next.is_string() || page.next.is_null());
        QCOMPARE(page.why, why);
        if (!page.records)
            QCOMPARE(page.failure.kind, status == 200 ? LoadFailure::Kind::BrokenReply : LoadFailure::Kind::Refused);
    }

    // A reply longer than its kind's limit fails its request, and the
    // limits come from the settings file.
    void replyLimits() {
        // A 50 MB list page, with the default limits: refused as it comes,
        // at the bound of a list page.
        auto &list = TestEnv::backend();
        backend::Override big;
        big.body = backend::Override::Body::Bytes;
        // 50 << 20 is 52,428,800 bytes of "x" inside the data list, well over the 8 MB list-page
        // bound named in the message.
        big.bytes = "{\"data\":[\"" + QByteArray(50 << 20, 'x') + "\"]}";
        list.setOverride("GET", "/connector/api/sell", big);
        TestEnv::signInDirect();
        const QUrl first(Config::baseUrl + "/connector/api/sell?per_page=10");
        const HttpResult page = QCoro::waitFor(Api::getListPage(first.toString(), first));
        QVERIFY(!page.reply);
        QVERIFY(page.failure);
        QCOMPARE(page.failure->message, QString("The server's reply is larger than the 8 MB this till takes"));
        // tooLarge marks a failure raised while the body was still arriving, and LoadFailure maps
        // it to the TooLarge kind.
        QVERIFY(page.failure->tooLarge);
        QCOMPARE(LoadFailure::of(page).kind, LoadFailure::Kind::TooLarge);

        // At 1 MB the bound is 1,048,576 bytes; the user body pads 1100 × 1024 = 1,126,400 bytes,
        // more than 1 MB and less than 2 MB, so the same fetch fails at 1 and succeeds at 2.
        Config::maxReplyMb = 1;
        // The scope guard sets maxReplyMb to 32 when the test leaves, even on a failed check.
        const auto restore = qScopeGuard([] { Config::maxReplyMb = 32; });
        auto &b = TestEnv::backend();
        backend::Override o;
        o.body = backend::Override::Body::Bytes;
        o.bytes = "{\"data\":{\"id\":1,\"pad\":\"" + QByteArray(1100 * 1024, 'x') + "\"}}";
        b.setOverride("GET", "/connector/api/user/loggedin", o);
        const QString token = b.issueToken(b.data("users")[0]["user"]);
        auto r = QCoro::waitFor(User().get(token));
        QVERIFY(!r.user);
        QVERIFY(r.failure);
        // An oversized ordinary reply fails as a Format failure whose message names the limit in
        // force.
        QCOMPARE(r.failure->kind, HttpFailure::Kind::Format);
        QCOMPARE(r.failure->message, QString("The server's reply is larger than the 1 MB this till takes"));
        Config::maxReplyMb = 2;
        QVERIFY(QCoro::waitFor(User().get(token)).user);

        const QString path = TestEnv::dir() + "/limits.ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[network]\nmax_reply_mb=5\nmax_catalogue_reply_mb=300\nmax_list_page_mb=3\n");
        f.close();
        Config::load(path);
        // Each limit is its MB value shifted left by 20: 5 gives 5,242,880 bytes.
        QCOMPARE(Http::replyLimit(), qint64(5) << 20);
        QCOMPARE(Http::catalogueReplyLimit(), qint64(300) << 20);
        QCOMPARE(Http::listPageLimit(), qint64(3) << 20);
        Config::maxListPageMb = 8;
        // listPageLimit is capped by replyLimit: with the list page at 8 and the reply at 5, the
        // page limit is 5 MB.
        QCOMPARE(Http::listPageLimit(), qint64(5) << 20);  // never above the limit of a record
        Config::maxCatalogueReplyMb = 256;
    }

    // Nesting deeper than the limit is no JSON to the program: the reply
    // fails cleanly however deep it goes (a million levels here).
    void deepNesting_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        // A million unclosed arrays; the parser must stop at the depth limit rather than go a
        // million levels down.
        QTest::newRow("million arrays") << "{\"data\":" + QByteArray(1000000, '[') << false;
        QByteArray objects;
        for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
        QTest::newRow("100,000 maps") << "{\"data\":" + objects + "1" + QByteArray(100000, '}') + "}" << false;
        // The outer object, the data object and 127 arrays make 129 levels, one above the limit;
        // with 126 arrays the next row has 128 and parses.
        QTest::newRow("129 levels") << "{\"data\":{\"id\":1,\"x\":" + QByteArray(127, '[') + QByteArray(127, ']') + "}}" << false;
        QTest::newRow("128 levels") << "{\"data\":{\"id\":1,\"x\":" + QByteArray(126, '[') + QByteArray(126, ']') + "}}" << true;
        // 500 "[" inside a string and an escaped quote are text, not nesting, so the reply parses.
        QTest::newRow("brackets in text") << "{\"data\":{\"id\":1,\"x\":\"" + QByteArray(500, '[') + "\\\"\"}}" << true;
    }
    void deepNesting() {
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        auto &b = TestEnv::backend();
        backend::Override o;
        o.body = backend::Override::Body::Bytes;
        o.bytes = body;
        b.setOverride("GET", "/connector/api/user/loggedin", o);
        auto r = QCoro::waitFor(User().get(b.issueToken(b.data("users")[0]["user"])));
        QCOMPARE(bool(r.user), read);
        QCOMPARE(bool(r.failure), !read);
    }

    // Every field reaches the server unchanged, blanks and reserved characters included.
    void loginSendsFieldsUnchanged() {
        Api api;
        // The password has outer blanks, "+", "&", "=", "%" and a non-ASCII letter, each of which
        // must be encoded in a form body.
        auto r = QCoro::waitFor(api.login("tricky", " p+&=%é "));
        QVERIFY(!r.failure);
        QVERIFY(r.result);
        QCOMPARE((*r.result)["success"], Json(true));
        QVERIFY((*r.result)["access_token"].is_string());
        const auto log = TestEnv::backend().requests("POST", "/oauth/token");
        QCOMPARE(log.size(), 1);
        const auto &req = log.first();
        // The backend decodes the form, so equal values show that every character was encoded and
        // survived.
        QCOMPARE(req.form.value("password"), QString(" p+&=%é "));
        QCOMPARE(req.form.value("username"), QString("tricky"));
        QCOMPARE(req.form.value("grant_type"), QString("password"));
        QCOMPARE(req.form.value("client_id"), QString("16"));
        // Field order is fixed: grant_type, client_id and client_secret first, then username
        // before password.
        QVERIFY(req.body.startsWith("grant_type=password&client_id=16&client_secret="));
        QVERIFY(req.body.indexOf("&username=") < req.body.indexOf("&password="));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(req.header("Accept"), QByteArray("application/json"));
    }

    void loginResults_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");  // "" keeps the handler's body
        QTest::addColumn<QString>("expected");  // JSON of the result, "null", or "fail"
        // Status 0 and an empty body install no override, so the backend's own handler refuses the
        // wrong password.
        QTest::newRow("wrong password") << 0 << "" << "{\"success\":false,\"error\":\"invalid_grant\"}";
        QTest::newRow("401 with text") << 401 << "{\"error\":\"invalid_credentials\"}"
                                       << "{\"success\":false,\"error\":\"invalid_credentials\"}";
        // A 401 becomes success false with its error text, or a null error when the body has none.
        QTest::newRow("401 without error") << 401 << "{\"message\":\"no\"}" << "{\"success\":false,\"error\":null}";
        QTest::newRow("200 without token") << 200 << "{\"token_type\":\"Bearer\"}"
                                           << "{\"success\":true,\"access_token\":null}";
        // A 500 with a JSON body gives neither a result nor a failure; non-JSON bodies fail.
        QTest::newRow("500 with JSON") << 500 << "{\"message\":\"boom\"}" << "null";
        QTest::newRow("500 with HTML") << 500 << "html" << "fail";
        QTest::newRow("200 malformed") << 200 << "malformed" << "fail";
    }
    void loginResults() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        backend::Override o;
        o.status = status;
        if (body == "html") o.body = backend::Override::Body::Html;
        else if (body == "malformed") o.body = backend::Override::Body::Malformed;
        else if (!body.isEmpty()) {
            o.body = backend::Override::Body::Json;
            o.json = Json::parse(body.toStdString());
        }
        // An override is set only when the row gives a status or a body of its own.
        if (status || !body.isEmpty()) TestEnv::backend().setOverride("POST", "/oauth/token", o);
        Api api;
        auto r = QCoro::waitFor(api.login("demo", "wrong"));
        if (expected == "fail") {
            QVERIFY(r.failure);
            QVERIFY(!r.result);
        } else if (expected == "null") {
            QVERIFY(!r.failure);
            QVERIFY(!r.result);
        } else {
            QVERIFY(!r.failure);
            QVERIFY(r.result);
            // dump compares the whole object, so extra members or a different key order fail the
            // row.
            QCOMPARE(QString::fromStdString(r.result->dump()), expected);
        }
    }

    void loginRefusedPort() {
        // Loopback port 1 normally has no listener, so the connection is refused before any HTTP.
        Config::set("http://127.0.0.1:1", "16", "x");
        Api api;
        auto r = QCoro::waitFor(api.login("demo", "demo1234"));
        QVERIFY(r.failure);
        QCOMPARE(r.failure->kind, HttpFailure::Kind::ConnectionError);
    }

    void userFetch() {
        Api api;
        auto login = QCoro::waitFor(api.login("demo", "demo1234"));
        QVERIFY(login.result);
        const QString token = QString::fromStdString((*login.result)["access_token"].get<std::string>());
        User user;
        auto r = QCoro::waitFor(user.get(token));
        QVERIFY(r.user);
        QCOMPARE((*r.user)["id"], Json(1));
        const auto req = TestEnv::backend().requests("GET", "/connector/api/user/loggedin").first();
        QCOMPARE(req.header("Authorization"), "Bearer " + token.toUtf8());

        // A refused token: the 401 body has no user record, which fails the fetch.
        auto bad = QCoro::waitFor(user.get("nope"));
        // The fetch reports a failure and no user record.
        QVERIFY(bad.failure);
        QVERIFY(!bad.user);
    }

    // Decoding rules: JSON without a charset is UTF-8, other types without one are Latin-1, and a
    // declared charset is used for either.
    void replyCharset_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("json without charset is UTF-8") << QByteArray("application/json") << QByteArray("\"caf\xc3\xa9\"")
                                                       << QString::fromUtf8("\"café\"");
        QTest::newRow("other without charset is Latin-1") << QByteArray("text/html") << QByteArray("caf\xe9")
                                                          << QString::fromUtf8("café");
        QTest::newRow("declared charset wins") << QByteArray("text/html; charset=UTF-8") << QByteArray("caf\xc3\xa9")
                                               << QString::fromUtf8("café");
        QTest::newRow("declared latin1 json") << QByteArray("application/json; charset=ISO-8859-1")
                                              << QByteArray("\"caf\xe9\"") << QString::fromUtf8("\"café\"");
    }
    void replyCharset() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // An HttpReply built by hand, with no network, so only the decoding by content type is
        // under test.
        HttpReply r;
        r.status = 200;
        r.contentType = contentType;
        r.body = body;
        QCOMPARE(r.text(), text);
        // For JSON rows the parsed string is café whichever charset the bytes were in.
        if (text.startsWith('"')) QCOMPARE(QString::fromStdString(r.json()->get<std::string>()), QString::fromUtf8("café"));
    }
};

// Registers ApiTest with the test registry under "api"; the moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
TILLVORO_TEST(ApiTest, "api")
#include "tst_api.moc"
