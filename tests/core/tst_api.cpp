// The server client base: endpoints, headers, the password-grant login and the user fetch.
#include "helpers/backoffice_write.h"
#include "test_env.h"
#include "test_registry.h"
#include "api_end_points.h"
#include "apis/api.h"
#include "apis/user.h"
#include "config.h"
#include <QCoroTask>
#include <QFile>
#include <QTest>

class ApiTest : public QObject {
    Q_OBJECT
private slots:
    void init() { TestEnv::reset(); }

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
            QSettings s(path, QSettings::IniFormat);
            s.setValue("server/base_url", "https://pos.example.org/");
            s.setValue("server/client_id", "21");
            s.setValue("server/client_secret", "abc");
        }
        Config::load(path);
        QCOMPARE(Config::baseUrl, QString("https://pos.example.org"));
        QCOMPARE(Config().clientId, QString("21"));
        QCOMPARE(Config().clientSecret, QString("abc"));
        QVERIFY(Config::isConfigured());
        QCOMPARE(Config::settingsFile(), path);
    }

    // The settings file as people write it: a secret holding ";" or "#" is
    // read whole, quoted or not; comment lines and other sections are skipped.
    void settingsFileValues_data() {
        QTest::addColumn<QByteArray>("text");  // empty: no file at all
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("configured");
        const QByteArray url = "[server]\nbase_url=https://pos.example.org\n";
        QTest::newRow("plain") << url + "client_secret=Abc123" << "Abc123" << true;
        QTest::newRow("semicolon and hash") << url + "client_secret=ab;cd#ef" << "ab;cd#ef" << true;
        QTest::newRow("quoted, blanks kept") << url + "client_secret = \" ab;c #d \"  " << " ab;c #d " << true;
        QTest::newRow("quoted with escapes") << url + "client_secret=\"a\\\"b\\\\c\"" << "a\"b\\c" << true;
        QTest::newRow("comments and other sections")
            << "; the shop's server\n# written by hand\n[network]\nclient_secret=wrong\n" + url +
                   "; client_secret=commented\nclient_secret=right\n[other]\nclient_secret=also wrong\n"
            << "right" << true;
        QTest::newRow("no secret") << url << "" << false;
        QTest::newRow("no address") << QByteArray("[server]\nclient_secret=Abc123\n") << "Abc123" << false;
        QTest::newRow("no file") << QByteArray() << "" << false;
    }
    void settingsFileValues() {
        QFETCH(QByteArray, text);
        QFETCH(QString, secret);
        QFETCH(bool, configured);
        Config::set("http://127.0.0.1:8080", "16", "");
        const QString path = TestEnv::dir() + "/values-" + QTest::currentDataTag() + ".ini";
        if (!text.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        Config::load(path);
        QCOMPARE(Config().clientSecret, secret);
        QCOMPARE(Config::isConfigured(), configured);
        QCOMPARE(Config::settingsFile(), path);
    }

    // How long a back-office write whose lookups fail is offered for a check
    // before the user is asked: [backoffice] pending_offer_hours, 24 hours
    // unless the file gives a whole number above 0.
    void pendingOfferHours_data() {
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
        const int hours = Config::pendingOfferHours;
        const int minutes = Config::serverWorkMinutes;
        Config::pendingOfferHours = 24;
        const QString path = TestEnv::dir() + "/offer-" + QTest::currentDataTag() + ".ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        Config::load(path);
        BackOfficeWrite::setOfferMs(-1);
        QCOMPARE(BackOfficeWrite::offerMs(), ms);
        Config::pendingOfferHours = hours;
        Config::serverWorkMinutes = minutes;
    }

    void headers() {
        const HeaderList h = Api::getHeader("abc");
        QCOMPARE(h.size(), 3);
        QCOMPARE(h[0], qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        QCOMPARE(h[1], qMakePair(QByteArray("Accept"), QByteArray("application/json")));
        QCOMPARE(h[2], qMakePair(QByteArray("Authorization"), QByteArray("Bearer abc")));
        QCOMPARE(Api::getHeader("")[2].second, QByteArray("Bearer "));
    }

    void tokenStaysHome() {
        const HeaderList h = Api::getHeader("secret-token");
        QCOMPARE(Api::forOrigin(QUrl(Config::baseUrl + "/connector/api/x"), h).size(), 3);
        QCOMPARE(Api::forOrigin(QUrl("http://evil.example/connector/api/x"), h).size(), 2);
        QCOMPARE(Api::forOrigin(QUrl("http://127.0.0.1:1/x"), h).size(), 2);  // another port
    }

    // Every field reaches the server unchanged, blanks and reserved characters included.
    void loginSendsFieldsUnchanged() {
        Api api;
        auto r = QCoro::waitFor(api.login("tricky", " p+&=%é "));
        QVERIFY(!r.failure);
        QVERIFY(r.result);
        QCOMPARE((*r.result)["success"], Json(true));
        QVERIFY((*r.result)["access_token"].is_string());
        const auto log = TestEnv::backend().requests("POST", "/oauth/token");
        QCOMPARE(log.size(), 1);
        const auto &req = log.first();
        QCOMPARE(req.form.value("password"), QString(" p+&=%é "));
        QCOMPARE(req.form.value("username"), QString("tricky"));
        QCOMPARE(req.form.value("grant_type"), QString("password"));
        QCOMPARE(req.form.value("client_id"), QString("16"));
        QVERIFY(req.body.startsWith("grant_type=password&client_id=16&client_secret="));
        QVERIFY(req.body.indexOf("&username=") < req.body.indexOf("&password="));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(req.header("Accept"), QByteArray("application/json"));
    }

    void loginResults_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");  // "" keeps the handler's body
        QTest::addColumn<QString>("expected");  // JSON of the result, "null", or "fail"
        QTest::newRow("wrong password") << 0 << "" << R"({"success":false,"error":"invalid_grant"})";
        QTest::newRow("401 with text") << 401 << R"({"error":"invalid_credentials"})"
                                       << R"({"success":false,"error":"invalid_credentials"})";
        QTest::newRow("401 without error") << 401 << R"({"message":"no"})" << R"({"success":false,"error":null})";
        QTest::newRow("200 without token") << 200 << R"({"token_type":"Bearer"})"
                                           << R"({"success":true,"access_token":null})";
        QTest::newRow("500 with JSON") << 500 << R"({"message":"boom"})" << "null";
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
            QCOMPARE(QString::fromStdString(r.result->dump()), expected);
        }
    }

    void loginRefusedPort() {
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
        QVERIFY(bad.failure);
        QVERIFY(!bad.user);
    }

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
        HttpReply r;
        r.status = 200;
        r.contentType = contentType;
        r.body = body;
        QCOMPARE(r.text(), text);
        if (text.startsWith('"')) QCOMPARE(QString::fromStdString(r.json()->get<std::string>()), QString::fromUtf8("café"));
    }
};

TILLVORO_TEST(ApiTest, "api")
#include "tst_api.moc"
