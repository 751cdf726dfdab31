#include "sale_record.h"
#include "models/sale_totals.h"
#include "models/sell_database.h"

namespace {
std::optional<qint64> idOfRecord(const Json &row, const char *key) { return jsonInt(row, key); }

std::optional<QString> textOfRecord(const Json &row, const char *key) { return jsonTextOf(jsonMember(row, key)); }

std::optional<Money> moneyOfRecord(const Json &row, const char *key, int decimals) {
    return Money::fromJson(jsonMember(row, key), decimals);
}

std::optional<Decimal> decimalOfRecord(const Json &row, const char *key) {
    return Decimal::fromJson(jsonMember(row, key));
}

SaleLineRecord lineOf(const Json &row) {
    SaleLineRecord l;
    l.productId = idOfRecord(row, "product_id");
    l.variationId = idOfRecord(row, "variation_id");
    l.quantity = decimalOfRecord(row, "quantity");
    l.unitPrice = moneyOfRecord(row, "unit_price", SaleTotals::storedPriceDecimals());
    l.taxRateId = idOfRecord(row, "tax_rate_id");
    l.discountAmount = decimalOfRecord(row, "discount_amount");
    l.discountType = textOfRecord(row, "discount_type");
    l.note = textOfRecord(row, "note");
    return l;
}

SalePaymentRecord paymentOf(const Json &row) {
    SalePaymentRecord p;
    p.id = idOfRecord(row, "id").value_or(0);
    p.sellId = idOfRecord(row, "sell_id");
    p.paymentId = idOfRecord(row, "payment_id");
    p.method = textOfRecord(row, "method");
    p.amount = moneyOfRecord(row, "amount", SaleTotals::unitPriceDecimals());
    p.note = textOfRecord(row, "note");
    p.accountId = idOfRecord(row, "account_id");
    p.isReturn = idOfRecord(row, "is_return");
    return p;
}
// The record's values as the column maps carry them: nothing as NULL,
// figures as JSON numbers that spell them exactly.
Json columnOf(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }
Json columnOf(const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); }
Json columnOf(const std::optional<Money> &v) { return v ? v->toJson() : Json(nullptr); }
Json columnOf(const std::optional<Decimal> &v) { return v ? v->toJson() : Json(nullptr); }

// A tax id of 0 means no tax.
std::optional<qint64> taxOfRecord(const Json &row, const char *key) {
    const std::optional<qint64> id = idOfRecord(row, key);
    return id == std::optional<qint64>(0) ? std::nullopt : id;
}
}  // namespace

SaleLineRecord SaleLineRecord::charged(const Json &product, const Decimal &quantity, const Json &taxes) {
    SaleLineRecord l;
    l.productId = idOfRecord(product, "product_id");
    l.variationId = idOfRecord(product, "variation_id");
    l.quantity = quantity;
    l.taxRateId = taxOfRecord(product, "tax_rate_id");
    l.unitPrice = moneyOfRecord(product, "unit_price", SaleTotals::storedPriceDecimals());
    if (l.taxRateId) {
        const Money price = l.unitPrice.value_or(Money::zero(SaleTotals::storedPriceDecimals()));
        l.unitPrice = price;
        for (const Json &t : taxes) {
            if (!taxes.is_array() || jsonInt(t, "id") != l.taxRateId) continue;
            const Decimal rate = Decimal::fromJson(jsonMember(t, "amount")).value_or(Decimal{});
            l.unitPrice = SaleTotals::priceWithoutTax(price, rate);
            break;
        }
    }
    l.discountAmount = Decimal{};
    l.discountType = QStringLiteral("fixed");
    l.note = QString();
    return l;
}

Json SaleLineRecord::columns(std::optional<qint64> sellId, int isCompleted) const {
    return Json{{"sell_id", columnOf(sellId)},
                {"product_id", columnOf(productId)},
                {"variation_id", columnOf(variationId)},
                {"quantity", columnOf(quantity)},
                {"unit_price", columnOf(unitPrice)},
                {"tax_rate_id", columnOf(taxRateId)},
                {"discount_amount", columnOf(discountAmount)},
                {"discount_type", columnOf(discountType)},
                {"note", columnOf(note)},
                {"is_completed", isCompleted}};
}

