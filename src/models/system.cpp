/*
 * Reads and writes the settings table "system", whose rows hold a key, an optional integer sub-key
 * and a text value, usually JSON. Readers go through firstValue, which takes the lowest-id row;
 * get and tryGet decode that row, and the permission, list and flag readers build on get. insert,
 * replace, deleteKey and empty bump a process-wide generation counter before touching the table,
 * even when the write then fails. The token is stored only in protected form, and date-time stamps
 * are written and read as fixed-width local text.
 */
#include "system.h"
#include <atomic>
#include "models/staging.h"
#include "platform/token_protection.h"
#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

// Returns nullopt when the connection is closed, the query fails or no row matches; with a keyId,
// both the key and the sub-key must match.
std::optional<QString> System::firstValue(const QString &key, std::optional<int> keyId) {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return std::nullopt;
    QSqlQuery q(db);
    if (keyId) {
        q.prepare("SELECT value FROM system WHERE key = ? AND keyId = ? ORDER BY id LIMIT 1");
        q.addBindValue(key);
        q.addBindValue(*keyId);
    } else {
        q.prepare("SELECT value FROM system WHERE key = ? ORDER BY id LIMIT 1");
        q.addBindValue(key);
    }
    if (!q.exec() || !q.next()) return std::nullopt;
    return q.value(0).toString();
}

std::optional<Json> System::tryGet(const QString &key, std::optional<int> keyId) {
    auto v = firstValue(key, keyId);
    if (!v) return std::nullopt;
    auto j = parseJson(*v);
    // An undecodable value is logged and returned as nullopt, so get() reads it as [].
    if (!j) qWarning().noquote() << "Stored setting is not JSON:" << key;
    return j;
}

namespace {
// Shared by every System object and thread and starting at 1; changed() adds one.
std::atomic<quint64> g_generation{1};
}

quint64 System::generation() { return g_generation.load(); }
void System::changed() { ++g_generation; }

Json System::get(const QString &key, std::optional<int> keyId) {
    return tryGet(key, keyId).value_or(Json::array());
}

qint64 System::insert(const QString &key, const QString &value, std::optional<int> keyId) {
    changed();
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return 0;
    QSqlQuery q(db);
    q.prepare("INSERT INTO system (key, keyId, value) VALUES (?, ?, ?)");
    q.addBindValue(key);
    // A missing keyId is bound as a typed integer NULL.
    q.addBindValue(keyId ? QVariant(*keyId) : QVariant(QMetaType(QMetaType::Int)));
    q.addBindValue(value);
    if (!q.exec()) {
        qWarning().noquote() << "Cannot store setting" << key << q.lastError().text();
        return 0;
    }
    return q.lastInsertId().toLongLong();
}

bool System::replace(const QString &key, const QList<Row> &rows) {
    return replace(QList<KeyRows>{KeyRows{key, rows}});
}

bool System::replace(const QList<KeyRows> &keys) {
    changed();
    QSqlDatabase db = dbProvider.database();
    // beginWrite takes the write lock before the first delete; any failed statement rolls back
    // every key, so the store keeps its old rows.
    if (!db.isOpen() || !beginWrite(db)) return false;
    QSqlQuery del(db);
    del.prepare("DELETE FROM system WHERE key = ?");
    QSqlQuery ins(db);
    ins.prepare("INSERT INTO system (key, keyId, value) VALUES (?, ?, ?)");
    for (const KeyRows &k : keys) {
        del.bindValue(0, k.key);
        if (!del.exec()) {
            qWarning().noquote() << "Cannot replace setting" << k.key << del.lastError().text();
            db.rollback();
            return false;
        }
        // An empty row list just deletes the key.
        for (const Row &r : k.rows) {
            ins.bindValue(0, k.key);
            ins.bindValue(1, r.keyId ? QVariant(*r.keyId) : QVariant(QMetaType(QMetaType::Int)));
            ins.bindValue(2, r.value);
            if (!ins.exec()) {
                qWarning().noquote() << "Cannot replace setting" << k.key << ins.lastError().text();
                db.rollback();
                return false;
            }
        }
    }
    if (db.commit()) return true;
    db.rollback();
    return false;
}

int System::deleteKey(const QString &key) {
    changed();
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return 0;
    QSqlQuery q(db);
    q.prepare("DELETE FROM system WHERE key = ?");
    q.addBindValue(key);
    // A failed delete also returns 0, the same as a key with no rows.
    if (!q.exec()) return 0;
    return q.numRowsAffected();
}

std::optional<QString> System::getToken() {
    auto v = firstValue("token");
    if (!v) return std::nullopt;
    return TokenProtection::unprotect(*v);
}

