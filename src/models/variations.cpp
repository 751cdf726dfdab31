#include "variations.h"
#include "apis/variations_api.h"
#include "locale/my_localizations.h"
#include "models/staging.h"
#include "models/system.h"
#include <QCoroSignal>
#include <QDebug>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <map>
#include <memory>

namespace {

// Columns of "variations" after its id, in the order they are written.
const QStringList &variationColumns() {
    static const QStringList cols{
        "product_id", "variation_id", "product_name", "product_variation_name", "variation_name",
        "display_name", "sku", "sub_sku", "type", "enable_stock", "brand_id", "unit_id", "category_id",
        "sub_category_id", "tax_id", "default_sell_price", "sell_price_inc_tax", "product_image_url",
        "selling_price_group", "product_description"};
    return cols;
}

const char *const kStockColumns = "product_id, variation_id, location_id, qty_available";
const char *const kLocationColumns = "product_id, location_id";
const char *const kTables[] = {"variations", "variations_location_details", "product_locations"};


QVariant nullValue() { return QVariant(QMetaType(QMetaType::Int)); }

// A JSON value as the value bound for its column: numbers and texts as they
// arrive (the REAL and INTEGER columns turn numeric texts into numbers).
QVariant sqlValue(const Json &v) {
    switch (v.type()) {
    case Json::value_t::null: return nullValue();
    case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: return QVariant::fromValue(v.get<qint64>());
    case Json::value_t::number_unsigned: return QVariant::fromValue(qint64(v.get<quint64>()));
    case Json::value_t::number_float: return v.get<double>();
    case Json::value_t::string: return qs(v.get<std::string>());
    default: return qs(v.dump());
    }
}

const Json &member(const Json &obj, const char *key) {
    static const Json none;
    auto it = obj.find(key);
    return it == obj.end() ? none : *it;
}

Json jsonValue(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return nullptr;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QByteArray: return v.toByteArray().toStdString();
    default: return ss(v.toString());
    }
}

std::optional<double> quantity(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    bool ok = false;
    const double d = qs(v.get<std::string>()).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Why a variation record cannot be stored (empty when it can).
QString recordProblem(const Json &r) {
    if (!r.is_object()) return QStringLiteral("not an object");
    if (!member(r, "product_name").is_string()) return QStringLiteral("product_name is not a text");
    for (const char *list : {"selling_price_group", "product_locations", "variation_location_details"})
        if (!member(r, list).is_array()) return QStringLiteral("%1 is not a list").arg(list);
    for (const Json &g : r["selling_price_group"])
        if (!g.is_object()) return QStringLiteral("a selling_price_group entry is not an object");
    for (const Json &d : r["variation_location_details"])
        if (!d.is_object() || !quantity(member(d, "qty_available")))
            return QStringLiteral("a qty_available is not a number");
    return {};
}

bool exec(QSqlQuery &q, QString *error) {
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
}

bool exec(QSqlDatabase &db, const QString &sql, QString *error) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    *error = q.lastError().text();
    return false;
}

