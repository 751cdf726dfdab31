#pragma once
// Receipts to build: the business settings as the settings download stores
// them (from the test back end), a customer, catalogue rows and a sale with
// lines and payment lines written as the savers write them.
#include "apis/system.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "sale_test_data.h"
#include "test_env.h"
#include <QCoroTask>
#include <QStringList>

namespace receipttest {

// Business, branches and taxes downloaded from the back end (symbol "€",
// "VAT : " DE123456789; taxes 1 VAT 19%, 2 VAT 7%, 3 Service 5%, 4 Deposit 12.5%).
inline bool storeSettings() {
    const Json business = QCoro::waitFor(Business().get());
    const Json branches = QCoro::waitFor(Location().get());
    const Json taxes = QCoro::waitFor(Tax().get());
    return !business.empty() && !branches.empty() && !taxes.empty();
}

inline bool storeCustomer(qint64 id, const QString &name, const Json &extra = Json::object()) {
    Json row{{"id", id},          {"name", ss(name)},          {"city", "Berlin"},     {"state", "Berlin"},
             {"country", "Germany"}, {"address_line_1", "Torstrasse 1"}, {"address_line_2", nullptr},
             {"zip_code", "10119"}, {"mobile", "+49 151 2345678"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return Contact().insertContact(row).ok;
}

// A fresh client with the demo user signed in, the business settings, one
// customer and the English texts.
inline bool prepare(qint64 customerId, const QString &customerName) {
    if (!TestEnv::start() || !storeSettings() || !storeCustomer(customerId, customerName)) return false;
    AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
    return true;
}

struct Line {
    double quantity = 1;
    Json unitPrice = 10.0;
    Json discount = 0.0;
    QString discountType = "fixed";
    Json taxId = nullptr;
    int variationId = 0;  // 0: a variation of its own, added to the catalogue
    QString name;         // of that variation
};

// "quantity x price [discount fixed|percentage] [@tax id]" per line, ";"
// between lines: "3x10 1 fixed @2; 1x5".
inline QList<Line> linesOf(const QString &layout) {
    QList<Line> out;
    for (const QString &part : layout.split(';', Qt::SkipEmptyParts)) {
        Line l;
        QStringList words = part.simplified().split(' ');
        const QStringList qp = words.takeFirst().split('x');
        l.quantity = qp.value(0).toDouble();
        l.unitPrice = qp.value(1).toDouble();
        for (const QString &w : words) {
            if (w.startsWith('@')) l.taxId = w.mid(1).toInt();
            else if (w == "fixed" || w == "percentage") l.discountType = w;
            else l.discount = w.toDouble();
        }
        out << l;
    }
    return out;
}

struct ReceiptPayment {
    QString method;
    double amount = 0;
    int isReturn = 0;
};

// "method amount [return]" per payment line, ";" between lines.
inline QList<ReceiptPayment> paymentsOf(const QString &layout) {
    QList<ReceiptPayment> out;
    for (const QString &part : layout.split(';', Qt::SkipEmptyParts)) {
        const QStringList w = part.simplified().split(' ');
        out << ReceiptPayment{w.value(0), w.value(1).toDouble(), w.value(2) == "return" ? 1 : 0};
    }
    return out;
}

struct Sale {
    QString invoiceNo = "1_2026341005";
    QString date = "2026-03-04 10:05:00.000";
    Json contactId = 7;
    qint64 locationId = 1;
    QString discountType = "fixed";
    Json discount = 0.0;
    Json taxId = nullptr;
    Json shipping = nullptr;  // NULL as the POS screen stores it
    QList<Line> lines;
    QList<ReceiptPayment> payments;
};

// Stores the sale, its catalogue rows, lines and payment lines; the sale id (0 on failure).
inline qint64 storeSale(const Sale &s) {
    const double amount = 0;  // the receipt works its totals out from the lines
    SaleRecord sale = SaleRecord::made(jsonIntOf(s.contactId), Decimal::fromJson(s.discount).value_or(Decimal{}),
                                       s.discountType, Money::fromDouble(amount), s.invoiceNo, 0, s.locationId,
                                       Money::fromDouble(0.0), "final", jsonIntOf(s.taxId), s.date);
    sale.shippingCharges = Money::fromJson(s.shipping, SaleTotals::storedPriceDecimals());
    const auto id = SaleStore::insert(sale);
    if (!id) return 0;
    static int nextVariation = 5000;
    for (const Line &l : s.lines) {
        int variation = l.variationId;
        if (!variation) {
            variation = ++nextVariation;
            const QString name = l.name.isEmpty() ? QString("Item %1").arg(variation) : l.name;
            if (!saletest::addVariation(variation, variation, name, 0)) return 0;
        }
        const Json line{{"sell_id", *id},          {"product_id", variation},  {"variation_id", variation},
                        {"quantity", l.quantity},  {"unit_price", l.unitPrice}, {"tax_rate_id", l.taxId},
                        {"discount_amount", l.discount}, {"discount_type", ss(l.discountType)}, {"note", ""},
                        {"is_completed", 1}};
        if (!SellDatabase().store(line)) return 0;
    }
    for (const ReceiptPayment &p : s.payments)
        if (!PaymentDatabase().store(Json{{"sell_id", *id}, {"method", ss(p.method)}, {"amount", p.amount},
                                          {"note", ""}, {"account_id", nullptr}, {"is_return", p.isReturn}}))
            return 0;
    return *id;
}

// The two-column rows of a receipt as "left|right" plain texts, one a line.
inline QString rowsOf(const QString &html) {
    static const QRegularExpression row(
        "<div class=\"flex-box\"><p class=\"[^\"]*\">(.*?)</p><p class=\"width-50 text-right\">(.*?)</p></div>");
    static const QRegularExpression tag("<[^>]*>");
    auto plain = [](QString s) {
        s.remove(tag);
        s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'").replace("&amp;", "&");
        return s.simplified();
    };
    QStringList out;
    for (auto it = row.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out << plain(m.captured(1)) + "|" + plain(m.captured(2));
    }
    return out.join('\n');
}

}  // namespace receipttest
