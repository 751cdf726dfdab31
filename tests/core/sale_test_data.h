#pragma once
// Test data for the sale tables: catalogue rows written straight into the
// current user's file, and sales built the way the savers build them.
#include "json.h"
#include "models/database.h"
#include "models/payment_database.h"
#include "models/sale_store.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/system.h"
#include <QSqlQuery>
#include <QVariantList>
#include <functional>

namespace saletest {

inline bool exec(const QString &sql, const QVariantList &binds = {}) {
    QSqlQuery q(DbProvider().database());
    if (!q.prepare(sql)) return false;
    for (const QVariant &v : binds) q.addBindValue(v);
    return q.exec();
}

inline QVariant scalar(const QString &sql, const QVariantList &binds = {}) {
    QSqlQuery q(DbProvider().database());
    q.prepare(sql);
    for (const QVariant &v : binds) q.addBindValue(v);
    if (!q.exec() || !q.next()) return {};
    return q.value(0);
}

inline bool addVariation(int productId, int variationId, const QString &name, int enableStock, double incTax = 115.0,
                         double defaultPrice = 100.0, const QString &subSku = QString()) {
    return exec("INSERT INTO variations (product_id, variation_id, product_name, display_name, sub_sku, type, "
                "enable_stock, default_sell_price, sell_price_inc_tax) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {productId, variationId, name, name, subSku.isEmpty() ? QString("SKU%1").arg(variationId) : subSku,
                 "single", enableStock, defaultPrice, incTax});
}

inline bool addStock(int productId, int variationId, int locationId, double qty) {
    return exec("INSERT INTO variations_location_details (product_id, variation_id, location_id, qty_available) "
                "VALUES (?, ?, ?, ?)",
                {productId, variationId, locationId, qty});
}

// Taxes as the settings download stores them.
inline void storeTaxes() {
    System().insert("tax", R"([{"id":2,"name":"VAT 15","amount":15},{"id":3,"name":"GST","amount":"5"}])");
}

// A cart product map as the catalogue query gives it.
// The route the sales are sent to.
inline const QString kSells = QStringLiteral("/connector/api/sell");

// The stored row of a sale.
inline Json sellRow(qint64 id) { return (*SellDatabase().getSellBySellId(id))[0]; }

inline Json product(int productId, int variationId, const Json &taxId = nullptr, const Json &unitPrice = 100.0) {
    return Json{{"variation_id", variationId}, {"product_id", productId}, {"tax_rate_id", taxId},
                {"discount_type", nullptr},    {"quantity", nullptr},     {"discount_amount", nullptr},
                {"stock_available", 10},       {"display_name", "P"},     {"product_image_url", ""},
                {"enable_stock", 1},           {"unit_price", unitPrice}};
}

struct SaleSpec {
    qint64 locationId = 1;
    std::optional<qint64> contactId = 1;
    QString date = "2026-03-04 10:05:00.000";
    QString invoiceNo = "1_2026341005";
    QString status = "final";
    int isQuotation = 0;
    std::optional<qint64> taxId = 0;
    double discount = 5.0;
    double invoiceAmount = 230.0;
    std::optional<double> changeReturn;
};

// The sale row as a saver makes it (fixed discount, nothing pending).
inline SaleRecord saleOf(const SaleSpec &s = SaleSpec{}) {
    SaleRecord sale = SaleRecord::made(s.contactId, *Decimal::fromDouble(s.discount), QStringLiteral("fixed"),
                                       Money::fromDouble(s.invoiceAmount), s.invoiceNo, s.isQuotation, s.locationId,
                                       Money::fromDouble(0.0), s.status, s.taxId, s.date);
    if (s.changeReturn) sale.changeReturn = Money::fromDouble(*s.changeReturn, SaleTotals::storedPriceDecimals());
    return sale;
}

// Stores the sale row through the sale store; the new id (0 on failure).
inline qint64 storeSale(const SaleSpec &s = SaleSpec{}) {
    auto id = SaleStore::insert(saleOf(s));
    return id ? *id : 0;
}

// The stored sale with its lines and payment lines.
inline SaleRecord loaded(qint64 id) { return **SaleStore::load(id); }

// A payment line as a screen makes it.
inline SalePaymentRecord paid(const QString &method, double amount) {
    return SalePaymentRecord::of(method, Money::fromDouble(amount, SaleTotals::storedPriceDecimals()), QString());
}

// The request bodies of a stored sale, as its upload sends them.
inline Json createBodyOf(qint64 id) { return Sell::createBody(loaded(id)); }
inline Json updateBodyOf(qint64 id) { return Sell::updateBody(loaded(id)); }

// An edit of a stored sale as the checkout saves one: its row as stored with
// what `change` alters, no line charged, the payment lines `change` adds.
inline SaleSave editOf(qint64 id, const std::function<void(SaleRecord &)> &change = {}) {
    SaleRecord sale = loaded(id);
    sale.lines.clear();
    sale.payments.clear();
    if (change) change(sale);
    SaleSave save;
    save.sellId = id;
    save.sale = std::move(sale);
    return save;
}

// Cart product maps, each with its "quantity" (none: 0), as the lines a
// save charges.
inline QList<SaleLineRecord> chargedLines(const Json &products) {
    QList<SaleDraftLine> drafts;
    for (const Json &product : products) {
        SaleDraftLine d = SaleDraftLine::of(product);
        d.quantity = Decimal::fromJson(jsonMember(product, "quantity")).value_or(Decimal{});
        drafts << d;
    }
    return Sell::chargedLines(drafts);
}

// A line of a sale (completed unless said otherwise), priced as addToCart prices.
inline qint64 addItemLine(std::optional<qint64> sellId, const Json &item, double qty, int isCompleted = 1) {
    const SaleLineRecord line = SaleLineRecord::charged(item, *Decimal::fromDouble(qty), System().get("tax"));
    if (!line.variationId) return -1;
    auto r = SaleStore::insertLine(line, sellId, isCompleted);
    return r ? *r : -1;
}
inline qint64 addLine(qint64 sellId, int productId, int variationId, double qty, int isCompleted = 1) {
    return addItemLine(sellId, product(productId, variationId), qty, isCompleted);
}

inline Json all(const QString &table) {
    auto r = saledb::select("SELECT * FROM " + table + " ORDER BY id");
    return r ? *r : Json(nullptr);
}

}  // namespace saletest
