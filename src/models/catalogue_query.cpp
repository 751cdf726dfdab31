#include "models/catalogue_query.h"
#include "models/system.h"
#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace {

sqlite3 *connectionHandle(const QSqlDatabase &db) {
    if (!db.driver()) return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The statement behind a prepared query; null once the driver finalized it
// (the connection was closed).
sqlite3_stmt *statementHandle(const QSqlQuery &q) {
    if (!q.result()) return nullptr;
    const QVariant v = q.result()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3_stmt*") != 0) return nullptr;
    return *static_cast<sqlite3_stmt *const *>(v.constData());
}

// Changes whenever the main database changes: on a write of this connection
// and, from the next read on, on a commit of any other connection.
unsigned dataVersion(sqlite3 *h) {
    unsigned v = 0;
    sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, &v);
    return v;
}

// A column value kept with its storage class, to be bound again later.
class Value {
public:
    Value() = default;
    explicit Value(sqlite3_value *source) : v_(sqlite3_value_dup(source)) {}
    Value(Value &&o) noexcept : v_(std::exchange(o.v_, nullptr)) {}
    Value &operator=(Value &&o) noexcept {
        std::swap(v_, o.v_);
        return *this;
    }
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    ~Value() { sqlite3_value_free(v_); }
    const sqlite3_value *get() const { return v_; }
    bool isNull() const { return !v_ || sqlite3_value_type(v_) == SQLITE_NULL; }

private:
    sqlite3_value *v_ = nullptr;
};

// The sort keys of one row: the row a page continues after.
using Anchor = std::vector<Value>;

// What is known of one list (one branch, search, filter and order).
struct List {
    std::map<int, Anchor> anchors;  // page -> the keys of the last row of the page before it
    int emptyFrom = INT_MAX;        // this page and every later one have no rows
};

struct Connection {
    sqlite3 *handle = nullptr;
    std::unique_ptr<QSqlQuery> sentinel;  // finalized by the driver when the connection closes
    unsigned version = 0;
    sqlite3_int64 changes = -1;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> statements;
    // Dropped on any change of the file:
    std::optional<std::optional<QString>> stamp;
    std::map<QString, bool> columnHasNull;
    std::unordered_map<QString, List> lists;

    void forgetDerived() {
        stamp.reset();
        columnHasNull.clear();
        lists.clear();
    }
};

// By connection name. Never destroyed: the driver finalizes the statements
// when it closes, also at exit.
std::map<QString, Connection> &g_connections = *new std::map<QString, Connection>;

// The state of this open connection, started afresh when the connection is
// another one or was closed since the last call.
Connection *connectionFor(QSqlDatabase &db, sqlite3 *h) {
    Connection &c = g_connections[db.connectionName()];
    if (c.handle != h || !c.sentinel || !statementHandle(*c.sentinel)) {
        c = Connection();
        c.handle = h;
        c.sentinel = std::make_unique<QSqlQuery>(db);
        if (!c.sentinel->prepare(QStringLiteral("SELECT 1")) || !statementHandle(*c.sentinel)) return nullptr;
    }
    return &c;
}

// Brings the remembered state up to date with the file.
void checkChanges(Connection &c) {
    const unsigned v = dataVersion(c.handle);
    const sqlite3_int64 n = sqlite3_total_changes64(c.handle);
    if (v == c.version && n == c.changes) return;
    c.forgetDerived();
    c.version = v;
    c.changes = n;
}

sqlite3_stmt *statement(Connection &c, QSqlDatabase &db, const QString &sql, QString *error) {
    if (auto it = c.statements.find(sql); it != c.statements.end()) {
        if (sqlite3_stmt *s = statementHandle(*it->second)) return s;
        c.statements.erase(it);
    }
    if (c.statements.size() >= 96) c.statements.clear();  // a bound on the kinds of list kept
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
        *error = q->lastError().text();
        return nullptr;
    }
    sqlite3_stmt *s = statementHandle(*q);
    if (!s) {
        *error = QStringLiteral("the catalogue query has no statement");
        return nullptr;
    }
    c.statements.emplace(sql, std::move(q));
    return s;
}