qint64 System::insertToken(const QString &token) {
    const QString protectedToken = TokenProtection::protect(token);
    // An empty result means protection failed; nothing is stored and 0 is returned, as for a
    // failed insert.
    if (protectedToken.isEmpty()) {
        qWarning() << "Cannot protect the access token; it is not stored";
        return 0;
    }
    return insert("token", protectedToken);
}

qint64 System::insertUserDetails(const Json &user) { return insert("loggedInUser", dumpJson(user)); }

bool System::replaceToken(const QString &token) {
    const QString protectedToken = TokenProtection::protect(token);
    if (protectedToken.isEmpty()) {
        qWarning() << "Cannot protect the access token; it is not stored";
        return false;
    }
    return replace("token", {Row{std::nullopt, protectedToken}});
}

bool System::replaceUserDetails(const Json &user) {
    return replace("loggedInUser", {Row{std::nullopt, dumpJson(user)}});
}

int System::empty() {
    changed();
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return 0;
    QSqlQuery q(db);
    if (!q.exec("DELETE FROM system")) return 0;
    return q.numRowsAffected();
}

bool System::isAdmin() {
    const Json user = get("loggedInUser");
    if (!user.is_object()) return false;
    auto it = user.find("is_admin");
    // A missing key, a non-boolean value such as 1 or "true", or false all give false.
    return it != user.end() && it->is_boolean() && it->get<bool>();
}

bool System::hasPermission(const QString &name) {
    const Json list = getPermission();
    if (!list.is_array() || list.empty()) return false;
    // Only the first entry is checked for "all": ["sell.view", "all"] grants only the names
    // listed.
    if (list[0].is_string() && list[0].get<std::string>() == "all") return true;
    const std::string wanted = ss(name);
    for (const Json &p : list)
        if (p.is_string() && p.get<std::string>() == wanted) return true;
    return false;
}

Json System::getPermission() {
    // An admin gets ["all"] whatever list is stored.
    if (isAdmin()) return Json::array({"all"});
    Json p = get("user_permissions");
    return p.is_array() ? p : Json::array();
}

Json System::nonEmptyList(const QString &key) {
    Json v = get(key);
    // A non-array and an empty array both come back as [].
    return v.is_array() && !v.empty() ? v : Json::array();
}

Json System::getPaymentAccounts() { return nonEmptyList("payment_accounts"); }
Json System::getBrands() { return nonEmptyList("brand"); }
Json System::getCategories() { return nonEmptyList("taxonomy"); }

Json System::getSubCategories(int parentId) {
    Json out = Json::array();
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return out;
    QSqlQuery q(db);
    q.prepare("SELECT id, keyId, key, value FROM system WHERE key = ? AND keyId = ? ORDER BY id");
    q.addBindValue(QStringLiteral("sub_categories"));
    q.addBindValue(parentId);
    if (!q.exec()) return out;
    while (q.next())
        out.push_back(Json{{"id", q.value(0).toLongLong()},
                           {"keyId", q.value(1).toLongLong()},
                           {"key", ss(q.value(2).toString())},
                           {"value", ss(q.value(3).toString())}});
    return out;
}

std::optional<QString> System::getProductLastSync() { return firstValue("product_last_sync"); }

void System::insertProductLastSyncDateTimeNow() {
    const QString now = dateTimeText(QDateTime::currentDateTime());
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return;
    QSqlQuery q(db);
    q.prepare("UPDATE system SET value = ? WHERE key = ?");
    q.addBindValue(now);
    q.addBindValue(QStringLiteral("product_last_sync"));
    // Updates every product_last_sync row; only when none changed, or the update failed, is a new
    // row inserted, and only that path bumps the generation.
    if (q.exec() && q.numRowsAffected() > 0) return;
    insert("product_last_sync", now);
}

bool System::restoreProductLastSync(const std::optional<QString> &stamp) {
    QList<Row> rows;
    // No stamp gives an empty row list, which removes the key.
    if (stamp) rows.push_back(Row{std::nullopt, *stamp});
    return replace("product_last_sync", rows);
}

std::optional<QString> System::callLogLastSyncDateTime() { return firstValue("call_logs_last_sync"); }

QString System::dateTimeText(const QDateTime &local) {
    // QDateTime keeps milliseconds only, so the microsecond digits never appear
    // when written here; the reader still accepts them.
    return local.toString("yyyy-MM-dd HH:mm:ss.zzz");
}

std::optional<QDateTime> System::parseDateTimeText(const QString &text) {
    static const QRegularExpression re(
        R"(^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?$)");
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QString frac = m.captured(7);
    // The fraction is padded and cut to milliseconds: ".5" gives 500 and ".123456" gives 123.
    int ms = frac.isEmpty() ? 0 : (frac + "000000").left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // Out-of-range fields such as month 13 or hour 25 make QDate or QTime invalid and give
    // nullopt.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // The result is read as local time, matching what dateTimeText writes.
    return QDateTime(date, time, Qt::LocalTime);
}
