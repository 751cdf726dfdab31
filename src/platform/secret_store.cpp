/*
 * Talks to the desktop keychain through QtKeychain jobs and, at start, picks where the token key
 * and a missing client secret come from. read and write each run one job, wait for its finished
 * signal up to a timeout and turn the outcome into a Read or a bool. chooseTokenKey and
 * chooseClientSecret use them only when available finds a keychain on the session bus, and hand
 * what they find to TokenProtection and Config.
 */
#include "secret_store.h"
#include "config.h"
#include "platform/token_protection.h"
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "tillvoro.keychain")

namespace {
const QString kService = QStringLiteral("tillvoro-desk");
}  // namespace

bool SecretStore::available() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return false;  // no session bus to find one on
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    for (const char *service : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"})
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value()) return true;
    return false;
}

QCoro::Task<SecretStore::Read> SecretStore::read(QString name, std::chrono::milliseconds timeout) {
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(false);
    job->setKey(name);
    job->start();
    // done is false when the timeout passed before finished was emitted.
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    Read read;
    if (!done) {
        read.error = QStringLiteral("the keychain did not answer");
        job->deleteLater();  // it may still finish; QtKeychain keeps it until then
        co_return read;
    }
    // An error other than a missing entry leaves found at its default, Failed, with the keychain's
    // text.
    if (job->error() == QKeychain::NoError) {
        read.found = Found::Yes;
        read.secret = job->binaryData();
    } else if (job->error() == QKeychain::EntryNotFound) {
        read.found = Found::No;
    } else {
        read.error = job->errorString();
    }
    job->deleteLater();
    co_return read;
}

QCoro::Task<bool> SecretStore::write(QString name, QByteArray secret, std::chrono::milliseconds timeout) {
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(false);
    job->setKey(name);
    job->setBinaryData(secret);
    job->start();
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    const bool written = done && job->error() == QKeychain::NoError;
    if (!written) qCWarning(lcSecrets).noquote() << "not stored in the keychain:" << (done ? job->errorString() : "no answer");
    job->deleteLater();
    co_return written;
}

QCoro::Task<void> SecretStore::chooseTokenKey() {
    const QString file = TokenProtection::keyFile();
    // An existing key file wins, so tokens already protected with it can still be opened.
    if (QFileInfo::exists(file)) {
        qCInfo(lcSecrets).noquote() << "the token key is the file" << file;
        co_return;
    }
    if (!available()) {
        qCInfo(lcSecrets).noquote() << "no keychain on the session bus: the token key is the file" << file;
        co_return;
    }
    // The entry name adds the first 16 hex characters of the SHA-256 of the key file's absolute
    // path, so each key file path gets an entry of its own.
    const QString name = QStringLiteral("token-key ") +
                         QString::fromLatin1(QCryptographicHash::hash(QFileInfo(file).absoluteFilePath().toUtf8(),
                                                                      QCryptographicHash::Sha256)
                                                 .toHex()
                                                 .left(16));
    Read stored = co_await read(name);
    if (stored.found == Found::Yes) {
        TokenProtection::setKey(stored.secret);
        // setKey drops a key of the wrong size, so the held key stays empty and TokenProtection
        // falls back to the file.
        if (!TokenProtection::hasHeldKey()) qCWarning(lcSecrets) << "the keychain's token key is malformed: the key file is used";
        else qCInfo(lcSecrets) << "the token key is in the keychain";
        co_return;
    }
    if (stored.found == Found::Failed) {
        qCWarning(lcSecrets).noquote() << "keychain unavailable (" << stored.error << "): the token key is the file" << file;
        co_return;
    }
    // Reached only on Found::No: a fresh key is held only after the keychain took it; if newKey or
    // write fails nothing is held and the file is used.
    const QByteArray key = TokenProtection::newKey();
    if (!key.isEmpty() && co_await write(name, key)) {
        TokenProtection::setKey(key);
        qCInfo(lcSecrets) << "a new token key is kept in the keychain";
    }
}

QString SecretStore::clientSecretName(const QString &baseUrl) { return QStringLiteral("client-secret ") + baseUrl; }

QCoro::Task<void> SecretStore::chooseClientSecret() {
    const Config config;
    // A secret already in the settings, no server named, or no keychain: nothing is looked up.
    if (!config.clientSecret.isEmpty() || Config::baseUrl.isEmpty() || !available()) co_return;
    // The server is taken before the wait, so the secret found is set for the server it was looked
    // up under.
    const QString baseUrl = Config::baseUrl;
    Read stored = co_await read(clientSecretName(baseUrl));
    if (stored.found == Found::Yes && !stored.secret.isEmpty()) {
        Config::set(baseUrl, config.clientId, QString::fromUtf8(stored.secret));
        qCInfo(lcSecrets).noquote() << "the client secret of" << baseUrl << "is the keychain's";
    } else if (stored.found == Found::Failed) {
        qCWarning(lcSecrets).noquote() << "keychain unavailable (" << stored.error << "): no client secret for" << baseUrl;
    }
}
