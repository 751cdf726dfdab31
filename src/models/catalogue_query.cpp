#include "models/catalogue_query.h"
#include "models/kept_statements.h"
#include "models/system.h"
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace {

// A statement of one of the download's fills, finalized when it goes.
struct OwnedStatement {
    sqlite3_stmt *s = nullptr;
    OwnedStatement() = default;
    OwnedStatement(const OwnedStatement &) = delete;
    OwnedStatement &operator=(const OwnedStatement &) = delete;
    ~OwnedStatement() { sqlite3_finalize(s); }
};

// SQLite's last error on the connection, as the fills report it: false.
bool sqliteFailed(sqlite3 *h, QString *error) {
    *error = QString::fromUtf8(sqlite3_errmsg(h));
    return false;
}

// Prepares sql on the connection into st; false with SQLite's error.
bool prepareOwned(sqlite3 *h, const QString &sql, OwnedStatement &st, QString *error) {
    const QByteArray text = sql.toUtf8();
    return sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st.s, nullptr) == SQLITE_OK || sqliteFailed(h, error);
}

// The SQLite handle of a fill's connection; nullptr with the error.
sqlite3 *fillHandle(const QSqlDatabase &db, QString *error) {
    sqlite3 *h = KeptStatements::handleOf(db);
    if (!h) *error = QStringLiteral("the connection is not an SQLite connection");
    return h;
}

// A text column of the current row.
QString columnText(sqlite3_stmt *s, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                             sqlite3_column_bytes(s, column));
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
    KeptStatements *kept = nullptr;
    quint64 generation = 0;  // the kept statements' fresh start this state belongs to
    unsigned version = 0;
    sqlite3_int64 changes = -1;
    // Dropped on any change of the file:
    std::optional<std::optional<QString>> stamp;
    // Whether the stock kept per branch is in step, and the time after which
    // a synced sale's lines still count.
    std::optional<bool> stockKept;
    QString countFrom;
    std::map<QString, bool> columnHasNull;
    std::unordered_map<QString, List> lists;
    // The ids of the rows holding a pair of letters, as a JSON list (null:
    // the pairs are not made; the rows are then scanned).
    std::map<std::string, std::optional<std::string>> pairIds;

    void forgetDerived() {
        stamp.reset();
        stockKept.reset();
        pairIds.clear();
        columnHasNull.clear();
        lists.clear();
    }
};

// By connection name.
std::map<QString, Connection> &g_connections = *new std::map<QString, Connection>;