// Runs the work in one transaction: committed when it succeeds, else rolled back.
bool inTransaction(QSqlDatabase &db, QString *error, const std::function<bool()> &work) {
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    if (!work()) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// The staging copies of the three tables for one download, on the
// connection that the download writes to.
class Staging {
public:
    explicit Staging(QSqlDatabase db)
        : db_(db), tables_(std::move(db), {kTables[0], kTables[1], kTables[2]}) {}

    bool create(QString *error) { return tables_.create(error); }

    // One page in one transaction: each record's product_locations rows (for
    // the first record of a product on this page), its stock rows and its row.
    bool writePage(const Json &products, int pageNo, QString *error) {
        int index = 0;
        for (const Json &r : products) {
            ++index;
            const QString problem = recordProblem(r);
            if (!problem.isEmpty()) {
                qWarning().noquote() << "Catalogue record" << index << "of page" << pageNo << "rejected:" << problem;
                *error = translate(QStringLiteral("server_reply_unreadable"));
                return false;
            }
        }
        if (inTransaction(db_, error, [&] { return insertPage(products, error); })) return true;
        qWarning().noquote() << "Catalogue page" << pageNo << "cannot be staged:" << *error;
        *error = translate(QStringLiteral("local_database_error"));
        return false;
    }

    // Replaces the three catalogue tables with the staged rows, in one transaction.
    bool publish(QString *error) {
        return tables_.publish({{"variations", variationColumns().join(", ")},
                                {"variations_location_details", kStockColumns},
                                {"product_locations", kLocationColumns}},
                               error, DbProvider::searchIndexPause(), DbProvider::searchIndexRefill());
    }

private:
    bool insertPage(const Json &products, QString *error) {
        QSqlQuery location(db_), stock(db_), variation(db_);
        location.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?)")
                             .arg(StagingTables::copyOf("product_locations"), kLocationColumns));
        stock.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?)")
                          .arg(StagingTables::copyOf("variations_location_details"), kStockColumns));
        QStringList marks;
        for (int i = 0; i < variationColumns().size(); ++i) marks << "?";
        variation.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(StagingTables::copyOf("variations"), variationColumns().join(", "), marks.join(", ")));
        QSet<QString> productsSeen;  // product ids of this page, by their JSON text
        int locationsWithoutId = 0;
        for (const Json &r : products) {
            const Json &productId = member(r, "product_id");
            const QString productKey = qs(productId.dump());
            if (!productsSeen.contains(productKey)) {
                for (const Json &l : r["product_locations"]) {
                    // Only the branch id is read: an entry without one names no
                    // branch and is left out, the rest of the record is kept.
                    if (!l.is_object() || member(l, "id").is_null()) {
                        ++locationsWithoutId;
                        continue;
                    }
                    location.bindValue(0, sqlValue(productId));
                    location.bindValue(1, sqlValue(l["id"]));
                    if (!exec(location, error)) return false;
                }
            }
            productsSeen.insert(productKey);
            for (const Json &d : r["variation_location_details"]) {
                stock.bindValue(0, sqlValue(member(d, "product_id")));
                stock.bindValue(1, sqlValue(member(d, "variation_id")));
                stock.bindValue(2, sqlValue(member(d, "location_id")));
                stock.bindValue(3, *quantity(member(d, "qty_available")));
                if (!exec(stock, error)) return false;
            }
            static const std::vector<std::string> keys = [] {
                std::vector<std::string> k;
                for (const QString &c : variationColumns()) k.push_back(c.toStdString());
                return k;
            }();
            for (int col = 0; col < int(keys.size()); ++col) {
                const std::string &key = keys[size_t(col)];
                QVariant v;
                if (key == "display_name") v = Variations::displayName(r);
                else if (key == "selling_price_group") {
                    auto text = Variations::sellingPriceGroupText(r);
                    v = text ? QVariant(*text) : nullValue();
                } else v = sqlValue(member(r, key.c_str()));
                variation.bindValue(col, v);
            }
            if (!exec(variation, error)) return false;
        }
        if (locationsWithoutId)
            qWarning().noquote() << "Catalogue: skipped" << locationsWithoutId << "product location(s) without an id";
        return true;
    }

    QSqlDatabase db_;
    StagingTables tables_;
};

// The download in progress; later callers wait for its outcome.
class RunningDownload : public QObject {
    Q_OBJECT
public:
    Outcome outcome;
signals:
    void finished();
};

// The running download of each user (by database): a refresh joins only a
// download of its own user.
std::map<std::optional<int>, std::shared_ptr<RunningDownload>> g_running;

const QString kUserChanged = QStringLiteral("The catalogue download was stopped: the signed-in user changed");

}  // namespace

QString Variations::displayName(const Json &record) {
    auto text = [&](const char *key) {
        const Json &v = member(record, key);
        return v.is_string() ? qs(v.get<std::string>()) : qs(v.dump());
    };
    return text("product_name") + " " + text("product_variation_name") + "  " + text("variation_name");
}

std::optional<QString> Variations::sellingPriceGroupText(const Json &record) {
    const Json &groups = member(record, "selling_price_group");
    if (!groups.is_array() || groups.empty()) return std::nullopt;
    Json list = Json::array();
    for (const Json &g : groups) list.push_back(Json{{"key", member(g, "price_group_id")}, {"value", member(g, "price_inc_tax")}});
    return qs(list.dump());
}

