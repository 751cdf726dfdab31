#pragma once
#include <QString>

// The user's documents folder, as a path text without a trailing separator
// (the per-user database file is named after it). Tests override it.
class Documents {
public:
    static QString path();
    static void setOverride(const QString &path);  // empty: the system folder
    static QString temporaryPath();
    static QString downloadsPath();
};
