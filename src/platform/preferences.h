#pragma once
#include <QString>
#include <optional>

// The small key-value preferences store ("userId", "prevUserId",
// "language_code", "countryCode"), kept outside the user's database.
// Backed by an INI file; tests point it at a temporary file.
class Preferences {
public:
    static void setFile(const QString &path);   // empty: the per-user default
    static QString file();

    static std::optional<QString> getString(const QString &key);
    static void setString(const QString &key, const QString &value);
    static std::optional<int> getInt(const QString &key);
    static void setInt(const QString &key, int value);
    static void remove(const QString &key);
    // This installation's own identifier ("installationId": eight lower-case
    // hexadecimal digits), made from the system's random source the first
    // time it is asked for and kept from then on. Two tills that share a
    // login tell their invoice numbers apart by it.
    static QString installationId();
    static void clear();
};
