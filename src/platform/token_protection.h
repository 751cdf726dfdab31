#pragma once
#include <QString>
#include <optional>

// Protects the stored access token with the user's own key: on Linux a
// libsodium secretbox under a per-user key, kept in the system keychain
// where one runs (SecretStore), else in a key file (mode 0600); on Windows the
// system's per-user data protection. The protected text starts with a marker,
// so a value stored in the clear by an older version is still recognised.
class TokenProtection {
public:
    static QString protect(const QString &plain);
    // The plain token, or nullopt when the text is protected but cannot be opened.
    // Text that is not in protected form is returned as it is.
    static std::optional<QString> unprotect(const QString &stored);
    static bool isProtected(const QString &stored);

    static void setKeyFile(const QString &path);  // empty: the per-user default
    static QString keyFile();
    // A key held in memory in place of the key file (the one kept in the
    // system keychain, SecretStore); an empty or malformed one: the file.
    static void setKey(const QByteArray &key);
    static bool hasHeldKey();
    static QByteArray newKey();  // a fresh random key (empty when libsodium fails)
};
