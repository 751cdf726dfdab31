#pragma once
#include <QString>
#include <optional>

// Protects the stored access token with the user's own key: on Linux a
// libsodium secretbox under a per-user key file (mode 0600), on Windows the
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
};
