// Failed requests turned into messages, driven through real requests.
#include "test_env.h"
#include "test_registry.h"
#include "apis/api.h"
#include "apis/api_handler/api_error_handler.h"
#include "apis/api_handler/api_response.h"
#include "apis/api_handler/dio_service_helper.h"
#include <QTest>

namespace {
// The one path every reply test asks for; each override below is keyed by the method "GET" and
// this path.
const QString kPath = QStringLiteral("/connector/api/user/loggedin");
}

class ErrorMappingTest : public QObject {
    Q_OBJECT
private slots:
    // Qt calls init before every row of every test, and the rows below change the backend's
    // overrides, the base URL and the HTTP timeout, so each row relies on this reset to start from
    // the same environment.
    void init() { TestEnv::reset(); }

    // Taken together, the rows pin the mapping: a 422 takes the first entry of "errors" or else
    // falls back to the generic status text; a 403 takes "message" or the first "errors" entry;
    // 404, 429, 500 and 503 take the reason phrase, or the standard phrase when the status line
    // has none; 400 and 401 get the generic text.
    void replies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");    // JSON text, "html", "malformed", or "" for the handler body
        QTest::addColumn<QByteArray>("reason");  // "-": none at all
        QTest::addColumn<QString>("message");
        // For a 422, a body with only "message" is not enough; without an "errors" entry the
        // generic text is used.
        QTest::newRow("422 without errors") << 422 << R"({"message":"invalid"})" << QByteArray()
                                            << "Failed to load data - status code: 422";
        QTest::newRow("422 with errors") << 422 << R"({"errors":[{"code":"E1","message":"Name is required"}]})"
                                         << QByteArray() << "Name is required";
        QTest::newRow("422 empty errors") << 422 << R"({"errors":[]})" << QByteArray()
                                          << "Failed to load data - status code: 422";
        QTest::newRow("400 html body") << 400 << "html" << QByteArray() << "Failed to load data - status code: 400";
        // The body's "message" is ignored for a 404; the reason phrase wins.
        QTest::newRow("404 reason phrase") << 404 << R"({"message":"gone"})" << QByteArray() << "Not Found";
        // An empty body leaves the handler's own body in place, and a custom phrase from the
        // server is passed through unchanged.
        QTest::newRow("404 server phrase") << 404 << "" << QByteArray("Nothing Here") << "Nothing Here";
        QTest::newRow("429") << 429 << "html" << QByteArray() << "Too Many Requests";
        QTest::newRow("500") << 500 << R"({"message":"x"})" << QByteArray() << "Internal Server Error";
        QTest::newRow("503") << 503 << "html" << QByteArray() << "Service Unavailable";
        QTest::newRow("403 message") << 403 << R"({"message":"x"})" << QByteArray() << "x";
        // "errors" may be a list of plain strings; its first string, "a", beats "message".
        QTest::newRow("403 errors list") << 403 << R"({"errors":["a","b"],"message":"m"})" << QByteArray() << "a";
        QTest::newRow("403 html") << 403 << "html" << QByteArray() << "Failed to load data - status code: 403";
        QTest::newRow("401 unauthenticated") << 401 << "" << QByteArray() << "Failed to load data - status code: 401";
        // A status line without a phrase (as HTTP/2 replies have): the standard phrase.
        QTest::newRow("404 no phrase") << 404 << "" << QByteArray("-") << "Not Found";
        QTest::newRow("429 no phrase") << 429 << "" << QByteArray("-") << "Too Many Requests";
        QTest::newRow("500 no phrase") << 500 << "html" << QByteArray("-") << "Internal Server Error";
        QTest::newRow("503 no phrase") << 503 << "" << QByteArray("-") << "Service Unavailable";
    }
    void replies() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QByteArray, reason);
        QFETCH(QString, message);
        backend::Override o;
        o.status = status;
        // "-" asks for a status line with no phrase at all. Otherwise the row's reason is passed
        // on, and an empty one is left to the backend.
        if (reason == "-") o.noReason = true;
        else o.reason = reason;
        if (body == "html") o.body = backend::Override::Body::Html;
        else if (body == "malformed") o.body = backend::Override::Body::Malformed;
        else if (!body.isEmpty()) {
            o.body = backend::Override::Body::Json;
            o.json = Json::parse(body.toStdString());
        }
        TestEnv::backend().setOverride("GET", kPath, o);
        // QCoro::waitFor spins the event loop until the request coroutine finishes, so the result
        // can be checked synchronously.
        HttpResult r = QCoro::waitFor(DioServiceHelper::getData(kPath, Api::getHeader("none")));
        QVERIFY(r.failure);
        // Every status in these rows is a failure, and each must arrive as a BadResponse carrying
        // its reply.
        QCOMPARE(r.failure->kind, HttpFailure::Kind::BadResponse);
        // This confirms the reply really had no phrase, so the expected text must come from the
        // status code alone.
        if (reason == "-") QCOMPARE(r.failure->reply->reason, QByteArray());
        QCOMPARE(ApiErrorHandler::getMessage(*r.failure), message);
    }

    void success() {
        // A real sign-in yields a valid token, so the request reaches the handler and succeeds.
        const QString token = TestEnv::signInDirect();
        HttpResult r = QCoro::waitFor(DioServiceHelper::getData(kPath, Api::getHeader(token)));
        QVERIFY(r.reply);
        ApiResponse response = ApiResponse::ofReply(*r.reply);
        QVERIFY(!response.error);
        // The handler's payload sits under "data"; the signed-in user here has id 1.
        QCOMPARE(response.data()["data"]["id"], Json(1));
    }

    void transport_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused port") << "refused" << "Connection to API server failed due to internet connection";
        QTest::newRow("dropped connection") << "drop" << "Connection to API server failed due to internet connection";
        QTest::newRow("no answer in time") << "slow" << "Receive timeout in connection with API server";
    }
    void transport() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // Pointing the base URL at loopback port 1 makes the connection be refused.
        if (fault == "refused") Config::set("http://127.0.0.1:1", "16", "x");
        if (fault == "drop") {
            backend::Override o;
            o.drop = true;
            TestEnv::backend().setOverride("GET", kPath, o);
        }
        if (fault == "slow") {
            // The 300 ms client timeout is far below the 2000 ms delay, so the wait for the reply
            // runs out first.
            Http::setTimeoutMs(300);
            backend::Override o;
            o.delayMs = 2000;
            TestEnv::backend().setOverride("GET", kPath, o);
        }
        HttpResult r = QCoro::waitFor(DioServiceHelper::getData(kPath, Api::getHeader("t")));
        QVERIFY(r.failure);
        QCOMPARE(ApiErrorHandler::getMessage(*r.failure), message);
    }

    void postFormat() {
        backend::Override o;
        o.body = backend::Override::Body::Malformed;
        o.status = 200;
        // A 200 reply with a malformed body gets past the HTTP layer and fails only when the post
        // reads its result.
        TestEnv::backend().setOverride("POST", "/connector/api/purchases", o);
        TestEnv::backend().route("POST", "/connector/api/purchases", [](backend::Request &) {
            return backend::Response::json(Json::object());
        }, false);
        HttpResult r = QCoro::waitFor(DioServiceHelper::post("/connector/api/purchases", Json{{"a", 1}}, Api::getHeader("t")));
        QVERIFY(r.failure);
        // The post's own format failure is no failure of the HTTP client: the
        // mapping gives the unexpected-error text; the detail stays for the log.
        QCOMPARE(r.failure->message, QString("Unable to process the data"));
        QCOMPARE(ApiErrorHandler::getMessage(*r.failure), QString("Unexpected error occurred"));
    }

    void kinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        using K = HttpFailure::Kind;
        QTest::newRow("program error") << int(K::ProgramError) << "is not a subtype of exception";
        QTest::newRow("unexpected") << int(K::Unexpected) << "Unexpected error occurred";
        QTest::newRow("connect timeout") << int(K::ConnectionTimeout) << "Connection timeout with API server";
        QTest::newRow("send timeout") << int(K::SendTimeout) << "Send timeout with server";
        QTest::newRow("receive timeout") << int(K::ReceiveTimeout) << "Receive timeout in connection with API server";
        QTest::newRow("certificate") << int(K::BadCertificate) << "Connection to API server failed due to Bad Certificate";
        QTest::newRow("cancelled") << int(K::Cancelled) << "Request to API server was cancelled";
        QTest::newRow("connection") << int(K::ConnectionError) << "Connection to API server failed due to internet connection";
        QTest::newRow("unknown") << int(K::Unknown) << "Connection to API server failed due to Unknown Error";
    }
    void kinds() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        // A failure with only its kind set carries no reply, so the message can come from the kind
        // alone.
        HttpFailure f;
        f.kind = HttpFailure::Kind(kind);
        QCOMPARE(ApiErrorHandler::getMessage(f), message);
    }

    void errorResponse() {
        ErrorResponse none = ErrorResponse::fromJson(Json{{"message", "x"}});
        // "errors" stays unset when the key is missing, rather than becoming an empty list.
        QVERIFY(!none.errors);
        ErrorResponse some = ErrorResponse::fromJson(Json::parse(R"({"errors":[{"code":"c","message":"m"},{"message":"n"}]})"));
        QVERIFY(some.errors);
        QCOMPARE(some.errors->size(), 2);
        QCOMPARE(*some.errors->at(0).code, QString("c"));
        // Each entry's code and message are optional on their own; an entry with only a message
        // leaves its code unset.
        QVERIFY(!some.errors->at(1).code);
        QCOMPARE(*some.errors->at(1).message, QString("n"));
    }
};

TILLVORO_TEST(ErrorMappingTest, "error_mapping")
#include "tst_error_mapping.moc"
