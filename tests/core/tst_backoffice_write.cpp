// The lookup over a server list that settles a back-office write whose
// answer was lost: by the client's reference where the server keeps it, else
// by what the write holds, never taking a record that an earlier confirmed
// write of this client already holds (by its server id, or, confirmed
// without one, one row of the same identity that its kept form can be).
#include "helpers/backoffice_write.h"
#include "models/send_clock.h"
#include "models/sell.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QTest>

namespace {
const Json kHeldIdentity{{"amount", 40.0}, {"note", "rent"}};

BackOfficeWriteRow heldWrite(const QString &serverId, const Json &identity = kHeldIdentity, const Json &form = nullptr) {
    BackOfficeWriteRow w;
    w.confirmed = true;
    w.serverId = serverId;
    w.identity = identity;
    w.form = form;
    return w;
}
}  // namespace

Q_DECLARE_METATYPE(QList<BackOfficeWriteRow>)

class BackOfficeWriteTest : public QObject {
    Q_OBJECT
private slots:
    void match_data() {
        QTest::addColumn<Json>("rows");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QList<BackOfficeWriteRow>>("claimed");
        QTest::addColumn<bool>("byDate");  // a claim without an id holds only the row of its kept date
        QTest::addColumn<QString>("found");  // the row's id, "" for none
        const Json twoRows = Json::array({Json{{"id", 1}, {"ref_no", "EP1"}, {"day", "01"}},
                                          Json{{"id", 2}, {"ref_no", "EP2"}, {"day", "02"}}});
        QTest::newRow("nothing held: the first that is the same") << twoRows << "TD-a" << QList<BackOfficeWriteRow>{} << false << "1";
        QTest::newRow("the first held by its id") << twoRows << "TD-a" << QList<BackOfficeWriteRow>{heldWrite("1")} << false << "2";
        QTest::newRow("both held by their ids") << twoRows << "TD-a" << QList<BackOfficeWriteRow>{heldWrite("1"), heldWrite("2")} << false << "";
        QTest::newRow("one held without an id") << twoRows << "TD-a" << QList<BackOfficeWriteRow>{heldWrite("")} << false << "2";
        QTest::newRow("held without an id by another write")
            << twoRows << "TD-a" << QList<BackOfficeWriteRow>{heldWrite("", Json{{"amount", 9.0}})} << false << "1";
        QTest::newRow("held without an id, its kept date the second's")
            << twoRows << "TD-a" << QList<BackOfficeWriteRow>{heldWrite("", kHeldIdentity, Json{{"day", "02"}})} << true << "1";
        const Json refs = Json::array({Json{{"id", 1}, {"ref_no", "TD-a"}}, Json{{"id", 2}, {"ref_no", "TD-b"}}});
        QTest::newRow("the server keeps the reference") << refs << "TD-b" << QList<BackOfficeWriteRow>{} << false << "2";
        QTest::newRow("the server keeps references, not this one") << refs << "TD-c" << QList<BackOfficeWriteRow>{} << false << "";
    }
    void match() {
        QFETCH(Json, rows);
        QFETCH(QString, ref);
        QFETCH(QList<BackOfficeWriteRow>, claimed);
        QFETCH(bool, byDate);
        QFETCH(QString, found);
        BackOfficeWriteRow pending;
        pending.ref = ref;
        pending.identity = kHeldIdentity;
        std::function<bool(const BackOfficeWriteRow &, const Json &)> holds;
        if (byDate)
            holds = [](const BackOfficeWriteRow &c, const Json &row) { return jsonText(c.form, "day") == jsonText(row, "day"); };
        const BackOfficeWrite::Lookup lookup =
            BackOfficeWrite::match(rows, pending, claimed, "ref_no", [](const Json &) { return true; }, holds);
        QCOMPARE(lookup.result == BackOfficeWrite::Lookup::Result::Found, !found.isEmpty());
        QCOMPARE(lookup.serverId, found);
    }

    // A send without an answer, then the wall clock moved: the press that
    // follows waits while the server may still be at work, measured by the
    // time that really passed, and sends again once the working time is over
    // by that measure (a clock put forward once let it send at once; one put
    // back held it for as long as the clock was moved).
    void clockMovedAfterAnUnansweredSend_data() {
        QTest::addColumn<qint64>("moved");
        QTest::addColumn<qint64>("workMs");
        QTest::addColumn<bool>("sendsAgain");
        const qint64 twoHours = 2 * 3600 * 1000;
        QTest::newRow("put forward, within the working time") << twoHours << qint64(3600 * 1000) << false;
        QTest::newRow("put back, within the working time") << -twoHours << qint64(3600 * 1000) << false;
        QTest::newRow("put back, the working time over") << -twoHours << qint64(300) << true;
    }
    void clockMovedAfterAnUnansweredSend() {
        QFETCH(qint64, moved);
        QFETCH(qint64, workMs);
        QFETCH(bool, sendsAgain);
        QVERIFY(TestEnv::start());
        Sell::setGracePeriodMs(0);
        Sell::setServerWorkMs(workMs);
        int sends = 0;
        BackOfficeWrite::Spec spec;
        spec.kind = QStringLiteral("expense");
        spec.identity = kHeldIdentity;
        spec.send = [&sends](QString) -> QCoro::Task<BackOfficeWrite::Sent> {
            ++sends;
            co_return BackOfficeWrite::Sent{};  // no answer
        };
        spec.find = [](BackOfficeWriteRow, QList<BackOfficeWriteRow>) -> QCoro::Task<BackOfficeWrite::Lookup> {
            co_return BackOfficeWrite::Lookup::notFound();
        };
        QCOMPARE(QCoro::waitFor(BackOfficeWrite::submit(spec)).end, BackOfficeWrite::End::Unclear);
        QCOMPARE(sends, 1);

        SendClock::setWallOffsetMs(moved);
        if (!sendsAgain) {
            const BackOfficeWrite::Result next = QCoro::waitFor(BackOfficeWrite::submit(spec));
            QCOMPARE(next.end, BackOfficeWrite::End::WaitsForCheck);
            QVERIFY(next.mayBeAtWork);
            QCOMPARE(sends, 1);
        } else {
            // Pressed again and again until the working time is over by the
            // monotonic clock; the press then sends.
            auto pressUntilSent = [&] {
                if (sends < 2) (void)QCoro::waitFor(BackOfficeWrite::submit(spec));
                return sends;
            };
            QTRY_COMPARE_WITH_TIMEOUT(pressUntilSent(), 2, 10000);
        }
    }
};

TILLVORO_TEST(BackOfficeWriteTest, "backoffice_write")
#include "tst_backoffice_write.moc"
