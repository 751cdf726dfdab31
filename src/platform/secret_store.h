#pragma once
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// The system keychain: the desktop session's Secret Service (GNOME Keyring,
// KeePassXC, ...) or KWallet, through QtKeychain, under the service name
// "tillvoro-desk". A till without one (no session bus, or none of them on
// it: a kiosk session, a test run) keeps its secrets in files as before;
// nothing is asked of the keychain then, so nothing waits for it.
namespace SecretStore {
// Whether a keychain service is on the session bus now.
bool available();

enum class Found { Yes, No, Failed };
struct Read {
    Found found = Found::Failed;
    QByteArray secret;
    QString error;  // when Failed: the keychain's text
};
// The secret stored under name; a keychain that has not answered after
// the time counts as failed.
QCoro::Task<Read> read(QString name, std::chrono::milliseconds timeout = std::chrono::seconds(15));
QCoro::Task<bool> write(QString name, QByteArray secret, std::chrono::milliseconds timeout = std::chrono::seconds(15));

// The start's choice of where the access token's key lives, in this order:
// the key file when it exists (a till set up before, or without a
// keychain); else the keychain's "token-key" entry, made there on the
// first start with a keychain; else the key file, made on first use. The
// entry is named after the key file, so a till's test or second set-up
// (another --settings, another key file) has its own.
QCoro::Task<void> chooseTokenKey();

// The client secret of a server kept in the keychain ("tillvoro-desk
// --store-client-secret" puts it there): the entry "client-secret <base
// URL>".
QString clientSecretName(const QString &baseUrl);
// When the settings file named a server but no client secret, the
// keychain's secret for that server, if it has one.
QCoro::Task<void> chooseClientSecret();
}  // namespace SecretStore