// The state of this open connection, started afresh when the connection is
// another one or was closed since the last call.
Connection *connectionFor(QSqlDatabase &db) {
    KeptStatements *kept = KeptStatements::of(db);
    if (!kept) return nullptr;
    Connection &c = g_connections[db.connectionName()];
    if (c.kept != kept || c.generation != kept->generation()) {
        c = Connection();
        c.kept = kept;
        c.generation = kept->generation();
        c.handle = kept->handle();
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

sqlite3_stmt *statement(Connection &c, QSqlDatabase &, const QString &sql, QString *error) {
    QSqlQuery *q = c.kept->query(sql, error);
    return q ? KeptStatements::handleOf(*q) : nullptr;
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

// The ids per row of "variations_stock_parts" (id >> 8).
constexpr int kStockPart = 256;

// The ids of a stored order per row of "variations_order_parts".
constexpr int kOrderPart = 64;

// The orders kept per branch in "variations_order_parts", by their "sort" code.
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

// A character as LIKE compares it: ASCII letters in lower case.
char32_t folded(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The folded pieces of a search term between "%" and "_", as code points.
std::vector<std::u32string> termPieces(const QString &term) {
    std::vector<std::u32string> pieces(1);
    for (const char32_t c : term.toUcs4()) {
        if (c == '%' || c == '_') pieces.emplace_back();
        else pieces.back() += folded(c);
    }
    return pieces;
}

std::string pairText(char32_t a, char32_t b) {
    const char32_t both[2] = {a, b};
    return QString::fromUcs4(both, 2).toStdString();
}

// The available quantity at the branch, for a row V joined to its stock row
// VLD, worked out from the sale lines (while the stock kept per branch is not
// in step with the catalogue): binds the branch and the stock's time.
const char *const kStockJoin =
    " LEFT JOIN variations_location_details VLD ON VLD.id = (SELECT D.id FROM variations_location_details D "
    "WHERE D.variation_id = V.variation_id AND D.location_id = ? ORDER BY D.id LIMIT 1)";
const QString &stockWorkedOut() {
    static const QString sql = "CASE WHEN VLD.id IS NULL THEN (CASE V.enable_stock WHEN 0 THEN 9999 WHEN 1 THEN 0 END) "
                               "ELSE VLD.qty_available - " +
                               DbProvider::stockCount(QStringLiteral("V.variation_id"), QStringLiteral("?"),
                                                      QStringLiteral("?")) +
                               " END";
    return sql;
}
// The stock kept per branch, for a row V: binds the branch. A cross join,
// so that the rows of V are read first and their stock looked up (with bound
// values SQLite may otherwise walk the branch's stock rows instead).
const char *const kKeptJoin =
    " CROSS JOIN variations_stock ST ON ST.location_id = ? AND ST.variation_id = V.variation_id AND ST.id = V.id";

class PageQuery {
public:
    PageQuery(Connection &c, QSqlDatabase &db, int locationId, const QString &term, const VariationFilter &f)
        : c_(c), db_(db), location_(locationId), term_(term), f_(f), keys_(sortKeys(f)) {}

    // Runs the query for the page; false with the error on a database error.
    bool run(int page, Json *rows, QString *error) {
        const int wanted = qMax(1, page);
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
            sql = byIds(*ids, &binds);
        } else {
            // When rows are skipped, the one before the page is read too: its
            // keys are where this page starts when it is read again.
            readBefore = skip > 0;
            sql = build(anchor, readBefore ? skip - 1 : 0, Variations::pageSize + (readBefore ? 1 : 0), &binds);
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
        // Rows read by their ids come in any order (no sort in SQLite): each
        // goes in the place of its id in the stored order, which is the list's.
        int idColumn = -1;
        for (int i = 0; ids && i < columns; ++i)
            if (names[size_t(i)] == "id") idColumn = i;
        std::vector<std::optional<std::pair<Json, Anchor>>> inPlace(ids ? ids->size() : 0);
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
            size_t at = inPlace.size();  // none: in the order read
            if (ids && idColumn >= 0)
                at = size_t(std::find(ids->cbegin(), ids->cend(), sqlite3_column_int64(s, idColumn)) - ids->cbegin());
            if (at < inPlace.size()) {
                inPlace[at].emplace(std::move(row), std::move(keysOfRow));
            } else {
                rows->push_back(std::move(row));
                last = std::move(keysOfRow);
            }
            ++got;
        }
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(c_.handle));
            sqlite3_reset(s);
            rows->clear();
            return false;
        }
        sqlite3_reset(s);
        for (auto &placed : inPlace)
            if (placed) {
                rows->push_back(std::move(placed->first));
                last = std::move(placed->second);
            }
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
        // Part 0 is there for every stored order (empty for a branch
        // without rows): without it the order is not stored.
        sqlite3_stmt *s = statement(c_, db_,
                                    QStringLiteral("SELECT part, ids FROM variations_order_parts "
                                                   "WHERE location_id = ? AND sort = ? AND part IN (0, ?, ?) ORDER BY part"),
                                    error);
        if (!s) return false;
        const qint64 part = from / kOrderPart;
        sqlite3_bind_int64(s, 1, location_);
        sqlite3_bind_int64(s, 2, sort);
        sqlite3_bind_int64(s, 3, part);
        sqlite3_bind_int64(s, 4, part + 1);
        bool stored = false;
        std::vector<qint64> out;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const qint64 at = sqlite3_column_int64(s, 0);
            if (at == 0) stored = true;
            if (at < part) continue;
            const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(s, 1));
            const qint64 n = sqlite3_column_bytes(s, 1) / 8;
            for (qint64 i = at == part ? from - part * kOrderPart : 0; i < n && int(out.size()) < Variations::pageSize; ++i)
                out.push_back(qFromLittleEndian<qint64>(p + 8 * i));
        }
        if (rc != SQLITE_DONE) *error = QString::fromUtf8(sqlite3_errmsg(c_.handle));
        sqlite3_reset(s);
        if (stored) *ids = std::move(out);
        return rc == SQLITE_DONE;
    }

    // The rows of these ids, with their stock (in no particular order).
    QString byIds(const std::vector<qint64> &ids, std::vector<Bind> *binds) {
        const bool kept = *c_.stockKept;
        if (!kept) {
            binds->push_back(Bind::integer(location_));
            binds->push_back(Bind::utf8(c_.countFrom));
        }
        binds->push_back(Bind::integer(location_));
        for (int i = 0; i < Variations::pageSize; ++i)
            binds->push_back(i < int(ids.size()) ? Bind::integer(ids[size_t(i)]) : Bind::null());
        QStringList marks;
        for (int i = 0; i < Variations::pageSize; ++i) marks << QStringLiteral("?");
        return "SELECT V.*, " + (kept ? QStringLiteral("ST.stock") : stockWorkedOut()) + " AS stock_available FROM variations V" +
               QString::fromLatin1(kept ? kKeptJoin : kStockJoin) + " WHERE V.id IN (" + marks.join(", ") + ")";
    }

    // The ids (a JSON list) of the rows holding the term's first pair of
    // letters; nullopt when the term has none, the pairs are not made, or
    // the pair is so common that a scan finds a page sooner.
    std::optional<std::string> pairList() {
        std::string pair;
        for (const std::u32string &piece : termPieces(term_))
            if (piece.size() >= 2) {
                pair = pairText(piece[0], piece[1]);
                break;
            }
        if (pair.empty()) return std::nullopt;
        if (auto it = c_.pairIds.find(pair); it != c_.pairIds.end()) return it->second;
        QString error;
        sqlite3_stmt *s = statement(
            c_, db_, QStringLiteral("SELECT pair, ids FROM variations_pairs WHERE pair IN ('', ?) ORDER BY pair"), &error);
        if (!s) return std::nullopt;
        sqlite3_bind_text(s, 1, pair.data(), int(pair.size()), SQLITE_STATIC);
        bool made = false;
        std::optional<std::string> out;
        std::string list = "[]";
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (sqlite3_column_bytes(s, 0) == 0) {
                made = true;
                continue;
            }
            const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(s, 1));
            const int n = sqlite3_column_bytes(s, 1);
            constexpr int kMostIds = 4000;
            list.assign(1, '[');
            quint64 id = 0;
            int count = 0;
            for (int i = 0; i < n && count <= kMostIds; ++count) {
                quint64 delta = 0;
                for (int shift = 0; i < n; shift += 7) {
                    const unsigned char byte = p[i++];
                    delta |= quint64(byte & 0x7F) << shift;
                    if (!(byte & 0x80)) break;
                }
                id += delta;
                if (count) list += ',';
                list += std::to_string(id);
            }
            list += ']';
            if (count > kMostIds) made = false;  // common: scanned
        }
        sqlite3_reset(s);
        if (made) out = std::move(list);
        c_.pairIds[pair] = out;
        return out;
    }

    // The first id of the part of ids that holds row `offset` (from 0) of the
    // branch's rows in stock, and the rows of that part before it; past the
    // end, an id after every row. nullopt when it cannot be read.
    std::optional<std::pair<qint64, int>> stockStart(int offset) {
        QString error;
        sqlite3_stmt *s = statement(
            c_, db_, QStringLiteral("SELECT part, n FROM variations_stock_parts WHERE location_id = ? ORDER BY part"), &error);
        if (!s) return std::nullopt;
        sqlite3_bind_int64(s, 1, location_);
        qint64 before = 0;
        std::optional<std::pair<qint64, int>> out;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const qint64 n = sqlite3_column_int64(s, 1);
            if (before + n > offset) {
                out = std::pair{sqlite3_column_int64(s, 0) << 8, int(offset - before)};
                break;
            }
            before += n;
        }
        if (!out && rc == SQLITE_DONE) out = std::pair{std::numeric_limits<qint64>::max(), 0};
        sqlite3_reset(s);
        return out;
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

    QString build(const Anchor *anchor, int offset, int limit, std::vector<Bind> *binds) {
        const bool idOnly = keys_.size() == 1;
        const bool kept = *c_.stockKept;
        const QString fts = term_.isEmpty() ? QString() : trigramQuery(term_);
        // A search in id order walks the index's matches in id order and
        // stops after the page; in another order its matches are sorted.
        const bool ftsDriven = !fts.isEmpty() && idOnly;
        // In stock in id order, with the stock kept: the branch's rows in
        // stock are walked in id order (their index) and stop after the page.
        const bool stockDriven = kept && f_.inStock && idOnly && !ftsDriven;
        // With nothing else to test, the page is read from that index alone.
        const bool stockOnly = stockDriven && term_.isEmpty() && !f_.barcode && !normalId(f_.brandId) &&
                               !normalId(f_.categoryId) && !normalId(f_.subCategoryId);
        QStringList exprs;
        for (const SortKey &k : keys_) {
            const bool id = QLatin1String(k.column) == QLatin1String("id");
            exprs << (ftsDriven && id      ? QStringLiteral("S.rowid")
                      : stockDriven && id ? QStringLiteral("ST.id")
                                          : "V." + QString::fromLatin1(k.column));
        }
        QString sql = ftsDriven     ? QStringLiteral("SELECT V.id FROM variations_search S CROSS JOIN variations V")
                      : stockOnly   ? QStringLiteral("SELECT ST.id AS id FROM variations_stock ST")
                      : stockDriven ? QStringLiteral("SELECT V.id FROM variations_stock ST CROSS JOIN variations V")
                                    : QStringLiteral("SELECT V.id FROM variations V");
        std::vector<Bind> inner;
        QStringList where;
        if (f_.inStock && kept) {
            // A row of the branch has its stock kept: no other test of the
            // branch is needed.
            if (stockDriven) {
                where << "ST.location_id = ?" << "ST.stock > 0";
                if (!stockOnly) where << "V.id = ST.id";
            } else {
                sql += kKeptJoin;
                where << "ST.stock > 0";
            }
            inner.push_back(Bind::integer(location_));
        } else if (f_.inStock) {
            sql += kStockJoin;
            inner.push_back(Bind::integer(location_));
        }
        if (ftsDriven) {
            where << "S.variations_search MATCH ?" << "V.id = S.rowid";
            inner.push_back(Bind::utf8(fts));
        }
        if (anchor) where << after(*anchor, exprs, &inner);
        if (stockOnly && !anchor && offset >= kStockPart) {
            // Start in the part of ids that holds the page's first row.
            const std::optional<std::pair<qint64, int>> start = stockStart(offset);
            if (start) {
                where << "ST.id >= ?";
                inner.push_back(Bind::integer(start->first));
                offset = start->second;
            }
        }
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
            if (fts.isEmpty()) {
                // Every piece is shorter than three letters: the rows that
                // hold a pair of the term's letters, when it is rare enough
                // that reading them beats a scan.
                if (const std::optional<std::string> ids = pairList()) {
                    where << "V.id IN (SELECT value FROM json_each(?))";
                    inner.push_back(Bind{Bind::Kind::Text, 0, QByteArray::fromStdString(*ids), nullptr});
                }
            }
            // The text is looked for as typed: "%", "_" and "\\" are no wildcards.
            const QString pattern = "%" + Variations::likeLiteral(term_) + "%";
            where << "(V.display_name LIKE ? ESCAPE '\\' OR V.sub_sku LIKE ? ESCAPE '\\')";
            inner.push_back(Bind::utf8(pattern));
            inner.push_back(Bind::utf8(pattern));
        }
        if (!(f_.inStock && kept)) {
            where << "EXISTS (SELECT 1 FROM product_locations PL WHERE PL.product_id = V.product_id AND PL.location_id = ?)";
            inner.push_back(Bind::integer(location_));
        }
        if (f_.inStock && !kept) {
            where << "(" + stockWorkedOut() + ") > 0";
            inner.push_back(Bind::integer(location_));
            inner.push_back(Bind::utf8(c_.countFrom));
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
        const QString outer = "SELECT V.*, " + (kept ? QStringLiteral("ST.stock") : stockWorkedOut()) +
                              " AS stock_available FROM (" + sql + ") AS P CROSS JOIN variations V ON V.id = P.id" +
                              QString::fromLatin1(kept ? kKeptJoin : kStockJoin) + " ORDER BY " + outerOrder.join(", ");
        if (!kept) {
            binds->push_back(Bind::integer(location_));
            binds->push_back(Bind::utf8(c_.countFrom));
        }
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

// Reads the one row of a kept statement: `row` is given it, or nullptr
// when there is none. False with the error on a failure (`row` not called).
bool readOneRow(Connection &c, QSqlDatabase &db, const QString &sql, Outcome *outcome,
                const std::function<void(sqlite3_stmt *)> &row) {
    QString error;
    sqlite3_stmt *s = statement(c, db, sql, &error);
    if (!s) {
        *outcome = Outcome::failed(error);
        return false;
    }
    const int rc = sqlite3_step(s);
    const bool read = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (read) row(rc == SQLITE_ROW ? s : nullptr);
    sqlite3_reset(s);
    if (read) return true;
    *outcome = Outcome::failed(QString::fromUtf8(sqlite3_errmsg(c.handle)));
    return false;
}

// The download stamp of the settings ("product_last_sync", its oldest row),
// through a kept statement.
bool readStamp(Connection &c, QSqlDatabase &db, Outcome *outcome) {
    return readOneRow(c, db, QStringLiteral("SELECT value FROM system WHERE key = 'product_last_sync' ORDER BY id LIMIT 1"),
                      outcome, [&](sqlite3_stmt *s) {
                          // a NULL value reads as the empty text, as the settings store reads it
                          c.stamp = s ? std::optional<QString>(columnText(s, 0)) : std::optional<QString>();
                      });
}

// Whether the stock kept per branch is in step, and the stock's time (the
// download stamp when none is recorded).
bool readStockState(Connection &c, QSqlDatabase &db, Outcome *outcome) {
    return readOneRow(c, db, QStringLiteral("SELECT valid, downloaded FROM variations_stock_state WHERE id = 1"), outcome,
                      [&](sqlite3_stmt *s) {
                          c.stockKept = s && sqlite3_column_int(s, 0) == 1;
                          c.countFrom = s && sqlite3_column_type(s, 1) != SQLITE_NULL ? columnText(s, 1)
                                                                                        : c.stamp->value_or(QString());
                      });
}

}  // namespace

