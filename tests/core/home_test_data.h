#pragma once
// Local sales and settings for the home dashboard's tests: sales with their
// payment lines written as the savers write them, the business record and
// the payment-method list as the settings download stores them.
#include "sale_test_data.h"
#include "test_backend.h"
#include <QList>

namespace hometest {

// A fault switch answering the status (with a JSON error body) that many times (-1: always).
inline backend::Override failing(int status, int times = -1) {
    backend::Override o;
    o.status = status;
    o.body = backend::Override::Body::Json;
    o.json = backend::Json{{"message", "Server Error"}};
    o.times = times;
    return o;
}

struct Pay {
    QString method;
    double amount = 0;
    int isReturn = 0;
};

struct SaleRow {
    double invoice = 0;
    double pending = 0;
    QList<Pay> payments;
    int isQuotation = 0;
    QString status = QStringLiteral("final");
    int synced = 1;
};

// Stores the sale with one completed line and its payment lines; the local id (0 on failure).
inline qint64 addSale(const SaleRow &row) {
    static int serial = 0;
    const QString invoiceNo = QStringLiteral("1_20260304%1").arg(++serial);
    const auto id = SaleStore::insert(SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(row.invoice),
                                                       invoiceNo, row.isQuotation, 1, Money::fromDouble(row.pending),
                                                       row.status, 0, QStringLiteral("2026-03-04 10:05:00.000")));
    if (!id) return 0;
    if (!SellDatabase().updateSells(*id, Json{{"is_synced", row.synced}})) return 0;
    // one line of the sale's amount, so a server works out the same total
    saletest::addItemLine(*id, saletest::product(10, 100, nullptr, row.invoice), 1);
    for (const Pay &p : row.payments) {
        const Json line{{"sell_id", *id}, {"method", ss(p.method)}, {"amount", p.amount}, {"note", ""},
                        {"account_id", nullptr}, {"is_return", p.isReturn}};
        if (!PaymentDatabase().store(line)) return 0;
    }
    return *id;
}

// The business record (currency "€" and the two precisions) and the
// payment-method list of the settings store.
inline void storeSettings(const Json &paymentMethods, std::optional<int> currencyPrecision = 2,
                          std::optional<int> quantityPrecision = 2) {
    Json business{{"id", 1}, {"name", "Tillvoro Test Shop"}, {"currency", Json{{"symbol", "€"}, {"code", "EUR"}}}};
    if (currencyPrecision) business["currency_precision"] = *currencyPrecision;
    if (quantityPrecision) business["quantity_precision"] = *quantityPrecision;
    System().replace("business", {System::Row{std::nullopt, dumpJson(Json::array({business}))}});
    System().replace("payment_methods", {System::Row{std::nullopt, dumpJson(paymentMethods)}});
}

// The stored order of the methods: card before cash, a method that nobody
// paid with, card listed twice.
inline Json fixtureMethods() {
    return Json::array({Json{{"card", "Card"}}, Json{{"cash", "Cash"}}, Json{{"cheque", "Cheque"}},
                        Json{{"custom_pay_1", "Mobile Wallet"}}, Json{{"card", "Card (terminal 2)"}}});
}

// Four sales and a quotation:
// - 100.00 paid 60 cash + 40 card, 5 cash given back;
// - 50.00 on credit (pending), nothing paid;
// - 30.00 paid with a method outside the eight (a gift card);
// - 20.00 paid by card, not yet uploaded;
// - a quotation of 999.00 "paid" 999 cash, counted nowhere.
// Count 4; sales 200.00; paid 95 + 0 + 30 + 20 = 145.00; due 50.00;
// summary rows Card 60, Cash 60, Card (terminal 2) 60.
inline void storeFixtureSales() {
    addSale({100, 0, {{"cash", 60}, {"card", 40}, {"cash", 5, 1}}});
    addSale({50, 50, {}, 0, QStringLiteral("pending")});
    addSale({30, 0, {{"gift_card", 30}}});
    addSale({20, 0, {{"card", 20}}, 0, QStringLiteral("final"), 0});
    addSale({999, 999, {{"cash", 999}}, 1});
}

}  // namespace hometest