SalePaymentRecord SalePaymentRecord::entry(const Json &entry) {
    SalePaymentRecord p;
    p.id = idOfRecord(entry, "id").value_or(0);
    p.method = textOfRecord(entry, "method");
    p.amount = moneyOfRecord(entry, "amount", SaleTotals::storedPriceDecimals());
    p.note = textOfRecord(entry, "note");
    p.accountId = idOfRecord(entry, "account_id");
    return p;
}

SalePaymentRecord SalePaymentRecord::of(const QString &method, const Money &amount, const QString &note,
                                        std::optional<qint64> accountId) {
    SalePaymentRecord p;
    p.method = method;
    p.amount = amount;
    p.note = note;
    p.accountId = accountId;
    return p;
}

Json SalePaymentRecord::columns() const {
    return Json{{"method", columnOf(method)},
                {"amount", columnOf(amount)},
                {"note", columnOf(note)},
                {"account_id", columnOf(accountId)}};
}

SaleRecord SaleRecord::made(std::optional<qint64> contactId, const Decimal &discountAmount,
                            std::optional<QString> discountType, const Money &invoiceAmount, const QString &invoiceNo,
                            int isQuotation, qint64 locationId, const Money &pendingAmount, const QString &status,
                            std::optional<qint64> taxRateId, const QString &transactionDate) {
    SaleRecord s;
    s.transactionDate = transactionDate;
    s.invoiceNo = invoiceNo;
    s.contactId = contactId;
    s.locationId = locationId;
    s.status = status;
    s.taxRateId = taxRateId;
    s.discountAmount = discountAmount;
    s.discountType = std::move(discountType);
    s.invoiceAmount = invoiceAmount.rounded();
    s.pendingAmount = pendingAmount.rounded();
    s.isQuotation = isQuotation;
    s.isSynced = 0;
    return s;
}

Json SaleRecord::columns(bool edit) const {
    Json m = Json::object();
    if (!edit) {
        m["transaction_date"] = columnOf(transactionDate);
        m["invoice_no"] = columnOf(invoiceNo);
        m["contact_id"] = columnOf(contactId);
    } else {
        m["contact_id"] = columnOf(contactId);
        m["transaction_date"] = columnOf(transactionDate);
    }
    m["location_id"] = columnOf(locationId);
    m["status"] = columnOf(status);
    m["tax_rate_id"] = columnOf(taxRateId);
    m["discount_amount"] = discountAmount.value_or(Decimal{}).toJson();
    m["discount_type"] = columnOf(discountType);
    // amounts as their exact text at the currency precision ("36.30")
    m["invoice_amount"] = ss(invoiceAmount.value_or(Money()).rounded().toString());
    m["change_return"] = columnOf(changeReturn);
    m["sale_note"] = columnOf(saleNote);
    m["staff_note"] = columnOf(staffNote);
    m["shipping_charges"] = columnOf(shippingCharges);
    m["shipping_details"] = columnOf(shippingDetails);
    m["pending_amount"] = ss(pendingAmount.value_or(Money()).rounded().toString());
    m["is_quotation"] = isQuotation.value_or(0);
    m["is_synced"] = 0;
    return m;
}

SaleRecord SaleRecord::fromRow(const Json &row) {
    const int d = SaleTotals::unitPriceDecimals();
    SaleRecord s;
    s.id = idOfRecord(row, "id").value_or(0);
    s.transactionDate = textOfRecord(row, "transaction_date");
    s.invoiceNo = textOfRecord(row, "invoice_no");
    s.contactId = idOfRecord(row, "contact_id");
    s.locationId = idOfRecord(row, "location_id");
    s.status = textOfRecord(row, "status");
    s.taxRateId = idOfRecord(row, "tax_rate_id");
    s.discountAmount = decimalOfRecord(row, "discount_amount");
    s.discountType = textOfRecord(row, "discount_type");
    s.saleNote = textOfRecord(row, "sale_note");
    s.staffNote = textOfRecord(row, "staff_note");
    s.shippingDetails = textOfRecord(row, "shipping_details");
    s.isQuotation = idOfRecord(row, "is_quotation");
    s.shippingCharges = moneyOfRecord(row, "shipping_charges", d);
    s.invoiceAmount = moneyOfRecord(row, "invoice_amount", Money::precision());
    s.changeReturn = moneyOfRecord(row, "change_return", d);
    s.pendingAmount = moneyOfRecord(row, "pending_amount", Money::precision());
    s.isSynced = idOfRecord(row, "is_synced");
    s.transactionId = idOfRecord(row, "transaction_id");
    s.invoiceUrl = textOfRecord(row, "invoice_url");
    return s;
}

