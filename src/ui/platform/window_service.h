#pragma once
#include <QByteArray>
#include <QList>
#include <QRect>

class QWidget;

// The host window's services: initialisation at start-up and the full-screen
// toggle, which keeps the window's bounds to give them back afterwards.
class WindowService {
public:
    static void ensureInitialized();
    static bool isInitialized();
    static bool isFullScreen(const QWidget *window);
    static void setFullScreen(QWidget *window, bool on);
    static void toggleFullScreen(QWidget *window) { setFullScreen(window, !isFullScreen(window)); }
    // The bounds kept when full screen was turned on (null when none).
    static QRect savedBounds();
    // Tells the desktop that the start a launcher announced under this
    // startup id is complete (the X11 startup notification's "remove"), so
    // that its busy cursor goes: a second start handed its id over to this
    // window. False where the window system has no such notification.
    static bool completeStartup(QWidget *window, const QByteArray &startupId);
    // The notification's message for an id, cut into the 20-byte pieces of
    // the client messages that carry it (the last one ends with a zero byte).
    static QList<QByteArray> startupMessagePieces(const QByteArray &message);
    static QByteArray startupRemoveMessage(const QByteArray &startupId);
    // Whether the desktop shows a window's transparent parts (a window with
    // round corners): under X11 only while a compositing manager runs;
    // Wayland and the offscreen platform always do.
    static bool composited();
};
