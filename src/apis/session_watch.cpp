#include "apis/session_watch.h"
#include <QCoreApplication>
#include <QDebug>

SessionWatch &SessionWatch::instance() {
    static SessionWatch *watch = [] {
        auto *w = new SessionWatch;
        if (QCoreApplication::instance()) w->moveToThread(QCoreApplication::instance()->thread());
        return w;
    }();
    return *watch;
}

void SessionWatch::refused() {
    if (!expired_.exchange(true)) qWarning().noquote() << "The server refused the stored access token (401)";
    // Queued: a refusal seen by a background download reaches the screens on their thread.
    QMetaObject::invokeMethod(this, [this] { emit expired(); }, Qt::QueuedConnection);
}

void SessionWatch::renewed() { expired_ = false; }
#include "moc_session_watch.cpp"
