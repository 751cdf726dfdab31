#pragma once
#include <QString>
#include <QtGlobal>

// When a send left, measured so that a wall clock put back or forward never
// shortens a wait: the wall time (ms since the epoch) and, beside it, the
// machine's monotonic time since boot with the boot's id. The time since a
// send is the smaller of the two measures; a wall time in the future (the
// clock was put back) measures nothing, and after a restart of the machine
// the monotonic measure is the time since that boot, which the send came
// before. Marks kept before the monotonic time was stored have the wall
// time alone.
struct SendTime {
    qint64 wall = 0;  // 0: the server answered (nothing to wait for)
    qint64 mono = -1;  // -1: not known
    QString boot;
    // The connection was cut before any answer came, and before the
    // client's time-out: the server was not keeping the request waiting.
    bool cut = false;
    // The hold of such a create, in ms after its send, as stated at the
    // first lookup after the cut (-1: not stated yet).
    qint64 holdMs = -1;
    // The client's time-out ran out while the server kept the connection:
    // the server was slow with this very request. Neither cut nor slow: no
    // outcome was recorded (the client died while the request was out).
    bool slow = false;

    bool answered() const { return wall <= 0; }
    static SendTime now();
    // How long ago the send left, as far as can be trusted (never more than it was).
    qint64 elapsedMs() const;
    // The wall time at which `waitMs` after the send will have passed; 0 when it has.
    qint64 waitUntil(qint64 waitMs) const;
};

namespace SendClock {
// The client's wall clock (ms since the epoch), with the test offset.
qint64 wallNow();
// Monotonic ms since the machine's boot (suspends included).
qint64 monoNow();
// The id of the machine's current boot (empty when the system has none).
QString bootId();
// Tests: the client's wall clock put back (negative) or forward.
void setWallOffsetMs(qint64 ms);
}  // namespace SendClock
