#include "contact_model.h"
#include "models/staging.h"
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <set>

namespace {
const char *const kColumns[] = {"id", "name", "city", "state", "country",
                                "address_line_1", "address_line_2", "zip_code", "mobile"};

// A JSON value as a bound SQL value: texts and numbers as they are, null as
// NULL, anything else as its JSON text.
QVariant bindValue(const Json &v) {
    if (v.is_null()) return QVariant(QMetaType(QMetaType::QString));
    if (v.is_string()) return qs(v.get<std::string>());
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return QVariant::fromValue<qint64>(v.get<qint64>());
    if (v.is_number()) return v.get<double>();
    return qs(v.dump());
}

// The contact id as an integer: a JSON integer, an integral number or an
// integral text. Anything else has no usable id.
std::optional<qint64> contactId(const Json &row) {
    if (!row.is_object()) return std::nullopt;
    auto it = row.find("id");
    if (it == row.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return qint64(d);
        return std::nullopt;
    }
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = qs(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return v;
    }
    return std::nullopt;
}

Json readValue(const QVariant &v) {
    if (v.isNull()) return nullptr;
    return ss(v.toString());
}

Json readRow(const QSqlQuery &q, const QStringList &columns) {
    Json row = Json::object();
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant v = q.value(i);
        if (columns[i] == "id" && !v.isNull()) row["id"] = v.toLongLong();
        else row[ss(columns[i])] = readValue(v);
    }
    return row;
}
}  // namespace

Json Contact::get() {
    Json out = Json::array();
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return out;
    QSqlQuery q(db);
    if (!q.exec("SELECT id, name, mobile FROM contact ORDER BY name ASC")) {
        qWarning().noquote() << "Cannot read the contacts:" << q.lastError().text();
        return out;
    }
    const QStringList columns{"id", "name", "mobile"};
    while (q.next()) out.push_back(readRow(q, columns));
    return out;
}

Json Contact::getCustomerDetailById(const Json &id) {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return nullptr;
    // The id travels as its decimal text (a null id as the text "null", which
    // matches no row); the integer key column compares it numerically.
    const QString text = id.is_string() ? qs(id.get<std::string>()) : qs(id.dump());
    QSqlQuery q(db);
    q.prepare("SELECT id, name, city, state, country, address_line_1, address_line_2, zip_code, mobile "
              "FROM contact WHERE id = ?");
    q.addBindValue(text);
    if (!q.exec()) {
        qWarning().noquote() << "Cannot read a contact:" << q.lastError().text();
        return nullptr;
    }
    if (!q.next()) return nullptr;
    QStringList columns;
    for (const char *c : kColumns) columns << QString::fromLatin1(c);
    return readRow(q, columns);
}

Json Contact::contactModel(const Json &record) {
    auto member = [&](const char *key) -> Json {
        if (!record.is_object()) return nullptr;
        auto it = record.find(key);
        return it == record.end() ? Json(nullptr) : *it;
    };
    Json row = Json::object();
    for (const char *c : kColumns) {
        if (std::string(c) == "name") {
            const Json business = member("supplier_business_name");
            row["name"] = business.is_null() ? member("name") : business;
        } else {
            row[c] = member(c);
        }
    }
    return row;
}

std::optional<Json> Contact::parsePage(const QByteArray &utf8) {
    // The members of a record sit at depth 3 ({"data": [{...}]}); the others
    // are dropped as they are read, so a page of 750 records holds only
    // what is stored.
    static const std::set<std::string, std::less<>> kept = [] {
        std::set<std::string, std::less<>> keys{"supplier_business_name"};
        for (const char *c : kColumns) keys.insert(c);
        return keys;
    }();
    const Json::parser_callback_t cut = [](int depth, Json::parse_event_t event, Json &parsed) {
        if (event != Json::parse_event_t::key || depth != 3) return true;
        return parsed.is_string() && kept.count(parsed.get_ref<const std::string &>()) > 0;
    };
    if (!jsonDepthWithin(utf8.constData(), utf8.constData() + utf8.size())) return std::nullopt;
    Json page = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), cut, false);
    if (page.is_discarded()) return std::nullopt;
    return page;
}

namespace {
// Writes contacts into the table (the real one or a staging copy) with
// INSERT OR REPLACE, all in one transaction.
Outcome writeContacts(QSqlDatabase db, const QString &table, const Json &contacts) {
    Json rows = Json::array();
    if (contacts.is_array()) {
        for (const Json &record : contacts) rows.push_back(Contact::contactModel(record));
    } else if (contacts.is_object()) {
        if (!contactId(contacts)) return Outcome::failed(QStringLiteral("The contact has no usable id"));
        rows.push_back(contacts);
    } else {
        return Outcome::failed(QStringLiteral("Contacts to store must be a list of records or one row"));
    }

    if (!db.isOpen()) return Outcome::failed(QStringLiteral("The local database is not available: ") + DbProvider::lastError());
    if (QString error; !beginWrite(db, &error)) return Outcome::failed(error);
    QSqlQuery q(db);
    q.prepare("INSERT OR REPLACE INTO " + table + " (id, name, city, state, country, address_line_1, "
              "address_line_2, zip_code, mobile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int skipped = 0;
    for (const Json &row : rows) {
        const auto id = contactId(row);
        if (!id) {
            ++skipped;
            continue;
        }
        q.addBindValue(QVariant::fromValue<qint64>(*id));
        for (size_t i = 1; i < std::size(kColumns); ++i) {
            auto it = row.find(kColumns[i]);
            q.addBindValue(bindValue(it == row.end() ? Json(nullptr) : *it));
        }
        if (!q.exec()) {
            const QString error = q.lastError().text();
            db.rollback();
            qWarning().noquote() << "Cannot store contacts:" << error;
            return Outcome::failed(error);
        }
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        return Outcome::failed(error);
    }
    if (skipped) qWarning().noquote() << "Skipped" << skipped << "contact record(s) without a usable id";
    return Outcome::success();
}
}  // namespace

Outcome Contact::insertContact(const Json &contacts) {
    return writeContacts(dbProvider.database(), QStringLiteral("contact"), contacts);
}

int Contact::emptyContact() {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return 0;
    QSqlQuery q(db);
    if (!q.exec("DELETE FROM contact")) return 0;
    return q.numRowsAffected();
}

namespace {
// Each download's copy has a name of its own: two downloads of one user may
// overlap (a sign-in and a manual sync), and neither may empty, fill or
// publish the other's pages.
QString nextStagingTag() {
    static int counter = 0;
    return QStringLiteral("_%1").arg(++counter);
}
}  // namespace

ContactStaging::ContactStaging(QSqlDatabase db)
    : tables_(std::make_unique<StagingTables>(std::move(db), QStringList{QStringLiteral("contact")}, nextStagingTag())) {}

ContactStaging::~ContactStaging() = default;

bool ContactStaging::create(QString *error) { return tables_->create(error); }

Outcome ContactStaging::add(const Json &records) {
    return writeContacts(tables_->db(), tables_->copyOf(QStringLiteral("contact")), records);
}

Outcome ContactStaging::publish() {
    QStringList columns;
    for (size_t i = 1; i < std::size(kColumns); ++i) columns << QString::fromLatin1(kColumns[i]);
    QString error;
    if (tables_->publish({{QStringLiteral("contact"), columns.join(", "), true}}, &error)) return Outcome::success();
    return Outcome::failed(error);
}
