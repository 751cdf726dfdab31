/*
 * Trims the glibc allocator's free pages, either at once or on the application's thread at most
 * once per 100 ms. soon() merges requests through g_pending and times its wait from g_lastMs,
 * which now() sets after each trim.
 */
#include "memory_trim.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
constexpr qint64 kEveryMs = 100;
std::atomic<bool> g_pending{false};
// Starts one period back, so the first soon() waits 0 ms; later, a trim at 30 ms and a request at
// 80 ms wait 50.
std::atomic<qint64> g_lastMs{-kEveryMs};

qint64 clockMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
}  // namespace

void MemoryTrim::now() {
#ifdef __GLIBC__
    if (!qEnvironmentVariableIsSet("TILLVORO_NO_MALLOC_TRIM")) malloc_trim(0);
#endif
    g_lastMs = clockMs();
}

void MemoryTrim::soon() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || g_pending.exchange(true)) return;
    const qint64 wait = qMax<qint64>(0, g_lastMs.load() + kEveryMs - clockMs());
    // Posted to the application's object: it runs on its thread.
    QMetaObject::invokeMethod(app, [wait, app] {
        QTimer::singleShot(int(wait), app, [] {
            g_pending = false;
            now();
        });
    }, Qt::QueuedConnection);
}