Variations::Page CatalogueQuery::page(QSqlDatabase db, int locationId, int page, const QString &searchTerm,
                                      const VariationFilter &filter) {
    Variations::Page out;
    Connection *c = connectionFor(db);
    sqlite3 *h = c ? c->handle : nullptr;
    if (!c) {
        out.outcome = Outcome::failed(QStringLiteral("The local database cannot be read"));
        return out;
    }
    // A commit of another connection is seen by the first read after it: when
    // the file turns out to have changed under a read, it is done again
    // without what was remembered.
    for (int attempt = 0;; ++attempt) {
        checkChanges(*c);
        if (!c->stamp && !readStamp(*c, db, &out.outcome)) return out;
        if (!*c->stamp) {
            out.outcome = Outcome::failed(QStringLiteral("No catalogue download is recorded"));
            return out;
        }
        if (!c->stockKept && !readStockState(*c, db, &out.outcome)) return out;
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
    sqlite3 *h = fillHandle(db, error);
    if (!h) return false;
    auto prepare = [&](const QString &sql, OwnedStatement &st) { return prepareOwned(h, sql, st, error); };
    auto failed = [&] { return sqliteFailed(h, error); };
    // The branches of each variation row, as the page query finds them (a
    // product_locations row of its product). Up to 64 branches are kept;
    // the pages of any other are found without a stored order. The rows'
    // masks are kept by id where the ids lie close together (as a download
    // gives them), else by hash.
    std::vector<qint64> locations;
    qint64 firstId = 0;
    std::vector<quint64> dense;
    std::unordered_map<qint64, quint64> sparse;
    std::vector<qint64> members;  // the ids with a branch, ascending
    {
        OwnedStatement range;
        if (!prepare(QStringLiteral("SELECT min(id), max(id) FROM variations"), range)) return false;
        if (sqlite3_step(range.s) != SQLITE_ROW) return failed();
        firstId = sqlite3_column_int64(range.s, 0);
        const quint64 span = quint64(sqlite3_column_int64(range.s, 1)) - quint64(firstId);
        if (sqlite3_column_type(range.s, 0) != SQLITE_NULL && span < (quint64(1) << 21)) dense.resize(span + 1);
    }
    auto maskOf = [&](qint64 id) -> quint64 * {
        if (!dense.empty()) {
            const quint64 at = quint64(id) - quint64(firstId);
            return at < dense.size() ? &dense[at] : nullptr;
        }
        const auto it = sparse.find(id);
        return it == sparse.end() ? nullptr : &it->second;
    };
    {
        OwnedStatement member;
        if (!prepare(QStringLiteral("SELECT PL.location_id, V.id FROM variations V "
                                    "JOIN product_locations PL ON PL.product_id = V.product_id"),
                     member))
            return false;
        int rc;
        while ((rc = sqlite3_step(member.s)) == SQLITE_ROW) {
            if (sqlite3_column_type(member.s, 0) != SQLITE_INTEGER) continue;  // never a branch id
            const qint64 location = sqlite3_column_int64(member.s, 0);
            size_t at = std::find(locations.begin(), locations.end(), location) - locations.begin();
            if (at == locations.size()) {
                if (locations.size() == 64) continue;
                locations.push_back(location);
            }
            const qint64 id = sqlite3_column_int64(member.s, 1);
            quint64 *mask = dense.empty() ? &sparse[id] : maskOf(id);
            if (!*mask) members.push_back(id);
            *mask |= quint64(1) << at;
        }
        if (rc != SQLITE_DONE) return failed();
    }
    std::sort(members.begin(), members.end());
    OwnedStatement clear, insert;
    if (!prepare(QStringLiteral("DELETE FROM variations_order_parts"), clear) ||
        !prepare(QStringLiteral("INSERT INTO variations_order_parts (location_id, sort, part, ids) VALUES (?, ?, ?, ?)"),
                 insert))
        return false;
    if (sqlite3_step(clear.s) != SQLITE_DONE) return failed();
    for (int sort = 0; sort < int(std::size(kStoredOrders)); ++sort) {
        std::vector<std::string> ids(locations.size());
        auto add = [&](qint64 id, quint64 mask) {
            unsigned char bytes[8];
            qToLittleEndian<qint64>(id, bytes);
            for (; mask; mask &= mask - 1)
                ids[size_t(__builtin_ctzll(mask))].append(reinterpret_cast<const char *>(bytes), 8);
        };
        if (sort == 0) {
            // by id: the members as they are
            for (const qint64 id : members) add(id, *maskOf(id));
        } else {
            OwnedStatement order;
            if (!prepare(QStringLiteral("SELECT id FROM variations ORDER BY %1").arg(QLatin1String(kStoredOrders[sort])),
                         order))
                return false;
            int rc;
            while ((rc = sqlite3_step(order.s)) == SQLITE_ROW) {
                const qint64 id = sqlite3_column_int64(order.s, 0);
                if (const quint64 *mask = maskOf(id)) add(id, *mask);
            }
            if (rc != SQLITE_DONE) return failed();
        }
        for (size_t i = 0; i < locations.size(); ++i) {
            const size_t bytes = ids[i].size(), partBytes = size_t(kOrderPart) * 8;
            for (size_t at = 0, part = 0; at == 0 || at < bytes; at += partBytes, ++part) {
                sqlite3_bind_int64(insert.s, 1, locations[i]);
                sqlite3_bind_int(insert.s, 2, sort);
                sqlite3_bind_int64(insert.s, 3, qint64(part));
                sqlite3_bind_blob(insert.s, 4, ids[i].data() + at, int(std::min(partBytes, bytes - at)), SQLITE_STATIC);
                const int step = sqlite3_step(insert.s);
                sqlite3_reset(insert.s);
                if (step != SQLITE_DONE) return failed();
            }
        }
    }
    return true;
}

namespace {
// Runs one statement with its values bound; false with the error.
bool execBound(QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

// The stock kept per branch emptied and marked out of step, with its time:
// the one given, else the one recorded, else the download stamp of the
// settings (files from before it was recorded). Sales synced before a
// download started are in its figures, and so are those marked synced in
// the same millisecond: the download takes its time before it asks for its
// first page, so a sync marked then had its answer (the server had the
// sale) before that page was asked for. A manual sync uploads and then
// downloads at once, often within the millisecond.
bool resetStock(QSqlDatabase &db, const std::optional<QString> &downloaded, QString *error) {
    const QVariant stamp = downloaded ? QVariant(*downloaded) : QVariant(QMetaType(QMetaType::QString));
    return (!downloaded ||
            execBound(db, QStringLiteral("DELETE FROM sell_synced_after_download WHERE at <= ?"), {*downloaded}, error)) &&
           execBound(db, QStringLiteral("DELETE FROM variations_stock"), {}, error) &&
           execBound(db, QStringLiteral("DELETE FROM variations_stock_parts"), {}, error) &&
           execBound(db,
                     QStringLiteral(
                         "INSERT OR REPLACE INTO variations_stock_state (id, downloaded, valid) VALUES (1, "
                         "COALESCE(?, (SELECT downloaded FROM variations_stock_state WHERE id = 1), "
                         "(SELECT value FROM system WHERE key = 'product_last_sync' ORDER BY id LIMIT 1)), 0)"),
                     {stamp}, error);
}
}  // namespace

bool CatalogueQuery::clearDerived(QSqlDatabase db, const QString &downloaded, QString *error) {
    return resetStock(db, downloaded, error) &&
           execBound(db, QStringLiteral("DELETE FROM variations_order_parts"), {}, error) &&
           execBound(db, QStringLiteral("DELETE FROM variations_pairs"), {}, error);
}

bool CatalogueQuery::writeStock(QSqlDatabase db, const std::optional<QString> &downloaded, QString *error) {
    auto exec = [&](const QString &sql, const QVariantList &binds = {}) { return execBound(db, sql, binds, error); };
    // Without a time for the stock nothing is kept: the query works the
    // stock out itself.
    if (!resetStock(db, downloaded, error)) return false;
    QSqlQuery known(db);
    if (!known.exec(QStringLiteral("SELECT downloaded IS NOT NULL FROM variations_stock_state WHERE id = 1")) ||
        !known.next()) {
        *error = known.lastError().text();
        return false;
    }
    if (!known.value(0).toBool()) return true;
    known.finish();
    // Every row in one pass, its stock worked out as the sale tables'
    // triggers do: the server's figure, less what the local lines take where
    // any line is of the variation at the branch. A variation with two stock
    // rows at a branch takes its first one: the rows come in the table's order
    // and then by stock row, and a row already there is kept (a product
    // listed twice at a branch gives the same rows twice).
    if (!exec(QStringLiteral("INSERT OR IGNORE INTO variations_stock (location_id, variation_id, id, stocked, qty, stock) "
                             "SELECT PL.location_id, V.variation_id, V.id, VLD.id IS NOT NULL, VLD.qty_available, "
                             "CASE WHEN VLD.id IS NULL THEN (CASE V.enable_stock WHEN 0 THEN 9999 WHEN 1 THEN 0 END) "
                             "WHEN (PL.location_id, V.variation_id) IN (SELECT S.location_id, SL.variation_id "
                             "FROM sell_lines SL JOIN sell S ON S.id = SL.sell_id) THEN VLD.qty_available - ") +
              DbProvider::stockCount(QStringLiteral("V.variation_id"), QStringLiteral("PL.location_id")) +
              QStringLiteral(" ELSE VLD.qty_available - 0 END "
                             "FROM variations V JOIN product_locations PL ON PL.product_id = V.product_id "
                             "AND typeof(PL.location_id) = 'integer' "
                             "LEFT JOIN variations_location_details VLD ON VLD.variation_id = V.variation_id "
                             "AND VLD.location_id = PL.location_id ORDER BY 1, 2, 3, VLD.id")))
        return false;
    // The rows in stock of each part, counted along the index of them.
    sqlite3 *h = fillHandle(db, error);
    if (!h) return false;
    OwnedStatement inStock, part;
    if (!prepareOwned(h,
                      QStringLiteral("SELECT location_id, id >> 8 FROM variations_stock WHERE stock > 0 "
                                     "ORDER BY location_id, id"),
                      inStock, error) ||
        !prepareOwned(h, QStringLiteral("INSERT INTO variations_stock_parts (location_id, part, n) VALUES (?, ?, ?)"), part,
                      error))
        return false;
    qint64 location = 0, at = 0, n = 0;
    auto put = [&] {
        if (n == 0) return true;
        sqlite3_bind_int64(part.s, 1, location);
        sqlite3_bind_int64(part.s, 2, at);
        sqlite3_bind_int64(part.s, 3, n);
        const int rc = sqlite3_step(part.s);
        sqlite3_reset(part.s);
        return rc == SQLITE_DONE || sqliteFailed(h, error);
    };
    int rc;
    while ((rc = sqlite3_step(inStock.s)) == SQLITE_ROW) {
        const qint64 rowLocation = sqlite3_column_int64(inStock.s, 0), rowPart = sqlite3_column_int64(inStock.s, 1);
        if (n && rowLocation == location && rowPart == at) {
            ++n;
            continue;
        }
        if (!put()) return false;
        location = rowLocation;
        at = rowPart;
        n = 1;
    }
    if (rc != SQLITE_DONE) return sqliteFailed(h, error);
    return put() && exec(QStringLiteral("UPDATE variations_stock_state SET valid = 1"));
}

bool CatalogueQuery::writePairs(QSqlDatabase db, QString *error) {
    sqlite3 *h = fillHandle(db, error);
    if (!h) return false;
    auto prepare = [&](const char *sql, OwnedStatement &st) { return prepareOwned(h, QString::fromLatin1(sql), st, error); };
    // Each pair of folded letters with the ids that hold it, ascending, as
    // the varint differences stored: the rows are read in id order, so each
    // id goes at the end of its pairs' lists (once per pair). The pairs of
    // two ASCII characters are found by index, any other by hash.
    struct Ids {
        std::string bytes;
        qint64 last = 0;
        void add(qint64 id) {
            if (!bytes.empty() && id == last) return;  // the row's pair seen already
            quint64 delta = quint64(id - last);
            last = id;
            do {
                unsigned char byte = delta & 0x7F;
                delta >>= 7;
                if (delta) byte |= 0x80;
                bytes.push_back(char(byte));
            } while (delta);
        }
    };
    std::vector<Ids> ascii(128 * 128);
    std::unordered_map<quint64, Ids> others;
    {
        OwnedStatement read;
        if (!prepare("SELECT id, display_name, sub_sku FROM variations ORDER BY id", read)) return false;
        int rc;
        while ((rc = sqlite3_step(read.s)) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(read.s, 0);
            for (int col = 1; col <= 2; ++col) {
                if (sqlite3_column_type(read.s, col) == SQLITE_NULL) continue;
                const auto *t = sqlite3_column_text(read.s, col);
                const int n = sqlite3_column_bytes(read.s, col);
                char32_t before = 0;
                bool first = true;
                for (int i = 0; i < n;) {
                    // One character of the UTF-8 text (as SQLite reads it).
                    char32_t c = t[i++];
                    if (c >= 0xC0) {
                        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                        c &= (0x3F >> more);
                        for (int k = 0; k < more && i < n && (t[i] & 0xC0) == 0x80; ++k) c = (c << 6) | (t[i++] & 0x3F);
                    }
                    const char32_t f = folded(c);
                    if (!first) {
                        if (before < 128 && f < 128) ascii[before * 128 + f].add(id);
                        else others[quint64(before) << 32 | f].add(id);
                    }
                    before = f;
                    first = false;
                }
            }
        }
        if (rc != SQLITE_DONE) return sqliteFailed(h, error);
    }
    OwnedStatement clear, insert;
    if (!prepare("DELETE FROM variations_pairs", clear) ||
        !prepare("INSERT INTO variations_pairs (pair, ids) VALUES (?, ?)", insert))
        return false;
    if (sqlite3_step(clear.s) != SQLITE_DONE) return sqliteFailed(h, error);
    auto put = [&](const std::string &pair, const std::string &ids) {
        sqlite3_bind_text(insert.s, 1, pair.data(), int(pair.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert.s, 2, ids.data(), int(ids.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(insert.s);
        sqlite3_reset(insert.s);
        return rc == SQLITE_DONE || sqliteFailed(h, error);
    };
    for (size_t at = 0; at < ascii.size(); ++at)
        if (!ascii[at].bytes.empty() && !put(pairText(char32_t(at / 128), char32_t(at % 128)), ascii[at].bytes)) return false;
    for (const auto &[pair, ids] : others)
        if (!put(pairText(char32_t(pair >> 32), char32_t(pair & 0xFFFFFFFF)), ids.bytes)) return false;
    return put(std::string(), std::string());
}

void CatalogueQuery::forgetPositions() {
    for (auto &[name, c] : g_connections) c.forgetDerived();
}