QString Variations::likeLiteral(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

QCoro::Task<Outcome> Variations::refresh() {
    const std::optional<int> user = currentUserId();
    if (auto it = g_running.find(user); it != g_running.end()) {
        const std::shared_ptr<RunningDownload> running = it->second;
        co_await qCoro(running.get(), &RunningDownload::finished);
        co_return running->outcome;
    }
    const auto running = std::make_shared<RunningDownload>();
    g_running[user] = running;
    Outcome outcome = co_await store();
    running->outcome = outcome;
    g_running.erase(user);
    emit running->finished();
    co_return outcome;
}

QCoro::Task<Outcome> Variations::store() {
    // The whole download belongs to the user (and file) current when it
    // started. When another user signs in meanwhile it stops: its pages would
    // be asked for with that user's token and written into this file.
    const std::optional<int> owner = currentUserId();
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) {
        qWarning().noquote() << "The local database cannot be opened:" << DbProvider::lastError();
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    Staging staging(db);
    QString error;
    if (!staging.create(&error)) {
        qWarning().noquote() << "Cannot prepare the catalogue download:" << error;
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    VariationsApi api;
    QString address = api.firstPage();
    for (int pageNo = 1;; ++pageNo) {
        if (currentUserId() != owner) co_return Outcome::failed(kUserChanged);
        VariationsApi::PageResult result = co_await api.get(address);
        if (currentUserId() != owner) {
            qInfo().noquote() << "Catalogue download stopped at page" << pageNo << ": the signed-in user changed";
            co_return Outcome::failed(kUserChanged);
        }
        if (!result.outcome.ok) {
            qWarning().noquote() << "Catalogue download failed at page" << pageNo << ":" << result.outcome.error;
            co_return result.outcome;
        }
        if (!db.isOpen()) {
            qWarning().noquote() << "The local database was closed during the catalogue download";
            co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
        }
        if (!staging.writePage(result.page["products"], pageNo, &error)) co_return Outcome::failed(error);
        const Json &next = result.page["nextLink"];
        if (next.is_null()) break;
        address = VariationsApi::pageAddress(qs(next.get<std::string>()), QUrl(address)).toString();
    }
    if (!staging.publish(&error)) {
        qWarning().noquote() << "Catalogue not replaced:" << error;
        co_return Outcome::failed(translate(QStringLiteral("local_database_error")));
    }
    co_return Outcome::success();
}

bool Variations::deleteVariationDetails() {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return false;
    QString error;
    return inTransaction(db, &error, [&] {
        for (const char *table : kTables)
            if (!exec(db, QStringLiteral("DELETE FROM %1").arg(table), &error)) return false;
        return true;
    });
}

int Variations::checkProductTable() {
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) return -1;
    QSqlQuery q(db);
    if (!q.exec("SELECT count(*) FROM variations") || !q.next()) return -1;
    return q.value(0).toInt();
}

Variations::Page Variations::get(int locationId, int page, const QString &searchTerm, const VariationFilter &filter) {
    Page out;
    const std::optional<QString> lastSync = System().getProductLastSync();
    if (!lastSync) {
        out.outcome = Outcome::failed(QStringLiteral("No catalogue download is recorded"));
        return out;
    }
    QSqlDatabase db = dbProvider.database();
    if (!db.isOpen()) {
        out.outcome = Outcome::failed(QStringLiteral("The local database cannot be opened: %1").arg(DbProvider::lastError()));
        return out;
    }
    // One row per variation of a product sold at the branch (however often
    // product_locations lists the pair), with the stock left there: the
    // server's figure less what this client has in open cart lines or sold
    // there since the last download (quotations take no stock). Without a
    // stock row: 9999 when stock is not tracked, 0 when it is.
    // The rows of the page are chosen first, by id and sort keys only, and
    // the stock is worked out for those ten (for every candidate only when
    // the page keeps rows in stock).
    const QString stockJoin = QStringLiteral(
        " LEFT JOIN variations_location_details VLD ON VLD.id = (SELECT D.id FROM variations_location_details D "
        "WHERE D.variation_id = V.variation_id AND D.location_id = ? ORDER BY D.id LIMIT 1)");
    const QString stock = QStringLiteral(
        "CASE WHEN VLD.id IS NULL THEN (CASE V.enable_stock WHEN 0 THEN 9999 WHEN 1 THEN 0 END) "
        "ELSE VLD.qty_available - COALESCE((SELECT SUM(SL.quantity) FROM sell_lines SL "
        "JOIN sell S ON S.id = SL.sell_id WHERE SL.variation_id = V.variation_id AND S.location_id = ? "
        "AND S.is_quotation = 0 AND (SL.is_completed = 0 OR S.transaction_date > ?)), 0) END");
    const QVariantList stockJoinBinds{locationId};
    const QVariantList stockBinds{locationId, *lastSync};
    QString sql = QStringLiteral("SELECT V.id FROM variations V");
    QVariantList binds;
    if (filter.inStock) {
        sql += stockJoin;
        binds << stockJoinBinds;
    }
    sql += QStringLiteral(" WHERE EXISTS (SELECT 1 FROM product_locations PL WHERE PL.product_id = V.product_id "
                          "AND PL.location_id = ?)");
    binds << locationId;
    auto idFilter = [&](const std::optional<int> &id, const char *column) {
        if (!id || *id == 0) return;
        sql += QStringLiteral(" AND V.%1 = ?").arg(column);
        binds << *id;
    };
    idFilter(filter.brandId, "brand_id");
    idFilter(filter.categoryId, "category_id");
    idFilter(filter.subCategoryId, "sub_category_id");
    if (!searchTerm.isEmpty()) {
        // The text is looked for as typed: "%", "_" and "\" are no wildcards.
        const QString pattern = "%" + likeLiteral(searchTerm) + "%";
        // The trigram index narrows the rows to those holding the longest
        // part of the term without "%" or "_" (ignoring case more widely
        // than LIKE does; an ESCAPE clause would keep the index out); LIKE
        // then decides. A term without three such letters in a row reads the table.
        static const QRegularExpression wildcards(QStringLiteral("[%_]"));
        QString run;
        for (const QString &part : searchTerm.split(wildcards))
            if (part.size() > run.size()) run = part;
        if (run.size() >= 3) {
            sql += " AND V.id IN (SELECT rowid FROM variations_search WHERE display_name LIKE ? "
                   "UNION SELECT rowid FROM variations_search WHERE sub_sku LIKE ?)";
            binds << "%" + run + "%" << "%" + run + "%";
        }
        sql += " AND (V.display_name LIKE ? ESCAPE '\\' OR V.sub_sku LIKE ? ESCAPE '\\')";
        binds << pattern << pattern;
    }
    if (filter.barcode) {
        sql += " AND V.sub_sku LIKE ? ESCAPE '\\'";
        binds << likeLiteral(*filter.barcode);
    }
    if (filter.inStock) {
        sql += " AND (" + stock + ") > 0";
        binds << stockBinds;
    }
    QStringList order;
    auto direction = [](const std::optional<int> &d) -> QString {
        if (d == 0) return QStringLiteral(" ASC");
        if (d == 1) return QStringLiteral(" DESC");
        return {};
    };
    if (!direction(filter.byAlphabets).isEmpty()) order << "V.product_name" + direction(filter.byAlphabets);
    if (!direction(filter.byPrice).isEmpty()) order << "V.sell_price_inc_tax" + direction(filter.byPrice);
    order << "V.id ASC";
    sql += " ORDER BY " + order.join(", ") + " LIMIT ? OFFSET ?";
    binds << pageSize << qMax(0, (page - 1) * pageSize);
    sql = "SELECT V.*, " + stock + " AS stock_available FROM (" + sql + ") AS P JOIN variations V ON V.id = P.id" +
          stockJoin + " ORDER BY " + order.join(", ");
    binds = stockBinds + binds + stockJoinBinds;

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        out.outcome = Outcome::failed(q.lastError().text());
        return out;
    }
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec()) {
        qWarning().noquote() << "Catalogue query failed:" << q.lastError().text();
        out.outcome = Outcome::failed(q.lastError().text());
        return out;
    }
    const QSqlRecord record = q.record();
    QList<std::string> names;
    for (int i = 0; i < record.count(); ++i) names << ss(record.fieldName(i));
    while (q.next()) {
        Json row = Json::object();
        for (int i = 0; i < names.size(); ++i) row[names[i]] = jsonValue(q.value(i));
        out.rows.push_back(std::move(row));
    }
    return out;
}

#include "variations.moc"
