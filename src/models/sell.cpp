#include "sell.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/installation.h"
#include "models/payment_database.h"
#include "models/sale_record.h"
#include "models/sale_totals.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "platform/preferences.h"
#include <QDebug>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
// "<user id>_<yyyyMMdd>T<HHmmss>_<installation>" as invoiceNumber makes it
// (or without the installation, as an earlier client made it); saveSale
// adds "_<local sale id>".
const QRegularExpression &datedForm() {
    static const QRegularExpression re(QStringLiteral("^\\d+_\\d{8}T\\d{6}(_[0-9a-f]{8})?$"));
    return re;
}

// The record's values as the request bodies carry them: NULL as null,
// figures exact at the decimals they are kept with.
Json jsonOf(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }
Json jsonOf(const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); }
Json jsonOf(const std::optional<Money> &v) { return v ? v->toJson() : Json(nullptr); }
// A quantity or a discount at the stored price's decimals.
Json jsonOf(const std::optional<Decimal> &v) {
    return v ? Money::fromDecimal(*v, SaleTotals::storedPriceDecimals()).toJson() : Json(nullptr);
}
// A tax id of 0 means no tax.
Json taxOf(const std::optional<qint64> &v) { return v && *v != 0 ? Json(*v) : Json(nullptr); }

Json productsOf(const SaleRecord &sale) {
    Json out = Json::array();
    for (const SaleLineRecord &l : sale.lines)
        out.push_back(Json{{"product_id", jsonOf(l.productId)},
                           {"variation_id", jsonOf(l.variationId)},
                           {"quantity", jsonOf(l.quantity)},
                           {"unit_price", jsonOf(l.unitPrice)},
                           {"tax_rate_id", jsonOf(l.taxRateId)},
                           {"discount_amount", jsonOf(l.discountAmount)},
                           {"discount_type", jsonOf(l.discountType)},
                           {"note", jsonOf(l.note)}});
    return out;
}

// A sale settled in full as shown is settled on the server too. The server
// works the total out from the lines at 4 decimals; the till charged that
// total rounded to the currency. When what was paid (less the change) and
// the server's total are the same amount at the currency precision, the
// last payment line takes the difference, so that the server holds as
// paid exactly its own total: the same amount, shown at the currency
// precision. A sale left owing, or paid beyond its total, at the currency
// precision goes as it stands. `skipReturns`: the change-return lines are
// not counted (the update's list holds none; the create's list has no
// mark of them and counts every line).
QList<SalePaymentRecord> settleAsShown(const SaleRecord &sale, QList<SalePaymentRecord> payments, bool skipReturns) {
    if (sale.quotation() || !sale.pendingAmount.value_or(Money::zero()).isZero()) return payments;
    const int d = SaleTotals::unitPriceDecimals();
    const Money exact = sale.serverTotal(System().get(QStringLiteral("tax")));
    Money paid = -sale.changeReturn.value_or(Money::zero(d));
    int last = -1;
    for (int i = 0; i < payments.size(); ++i) {
        if (skipReturns && payments[i].isChangeReturn()) continue;
        const Money amount = payments[i].amount.value_or(Money::zero(d));
        paid += amount;
        if (amount.isPositive()) last = i;
    }
    const Money gap = exact - paid;
    // only where the two are one amount at the currency precision
    if (last < 0 || gap.isZero() || exact.rounded() != paid.rounded()) return payments;
    const Money settled = payments[last].amount.value_or(Money::zero(d)) + gap;
    if (!settled.isNegative()) payments[last].amount = settled;
    return payments;
}
}  // namespace

bool SellUploadReport::waitsForCheck() const {
    if (!waiting.isEmpty()) return true;
    for (const Failure &f : failed)
        if (f.waitsForCheck) return true;
    return false;
}

QStringList SellUploadReport::waitingInvoices() const {
    QStringList out;
    for (const QList<Failure> *list : {&waiting, &failed})
        for (const Failure &f : *list)
            if (f.waitsForCheck && !f.invoiceNo.isEmpty() && !out.contains(f.invoiceNo)) out << f.invoiceNo;
    return out;
}