// A value to bind: a number, a text, or a kept column value.
struct Bind {
    enum class Kind { Int, Text, Value, Null } kind = Kind::Int;
    qint64 number = 0;
    QByteArray text;
    const sqlite3_value *value = nullptr;

    static Bind integer(qint64 n) { return Bind{Kind::Int, n, {}, nullptr}; }
    static Bind utf8(const QString &s) { return Bind{Kind::Text, 0, s.toUtf8(), nullptr}; }
    static Bind kept(const Value &v) { return Bind{Kind::Value, 0, {}, v.get()}; }
    static Bind null() { return Bind{Kind::Null, 0, {}, nullptr}; }
};

int bindAll(sqlite3_stmt *s, const std::vector<Bind> &binds) {
    for (int i = 0; i < int(binds.size()); ++i) {
        const Bind &b = binds[size_t(i)];
        int rc = SQLITE_OK;
        switch (b.kind) {
        case Bind::Kind::Int: rc = sqlite3_bind_int64(s, i + 1, b.number); break;
        case Bind::Kind::Text:
            rc = sqlite3_bind_text(s, i + 1, b.text.constData(), int(b.text.size()), SQLITE_STATIC);
            break;
        case Bind::Kind::Value:
            rc = b.value ? sqlite3_bind_value(s, i + 1, b.value) : sqlite3_bind_null(s, i + 1);
            break;
        case Bind::Kind::Null: rc = sqlite3_bind_null(s, i + 1); break;
        }
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

bool validUtf8(const unsigned char *p, int n) {
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// A column as the row holds it: numbers as numbers, texts and blobs as
// strings, NULL as null (as Qt's driver reads them).
Json columnJson(sqlite3_stmt *s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return Json(qint64(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT: return Json(sqlite3_column_double(s, i));
    case SQLITE_NULL: return Json(nullptr);
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(s, i));
        const int n = sqlite3_column_bytes(s, i);
        return Json(p && n > 0 ? std::string(p, size_t(n)) : std::string());
    }
    default: {
        const unsigned char *t = sqlite3_column_text(s, i);
        const int n = sqlite3_column_bytes(s, i);
        if (!t) return Json(std::string());
        if (validUtf8(t, n)) return Json(std::string(reinterpret_cast<const char *>(t), size_t(n)));
        // Not UTF-8: read through UTF-16 as Qt's driver does.
        const void *w = sqlite3_column_text16(s, i);
        const int bytes = sqlite3_column_bytes16(s, i);
        return Json(QString(static_cast<const QChar *>(w), bytes / int(sizeof(QChar))).toStdString());
    }
    }
}

struct SortKey {
    const char *column;  // column of variations
    bool descending;
};

std::vector<SortKey> sortKeys(const VariationFilter &f) {
    std::vector<SortKey> keys;
    if (f.byAlphabets == 0 || f.byAlphabets == 1) keys.push_back({"product_name", *f.byAlphabets == 1});
    if (f.byPrice == 0 || f.byPrice == 1) keys.push_back({"sell_price_inc_tax", *f.byPrice == 1});
    keys.push_back({"id", false});
    return keys;
}

// The orders kept per branch in "variations_order", by their "sort" code.
const char *const kStoredOrders[] = {
    "id ASC",
    "product_name ASC, id ASC",
    "product_name DESC, id ASC",
    "sell_price_inc_tax ASC, id ASC",
    "sell_price_inc_tax DESC, id ASC",
};

int normalId(const std::optional<int> &id) { return id.value_or(0); }

// Everything but the page that decides a list's rows.
QString listKey(int locationId, const QString &term, const VariationFilter &f) {
    QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|")
                      .arg(locationId)
                      .arg(normalId(f.brandId))
                      .arg(normalId(f.categoryId))
                      .arg(normalId(f.subCategoryId))
                      .arg(f.byAlphabets == 0 || f.byAlphabets == 1 ? *f.byAlphabets : -1)
                      .arg(f.byPrice == 0 || f.byPrice == 1 ? *f.byPrice : -1)
                      .arg(f.inStock ? 1 : 0);
    key += QString::number(term.size()) + ':' + term;
    if (f.barcode) key += '|' + QString::number(f.barcode->size()) + ':' + *f.barcode;
    return key;
}

// The parts of a search term between "%" and "_" that the trigram index
// can look up (three characters or more), as a query that every row whose
// display_name or sub_sku holds the term matches (the index folds case more
// widely than LIKE; LIKE decides).
QString trigramQuery(const QString &term) {
    QStringList phrases;
    QString part;
    auto flush = [&] {
        if (part.toUcs4().size() >= 3) phrases << '"' + QString(part).replace('"', QStringLiteral("\"\"")) + '"';
        part.clear();
    };
    for (const QChar ch : term) {
        if (ch == '%' || ch == '_') flush();
        else part += ch;
    }
    flush();
    return phrases.join(QStringLiteral(" AND "));
}

// The available quantity at the branch, for a row V joined to its stock row VLD.
const char *const kStockJoin =
    " LEFT JOIN variations_location_details VLD ON VLD.id = (SELECT D.id FROM variations_location_details D "
    "WHERE D.variation_id = V.variation_id AND D.location_id = ? ORDER BY D.id LIMIT 1)";
const char *const kStock =
    "CASE WHEN VLD.id IS NULL THEN (CASE V.enable_stock WHEN 0 THEN 9999 WHEN 1 THEN 0 END) "
    "ELSE VLD.qty_available - COALESCE((SELECT SUM(SL.quantity) FROM sell_lines SL "
    "JOIN sell S ON S.id = SL.sell_id WHERE SL.variation_id = V.variation_id AND S.location_id = ? "
    "AND S.is_quotation = 0 AND (SL.is_completed = 0 OR S.transaction_date > ?)), 0) END";

class PageQuery {
public:
    PageQuery(Connection &c, QSqlDatabase &db, int locationId, const QString &term, const VariationFilter &f)
        : c_(c), db_(db), location_(locationId), term_(term), f_(f), keys_(sortKeys(f)) {}

    // Runs the query for the page; false with the error on a database error.
    bool run(int page, Json *rows, QString *error) {
        const int wanted = qMax(1, page);
        const std::optional<QString> &stamp = *c_.stamp;
        List &list = c_.lists[listKey(location_, term_, f_)];
        if (wanted >= list.emptyFrom) return true;
        // Continue after the nearest remembered end before the page.
        int from = 1;
        const Anchor *anchor = nullptr;
        if (auto it = list.anchors.upper_bound(wanted); it != list.anchors.begin()) {
            --it;
            from = it->first;
            anchor = &it->second;
        }
        const int skip = (wanted - from) * Variations::pageSize;
        std::vector<Bind> binds;
        QString sql;
        bool readBefore = false;
        // A page further down a whole branch in one of the kept orders is
        // read by its position in the order the download stored.
        const int sort = skip > 0 ? storedOrder() : -1;
        std::optional<std::vector<qint64>> ids;
        if (sort >= 0) {
            if (!storedIds(sort, qint64(wanted - 1) * Variations::pageSize, &ids, error)) return false;
        }
        if (ids) {
            if (ids->empty()) {
                list.emptyFrom = qMin(list.emptyFrom, wanted);
                return true;
            }
            sql = byIds(*ids, *stamp, &binds);
        } else {
            // When rows are skipped, the one before the page is read too: its
            // keys are where this page starts when it is read again.
            readBefore = skip > 0;
            sql = build(anchor, *stamp, readBefore ? skip - 1 : 0, Variations::pageSize + (readBefore ? 1 : 0), &binds);
        }
        sqlite3_stmt *s = statement(c_, db_, sql, error);
        if (!s) return false;
        if (const int rc = bindAll(s, binds); rc != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_reset(s);
            return false;
        }
        const int columns = sqlite3_column_count(s);
        std::vector<std::string> names;
        names.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(s, i));
        std::vector<int> keyColumns;
        for (const SortKey &k : keys_)
            for (int i = 0; i < columns; ++i)
                if (names[size_t(i)] == k.column) {
                    keyColumns.push_back(i);
                    break;
                }
        Anchor last;
        bool first = true;
        int got = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            Anchor keysOfRow;
            for (int i : keyColumns) keysOfRow.emplace_back(sqlite3_column_value(s, i));
            if (readBefore && first) {
                first = false;
                list.anchors[wanted] = std::move(keysOfRow);
                continue;
            }
            first = false;
            Json row(Json::value_t::object);
            auto &members = row.get_ref<Json::object_t &>();
            members.reserve(size_t(columns));
            for (int i = 0; i < columns; ++i) members.emplace_back(names[size_t(i)], columnJson(s, i));
            rows->push_back(std::move(row));
            last = std::move(keysOfRow);
            ++got;
        }
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(c_.handle));
            sqlite3_reset(s);
            rows->clear();
            return false;
        }
        sqlite3_reset(s);
        if (got == Variations::pageSize) list.anchors[wanted + 1] = std::move(last);
        else list.emptyFrom = qMin(list.emptyFrom, got == 0 ? wanted : wanted + 1);
        if (list.anchors.size() > 4096) list.anchors.clear();
        if (c_.lists.size() > 64) c_.lists.clear();  // the current list is found again
        return true;
    }

