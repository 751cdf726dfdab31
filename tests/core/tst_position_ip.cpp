// The position and public IP stand-ins: coordinates as text, the position
// source the settings ask for, the location permission, the recording
// double, and the IP lookup against the test back end's echo service.
#include "config.h"
#include "platform_doubles.h"
#include "test_env.h"
#include "test_registry.h"
#include "platform/position.h"
#include "platform/public_ip.h"
#include "platform/runtime_permissions.h"
#include <QCoroTask>
#include <QFile>
#include <QTest>

using backend::Override;


// Each test function, and each data row, starts from a fresh test environment through init.
// Cleanup clears the position source and the IP lookup, so a double or a settings-built source
// installed by one row cannot answer in the next.
class PositionIpTest : public QObject {
    Q_OBJECT

    // Writes a settings file with the given [position] lines and points the
    // settings at it while the test runs.
    void useSettings(const QByteArray &lines) {
        // The file sits in the test directory and is truncated on open, so no lines from an
        // earlier row remain when Config::load reads it.
        const QString path = TestEnv::dir() + "/position.ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The section header is written here, so rows pass only the key lines, each ending in a
        // newline.
        f.write("[position]\n" + lines);
        f.close();
        Config::load(path);
    }

private slots:
    void init() { TestEnv::reset(); }
    void cleanup() {
        // Clearing both instances after every row keeps a recording double or a fixed place from
        // leaking into later tests.
        PositionSource::setInstance(nullptr);
        PublicIpLookup::setInstance(nullptr);
    }

    // The expected text has no trailing zeros and no exponent. For example, 13.0 gives "13" and
    // 0.00001 gives "0.00001", not "1e-05".
    void coordinateText_data() {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 52.52 << "52.52";
        QTest::newRow("negative") << -0.1278 << "-0.1278";
        QTest::newRow("whole") << 13.0 << "13";
        QTest::newRow("small, no exponent") << 0.00001 << "0.00001";
        QTest::newRow("many digits") << 48.858222 << "48.858222";
        QTest::newRow("edge") << -180.0 << "-180";
    }
    void coordinateText() {
        QFETCH(double, degrees);
        QFETCH(QString, text);
        QCOMPARE(PositionSource::coordinateText(degrees), text);
        // latitudeText must give the same text as coordinateText for the latitude, and
        // longitudeText of no position must give an empty string.
        QCOMPARE(PositionSource::latitudeText(GeoPosition{degrees, 0}), text);
        QCOMPARE(PositionSource::longitudeText(std::nullopt), QString());
    }

