/*
 * Keeps the window service's process-wide state and talks to the X11 server directly where Qt
 * offers no call for it. It saves one window geometry across a full-screen round trip, builds and
 * sends the startup-notification "remove" message, and asks whether a compositing manager runs.
 * The X11 parts compile only when the xcb header is present. They then look up libxcb's functions
 * at run time in the copy already loaded into the process; without the header both X11 methods
 * return false. startupRemoveMessage feeds startupMessagePieces, and completeStartup sends the
 * resulting 20-byte pieces as client messages.
 */
#include "ui/platform/window_service.h"
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#if defined(Q_OS_LINUX) && __has_include(<xcb/xcb.h>)
#include <dlfcn.h>
#include <xcb/xcb.h>
// This macro gates every xcb call below; without it, completeStartup and composited return false
// under xcb.
#define TILLVORO_XCB_STARTUP 1
#endif

Q_LOGGING_CATEGORY(lcWindow, "tillvoro.window")

namespace {
// Set by ensureInitialized; nothing here resets it.
bool g_initialized = false;
// One slot shared by every window: the geometry from before the last switch to full screen, or an
// invalid rect when none is kept.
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
    // A request for the state already in force returns here, so turning full screen on twice keeps
    // the first saved geometry instead of overwriting it with the full-screen one.
    if (on == w->isFullScreen()) return;
    if (on) {
        // Saved before showFullScreen, while geometry() still holds the normal bounds.
        g_saved = w->geometry();
        w->showFullScreen();
    } else {
        w->showNormal();
        // Applied after showNormal so the saved bounds win over whatever the window manager
        // restores; with nothing saved, the window stays where showNormal put it.
        if (g_saved.isValid()) w->setGeometry(g_saved);
        g_saved = QRect();
    }
}

QRect WindowService::savedBounds() { return g_saved; }

