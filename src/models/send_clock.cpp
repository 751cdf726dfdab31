#include "send_clock.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <ctime>

namespace {
std::atomic<qint64> g_wallOffset{0};
}

qint64 SendClock::wallNow() { return QDateTime::currentMSecsSinceEpoch() + g_wallOffset.load(); }

void SendClock::setWallOffsetMs(qint64 ms) { g_wallOffset = ms; }

qint64 SendClock::monoNow() {
#ifdef CLOCK_BOOTTIME
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0) return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#endif
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

QString SendClock::bootId() {
    static const QString id = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }();
    return id;
}

SendTime SendTime::now() { return SendTime{SendClock::wallNow(), SendClock::monoNow(), SendClock::bootId()}; }

qint64 SendTime::elapsedMs() const {
    if (answered()) return 0;
    const qint64 wallElapsed = SendClock::wallNow() - wall;
    if (mono < 0) return qMax<qint64>(0, wallElapsed);  // an older mark: the wall clock alone
    const qint64 monoNowMs = SendClock::monoNow();
    // The same boot: the monotonic time since the send; another boot: the
    // time since this one, which the send came before.
    const qint64 monoElapsed = boot == SendClock::bootId() && monoNowMs >= mono ? monoNowMs - mono : monoNowMs;
    if (wallElapsed < 0) return monoElapsed;  // the wall clock was put back past the send
    return qMin(wallElapsed, monoElapsed);
}

qint64 SendTime::waitUntil(qint64 waitMs) const {
    if (answered()) return 0;
    const qint64 left = waitMs - elapsedMs();
    return left > 0 ? SendClock::wallNow() + left : 0;
}