    // The settings choose the source: a fixed place, none, or a fixed place
    // that is no coordinate (none then).
    void sourceFromSettings_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("has");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        // The settings hold "52.5200", but the expected value is 52.52. QCOMPARE on doubles
        // compares fuzzily, so the parsed value matches.
        QTest::newRow("fixed") << QByteArray("source=fixed\nlatitude=52.5200\nlongitude=13.4050\n") << true << 52.52 << 13.405;
        QTest::newRow("none") << QByteArray("source=none\n") << false << 0.0 << 0.0;
        QTest::newRow("fixed, no number") << QByteArray("source=fixed\nlatitude=north\nlongitude=13\n") << false << 0.0 << 0.0;
        // A latitude of 91 lies beyond the 90 degrees a latitude can reach, so the fixed place
        // yields no position at all.
        QTest::newRow("fixed, out of range") << QByteArray("source=fixed\nlatitude=91\nlongitude=13\n") << false << 0.0 << 0.0;
    }
    void sourceFromSettings() {
        QFETCH(QByteArray, lines);
        QFETCH(bool, has);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        useSettings(lines);
        // The static getCurrentPosition answers through whatever instance is installed, so the
        // settings-built source is installed first.
        PositionSource::setInstance(PositionSource::fromSettings());
        const std::optional<GeoPosition> p = QCoro::waitFor(PositionSource::getCurrentPosition());
        QCOMPARE(p.has_value(), has);
        if (has) {
            QCOMPARE(p->latitude, latitude);
            QCOMPARE(p->longitude, longitude);
        }
    }

    // Without the location permission the source is not asked.
    void permissionDenied() {
        auto source = std::make_shared<RecordingPositionSource>();
        // otherwise is the standing answer the double gives when it has no scripted answers.
        source->otherwise = GeoPosition{52.52, 13.405};
        PositionSource::setInstance(source);
        RuntimePermissions::setOverride(RuntimePermissions::Kind::Location, RuntimePermissions::Status::Denied);
        QVERIFY(!QCoro::waitFor(PositionSource::getCurrentPosition()));
        // asked staying at 0 proves the permission check runs before the source is consulted, not
        // after.
        QCOMPARE(source->asked, 0);
        // Removing the override lets the same call reach the source, which answers once and counts
        // once.
        RuntimePermissions::setOverride(RuntimePermissions::Kind::Location, std::nullopt);
        QCOMPARE(QCoro::waitFor(PositionSource::getCurrentPosition()), std::optional<GeoPosition>(GeoPosition{52.52, 13.405}));
        QCOMPARE(source->asked, 1);
    }

    // The double answers in order, then its standing answer.
    void recordingDouble() {
        auto source = std::make_shared<RecordingPositionSource>();
        // The two scripted answers are used in order. The third call finds the list used up and
        // gets the standing answer, left empty here. All three calls count in asked.
        source->answers = {GeoPosition{1, 2}, std::nullopt};
        PositionSource::setInstance(source);
        QCOMPARE(QCoro::waitFor(PositionSource::getCurrentPosition()), std::optional<GeoPosition>(GeoPosition{1, 2}));
        QCOMPARE(QCoro::waitFor(PositionSource::getCurrentPosition()), std::optional<GeoPosition>());
        QCOMPARE(QCoro::waitFor(PositionSource::getCurrentPosition()), std::optional<GeoPosition>());
        QCOMPARE(source->asked, 3);
    }

    void addressOf_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<QString>>("address");
        QTest::newRow("IPv4") << QByteArray("203.0.113.7") << std::optional<QString>("203.0.113.7");
        // A trailing newline from the echo is trimmed, not treated as part of the address.
        QTest::newRow("IPv4 with newline") << QByteArray("203.0.113.7\n") << std::optional<QString>("203.0.113.7");
        QTest::newRow("IPv6") << QByteArray("2001:db8::7") << std::optional<QString>("2001:db8::7");
        QTest::newRow("JSON form") << QByteArray("{\"ip\":\"203.0.113.7\"}") << std::optional<QString>();
        QTest::newRow("HTML page") << QByteArray("<html>Blocked</html>") << std::optional<QString>();
        QTest::newRow("empty") << QByteArray() << std::optional<QString>();
        // 999 cannot be an IPv4 octet, so this text is not accepted as an address.
        QTest::newRow("not an address") << QByteArray("999.1.1.1") << std::optional<QString>();
    }
    void addressOf() {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<QString>, address);
        QCOMPARE(PublicIpLookup::addressOf(answer), address);
    }

    // The echo service of the settings (here the back end's): the bare
    // address, no token sent; a failure of any kind gives none.
    void lookupAgainstEcho_data() {
        // Faults 1 to 3 change how the echo route replies. Fault 4 leaves the route alone and
        // changes the address it serves.
        QTest::addColumn<int>("fault");  // 0 none, 1 status 500, 2 HTML with 200, 3 dropped, 4 an IPv6 address
        QTest::addColumn<std::optional<QString>>("address");
        QTest::newRow("served") << 0 << std::optional<QString>("203.0.113.7");
        QTest::newRow("IPv6") << 4 << std::optional<QString>("2001:db8::7");
        QTest::newRow("500") << 1 << std::optional<QString>();
        QTest::newRow("HTML with 200") << 2 << std::optional<QString>();
        QTest::newRow("dropped") << 3 << std::optional<QString>();
    }
    void lookupAgainstEcho() {
        QFETCH(int, fault);
        QFETCH(std::optional<QString>, address);
        auto &b = TestEnv::backend();
        Override o;
        if (fault == 1) o.status = 500;
        if (fault == 2) o.body = Override::Body::Html;
        if (fault == 3) o.drop = true;
        // The override applies only to the echo route and only in the three fault rows. Rows 0 and
        // 4 get the back end's normal reply.
        if (fault >= 1 && fault <= 3) b.setOverride("GET", "/ip-echo", o);
        if (fault == 4) b.data("ip_echo")["address"] = "2001:db8::7";
        // The test environment points the echo address at the back end, so the lookup below
        // reaches the test server.
        QCOMPARE(PublicIpLookup::echoUrl(), b.baseUrl() + "/ip-echo");
        QCOMPARE(QCoro::waitFor(PublicIpLookup::instance().lookup()), address);
        const QList<backend::Request> asked = b.requests("GET", "/ip-echo");
        // At least one request must reach the echo even in the failure rows. None of them may
        // carry an Authorization header.
        QVERIFY(!asked.isEmpty());
        for (const backend::Request &r : asked) QVERIFY(r.header("Authorization").isEmpty());
    }

    // Without a test's echo address the settings file names it, else the default.
    void echoUrlSetting() {
        // Clearing the test's echo address makes echoUrl fall back. It uses the default while no
        // setting names an address, and the [network] ip_echo_url once one is loaded.
        PublicIpLookup::setEchoUrl({});
        QCOMPARE(PublicIpLookup::echoUrl(), PublicIpLookup::defaultEchoUrl());
        const QString path = TestEnv::dir() + "/echo.ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[network]\nip_echo_url=https://echo.example/ip\n");
        f.close();
        Config::load(path);
        QCOMPARE(PublicIpLookup::echoUrl(), QString("https://echo.example/ip"));
    }
};

TILLVORO_TEST(PositionIpTest, "position_ip")
#include "tst_position_ip.moc"
