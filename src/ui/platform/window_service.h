#pragma once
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
};