QString SellUploadReport::waitingText() const {
    const QStringList numbers = waitingInvoices();
    if (numbers.isEmpty()) return translate(QStringLiteral("sales_wait_for_check"));
    return translate(QStringLiteral("sales_waiting_list")).arg(numbers.join(", "));
}

QString SellUploadReport::noticeText() const {
    QStringList out;
    const auto numbers = [](const QList<Failure> &list) {
        QStringList n;
        for (const Failure &f : list)
            if (!n.contains(f.invoiceNo)) n << f.invoiceNo;
        return n.join(", ");
    };
    if (!collisions.isEmpty()) out << translate(QStringLiteral("sales_number_taken")).arg(numbers(collisions));
    if (!refused.isEmpty()) out << translate(QStringLiteral("sales_refused_user")).arg(numbers(refused));
    if (!sentLate.isEmpty()) out << translate(QStringLiteral("sales_sent_late")).arg(numbers(sentLate));
    return out.join(QLatin1Char(' '));
}

QList<qint64> SellUploadReport::failedIds() const {
    QList<qint64> out;
    for (const Failure &f : failed) out << f.sellId;
    return out;
}

Json Sell::createSell(const Json &contactId, const Json &discountAmount, const Json &discountType,
                      const Money &invoiceAmount, const QString &invoiceNo, int isQuotation, qint64 locationId,
                      const Money &pendingAmount, const QString &status, const Json &taxId,
                      const QString &transactionDate, const SellOptions &o) const {
    const int d = SaleTotals::storedPriceDecimals();
    SaleRecord s = SaleRecord::made(jsonIntOf(contactId), Decimal::fromJson(discountAmount).value_or(Decimal{}),
                                    jsonTextOf(discountType), invoiceAmount, invoiceNo, isQuotation, locationId,
                                    pendingAmount, status, jsonIntOf(taxId), transactionDate);
    s.changeReturn = Money::fromJson(o.changeReturn, d);
    s.saleNote = jsonTextOf(o.saleNote);
    s.staffNote = jsonTextOf(o.staffNote);
    s.shippingCharges = Money::fromJson(o.shippingCharges, d);
    s.shippingDetails = jsonTextOf(o.shippingDetails);
    return s.columns(o.sellId.has_value());
}

QList<SaleLineRecord> Sell::chargedLines(const Json &cartProducts) {
    QList<SaleLineRecord> out;
    if (!cartProducts.is_array() || cartProducts.empty()) return out;
    const Json taxes = System().get(QStringLiteral("tax"));
    for (const Json &product : cartProducts)
        out << SaleLineRecord::charged(product, Decimal::fromJson(jsonMember(product, "quantity")).value_or(Decimal{}),
                                       taxes);
    return out;
}

DbResult<qint64> Sell::addToCart(const Json &product, std::optional<qint64> sellId) {
    const auto variation = jsonInt(product, "variation_id");
    if (!variation) return DbResult<qint64>::failure(QStringLiteral("the product has no variation_id"));
    SellDatabase db;
    auto existing = db.checkSellLine(*variation, sellId);
    if (!existing) return existing.as<qint64>();
    if (!existing->empty()) return DbResult<qint64>::success(0);
    const SaleLineRecord line = SaleLineRecord::charged(product, Decimal::of(1), System().get(QStringLiteral("tax")));
    return db.store(line.columns(sellId, 0));
}

