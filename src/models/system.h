#pragma once
#include "json.h"
#include "models/database.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <optional>

// The key-value settings store of the signed-in user (table "system").
// Readers take the oldest matching row; a missing key reads as an empty list.
// The settings download replaces the rows of a key as a whole (replace), so
// the oldest row is always the one written last for that key.
class System {
public:
    DbProvider dbProvider;

    // Oldest row of the key (and sub-key) decoded as JSON; [] when none.
    // A stored value that is not JSON reads as [] too (and is logged).
    Json get(const QString &key, std::optional<int> keyId = std::nullopt);
    // Same, but tells a missing or undecodable value apart (nullopt).
    std::optional<Json> tryGet(const QString &key, std::optional<int> keyId = std::nullopt);
    // Adds a row; returns its id (0 on failure).
    qint64 insert(const QString &key, const QString &value, std::optional<int> keyId = std::nullopt);
    // Replaces every row of the key with the given rows in one transaction.
    struct Row {
        std::optional<int> keyId;
        QString value;
    };
    bool replace(const QString &key, const QList<Row> &rows);
    // Several keys at once, all in one transaction (a branch list and its
    // payment methods change together). False and nothing changed on failure.
    struct KeyRows {
        QString key;
        QList<Row> rows;
    };
    bool replace(const QList<KeyRows> &keys);
    // Deletes every row of the key; returns the number deleted.
    int deleteKey(const QString &key);

    // Counts the writes of the settings store and the changes of the
    // signed-in user: readers that keep what they read compare it.
    static quint64 generation();
    static void changed();

    std::optional<QString> getToken();
    qint64 insertToken(const QString &token);
    qint64 insertUserDetails(const Json &user);
    // The same, replacing the rows of the key (the set-up after login keeps
    // the other settings until their replacements arrive). False on failure.
    bool replaceToken(const QString &token);
    bool replaceUserDetails(const Json &user);
    int empty();

    Json getPermission();
    // Whether the signed-in user's stored permissions hold the key (a first
    // entry "all" grants every key).
    bool hasPermission(const QString &name);
    Json getPaymentAccounts();
    Json getBrands();
    Json getCategories();
    // Raw rows {id, keyId, key, value}; value still JSON text.
    Json getSubCategories(int parentId);

    std::optional<QString> getProductLastSync();
    void insertProductLastSyncDateTimeNow();
    // Puts back a stamp read earlier (none: removes the stamp), after a
    // catalogue download that failed.
    bool restoreProductLastSync(const std::optional<QString> &stamp);
    std::optional<QString> callLogLastSyncDateTime();

    // Fetches the user's permissions again; the stored list changes only when
    // the fetch succeeds (an offline user keeps every permission). Defined
    // with the settings fetchers in apis/system.cpp (it asks the server).
    QCoro::Task<> refreshPermissionList();

    // Local date-time text "yyyy-MM-dd HH:mm:ss.zzz" (+ 3 more digits of
    // microseconds when they are not zero) and its reader (3 or 6 digits).
    static QString dateTimeText(const QDateTime &local);
    static std::optional<QDateTime> parseDateTimeText(const QString &text);

    // Whether the stored user record has "is_admin" exactly true.
    bool isAdmin();

private:
    std::optional<QString> firstValue(const QString &key, std::optional<int> keyId = std::nullopt);
    Json nonEmptyList(const QString &key);
};