DbResult<std::optional<SaleRecord>> SaleRecord::load(qint64 sellId) {
    using R = DbResult<std::optional<SaleRecord>>;
    auto row = saledb::select("SELECT * FROM sell WHERE id = ?", {sellId});
    if (!row) return row.as<std::optional<SaleRecord>>();
    if (row->empty()) return R::success(std::nullopt);
    SaleRecord s = fromRow((*row)[0]);
    auto lines = SellDatabase().getSellLines(sellId);
    if (!lines) return lines.as<std::optional<SaleRecord>>();
    for (const Json &l : *lines) s.lines << lineOf(l);
    auto payments = saledb::select("SELECT id, sell_id, payment_id, method, amount, note, account_id, is_return "
                                   "FROM sell_payments WHERE sell_id = ? ORDER BY id",
                                   {sellId});
    if (!payments) return payments.as<std::optional<SaleRecord>>();
    for (const Json &p : *payments) s.payments << paymentOf(p);
    return R::success(std::move(s));
}

QList<SalePaymentRecord> SaleRecord::paidLines() const {
    QList<SalePaymentRecord> out;
    for (const SalePaymentRecord &p : payments)
        if (p.isReturn == std::optional<qint64>(0)) out << p;
    return out;
}

QString SaleRecord::damage() const {
    if (lines.isEmpty()) return QStringLiteral("the sale has no lines");
    // paid: more than half a cent recorded as taken
    const Money paid = invoiceAmount.value_or(Money::zero(0)) - pendingAmount.value_or(Money::zero(0));
    if (!quotation() && paid > Money::fromUnits(5, 3) && paidLines().isEmpty())
        return QStringLiteral("the sale was paid but has no payment lines");
    return {};
}

Money SaleRecord::serverTotal(const Json &taxes) const {
    const int d = SaleTotals::unitPriceDecimals();
    Money sum = Money::zero(d);
    for (const SaleLineRecord &l : lines) {
        const Decimal rate = l.taxRateId ? SaleTotals::rateOf(taxes, Json(*l.taxRateId)) : Decimal{};
        const Money unit = SaleTotals::unitPrice(l.unitPrice.value_or(Money::zero(SaleTotals::storedPriceDecimals())),
                                                 rate, l.discountType.value_or(QString()),
                                                 l.discountAmount.value_or(Decimal{}));
        sum += SaleTotals::lineAmount(unit, l.quantity.value_or(Decimal{}));
    }
    const Decimal orderRate = taxRateId ? SaleTotals::rateOf(taxes, Json(*taxRateId)) : Decimal{};
    const SaleTotals::Order o =
        SaleTotals::order(sum, discountType.value_or(QString()), discountAmount.value_or(Decimal{}), orderRate);
    return o.exact + shippingCharges.value_or(Money::zero(d));
}

bool SaleRecord::roundingFree(const Json &taxes) const {
    const int d = SaleTotals::storedPriceDecimals();
    auto whole = [](const Money &m) { return m.rounded() == m; };
    auto percentage = [](const std::optional<QString> &type, const std::optional<Decimal> &amount) {
        return type != std::optional<QString>(QStringLiteral("fixed")) && amount && !amount->isZero();
    };
    for (const SaleLineRecord &l : lines) {
        if (l.taxRateId && !SaleTotals::rateOf(taxes, Json(*l.taxRateId)).isZero()) return false;
        if (percentage(l.discountType, l.discountAmount)) return false;
        const Money net = l.unitPrice.value_or(Money::zero(d)) - Money::fromDecimal(l.discountAmount.value_or(Decimal{}), d);
        if (!whole(net.times(l.quantity.value_or(Decimal{}), d))) return false;
    }
    if (taxRateId && !SaleTotals::rateOf(taxes, Json(*taxRateId)).isZero()) return false;
    if (percentage(discountType, discountAmount)) return false;
    return whole(Money::fromDecimal(discountAmount.value_or(Decimal{}), d)) && whole(shippingCharges.value_or(Money::zero(d)));
}