DbResult<SaleSaveResult> Sell::saveSale(const SaleSave &save) {
    using R = DbResult<SaleSaveResult>;
    if (!save.sell.is_object()) return R::failure(QStringLiteral("the sale row is not a map"));
    if (!save.newLines.is_array() || !save.payments.is_array())
        return R::failure(QStringLiteral("the lines and the payments must be lists"));
    if (save.sale && (!save.sell.empty() || !save.newLines.empty() || !save.payments.empty()))
        return R::failure(QStringLiteral("the sale is given both as a record and as maps"));
    // Everything as records; column maps are made only as each row is written.
    QList<SaleLineRecord> charged = save.sale ? save.sale->lines : chargedLines(save.newLines);
    QList<SalePaymentRecord> paid = save.sale ? save.sale->payments : QList<SalePaymentRecord>();
    for (const Json &p : save.payments) paid << SalePaymentRecord::entry(p);
    for (const SaleLineRecord &l : charged) {
        if (!l.quantity || !(l.quantity->mantissa > 0)) return R::failure(QStringLiteral("a line has no quantity above 0"));
        if (!l.variationId) return R::failure(QStringLiteral("the product has no variation_id"));
    }
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return R::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return R::failure(tx.error());

    SellDatabase sells;
    PaymentDatabase payments;
    SaleSaveResult out;
    Json row = save.sale ? save.sale->columns(save.sellId.has_value()) : save.sell;
    row.erase("id");
    row["is_synced"] = 0;  // changed locally: the server has not seen this yet
    if (!save.sellId) {
        if (!save.changedLines.isEmpty() || !save.removedLineIds.isEmpty() || !save.removedPaymentIds.isEmpty() ||
            save.replacePayments)
            return R::failure(QStringLiteral("a new sale has no stored lines or payment lines to change"));
        auto id = sells.storeSell(row);
        if (!id) return id.as<SaleSaveResult>();
        out.sellId = *id;
        // Sales of one user and one second would share the dated number: the
        // local sale id makes it the sale's own.
        const QString number = jsonText(row, "invoice_no");
        if (datedForm().match(number).hasMatch()) {
            auto numbered = sells.updateSells(out.sellId, Json{{"invoice_no", ss(number + "_" + QString::number(out.sellId))}});
            if (!numbered) return numbered.as<SaleSaveResult>();
        }
        if (save.takeOverCart) {
            auto taken = sells.updateSellLine(Json{{"sell_id", out.sellId}, {"is_completed", 1}});
            if (!taken) return taken.as<SaleSaveResult>();
            out.linesTakenOver = *taken;
        }
    } else {
        out.sellId = *save.sellId;
        auto stored = sells.getSellBySellId(out.sellId);
        if (!stored) return stored.as<SaleSaveResult>();
        if (stored->empty()) return R::failure(QStringLiteral("there is no sale %1").arg(out.sellId));
        auto updated = sells.updateSells(out.sellId, row);
        if (!updated) return updated.as<SaleSaveResult>();
        auto completed = sells.completeSellLines(out.sellId);
        if (!completed) return completed.as<SaleSaveResult>();
        out.linesTakenOver = *completed;
        for (const SaleSave::LineChange &c : save.changedLines) {
            Json columns = c.columns;
            if (!columns.is_object()) return R::failure(QStringLiteral("line %1: the changes are not a map").arg(c.lineId));
            columns.erase("id");
            columns.erase("sell_id");
            auto changed = saledb::update("sell_lines", SellDatabase::lineColumns(), columns, "id = ? AND sell_id = ?",
                                          {c.lineId, out.sellId});
            if (!changed) return changed.as<SaleSaveResult>();
            if (*changed != 1) return R::failure(QStringLiteral("the sale has no line %1").arg(c.lineId));
        }
        for (qint64 lineId : save.removedLineIds) {
            auto removed = saledb::change("DELETE FROM sell_lines WHERE id = ? AND sell_id = ?", {lineId, out.sellId});
            if (!removed) return removed.as<SaleSaveResult>();
            if (*removed != 1) return R::failure(QStringLiteral("the sale has no line %1").arg(lineId));
        }
    }

    for (const SaleLineRecord &l : charged) {
        auto written = sells.store(l.columns(out.sellId, 1));
        if (!written) return written.as<SaleSaveResult>();
        ++out.linesWritten;
    }

    QList<qint64> keptPayments;
    for (const SalePaymentRecord &p : paid)
        if (p.id) keptPayments << p.id;
    QList<qint64> removedPayments = save.removedPaymentIds;
    if (save.replacePayments) {
        auto current = payments.getPaymentLineByReturnValue(out.sellId, 0);
        if (!current) return current.as<SaleSaveResult>();
        for (const Json &p : *current) {
            const qint64 id = jsonInt(p, "id").value_or(0);
            if (!keptPayments.contains(id) && !removedPayments.contains(id)) removedPayments << id;
        }
    }
    for (qint64 id : removedPayments) {
        auto removed = saledb::change("DELETE FROM sell_payments WHERE id = ? AND sell_id = ?", {id, out.sellId});
        if (!removed) return removed.as<SaleSaveResult>();
        if (*removed != 1) return R::failure(QStringLiteral("the sale has no payment line %1").arg(id));
    }
    for (const SalePaymentRecord &p : paid) {
        Json columns = p.columns();
        if (p.id) {
            auto changed = saledb::update("sell_payments", PaymentDatabase::columns(), columns, "id = ? AND sell_id = ?",
                                          {p.id, out.sellId});
            if (!changed) return changed.as<SaleSaveResult>();
            if (*changed != 1) return R::failure(QStringLiteral("the sale has no payment line %1").arg(p.id));
        } else {
            columns["sell_id"] = out.sellId;
            auto written = payments.store(columns);
            if (!written) return written.as<SaleSaveResult>();
        }
        ++out.paymentsWritten;
    }

    auto count = sells.countSellLines(out.sellId);
    if (!count) return count.as<SaleSaveResult>();
    if (*count == "0") return R::failure(QStringLiteral("the sale has no lines"));
    if (!tx.commit()) return R::failure(tx.error());
    return R::success(out);
}

