/*
 * Reads every contact row into a JSON array of objects keyed by column name; a closed connection
 * or failed query yields an empty array.
 */
#include "contact.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDebug>

namespace pos {

Json Contact::get() {
    Json out = Json::array();
    QSqlDatabase db = database();
    if (!db.isOpen()) return out;
    QSqlQuery q(db);
    if (!q.exec("SELECT * FROM contact")) {
        qWarning().noquote() << "Cannot read the contacts:" << q.lastError().text();
        return out;
    }
    while (q.next()) {
        const QSqlRecord rec = q.record();
        Json row = Json::object();
        for (int i = 0; i < rec.count(); ++i) {
            const QVariant v = rec.value(i);
            const std::string name = ss(rec.fieldName(i));
            // NULL stays null; only "id" becomes an integer, and every other column comes back as
            // text, whatever its stored type.
            if (v.isNull()) row[name] = nullptr;
            else if (name == "id") row[name] = v.toLongLong();
            else row[name] = ss(v.toString());
        }
        out.push_back(row);
    }
    return out;
}

}  // namespace pos