QByteArray WindowService::startupRemoveMessage(const QByteArray &startupId) {
    // A value with blanks, quotes or backslashes goes in quotes, escaped.
    QByteArray value = startupId;
    // Example: a"b becomes "a\"b" in quotes, and a plain abc goes in bare. Backslashes are doubled
    // before quotes are escaped, so the backslashes added for quotes are not doubled again.
    if (value.contains(' ') || value.contains('"') || value.contains('\\')) {
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return "remove: ID=" + value;
}

QList<QByteArray> WindowService::startupMessagePieces(const QByteArray &message) {
    QByteArray whole = message;
    // The terminating zero is part of the message, so a message of exactly 20 bytes still gets a
    // second piece that starts with the zero.
    whole.append('\0');
    QList<QByteArray> pieces;
    // Every piece is exactly 20 bytes, the data size of a format-8 client message, and the last is
    // padded with zeros. Example: a 25-byte message plus its zero is 26 bytes, giving bytes 0–19
    // and then bytes 20–25 followed by 14 zeros.
    for (qsizetype at = 0; at < whole.size(); at += 20) pieces << whole.mid(at, 20).leftJustified(20, '\0');
    return pieces;
}

bool WindowService::composited() {
    // Any platform other than xcb counts as composited; only xcb goes on to ask the server.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
#ifdef TILLVORO_XCB_STARTUP
    // The lambda runs once per process, so a compositor that starts or stops later is not noticed.
    static const bool known = [] {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *c = x11 ? x11->connection() : nullptr;
        // RTLD_NOLOAD returns a handle only if libxcb is already loaded; no connection or no
        // loaded library gives false.
        void *xcb = c ? ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
        if (!xcb) return false;
        auto internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(::dlsym(xcb, "xcb_intern_atom"));
        auto internAtomReply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(::dlsym(xcb, "xcb_intern_atom_reply"));
        auto getOwner = reinterpret_cast<decltype(&xcb_get_selection_owner)>(::dlsym(xcb, "xcb_get_selection_owner"));
        auto getOwnerReply =
            reinterpret_cast<decltype(&xcb_get_selection_owner_reply)>(::dlsym(xcb, "xcb_get_selection_owner_reply"));
        bool owned = false;
        if (internAtom && internAtomReply && getOwner && getOwnerReply) {
            // The compositing manager of the first screen owns "_NET_WM_CM_S0".
            const char name[] = "_NET_WM_CM_S0";
            // Each request is followed at once by its blocking reply call; libxcb allocates the
            // replies with malloc, which is why they are released with std::free.
            xcb_intern_atom_reply_t *atom = internAtomReply(c, internAtom(c, 0, uint16_t(sizeof name - 1), name), nullptr);
            if (atom && atom->atom != XCB_ATOM_NONE) {
                xcb_get_selection_owner_reply_t *owner = getOwnerReply(c, getOwner(c, atom->atom), nullptr);
                // Any owner window other than none means a compositor holds the selection right
                // now.
                owned = owner && owner->owner != XCB_WINDOW_NONE;
                std::free(owner);
            }
            std::free(atom);
        }
        ::dlclose(xcb);
        return owned;
    }();
    return known;
#else
    return false;
#endif
}

bool WindowService::completeStartup(QWidget *window, const QByteArray &startupId) {
    // Returns false without touching X when there is no window, no id, or the platform is not xcb.
    if (!window || startupId.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
#ifdef TILLVORO_XCB_STARTUP
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    // libxcb is loaded already (Qt's X11 platform uses it): its functions are
    // looked up there, so the program needs no X11 library of its own.
    void *xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb) return false;
    auto internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(::dlsym(xcb, "xcb_intern_atom"));
    auto internAtomReply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(::dlsym(xcb, "xcb_intern_atom_reply"));
    auto queryTree = reinterpret_cast<decltype(&xcb_query_tree)>(::dlsym(xcb, "xcb_query_tree"));
    auto queryTreeReply = reinterpret_cast<decltype(&xcb_query_tree_reply)>(::dlsym(xcb, "xcb_query_tree_reply"));
    auto sendEvent = reinterpret_cast<decltype(&xcb_send_event)>(::dlsym(xcb, "xcb_send_event"));
    auto flush = reinterpret_cast<decltype(&xcb_flush)>(::dlsym(xcb, "xcb_flush"));
    bool sent = false;
    if (internAtom && internAtomReply && queryTree && queryTreeReply && sendEvent && flush) {
        // Turns a name into an atom, giving XCB_ATOM_NONE when the server sends no reply.
        auto atom = [&](const char *name) -> xcb_atom_t {
            xcb_intern_atom_reply_t *r = internAtomReply(c, internAtom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(r);
            return a;
        };
        // The root window of the window's screen receives the message.
        xcb_query_tree_reply_t *tree = queryTreeReply(c, queryTree(c, xcb_window_t(window->window()->winId())), nullptr);
        const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = atom("_NET_STARTUP_INFO");
        // Sends only when the root and both atoms are known; otherwise sent stays false and the
        // warning below is logged.
        if (root != XCB_WINDOW_NONE && begin != XCB_ATOM_NONE && more != XCB_ATOM_NONE) {
            const QList<QByteArray> pieces = startupMessagePieces(startupRemoveMessage(startupId));
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                xcb_client_message_event_t ev;
                std::memset(&ev, 0, sizeof ev);
                ev.response_type = XCB_CLIENT_MESSAGE;
                ev.format = 8;
                ev.window = root;
                // The first piece carries _NET_STARTUP_INFO_BEGIN and each later piece
                // _NET_STARTUP_INFO, so the receiver can join them in order.
                ev.type = i == 0 ? begin : more;
                // Copies exactly 20 bytes, the size startupMessagePieces guarantees for every
                // piece.
                std::memcpy(ev.data.data8, pieces[i].constData(), 20);
                sendEvent(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&ev));
            }
            // sendEvent only queues the events; the flush pushes them to the server now.
            flush(c);
            sent = true;
        }
    }
    ::dlclose(xcb);
    if (!sent) qCWarning(lcWindow) << "the startup notification could not be completed";
    return sent;
#else
    return false;
#endif
}
