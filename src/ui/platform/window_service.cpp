#include "ui/platform/window_service.h"
#include <QWidget>

namespace {
bool g_initialized = false;
QRect g_saved;
}  // namespace

void WindowService::ensureInitialized() { g_initialized = true; }
bool WindowService::isInitialized() { return g_initialized; }

bool WindowService::isFullScreen(const QWidget *window) {
    return window && window->window()->isFullScreen();
}

void WindowService::setFullScreen(QWidget *window, bool on) {
    if (!window) return;
    QWidget *w = window->window();
    if (on == w->isFullScreen()) return;
    if (on) {
        g_saved = w->geometry();
        w->showFullScreen();
    } else {
        w->showNormal();
        if (g_saved.isValid()) w->setGeometry(g_saved);
        g_saved = QRect();
    }
}

QRect WindowService::savedBounds() { return g_saved; }