private:
    // The "sort" code of the stored order that is this list, or -1: the
    // whole branch (no search or filter) in a single order.
    int storedOrder() const {
        if (!term_.isEmpty() || f_.barcode || f_.inStock || normalId(f_.brandId) || normalId(f_.categoryId) ||
            normalId(f_.subCategoryId))
            return -1;
        if (keys_.size() == 1) return 0;
        if (keys_.size() != 2) return -1;
        const bool name = qstrcmp(keys_[0].column, "product_name") == 0;
        return (name ? 1 : 3) + (keys_[0].descending ? 1 : 0);
    }

    // The ids at positions from, from + 1, ... (a page's worth at most) of
    // the stored order; nullopt when it is not stored (not made yet, or
    // dropped by a change since the download).
    bool storedIds(int sort, qint64 from, std::optional<std::vector<qint64>> *ids, QString *error) {
        sqlite3_stmt *s = statement(c_, db_,
                                    QStringLiteral("SELECT substr(ids, ?, ?) FROM variations_order "
                                                   "WHERE location_id = ? AND sort = ?"),
                                    error);
        if (!s) return false;
        sqlite3_bind_int64(s, 1, from * 8 + 1);
        sqlite3_bind_int64(s, 2, Variations::pageSize * 8);
        sqlite3_bind_int64(s, 3, location_);
        sqlite3_bind_int64(s, 4, sort);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL) {
            const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(s, 0));
            const int n = sqlite3_column_bytes(s, 0) / 8;
            std::vector<qint64> out;
            out.reserve(size_t(n));
            for (int i = 0; i < n; ++i) out.push_back(qFromLittleEndian<qint64>(p + 8 * i));
            *ids = std::move(out);
        } else if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(c_.handle));
        }
        sqlite3_reset(s);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // The rows of these ids, in the list's order, with their stock.
    QString byIds(const std::vector<qint64> &ids, const std::optional<QString> &stamp, std::vector<Bind> *binds) {
        binds->push_back(Bind::integer(location_));
        binds->push_back(Bind::utf8(stamp.value_or(QString())));
        binds->push_back(Bind::integer(location_));
        for (int i = 0; i < Variations::pageSize; ++i)
            binds->push_back(i < int(ids.size()) ? Bind::integer(ids[size_t(i)]) : Bind::null());
        QStringList marks, order;
        for (int i = 0; i < Variations::pageSize; ++i) marks << QStringLiteral("?");
        for (const SortKey &k : keys_)
            order << "V." + QString::fromLatin1(k.column) + (k.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        return "SELECT V.*, " + QString::fromLatin1(kStock) + " AS stock_available FROM variations V" +
               QString::fromLatin1(kStockJoin) + " WHERE V.id IN (" + marks.join(", ") + ") ORDER BY " +
               order.join(", ");
    }

    // Whether a column of variations holds a NULL anywhere (through its index).
    bool hasNull(const char *column) {
        const QString col = QString::fromLatin1(column);
        if (auto it = c_.columnHasNull.find(col); it != c_.columnHasNull.end()) return it->second;
        QSqlQuery q(db_);
        bool has = true;  // when it cannot be told, assume so
        if (q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM variations WHERE %1 IS NULL)").arg(col)) && q.next())
            has = q.value(0).toBool();
        c_.columnHasNull[col] = has;
        return has;
    }

    // Rows strictly after the anchor in the list's order. NULL sorts first
    // ascending and last descending. The first key also bounds the range, so
    // the ordered index is entered at the anchor.
    QString after(const Anchor &anchor, const QStringList &exprs, std::vector<Bind> *binds) {
        QString out;
        const SortKey &k0 = keys_[0];
        const bool idOnly = keys_.size() == 1;
        if (!idOnly && !anchor[0].isNull()) {
            if (!k0.descending) {
                out += exprs[0] + " >= ? AND ";
                binds->push_back(Bind::kept(anchor[0]));
            } else if (!hasNull(k0.column)) {
                out += exprs[0] + " <= ? AND ";
                binds->push_back(Bind::kept(anchor[0]));
            }
        }
        // key 0 after, or equal and (key 1 after, or equal and (...))
        QString tail;
        for (int i = int(keys_.size()) - 1; i >= 0; --i) {
            const SortKey &k = keys_[size_t(i)];
            const Value &a = anchor[size_t(i)];
            const QString &e = exprs[i];
            QString strictly;
            std::vector<Bind> own;
            if (a.isNull()) {
                strictly = k.descending ? QStringLiteral("0") : e + " IS NOT NULL";
            } else {
                strictly = k.descending ? "(" + e + " < ? OR " + e + " IS NULL)" : e + " > ?";
                own.push_back(Bind::kept(a));
            }
            if (tail.isEmpty()) {
                tail = strictly;
                tailBinds_ = std::move(own);
            } else {
                std::vector<Bind> combined = std::move(own);
                combined.push_back(Bind::kept(a));
                for (Bind &b : tailBinds_) combined.push_back(std::move(b));
                tail = "(" + strictly + " OR (" + e + " IS ? AND " + tail + "))";
                tailBinds_ = std::move(combined);
            }
        }
        for (Bind &b : tailBinds_) binds->push_back(std::move(b));
        tailBinds_.clear();
        return out + tail;
    }

    QString build(const Anchor *anchor, const std::optional<QString> &stamp, int offset, int limit,
                  std::vector<Bind> *binds) {
        const bool idOnly = keys_.size() == 1;
        const QString fts = term_.isEmpty() ? QString() : trigramQuery(term_);
        // A search in id order walks the index's matches in id order and
        // stops after the page; in another order its matches are sorted.
        const bool ftsDriven = !fts.isEmpty() && idOnly;
        QStringList exprs;
        for (const SortKey &k : keys_)
            exprs << (ftsDriven && QLatin1String(k.column) == QLatin1String("id") ? QStringLiteral("S.rowid")
                                                                                  : "V." + QString::fromLatin1(k.column));
        QString sql = ftsDriven ? QStringLiteral("SELECT V.id FROM variations_search S CROSS JOIN variations V")
                                : QStringLiteral("SELECT V.id FROM variations V");
        std::vector<Bind> inner;
        if (f_.inStock) {
            sql += kStockJoin;
            inner.push_back(Bind::integer(location_));
        }
        QStringList where;
        if (ftsDriven) {
            where << "S.variations_search MATCH ?" << "V.id = S.rowid";
            inner.push_back(Bind::utf8(fts));
        }
        if (anchor) where << after(*anchor, exprs, &inner);
        auto idFilter = [&](const std::optional<int> &id, const char *column) {
            if (!id || *id == 0) return;
            where << QStringLiteral("V.%1 = ?").arg(QString::fromLatin1(column));
            inner.push_back(Bind::integer(*id));
        };
        idFilter(f_.brandId, "brand_id");
        idFilter(f_.categoryId, "category_id");
        idFilter(f_.subCategoryId, "sub_category_id");
        if (f_.barcode) {
            // The code is matched literally (its wildcards escaped), so it is
            // the code itself ignoring ASCII case: the NOCASE index finds it.
            // The pattern is cast so that it is no plain parameter: a LIKE
            // on a parameter would make SQLite prepare the statement again
            // at every call.
            where << "V.sub_sku COLLATE NOCASE = ?" << "V.sub_sku LIKE CAST(? AS TEXT) ESCAPE '\\'";
            inner.push_back(Bind::utf8(*f_.barcode));
            inner.push_back(Bind::utf8(Variations::likeLiteral(*f_.barcode)));
        }
        if (!term_.isEmpty()) {
            if (!fts.isEmpty() && !ftsDriven) {
                where << "V.id IN (SELECT rowid FROM variations_search WHERE variations_search MATCH ?)";
                inner.push_back(Bind::utf8(fts));
            }
            // The text is looked for as typed: "%", "_" and "\\" are no wildcards.
            const QString pattern = "%" + Variations::likeLiteral(term_) + "%";
            where << "(V.display_name LIKE ? ESCAPE '\\' OR V.sub_sku LIKE ? ESCAPE '\\')";
            inner.push_back(Bind::utf8(pattern));
            inner.push_back(Bind::utf8(pattern));
        }
        where << "EXISTS (SELECT 1 FROM product_locations PL WHERE PL.product_id = V.product_id AND PL.location_id = ?)";
        inner.push_back(Bind::integer(location_));
        if (f_.inStock) {
            where << "(" + QString::fromLatin1(kStock) + ") > 0";
            inner.push_back(Bind::integer(location_));
            inner.push_back(Bind::utf8(stamp.value_or(QString())));
        }
        QStringList order, outerOrder;
        for (int i = 0; i < int(keys_.size()); ++i) {
            const QString dir = keys_[size_t(i)].descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
            order << exprs[i] + dir;
            outerOrder << "V." + QString::fromLatin1(keys_[size_t(i)].column) + dir;
        }
        sql += " WHERE " + where.join(QStringLiteral(" AND ")) + " ORDER BY " + order.join(", ") + " LIMIT ? OFFSET ?";
        inner.push_back(Bind::integer(limit));
        inner.push_back(Bind::integer(offset));
        // The stock is worked out for the rows of the page only.
        const QString outer = "SELECT V.*, " + QString::fromLatin1(kStock) + " AS stock_available FROM (" + sql +
                              ") AS P JOIN variations V ON V.id = P.id" + QString::fromLatin1(kStockJoin) +
                              " ORDER BY " + outerOrder.join(", ");
        binds->push_back(Bind::integer(location_));
        binds->push_back(Bind::utf8(stamp.value_or(QString())));
        for (Bind &b : inner) binds->push_back(std::move(b));
        binds->push_back(Bind::integer(location_));
        return outer;
    }

    Connection &c_;
    QSqlDatabase &db_;
    int location_;
    const QString &term_;
    const VariationFilter &f_;
    std::vector<SortKey> keys_;
    std::vector<Bind> tailBinds_;
};

}  // namespace

