// Stacked notices: top right, oldest on top, each gone 3 seconds after it came,
// a click on its close button sends it away at once.
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "ui/custom_snackbar.h"
#include <QLabel>
#include <QTest>
#include <QToolButton>

// Exercises CustomSnackbarManager against a fresh 1000x700 window per test, checking the queue
// (keys and messages from snackbars()) against the widgets the overlay column actually draws.
class NoticesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window_;

    // Collects the keys in the manager's queue order, so they can be compared with the order in
    // which the notice widgets are destroyed.
    QList<quint64> keys() const {
        QList<quint64> k;
        for (const SnackbarData &d : CustomSnackbarManager::snackbars()) k << d.key;
        return k;
    }
    // Yields an empty list when there is no overlay or it is not a SnackbarColumn, so size checks
    // fail cleanly instead of dereferencing null.
    QList<AnimatedSnackbar *> shown() const {
        auto *column = qobject_cast<SnackbarColumn *>(CustomSnackbarManager::overlay());
        return column ? column->notices() : QList<AnimatedSnackbar *>();
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody, {}));
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        window_->show();
        // Geometry checks on the column and notices rely on the window having real, shown
        // dimensions before any notice is placed.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        // Notices left by a test would otherwise spill into the next test's window; the window is
        // destroyed only afterwards, so the notices leave by their own timers rather than with
        // their parent.
        QTRY_VERIFY_WITH_TIMEOUT(CustomSnackbarManager::snackbars().isEmpty(), 8000);
        window_.reset();
        ScreenFixture::finish();
    }

    void threeStackAndLeaveInOrder() {
        // Each comes once the one before has slid into its place.
        CustomSnackbarManager::show(window_.get(), "Invoice created successfully");
        // slide() reaching 0.0 is what the test treats as a notice having settled into place.
        QTRY_VERIFY(shown().size() == 1 && shown().last()->slide() == 0.0);
        CustomSnackbarManager::show(window_.get(), "Out of stock", true);
        QTRY_VERIFY(shown().size() == 2 && shown().last()->slide() == 0.0);
        CustomSnackbarManager::show(window_.get(), "Added to cart");
        // This snapshot of the queue is the expected order of leaving.
        const QList<quint64> order = keys();
        QCOMPARE(order.size(), 3);
        QWidget *column = CustomSnackbarManager::overlay();
        QVERIFY(column && column->isVisible());
        QCOMPARE(column->parentWidget(), window_.get());
        QCOMPARE(column->y(), 40);
        // With the window 1000 wide, the column's right edge must sit at x 980.
        QCOMPARE(window_->width() - (column->x() + column->width()), 20);
        const auto notices = shown();
        QCOMPARE(notices.size(), 3);
        QCOMPARE(notices[0]->body()->label()->text(), QString("Invoice created successfully"));
        QCOMPARE(notices[1]->body()->label()->text(), QString("Out of stock"));
        QVERIFY(notices[1]->body()->isError());
        QVERIFY(!notices[0]->body()->isError());
        // Strictly increasing y by index means the oldest notice is on top.
        QVERIFY(notices[0]->y() < notices[1]->y());
        QVERIFY(notices[1]->y() < notices[2]->y());
        // each slides in to its place
        QTRY_COMPARE(notices[2]->slide(), 0.0);
        // Measured only after the slide ends; the body's right edge then rests 8 px inside its
        // notice.
        QCOMPARE(notices[2]->body()->x() + notices[2]->body()->width(), notices[2]->width() - 8);
        // they leave oldest first
        QList<quint64> left;
        for (AnimatedSnackbar *n : notices) {
            const quint64 key = n->key();
            // The key is read beforehand because, when destroyed fires, the AnimatedSnackbar part
            // of the object has already been torn down.
            connect(n, &QObject::destroyed, this, [&left, key] { left << key; });
        }
        QTRY_VERIFY_WITH_TIMEOUT(keys().isEmpty(), 8000);
        // Polled, since destruction can trail removal from the queue.
        QTRY_COMPARE(left, order);
        QTRY_VERIFY(!CustomSnackbarManager::overlay());
        // the next notice makes a new column
        CustomSnackbarManager::show(window_.get(), "Sync completed");
        // Not polled: the new overlay must exist as soon as show() returns.
        QVERIFY(CustomSnackbarManager::overlay());
        QCOMPARE(CustomSnackbarManager::snackbars().size(), 1);
    }

    void closingTheMiddleOne() {
        // Unlike the first test, all three are shown at once without waiting for each to settle.
        for (const char *text : {"first", "second", "third"}) CustomSnackbarManager::show(window_.get(), text);
        const QList<quint64> order = keys();
        auto notices = shown();
        QCOMPARE(notices.size(), 3);
        // Positions are recorded only once the middle notice has settled.
        QTRY_COMPARE(notices[1]->slide(), 0.0);
        const int thirdY = notices[2]->y();
        const int secondY = notices[1]->y();
        QTest::mouseClick(notices[1]->body()->closeButton(), Qt::LeftButton);
        // The dismissing flag is already set on return from the click, before the notice leaves
        // the queue.
        QVERIFY(notices[1]->isDismissing());
        QTRY_COMPARE(keys(), (QList<quint64>{order[0], order[2]}));
        // the lower one moves up into the gap
        notices = shown();
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1]->body()->label()->text(), QString("third"));
        QTRY_VERIFY(notices[1]->y() < thirdY);
        // The third notice ends exactly where the second one stood.
        QCOMPARE(notices[1]->y(), secondY);
        // the other two keep their own timers and leave by themselves
        QVERIFY(!notices[0]->isDismissing() && !notices[1]->isDismissing());
        // The shorter 6000 ms limit still covers the remaining lifetime of the two survivors.
        QTRY_VERIFY_WITH_TIMEOUT(keys().isEmpty(), 6000);
    }

    // The session notice stands for the "saved here, not sent" notices of
    // the sends its refusal stopped, whichever comes first; one session
    // notice at a time; other notices are not touched.
    void sessionNoticeStandsForKeptSales_data() {
        QTest::addColumn<QStringList>("order");     // "session", "kept" or "plain", in the order they come
        QTest::addColumn<QStringList>("expected");  // the queue after them, oldest first
        QTest::newRow("kept, then session") << QStringList{"kept", "session"} << QStringList{"session"};
        QTest::newRow("session, then kept") << QStringList{"session", "kept"} << QStringList{"session"};
        QTest::newRow("two kept, then session") << QStringList{"kept", "kept", "session"} << QStringList{"session"};
        QTest::newRow("session twice") << QStringList{"session", "session"} << QStringList{"session"};
        QTest::newRow("kept alone") << QStringList{"kept"} << QStringList{"kept"};
        // Here the kept notice vanishes while both plain ones keep their places around the session
        // notice.
        QTest::newRow("plain notices stay") << QStringList{"plain", "kept", "session", "plain"}
                                            << QStringList{"plain", "session", "plain"};
    }
    void sessionNoticeStandsForKeptSales() {
        QFETCH(QStringList, order);
        QFETCH(QStringList, expected);
        for (const QString &what : order) {
            // The true argument is the same flag that made "Out of stock" an error notice in the
            // first test.
            if (what == "session")
                CustomSnackbarManager::show(window_.get(), "session", true, NoticeTopic::SessionEnded);
            else if (what == "kept")
                CustomSnackbarManager::show(window_.get(), "kept", true, NoticeTopic::KeptHere);
            else
                CustomSnackbarManager::show(window_.get(), "plain");
        }
        QStringList queued;
        for (const SnackbarData &d : CustomSnackbarManager::snackbars()) queued << d.message;
        // Checked with no wait, so the replacement must already have happened inside show().
        QCOMPARE(queued, expected);
        QStringList drawn;
        for (AnimatedSnackbar *n : shown()) drawn << n->body()->label()->text();
        // The drawn column must match the queue, not just the queue itself.
        QCOMPARE(drawn, expected);
        // Clearing the queue here spares cleanup from waiting out each notice's timer.
        for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
    }

    void longMessageWraps() {
        const QString text = "The sale was saved on this computer but could not be sent to the server; "
                             "it will be sent with the next sync of all sales.";
        CustomSnackbarManager::show(window_.get(), text, true);
        auto notices = shown();
        QCOMPARE(notices.size(), 1);
        SnackbarBody *body = notices[0]->body();
        QVERIFY(body->width() <= 300);
        // A label taller than two font lines shows the message wraps onto at least three lines
        // within the 300 px width, and the next check shows it is not elided.
        QVERIFY(body->label()->height() > 2 * body->label()->fontMetrics().height());
        QCOMPARE(body->label()->text(), text);
    }
};

TILLVORO_TEST(NoticesTest, "notices")
#include "tst_notices.moc"
