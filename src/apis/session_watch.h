#pragma once
#include <QObject>
#include <atomic>

// Notices that the server no longer accepts the stored access token: an
// authorised request (one that carried a bearer token) was answered 401.
// The token is never renewed in the background; the screens tell the cashier
// to sign in again, and whatever is stored locally (unsynced sales above all)
// stays for the next sign-in. The next sign-in ends the expiry.
class SessionWatch : public QObject {
    Q_OBJECT
public:
    static SessionWatch &instance();

    // The server refused a bearer token. May be called from any thread; the
    // signal reaches the screens on the UI thread.
    void refused();
    // A sign-in stored a fresh token.
    void renewed();
    bool isExpired() const { return expired_.load(); }

signals:
    // Emitted for each refusal (screens show one notice while one is up).
    void expired();

private:
    SessionWatch() = default;
    std::atomic<bool> expired_{false};
};
