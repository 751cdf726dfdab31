/*
 * Writes start-up timing lines to stderr when the environment asks for them. An application-wide
 * event filter watches paint events for widgets of the classes named Splash and Layout. It reports
 * each one once, on the next event loop pass, and deletes itself after both have been seen.
 */
#include "ui/startup_report.h"
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
qint64 nowNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Milliseconds since the kernel started this process (-1 when unknown).
double msSinceProcessStart() {
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // The command name may hold spaces: the fields after it start at the last ')'.
    const int close = stat.lastIndexOf(')');
    if (close < 0) return -1;
    // Skipping ") " puts the process state at index 0, so field 22 is at index 19.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // starttime is field 22 of the line, the 20th after the name.
    if (fields.size() < 20) return -1;
    bool ok = false;
    const double ticks = fields[19].toDouble(&ok);
    const long hz = sysconf(_SC_CLK_TCK);
    if (!ok || hz <= 0) return -1;
    // The clock since boot minus the start ticks: 5000 ms with 400 ticks at 100 Hz gives 5000 −
    // 4000 = 1000 ms.
    return double(nowNs(CLOCK_BOOTTIME)) / 1e6 - ticks * 1000.0 / double(hz);
}

void report(const char *what) {
    std::fprintf(stderr, "tillvoro-startup %s %.1f %lld\n", what, msSinceProcessStart(),
                 static_cast<long long>(nowNs(CLOCK_MONOTONIC)));
    // The flush puts the line out before the program goes on.
    std::fflush(stderr);
}

class FirstPaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    // As an application-wide filter, this sees the paint events of every widget, and it tells them
    // apart by their meta-object class name.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const char *name = watched->metaObject()->className();
            if (!splash_ && qstrcmp(name, "Splash") == 0) {
                splash_ = true;
                QTimer::singleShot(0, [] { report("splash"); });
            } else if (!layout_ && qstrcmp(name, "Layout") == 0) {
                layout_ = true;
                QTimer::singleShot(0, [] { report("layout"); });
            }
            // Once both have been reported, deleting the watcher also removes it as the
            // application's filter.
            if (splash_ && layout_) deleteLater();
        }
        // The filter never consumes the event, so painting goes on as usual.
        return false;
    }

private:
    bool splash_ = false;
    bool layout_ = false;
};
}  // namespace

void StartupReport::installIfAsked() {
    // Both the variable and an existing application are needed; otherwise nothing is installed.
    if (!qEnvironmentVariableIsSet("TILLVORO_REPORT_STARTUP") || !qApp) return;
    qApp->installEventFilter(new FirstPaintWatch(qApp));
}
