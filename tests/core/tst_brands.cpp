// The brands screen's holder against the test back end: the states it goes
// through, a reply it cannot read (always the failure state, never stuck
// loading), failing requests with their messages, and the brand record's checks.
#include "test_env.h"
#include "locale/my_localizations.h"
#include "test_registry.h"
#include "config.h"
#include "states/brands_cubit.h"
#include <QSignalSpy>
#include <QTest>

namespace {
// Path used both to override the back end's reply and to read its request log, so it must be the
// path the holder actually asks for.
const QString kBrand = QStringLiteral("/connector/api/brand");

// Any alternative other than the three checked here is named "failure", so a new state alternative
// would show up in these tests as a failure.
QString stateName(const BrandsState &s) {
    if (std::holds_alternative<BrandsInitial>(s)) return "initial";
    if (std::holds_alternative<BrandsGetDataLoading>(s)) return "loading";
    if (std::holds_alternative<BrandsGetDataSuccessful>(s)) return "successful";
    return "failure";
}

// Name and description are taken as Json so a case can pass null; for example, brand(2, nullptr,
// nullptr) is the record without a name.
Json brand(int id, const Json &name, const Json &description) {
    return Json{{"id", id},           {"business_id", 1},   {"name", name},
                {"description", description}, {"created_by", 1}, {"use_for_repair", 0},
                {"deleted_at", nullptr}, {"created_at", "2025-01-06 09:00:00"}, {"updated_at", "2025-01-06T09:00:00.000000Z"}};
}
}  // namespace

class BrandsTest : public QObject {
    Q_OBJECT

    // Runs one holder to its end; the states it published, in order.
    QStringList run(BrandsCubit &cubit) {
        // The lambda captures the list by reference; that is valid because waitFor blocks until
        // getBrands has finished, so every emission lands before the return.
        QStringList seen;
        // The cubit is the connection's context, so the connection ends with the cubit; the state
        // is read at each emission, which records the order of the states.
        connect(&cubit, &BrandsCubit::stateChanged, &cubit, [&] { seen << stateName(cubit.state()); });
        QCoro::waitFor(cubit.getBrands());
        return seen;
    }

private slots:
    void init() {
        // A fresh environment for each test and each data row; a failed start fails that row.
        QVERIFY(TestEnv::start());
    }

