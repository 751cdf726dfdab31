// The notifications holder against the test back end: loading right after
// creation, three records in reply order, an empty list, failures with the
// error mapping's text and the count kept, replies that cannot be read.
#include "config.h"
#include "models/notification_model.h"
#include "states/notifications_cubit.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QTest>

using backend::Json;
using backend::Override;


namespace {
const QString kNotificationsPath = QStringLiteral("/connector/api/notifications");
}

class NotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(TestEnv::start());
    }

    // Made, it loads at once; three records in reply order, a count of 3.
    void loadsOnCreation() {
        QObject owner;
        NotificationsCubit *cubit = NotificationsCubit::create(&owner);
        QVERIFY(cubit->is<NotificationGetDataLoading>());
        QCOMPARE(cubit->count(), 0);
        QTRY_VERIFY(cubit->is<NotificationGetDataSuccessful>());
        const auto &list = std::get<NotificationGetDataSuccessful>(cubit->state()).notifications;
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].msg, QString("Stock of Arabica Coffee Beans 1kg is low at Main Street Store"));
        QCOMPARE(list[2].createdAt, QString("1 day ago"));
        QCOMPARE(cubit->count(), 3);
        QCOMPARE(TestEnv::backend().count("GET", kNotificationsPath), 1);
    }

    void emptyList() {
        TestEnv::backend().data("notifications") = Json::array();
        NotificationsCubit cubit;
        QCoro::waitFor(cubit.getNotification());
        QVERIFY(cubit.is<NotificationGetDataSuccessful>());
        QCOMPARE(cubit.count(), 0);
    }

    // Failures: the error mapping's text (or the unreadable-reply text for a
    // body without a "data" list or with an element that lacks a text); the
    // count stays at the last good load.
    void failures_data() {
        QTest::addColumn<int>("kind");  // 0 no connection, 1 status 500, 2 no data, 3 element lacking msg, 4 HTML with 200
        QTest::addColumn<QString>("message");
        QTest::newRow("no connection") << 0 << "Connection to API server failed due to internet connection";
        QTest::newRow("500") << 1 << "Internal Server Error";
        QTest::newRow("no data list") << 2 << "Unable to process the data";
        QTest::newRow("element without msg") << 3 << "Unable to process the data";
    }
    void failures() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        NotificationsCubit cubit;
        QCoro::waitFor(cubit.getNotification());
        QCOMPARE(cubit.count(), 3);
        Override o;
        if (kind == 1) o.status = 500;
        if (kind == 2) {
            o.body = Override::Body::Json;
            o.json = Json{{"notifications", Json::array()}};
        }
        if (kind == 3) TestEnv::backend().data("notifications")[1].erase("msg");
        if (kind == 0) Config::set("http://127.0.0.1:1", "16", "secret");
        else if (kind != 3) TestEnv::backend().setOverride("GET", kNotificationsPath, o);
        QCoro::waitFor(cubit.getNotification());
        QVERIFY(cubit.is<NotificationGetDataFailure>());
        QCOMPARE(std::get<NotificationGetDataFailure>(cubit.state()).message, message);
        QCOMPARE(cubit.count(), 3);
    }

    void record_data() {
        QTest::addColumn<Json>("element");
        QTest::addColumn<bool>("read");
        const Json good{{"msg", "m"}, {"icon_class", "i"}, {"link", "l"}, {"read_at", nullptr}, {"created_at", "now"}};
        QTest::newRow("unread") << good << true;
        Json r = good;
        r["read_at"] = "2026-01-27 09:00:00";
        QTest::newRow("read") << r << true;
        r["read_at"] = 5;
        QTest::newRow("read_at a number") << r << false;
        r = good;
        r.erase("link");
        QTest::newRow("no link") << r << true;
        r["link"] = nullptr;
        QTest::newRow("link null") << r << true;
        r["icon_class"] = nullptr;
        QTest::newRow("icon_class null too") << r << true;
        r["link"] = 7;
        QTest::newRow("link a number") << r << false;
        r = good;
        r["msg"] = nullptr;
        QTest::newRow("msg null") << r << false;
        r = good;
        r.erase("created_at");
        QTest::newRow("no created_at") << r << false;
        QTest::newRow("no object") << Json("m") << false;
    }
    void record() {
        QFETCH(Json, element);
        QFETCH(bool, read);
        QCOMPARE(NotificationModel::fromJson(element).has_value(), read);
    }
};

TILLVORO_TEST(NotificationsTest, "notifications")
#include "tst_notifications.moc"