DbResult<QString> Sell::damage(const Json &sell) {
    const auto id = jsonInt(sell, "id");
    if (!id) return DbResult<QString>::failure(QStringLiteral("the sale has no id"));
    auto sale = SaleRecord::load(*id);
    if (!sale) return sale.as<QString>();
    if (!*sale) return DbResult<QString>::success(QStringLiteral("the sale has no lines"));
    return DbResult<QString>::success((*sale)->damage());
}

DbResult<int> Sell::makePayment(const Json &payments, qint64 sellId) {
    if (!payments.is_array()) return DbResult<int>::failure(QStringLiteral("the payments are not a list"));
    if (payments.empty()) return DbResult<int>::success(0);
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return DbResult<int>::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return DbResult<int>::failure(tx.error());
    PaymentDatabase store;
    int written = 0;
    for (const Json &p : payments) {
        Json row{{"sell_id", sellId},
                 {"method", jsonMember(p, "method")},
                 {"amount", jsonMember(p, "amount")},
                 {"note", jsonMember(p, "note")},
                 {"account_id", jsonMember(p, "account_id")}};
        auto r = store.store(row);
        if (!r) return r.as<int>();
        ++written;
    }
    if (!tx.commit()) return DbResult<int>::failure(tx.error());
    return DbResult<int>::success(written);
}

DbResult<QString> Sell::cartItemCount(std::optional<qint64> sellId) { return SellDatabase().countSellLines(sellId); }

DbResult<int> Sell::resetCart(std::optional<qint64> sellId) { return SellDatabase().deleteInComplete(sellId); }

QString Sell::invoiceNumber(int userId, const QDateTime &localNow) {
    const QString till = Installation::id();
    return invoiceNumber(userId, localNow, till.isEmpty() ? Preferences::installationId() : till);
}

QString Sell::invoiceNumber(int userId, const QDateTime &localNow, const QString &installation) {
    return QStringLiteral("%1_%2_%3")
        .arg(userId)
        .arg(localNow.toString(QStringLiteral("yyyyMMdd'T'HHmmss")), installation);
}

bool Sell::isUniqueInvoiceNo(const QString &invoiceNo) {
    static const QRegularExpression re(QStringLiteral("^\\d+_\\d{8}T\\d{6}_[0-9a-f]{8}_\\d+$"));
    return re.match(invoiceNo).hasMatch();
}

DbResult<bool> Sell::sendAnew(qint64 sellId) { return SellDatabase().forgetServerCopy(sellId); }