    // The fixture's brands, in reply order, with the bearer header sent.
    void loaded() {
        BrandsCubit cubit;
        // A new holder has published nothing and sits in its initial state.
        QCOMPARE(stateName(cubit.state()), QString("initial"));
        QCOMPARE(run(cubit), (QStringList{"loading", "successful"}));
        const auto &brands = std::get<BrandsGetDataSuccessful>(cubit.state()).brands;
        const Json &fixture = TestEnv::backend().data("brands")["data"];
        // The list keeps every record of the fixture's "data" array.
        QCOMPARE(brands.size(), qsizetype(fixture.size()));
        QCOMPARE(brands.first().name, QString("Northwind"));
        // A null description becomes an empty optional, not an empty text.
        QVERIFY(!brands.first().description);  // null: an empty subtitle
        // Exactly one GET to the brand path, so loading does not ask twice.
        const auto log = TestEnv::backend().requests("GET", kBrand);
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].header("Authorization").startsWith("Bearer "));
        QCOMPARE(log[0].header("Accept"), QByteArray("application/json"));
    }

    // Every outcome ends the loading: a list (maybe empty) or a failure with its text.
    void outcomes_data() {
        // Either JSON text parsed as is, or a keyword (description, noname, textid, baddate,
        // malformed, 500, 401, refused) that the test turns into a reply.
        QTest::addColumn<QString>("reply");  // JSON served with status 200, or a fault
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("brands");
        // An empty list is a success with no brands, not a failure.
        QTest::newRow("empty list") << R"({"data": []})" << "successful" << "" << 0;
        QTest::newRow("a description") << "description" << "successful" << "" << 1;
        // A reply that parses but has the wrong shape gets the data message; a body that is no
        // JSON at all gets the unreadable-reply message.
        QTest::newRow("no data list") << R"({"items": []})" << "failure" << "Unable to process the data" << 0;
        QTest::newRow("data not a list") << R"({"data": {"id": 1}})" << "failure" << "Unable to process the data" << 0;
        // One good record and one without a name: the whole reply fails, not just the bad record.
        QTest::newRow("a brand without a name") << "noname" << "failure" << "Unable to process the data" << 0;
        QTest::newRow("an id as text") << "textid" << "failure" << "Unable to process the data" << 0;
        QTest::newRow("a date that is no date") << "baddate" << "failure" << "Unable to process the data" << 0;
        QTest::newRow("an element that is no map") << R"({"data": [3]})" << "failure" << "Unable to process the data" << 0;
        QTest::newRow("not JSON") << "malformed" << "failure" << "The server's reply could not be read. Please try again later." << 0;
        QTest::newRow("status 500") << "500" << "failure" << "Internal Server Error" << 0;
        // A 500 reports the server's error text, while a 401 reports the status code.
        QTest::newRow("status 401") << "401" << "failure" << "Failed to load data - status code: 401" << 0;
        // Nothing listens on port 1, so the connection is refused before any reply.
        QTest::newRow("refused port") << "refused" << "failure"
                                      << "Connection to API server failed due to internet connection" << 0;
    }
    void outcomes() {
        QFETCH(QString, reply);
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(int, brands);
        auto &b = TestEnv::backend();
        backend::Override o;
        if (reply == "malformed") {
            o.body = backend::Override::Body::Malformed;
        } else if (reply == "500" || reply == "401") {
            // The status comes from the keyword itself; for example, "401" becomes 401, with an
            // empty JSON object as the body.
            o.status = reply.toInt();
            o.body = backend::Override::Body::Json;
            o.json = Json::object();
        } else if (reply == "refused") {
            // Only the address changes; the client id and secret stay those of the back end.
            Config::set("http://127.0.0.1:1", b.options().clientId, b.options().clientSecret);
        } else {
            o.body = backend::Override::Body::Json;
            // A valid record that the textid and baddate cases then spoil in a single field each.
            Json one = brand(1, "Acme", nullptr);
            if (reply == "textid") one["id"] = "1";
            if (reply == "baddate") one["created_at"] = "yesterday";
            if (reply == "description") o.json = Json{{"data", Json::array({brand(1, "Acme", "Tools and more")})}};
            else if (reply == "noname") o.json = Json{{"data", Json::array({one, brand(2, nullptr, nullptr)})}};
            else if (reply == "textid" || reply == "baddate") o.json = Json{{"data", Json::array({one})}};
            else o.json = *parseJson(reply);
        }
        // The refused case sets no override, because its request never reaches the back end.
        if (reply != "refused") b.setOverride("GET", kBrand, o);
        BrandsCubit cubit;
        // English texts are loaded so the messages compare as written; they are reset afterwards
        // so later tests do not inherit them.
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        QCOMPARE(run(cubit), (QStringList{"loading", state}));
        AppLocalizations::setCurrent(nullptr);
        if (state == "failure") {
            // std::get is reached only after the compare above has shown the state is a failure.
            QCOMPARE(std::get<BrandsGetDataFailure>(cubit.state()).message, message);
        } else {
            const auto &list = std::get<BrandsGetDataSuccessful>(cubit.state()).brands;
            QCOMPARE(list.size(), qsizetype(brands));
            // Only the "a description" row expects one brand, so only it checks the text.
            if (brands) QCOMPARE(list.first().description, std::optional<QString>("Tools and more"));
        }
    }

    // A holder closed before the reply arrives publishes nothing more.
    void closedBeforeTheReply() {
        backend::Override slow;
        // 150 ms keeps the reply pending while close is called.
        slow.delayMs = 150;
        TestEnv::backend().setOverride("GET", kBrand, slow);
        auto *cubit = new BrandsCubit;
        QSignalSpy changes(cubit, &BrandsCubit::stateChanged);
        cubit->getBrands();
        // The loading state is published at once, before the request is answered.
        QCOMPARE(changes.count(), 1);  // loading
        cubit->close();
        // Waits until the delayed reply has been delivered.
        QVERIFY(TestEnv::settleLateAnswers());  // the reply has come meanwhile
        QCOMPARE(changes.count(), 1);
        // The reply after close changes neither the signal count nor the state.
        QCOMPARE(stateName(cubit->state()), QString("loading"));
        delete cubit;
        // Gone altogether while the request runs.
        auto *gone = new BrandsCubit;
        gone->getBrands();
        delete gone;
        QVERIFY(TestEnv::settleLateAnswers());  // its reply comes to nobody
    }

    void dateTimeTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("blank separated") << "2025-01-06 09:00:00" << true;
        QTest::newRow("ISO with micros and Z") << "2025-01-06T09:00:00.000000Z" << true;
        QTest::newRow("offset") << "2025-01-06T09:00:00+01:00" << true;
        QTest::newRow("date only") << "2025-01-06" << true;
        // Texts with a valid shape but an impossible day or hour are refused.
        QTest::newRow("no such day") << "2025-02-30 09:00:00" << false;
        QTest::newRow("no such hour") << "2025-01-06 25:00:00" << false;
        QTest::newRow("words") << "yesterday" << false;
        QTest::newRow("empty") << "" << false;
    }
    void dateTimeTexts() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Checked as a static function, with no holder and no back end.
        QCOMPARE(BusinessBrands::isDateTimeText(text), valid);
    }
};

TILLVORO_TEST(BrandsTest, "brands")
#include "tst_brands.moc"
