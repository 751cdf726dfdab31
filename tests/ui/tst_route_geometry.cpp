// Every route of the real route table opened in the real window at two
// sizes, the program's default one (1280 x 800 bounded by the screen) and a
// small one: each screen lays itself out in one pass, the window's thread
// goes on handling events, and once the screen has loaded it stands still
// (no widget is moved or resized again and again).
#include "app_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "pages/routes.h"
#include "ui/navigator.h"
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {
// Counts the resizes and the layout requests of the window's widgets.
struct LayoutWatch : QObject {
    int events = 0;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o->isWidgetType() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)) ++events;
        return false;
    }
};

// True when a zero-timer fires, i.e. the event loop turns.
bool loopTurns() {
    bool fired = false;
    QTimer::singleShot(0, qApp, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, 20000);
}
}  // namespace

class RouteGeometryTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;

private slots:
    void init() { QVERIFY(appfixture::start(app_)); }
    void cleanup() { QVERIFY(appfixture::finish(app_)); }

    void settlesInOnePass_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(736, 736), QSize(1280, 800)})
            for (const QString &n : Routes::names())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(n).arg(size.width()).arg(size.height())))
                    << n << size;
    }
    void settlesInOnePass() {
        QFETCH(QString, route);
        QFETCH(QSize, size);
        app_.root->resize(size);
        QVERIFY(loopTurns());
        Navigator *nav = app_.root->navigator();
        QVERIFY(nav->pushNamed(route));
        QVERIFY2(loopTurns(), qPrintable(route + " keeps the window's thread busy"));
        // Let the screen load what it shows (the back end answers at once).
        QTest::qWait(300);
        QVERIFY(loopTurns());
        // Standing still: over the next moments nothing lays itself out anew.
        LayoutWatch watch;
        qApp->installEventFilter(&watch);
        QTest::qWait(400);
        qApp->removeEventFilter(&watch);
        QVERIFY2(watch.events < 20, qPrintable(QStringLiteral("%1 laid out %2 times while standing still")
                                                   .arg(route)
                                                   .arg(watch.events)));
    }

    // The lists with a button floating over their end, at every window
    // height around where their rows just fit: the rows, the room below
    // them and the scroll bar settle, whatever the height.
    void floatingButtonListsAtEveryHeight_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("field force") << "/fieldForce";
        QTest::newRow("contacts") << "/leads";
    }
    void floatingButtonListsAtEveryHeight() {
        QFETCH(QString, route);
        app_.root->resize(736, 736);
        QVERIFY(app_.root->navigator()->pushNamed(route));
        QTest::qWait(300);  // the first page
        QVERIFY(loopTurns());
        for (int height = 480; height <= 800; height += 9) {
            app_.root->resize(736, height);
            QVERIFY2(loopTurns(), qPrintable(QStringLiteral("%1 at height %2").arg(route).arg(height)));
            LayoutWatch watch;
            qApp->installEventFilter(&watch);
            for (int i = 0; i < 5; ++i) QVERIFY(loopTurns());
            qApp->removeEventFilter(&watch);
            QVERIFY2(watch.events < 20, qPrintable(QStringLiteral("%1 at height %2 laid out %3 times")
                                                       .arg(route)
                                                       .arg(height)
                                                       .arg(watch.events)));
        }
    }
};

TILLVORO_TEST(RouteGeometryTest, "route_geometry")
#include "tst_route_geometry.moc"