Variations::Page CatalogueQuery::page(QSqlDatabase db, int locationId, int page, const QString &searchTerm,
                                      const VariationFilter &filter) {
    Variations::Page out;
    sqlite3 *h = connectionHandle(db);
    Connection *c = h ? connectionFor(db, h) : nullptr;
    if (!c) {
        out.outcome = Outcome::failed(QStringLiteral("The local database cannot be read"));
        return out;
    }
    // A commit of another connection is seen by the first read after it: when
    // the file turns out to have changed under a read, it is done again
    // without what was remembered.
    for (int attempt = 0;; ++attempt) {
        checkChanges(*c);
        if (!c->stamp) c->stamp = System().getProductLastSync();
        if (!*c->stamp) {
            out.outcome = Outcome::failed(QStringLiteral("No catalogue download is recorded"));
            return out;
        }
        QString error;
        Json rows = Json::array();
        const bool ok = PageQuery(*c, db, locationId, searchTerm, filter).run(page, &rows, &error);
        if (!ok) {
            qWarning().noquote() << "Catalogue query failed:" << error;
            out.outcome = Outcome::failed(error);
            return out;
        }
        if (dataVersion(h) == c->version || attempt == 2) {
            out.rows = std::move(rows);
            return out;
        }
    }
}

bool CatalogueQuery::writeOrders(QSqlDatabase db, QString *error) {
    sqlite3 *h = connectionHandle(db);
    if (!h) {
        *error = QStringLiteral("the connection is not an SQLite connection");
        return false;
    }
    struct Statement {
        sqlite3_stmt *s = nullptr;
        ~Statement() { sqlite3_finalize(s); }
    };
    auto prepare = [&](const QString &sql, Statement &st) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st.s, nullptr) == SQLITE_OK) return true;
        *error = QString::fromUtf8(sqlite3_errmsg(h));
        return false;
    };
    auto failed = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(h));
        return false;
    };
    // The branches of each variation row, as the page query finds them (a
    // product_locations row of its product). Up to 64 branches are kept;
    // the pages of any other are found without a stored order.
    std::vector<qint64> locations;
    std::unordered_map<qint64, quint64> branchesOf;
    {
        Statement members;
        if (!prepare(QStringLiteral("SELECT PL.location_id, V.id FROM variations V "
                                    "JOIN product_locations PL ON PL.product_id = V.product_id"),
                     members))
            return false;
        int rc;
        while ((rc = sqlite3_step(members.s)) == SQLITE_ROW) {
            if (sqlite3_column_type(members.s, 0) != SQLITE_INTEGER) continue;  // never a branch id
            const qint64 location = sqlite3_column_int64(members.s, 0);
            size_t at = std::find(locations.begin(), locations.end(), location) - locations.begin();
            if (at == locations.size()) {
                if (locations.size() == 64) continue;
                locations.push_back(location);
            }
            branchesOf[sqlite3_column_int64(members.s, 1)] |= quint64(1) << at;
        }
        if (rc != SQLITE_DONE) return failed();
    }
    Statement clear, insert;
    if (!prepare(QStringLiteral("DELETE FROM variations_order"), clear) ||
        !prepare(QStringLiteral("INSERT INTO variations_order (location_id, sort, ids) VALUES (?, ?, ?)"), insert))
        return false;
    if (sqlite3_step(clear.s) != SQLITE_DONE) return failed();
    for (int sort = 0; sort < int(std::size(kStoredOrders)); ++sort) {
        Statement order;
        if (!prepare(QStringLiteral("SELECT id FROM variations ORDER BY %1").arg(QLatin1String(kStoredOrders[sort])),
                     order))
            return false;
        std::vector<std::string> ids(locations.size());
        int rc;
        while ((rc = sqlite3_step(order.s)) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(order.s, 0);
            const auto it = branchesOf.find(id);
            if (it == branchesOf.end()) continue;
            unsigned char bytes[8];
            qToLittleEndian<qint64>(id, bytes);
            for (quint64 mask = it->second; mask; mask &= mask - 1)
                ids[size_t(__builtin_ctzll(mask))].append(reinterpret_cast<const char *>(bytes), 8);
        }
        if (rc != SQLITE_DONE) return failed();
        for (size_t i = 0; i < locations.size(); ++i) {
            sqlite3_bind_int64(insert.s, 1, locations[i]);
            sqlite3_bind_int(insert.s, 2, sort);
            sqlite3_bind_blob(insert.s, 3, ids[i].data(), int(ids[i].size()), SQLITE_STATIC);
            const int step = sqlite3_step(insert.s);
            sqlite3_reset(insert.s);
            if (step != SQLITE_DONE) return failed();
        }
    }
    return true;
}

void CatalogueQuery::forgetPositions() {
    for (auto &[name, c] : g_connections) c.forgetDerived();
}
