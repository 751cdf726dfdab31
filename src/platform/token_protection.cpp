/*
 * Turns an access token into stored text and back. protect prefixes its result with a marker
 * naming the scheme: on Windows the system's data protection when that succeeds, otherwise a
 * libsodium secretbox with a random nonce under the token key. That key is the one held through
 * setKey, or else the key file at keyFile, made when protect first needs it; unprotect reads it
 * but never makes it. The path and held key in force at each call decide which key is used.
 */
#include "token_protection.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <sodium.h>
#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#endif

namespace {
const QString kSodiumMarker = QStringLiteral("sbx1:");
const QString kDpapiMarker = QStringLiteral("dpapi1:");

QString &keyPath() {
    static QString p;
    return p;
}

QByteArray &heldKey() {  // from the system keychain; empty: the key file
    static QByteArray k;
    return k;
}

// Loads the key, creating it on first use with owner-only permissions.
std::optional<QByteArray> loadKey(bool create) {
    // sodium_init must succeed before any libsodium call; failure yields no key.
    if (sodium_init() < 0) return std::nullopt;
    // A held key wins over the file, for reading and creating alike; setKey only ever holds one of
    // the right size.
    if (!heldKey().isEmpty()) return heldKey();
    const QString path = TokenProtection::keyFile();
    QFile f(path);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        QByteArray key = f.readAll();
        // A key file of any length other than crypto_secretbox_KEYBYTES (32) is refused rather
        // than used.
        if (key.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
        return key;
    }
    // unprotect passes false: a missing file means the stored token cannot be opened, and no new
    // key is made for it.
    if (!create) return std::nullopt;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray key = TokenProtection::newKey();
    if (key.isEmpty()) return std::nullopt;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    // QSaveFile writes to a temporary file and renames it on commit; owner-only permissions are
    // set before the write and again on the final path after the rename.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    if (!out.commit()) return std::nullopt;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}
}  // namespace

void TokenProtection::setKeyFile(const QString &path) { keyPath() = path; }

void TokenProtection::setKey(const QByteArray &key) {
    if (!heldKey().isEmpty()) sodium_memzero(heldKey().data(), size_t(heldKey().size()));
    // The old held key is zeroed first; a key of any other size empties it, which sends later
    // calls back to the key file.
    heldKey() = key.size() == int(crypto_secretbox_KEYBYTES) ? key : QByteArray();
}

bool TokenProtection::hasHeldKey() { return !heldKey().isEmpty(); }

QByteArray TokenProtection::newKey() {
    if (sodium_init() < 0) return {};
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

QString TokenProtection::keyFile() {
    if (!keyPath().isEmpty()) return keyPath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/token.key";
}

bool TokenProtection::isProtected(const QString &stored) {
    return stored.startsWith(kSodiumMarker) || stored.startsWith(kDpapiMarker);
}

QString TokenProtection::protect(const QString &plain) {
    const QByteArray message = plain.toUtf8();
#ifdef Q_OS_WIN
    DATA_BLOB in{DWORD(message.size()), reinterpret_cast<BYTE *>(const_cast<char *>(message.data()))};
    DATA_BLOB out{};
    // If the system call fails, the code falls through to the secretbox below; the marker then
    // tells unprotect which scheme was used.
    if (CryptProtectData(&in, L"tillvoro token", nullptr, nullptr, nullptr, 0, &out)) {
        QByteArray blob(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
        LocalFree(out.pbData);
        return kDpapiMarker + QString::fromLatin1(blob.toBase64());
    }
#endif
    auto key = loadKey(true);
    if (!key) return {};  // never store the token in the clear
    QByteArray nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    // The cipher text is the message plus a 16-byte authentication tag; e.g. a 100-byte token
    // gives 116 bytes, stored after the 24-byte nonce, so 140 bytes before base64.
    QByteArray cipher(int(crypto_secretbox_MACBYTES) + message.size(), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(cipher.data()),
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), reinterpret_cast<const unsigned char *>(nonce.constData()),
                          reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(key->data(), size_t(key->size()));
    return kSodiumMarker + QString::fromLatin1((nonce + cipher).toBase64());
}

std::optional<QString> TokenProtection::unprotect(const QString &stored) {
    if (stored.startsWith(kSodiumMarker)) {
        const QByteArray blob = QByteArray::fromBase64(stored.mid(kSodiumMarker.size()).toLatin1());
        // Anything shorter than nonce plus tag (40 bytes) cannot be a secretbox and is refused
        // before the key is read.
        if (blob.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return std::nullopt;
        auto key = loadKey(false);
        if (!key) return std::nullopt;
        const QByteArray nonce = blob.left(crypto_secretbox_NONCEBYTES);
        const QByteArray cipher = blob.mid(crypto_secretbox_NONCEBYTES);
        QByteArray plain(cipher.size() - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
        // A wrong key or altered text fails authentication; the key copy is zeroed on both paths
        // before returning.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                       reinterpret_cast<const unsigned char *>(cipher.constData()),
                                       quint64(cipher.size()),
                                       reinterpret_cast<const unsigned char *>(nonce.constData()),
                                       reinterpret_cast<const unsigned char *>(key->constData())) != 0) {
            sodium_memzero(key->data(), size_t(key->size()));
            return std::nullopt;
        }
        sodium_memzero(key->data(), size_t(key->size()));
        const QString token = QString::fromUtf8(plain);
        // The decrypted bytes are zeroed once the QString is built.
        sodium_memzero(plain.data(), size_t(plain.size()));
        return token;
    }
#ifdef Q_OS_WIN
    if (stored.startsWith(kDpapiMarker)) {
        QByteArray blob = QByteArray::fromBase64(stored.mid(kDpapiMarker.size()).toLatin1());
        DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE *>(blob.data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return std::nullopt;
        QByteArray plain(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
        LocalFree(out.pbData);
        return QString::fromUtf8(plain);
    }
#else
    // Text protected by Windows cannot be opened on other systems.
    if (stored.startsWith(kDpapiMarker)) return std::nullopt;
#endif
    return stored;  // stored in the clear by an earlier version
}
