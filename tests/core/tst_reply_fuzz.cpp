// Generated replies to the sign-in and to list requests: each real reply of
// the test back end broken in the ways a faulty or hostile server could
// (cut short, bytes changed, values of another kind, huge texts and numbers,
// deep nesting, no UTF-8), sent from the back end to the real clients. Every
// case ends with a result or a failure of its request: no crash, no hang.
// The cases come from a fixed seed, so a failing case is the same in every
// run (its name says which); ctest label "fuzz".
#include "test_env.h"
#include "test_registry.h"
#include "apis/api.h"
#include "apis/system.h"
#include "apis/user.h"
#include "helpers/paged_loader.h"
#include "models/contact_model.h"
#include "models/variations.h"
#include <QCoroTask>
#include <QScopeGuard>
#include <QTest>
#include <random>

namespace {
using Rng = std::mt19937;

int below(Rng &rng, int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }

// A value of a kind the reply does not expect.
Json strangeValue(Rng &rng) {
    switch (below(rng, 10)) {
    case 0: return nullptr;
    case 1: return true;
    case 2: return -1;
    case 3: return 1e308;
    case 4: return "";
    case 5: return std::string(70000, 'x');
    case 6: return Json::array();
    case 7: return Json::object();
    case 8: return "12345678901234567890123456789012345678901234567890";
    default: return Json::array({Json::object({{"id", "x"}})});
    }
}

// Every value of a tree, depth first (for choosing one to change).
void collect(Json &j, std::vector<Json *> &out) {
    out.push_back(&j);
    if (j.is_structured())
        for (auto &child : j) collect(child, out);
}

// One broken form of a reply body.
QByteArray mutate(const Json &seed, Rng &rng) {
    const QByteArray text = QByteArray::fromStdString(seed.dump());
    switch (below(rng, 7)) {
    case 0:  // cut short
        return text.left(below(rng, int(text.size())));
    case 1: {  // bytes changed
        QByteArray b = text;
        for (int i = 0, n = 1 + below(rng, 8); i < n && !b.isEmpty(); ++i) b[below(rng, int(b.size()))] = char(below(rng, 256));
        return b;
    }
    case 2:
    case 3: {  // values of another kind
        Json j = seed;
        for (int i = 0, n = 1 + below(rng, 4); i < n; ++i) {
            std::vector<Json *> values;
            collect(j, values);
            *values[size_t(below(rng, int(values.size())))] = strangeValue(rng);
        }
        return QByteArray::fromStdString(j.dump());
    }
    case 4: {  // nesting beyond any record
        const int depth = 100 + below(rng, 200000);
        return "{\"data\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
    }
    case 5:  // not UTF-8, or a byte order mark in front
        return below(rng, 2) ? QByteArray("\xEF\xBB\xBF") + text : text + QByteArray("\xC3\x28\xFF\xFE");
    default:  // the reply twice, or inside a list
        return below(rng, 2) ? text + text : "[" + text + "]";
    }
}

backend::Override bytes(const QByteArray &body) {
    backend::Override o;
    o.body = backend::Override::Body::Bytes;
    o.bytes = body;
    o.status = 200;
    return o;
}
}  // namespace

class ReplyFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void init() { TestEnv::reset(); }

    void replies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        auto &b = TestEnv::backend();
        Json variations = Json::array();
        for (size_t i = 0; i < 20; ++i) variations.push_back(b.data("variations")["data"][i]);
        Json customers = Json::array();
        for (size_t i = 0; i < 20; ++i) customers.push_back(b.data("customers")["customers"][i]);
        const std::vector<std::pair<QString, Json>> seeds = {
            {"login", Json{{"token_type", "Bearer"}, {"expires_in", 31536000}, {"access_token", "tok123"}, {"refresh_token", "r"}}},
            {"user", Json{{"data", b.data("users")[0]["user"]}}},
            {"business", Json{{"data", b.data("business")}}},
            {"location", Json{{"data", b.data("business_locations")}}},
            {"tax", Json{{"data", b.data("tax_rates")}}},
            {"catalogue", Json{{"data", variations}, {"links", {{"next", nullptr}}}, {"meta", {{"last_page", 1}}}}},
            {"customers", Json{{"data", customers}, {"meta", {{"current_page", 1}, {"last_page", 1}}}}},
            {"list", Json{{"data", customers}, {"links", {{"next", b.baseUrl().toStdString() + "/connector/api/contactapi?page=2"}}}}},
        };
        Rng rng(60);
        for (const auto &[kind, seed] : seeds)
            for (int i = 0; i < 40; ++i)
                QTest::addRow("%s %d", qPrintable(kind), i) << kind << mutate(seed, rng);
    }
    void replies() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        auto &b = TestEnv::backend();
        const QString token = TestEnv::signInDirect();
        if (kind == "login") {
            b.setOverride("POST", "/oauth/token", bytes(body));
            const Api::LoginResult r = QCoro::waitFor(Api().login("demo", "demo1234"));
            QVERIFY(!(r.result && r.failure));
        } else if (kind == "user") {
            b.setOverride("GET", "/connector/api/user/loggedin", bytes(body));
            const User::Result r = QCoro::waitFor(User().get(token));
            QVERIFY(bool(r.user) != bool(r.failure));
            if (r.user) QVERIFY(r.user->is_object());
        } else if (kind == "business") {
            b.setOverride("GET", "/connector/api/business-details", bytes(body));
            const Json stored = QCoro::waitFor(Business().get());
            QVERIFY(stored.is_array());
        } else if (kind == "location") {
            b.setOverride("GET", "/connector/api/business-location", bytes(body));
            QVERIFY(QCoro::waitFor(Location().get()).is_array());
        } else if (kind == "tax") {
            b.setOverride("GET", "/connector/api/tax", bytes(body));
            QCoro::waitFor(Tax().get());
        } else if (kind == "catalogue") {
            b.setOverride("GET", "/connector/api/variation", bytes(body));
            const Outcome outcome = QCoro::waitFor(Variations().refresh());
            QVERIFY(outcome.ok || !outcome.error.isEmpty());
        } else if (kind == "customers") {
            const std::optional<Json> page = Contact::parsePage(body);
            if (page) QVERIFY(!page->is_discarded());
        } else {
            b.setOverride("GET", "/connector/api/contactapi", bytes(body));
            PagedLoader *loader = PagedLoader::linked([](const PagedLoader::Request &) -> QCoro::Task<PagedLoader::Page> {
                co_return PagedLoader::Page::of(Json::array());
            }, this);
            const auto drop = qScopeGuard([loader] { delete loader; });
            PagedLoader::Request request;
            request.loader = loader;
            const QString first = b.baseUrl() + "/connector/api/contactapi?type=customer";
            request.address = first;
            const PagedLoader::Page page = QCoro::waitFor(PagedLoader::readServerPage(request, first, "contacts"));
            QVERIFY(page.ok ? page.rows.is_array() : !page.error.isEmpty());
        }
    }
};

TILLVORO_TEST(ReplyFuzzTest, "reply_fuzz")
#include "tst_reply_fuzz.moc"