QByteArray Sell::bodyText(const Json &body) {
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json Sell::createBody(const SaleRecord &sale) {
    // every payment line, the change given back last
    QList<SalePaymentRecord> lines = sale.paidLines();
    for (const SalePaymentRecord &p : sale.payments)
        if (!(p.isReturn == std::optional<qint64>(0))) lines << p;
    Json payments = Json::array();
    for (const SalePaymentRecord &p : settleAsShown(sale, lines, false))
        payments.push_back(Json{{"amount", jsonOf(p.amount)},
                                {"method", jsonOf(p.method)},
                                {"note", jsonOf(p.note)},
                                {"account_id", jsonOf(p.accountId)}});
    Json item = Json::object();
    item["location_id"] = jsonOf(sale.locationId);
    item["contact_id"] = jsonOf(sale.contactId);
    item["transaction_date"] = jsonOf(sale.transactionDate);
    item["invoice_no"] = jsonOf(sale.invoiceNo);
    item["status"] = jsonOf(sale.status);
    item["sub_status"] = sale.quotation() ? Json("quotation") : Json(nullptr);
    item["tax_rate_id"] = taxOf(sale.taxRateId);
    item["discount_amount"] = jsonOf(sale.discountAmount);
    item["discount_type"] = jsonOf(sale.discountType);
    item["change_return"] = jsonOf(sale.changeReturn);
    item["products"] = productsOf(sale);
    item["sale_note"] = jsonOf(sale.saleNote);
    item["staff_note"] = jsonOf(sale.staffNote);
    item["shipping_charges"] = jsonOf(sale.shippingCharges);
    item["shipping_details"] = jsonOf(sale.shippingDetails);
    item["is_quotation"] = jsonOf(sale.isQuotation);
    item["payments"] = payments;
    return Json{{"sells", Json::array({item})}};
}

Json Sell::updateBody(const SaleRecord &sale) {
    std::optional<qint64> changeReturnId;
    for (const SalePaymentRecord &p : sale.payments)
        if (p.isChangeReturn()) {
            changeReturnId = p.paymentId;
            break;
        }
    const bool anyReturn = std::any_of(sale.payments.begin(), sale.payments.end(),
                                       [](const SalePaymentRecord &p) { return p.isChangeReturn(); });
    Json payments = Json::array();
    for (const SalePaymentRecord &p : settleAsShown(sale, sale.paidLines(), true))
        payments.push_back(Json{{"id", p.id},
                                {"sell_id", jsonOf(p.sellId)},
                                {"payment_id", jsonOf(p.paymentId)},
                                {"method", jsonOf(p.method)},
                                {"amount", jsonOf(p.amount)},
                                {"note", jsonOf(p.note)},
                                {"account_id", jsonOf(p.accountId)},
                                {"is_return", jsonOf(p.isReturn)}});
    Json update = Json::object();
    update["contact_id"] = jsonOf(sale.contactId);
    update["transaction_date"] = jsonOf(sale.transactionDate);
    update["status"] = jsonOf(sale.status);
    update["tax_rate_id"] = taxOf(sale.taxRateId);
    update["discount_amount"] = jsonOf(sale.discountAmount);
    update["discount_type"] = jsonOf(sale.discountType);
    update["sale_note"] = jsonOf(sale.saleNote);
    update["staff_note"] = jsonOf(sale.staffNote);
    update["shipping_charges"] = jsonOf(sale.shippingCharges);
    update["shipping_details"] = jsonOf(sale.shippingDetails);
    update["is_quotation"] = jsonOf(sale.isQuotation);
    update["change_return"] = jsonOf(sale.changeReturn);
    update["change_return_id"] = anyReturn ? jsonOf(changeReturnId) : Json(nullptr);
    update["products"] = productsOf(sale);
    update["payments"] = payments;
    return update;
}

DbResult<Sell::UploadBodies> Sell::uploadBodies(const Json &sell) {
    const auto id = jsonInt(sell, "id");
    if (!id) return DbResult<UploadBodies>::failure(QStringLiteral("the sale has no id"));
    auto sale = SaleRecord::load(*id);
    if (!sale) return sale.as<UploadBodies>();
    if (!*sale) return DbResult<UploadBodies>::failure(QStringLiteral("there is no sale %1").arg(*id));
    return DbResult<UploadBodies>::success(UploadBodies{createBody(**sale), updateBody(**sale)});
}
