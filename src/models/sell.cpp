/*
 * Holds the local side of the sale model. saveSale writes a sale's row, lines and payment lines
 * inside one saledb transaction, and each failed step returns before the commit at the end.
 * addToCart and makePayment write cart lines and payment lines. createBody and updateBody turn a
 * SaleRecord into the upload's request JSON through the jsonOf overloads, which send absent values
 * as null and figures as exact Money. The SellUploadReport methods turn the lists an upload run
 * fills into flags and cashier texts.
 */
#include "sell.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/installation.h"
#include "models/payment_database.h"
#include "models/sale_record.h"
#include "models/sale_store.h"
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
    // Built once and shared. The trailing "_<8 hex>" group is optional, so numbers with or without
    // an installation both match.
    static const QRegularExpression re(QStringLiteral("^\\d+_\\d{8}T\\d{6}(_[0-9a-f]{8})?$"));
    return re;
}

// The record's values as the request bodies carry them: NULL as null,
// figures exact at the decimals they are kept with.
Json jsonOf(const std::optional<qint64> &v) { return jsonOrNull(v); }
Json jsonOf(const std::optional<QString> &v) { return jsonOrNull(v); }
Json jsonOf(const std::optional<Money> &v) { return v ? v->toJson() : Json(nullptr); }
// A quantity or a discount at the stored price's decimals.
Json jsonOf(const std::optional<Decimal> &v) {
    // A quantity or discount is sent as Money at the stored price's 6 decimals, not in its own
    // scale.
    return v ? Money::fromDecimal(*v, SaleTotals::storedPriceDecimals()).toJson() : Json(nullptr);
}
// A tax id of 0 means no tax.
Json taxOf(const std::optional<qint64> &v) { return v && *v != 0 ? Json(*v) : Json(nullptr); }

// One object per line in the record's order. Each key is always present, holding null when the
// value is absent.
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

}  // namespace

bool SellUploadReport::waitsForCheck() const {
    // A non-empty waiting list counts on its own, whatever its entries' flags. Failed entries
    // count only when flagged.
    if (!waiting.isEmpty()) return true;
    for (const Failure &f : failed)
        if (f.waitsForCheck) return true;
    return false;
}

QStringList SellUploadReport::waitingInvoices() const {
    QStringList out;
    // Waiting entries come before failed ones. Entries without a number are skipped, and each
    // number appears once.
    for (const QList<Failure> *list : {&waiting, &failed})
        for (const Failure &f : *list)
            if (f.waitsForCheck && !f.invoiceNo.isEmpty() && !out.contains(f.invoiceNo)) out << f.invoiceNo;
    return out;
}

QString SellUploadReport::waitingText() const {
    const QStringList numbers = waitingInvoices();
    // When no sale has a number to name, only the general wait text is given.
    if (numbers.isEmpty()) return translate(QStringLiteral("sales_wait_for_check"));
    return translate(QStringLiteral("sales_waiting_list")).arg(numbers.join(", "));
}

bool SellUploadReport::onlyNamedLeft(qsizetype unsyncedLeft) const {
    // Lists such as collisions, sentLate, totalsDiffer and deletedMayAppear are not checked here,
    // so they never stop this from being true.
    if (!failed.isEmpty() || !damaged.isEmpty() || !gone.isEmpty() || !refused.isEmpty() || !held.isEmpty() ||
        !databaseError.isEmpty() || !inProgress.isEmpty())
        return false;
    for (const Failure &w : waiting)
        if (w.sendableFromMs <= 0) return false;
    // Both counts must match exactly: 2 waiting and 1 from another till give true for unsyncedLeft
    // 3 and false for 4. Zero left is false.
    return unsyncedLeft > 0 && unsyncedLeft == waiting.size() + otherTill.size();
}

qint64 SellUploadReport::sendableFromMs() const {
    qint64 at = 0;
    // The latest time wins. The result is 0 when nothing waits or no waiting sale has a time.
    for (const Failure &w : waiting) at = qMax(at, w.sendableFromMs);
    return at;
}

QString SellUploadReport::waitingTimes() const {
    QStringList out;
    for (const Failure &w : waiting) {
        if (w.sendableFromMs <= 0) continue;
        // Only the time of day is shown, in the current language's locale. The date is dropped.
        const QString at = AppLocalizations::of().dateLocale().toString(
            QDateTime::fromMSecsSinceEpoch(w.sendableFromMs).time(), QStringLiteral("HH:mm:ss"));
        out << (w.invoiceNo.isEmpty() ? at : QStringLiteral("%1 (%2)").arg(w.invoiceNo, at));
    }
    return out.join(QStringLiteral(", "));
}

QString SellUploadReport::noticeText() const {
    QStringList out;
    // Numbers are listed once each, in first-seen order, and an empty number is kept as an empty
    // entry.
    const auto numbers = [](const QList<Failure> &list) {
        QStringList n;
        for (const Failure &f : list)
            if (!n.contains(f.invoiceNo)) n << f.invoiceNo;
        return n.join(", ");
    };
    if (!collisions.isEmpty()) out << translate(QStringLiteral("sales_number_taken")).arg(numbers(collisions));
    if (!refused.isEmpty()) out << translate(QStringLiteral("sales_refused_user")).arg(numbers(refused));
    if (!sentLate.isEmpty()) out << translate(QStringLiteral("sales_sent_late")).arg(numbers(sentLate));
    if (!otherTill.isEmpty()) out << translate(QStringLiteral("sales_of_other_till")).arg(numbers(otherTill));
    if (!deletedMayAppear.isEmpty())
        out << translate(QStringLiteral("sales_deleted_may_appear")).arg(numbers(deletedMayAppear));
    // Sales whose totals differ are named by their error text, which carries both figures, joined
    // by "; ".
    if (!totalsDiffer.isEmpty()) {
        QStringList each;
        for (const Failure &f : totalsDiffer) each << f.error;
        out << translate(QStringLiteral("sales_total_differs")).arg(each.join(QStringLiteral("; ")));
    }
    // Each notice is one translated sentence, in the fixed order above, joined by spaces.
    return out.join(QLatin1Char(' '));
}

QList<qint64> SellUploadReport::failedIds() const {
    QList<qint64> out;
    for (const Failure &f : failed) out << f.sellId;
    return out;
}

QList<SaleLineRecord> Sell::chargedLines(const QList<SaleDraftLine> &lines) {
    QList<SaleLineRecord> out;
    // With no lines, the stored tax list is not read at all.
    if (lines.isEmpty()) return out;
    const Json taxes = System().get(QStringLiteral("tax"));
    for (const SaleDraftLine &line : lines) out << line.charged(taxes);
    return out;
}

DbResult<qint64> Sell::addToCart(const Json &product, std::optional<qint64> sellId) {
    const auto variation = jsonInt(product, "variation_id");
    if (!variation) return DbResult<qint64>::failure(QStringLiteral("the product has no variation_id"));
    SellDatabase db;
    auto existing = db.checkSellLine(*variation, sellId);
    if (!existing) return existing.as<qint64>();
    // The cart already holds this variation, so nothing is written and the id is 0.
    if (!existing->empty()) return DbResult<qint64>::success(0);
    const SaleLineRecord line = SaleLineRecord::charged(product, Decimal::of(1), System().get(QStringLiteral("tax")));
    // The last argument is 0 here for an open cart line, where saveSale passes 1 for the completed
    // lines it writes.
    return SaleStore::insertLine(line, sellId, 0);
}

DbResult<SaleSaveResult> Sell::saveSale(const SaleSave &save) {
    using R = DbResult<SaleSaveResult>;
    // A new sale needs its record to insert, and an edit needs the id of the sale it changes.
    if (!save.sale && !save.sellId) return R::failure(QStringLiteral("a new sale needs its row"));
    const QList<SaleLineRecord> charged = save.sale ? save.sale->lines : QList<SaleLineRecord>();
    const QList<SalePaymentRecord> paid = save.sale ? save.sale->payments : QList<SalePaymentRecord>();
    for (const SaleLineRecord &l : charged) {
        // Checked before any connection or transaction is opened. A missing quantity, or one whose
        // mantissa is 0 or below, is refused.
        if (!l.quantity || !(l.quantity->mantissa > 0)) return R::failure(QStringLiteral("a line has no quantity above 0"));
        if (!l.variationId) return R::failure(QStringLiteral("the product has no variation_id"));
    }
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return R::failure(error);
    // Each later failure returns before tx.commit, so no part of the sale is committed.
    saledb::Transaction tx(*db);
    if (!tx.begun()) return R::failure(tx.error());

    SellDatabase sells;
    PaymentDatabase payments;
    SaleSaveResult out;
    if (!save.sellId) {
        // Line and payment changes name rows of a stored sale, and a new sale has none.
        if (!save.changedLines.isEmpty() || !save.removedLineIds.isEmpty() || !save.removedPaymentIds.isEmpty() ||
            save.replacePayments)
            return R::failure(QStringLiteral("a new sale has no stored lines or payment lines to change"));
        auto id = SaleStore::insert(*save.sale);  // is_synced 0: the server has not seen it yet
        if (!id) return id.as<SaleSaveResult>();
        out.sellId = *id;
        // Sales of one user and one second would share the dated number: the
        // local sale id makes it the sale's own.
        const QString number = save.sale->invoiceNo.value_or(QString());
        // Only a number of the dated form gets its local id: with id 42 it gains "_42". Other
        // numbers are stored as given.
        if (datedForm().match(number).hasMatch()) {
            auto numbered = SaleStore::setInvoiceNo(out.sellId, number + "_" + QString::number(out.sellId));
            if (!numbered) return numbered.as<SaleSaveResult>();
        }
        if (save.takeOverCart) {
            // The stored cart's open lines move to the new sale as completed lines, and out
            // reports how many.
            auto taken = sells.updateSellLine(Json{{"sell_id", out.sellId}, {"is_completed", 1}});
            if (!taken) return taken.as<SaleSaveResult>();
            out.linesTakenOver = *taken;
        }
    } else {
        out.sellId = *save.sellId;
        // changed locally: the server has not seen this yet
        auto updated = save.sale ? SaleStore::update(out.sellId, *save.sale)
                                 : sells.updateSells(out.sellId, Json{{"is_synced", 0}});
        if (!updated) return updated.as<SaleSaveResult>();
        // Exactly one row must change, otherwise the id names no stored sale.
        if (*updated != 1) return R::failure(QStringLiteral("there is no sale %1").arg(out.sellId));
        // Open lines already attached to this sale, such as products added while it was edited,
        // become completed.
        auto completed = sells.completeSellLines(out.sellId);
        if (!completed) return completed.as<SaleSaveResult>();
        out.linesTakenOver = *completed;
        for (const SaleSave::LineChange &c : save.changedLines) {
            // An empty change is skipped without checking that the line exists.
            if (c.change.isEmpty()) continue;  // nothing to write
            auto changed = SaleStore::changeLine(c.lineId, c.change, out.sellId);
            if (!changed) return changed.as<SaleSaveResult>();
            if (*changed != 1) return R::failure(QStringLiteral("the sale has no line %1").arg(c.lineId));
        }
        for (qint64 lineId : save.removedLineIds) {
            // sell_id in the condition keeps the delete to this sale's lines. Zero rows deleted
            // means the id was not this sale's.
            auto removed = saledb::change("DELETE FROM sell_lines WHERE id = ? AND sell_id = ?", {lineId, out.sellId});
            if (!removed) return removed.as<SaleSaveResult>();
            if (*removed != 1) return R::failure(QStringLiteral("the sale has no line %1").arg(lineId));
        }
    }

    // Charged lines are inserted after the edits, each as its own completed line. Lines of the
    // same variation are never merged.
    for (const SaleLineRecord &l : charged) {
        auto written = SaleStore::insertLine(l, out.sellId, 1);
        if (!written) return written.as<SaleSaveResult>();
        ++out.linesWritten;
    }

    QList<qint64> keptPayments;
    for (const SalePaymentRecord &p : paid)
        if (p.id) keptPayments << p.id;
    QList<qint64> removedPayments = save.removedPaymentIds;
    if (save.replacePayments) {
        // This lists the stored payment lines read with return value 0, and only these can be
        // added to the delete list.
        auto current = payments.getPaymentLineByReturnValue(out.sellId, 0);
        if (!current) return current.as<SaleSaveResult>();
        for (const Json &p : *current) {
            const qint64 id = jsonInt(p, "id").value_or(0);
            // A stored line is deleted unless the records keep it, and it is added once even if it
            // was also named for removal.
            if (!keptPayments.contains(id) && !removedPayments.contains(id)) removedPayments << id;
        }
    }
    // Deletions run before the rewrites and inserts below, so a removed line is gone before the
    // new lines are written.
    for (qint64 id : removedPayments) {
        auto removed = saledb::change("DELETE FROM sell_payments WHERE id = ? AND sell_id = ?", {id, out.sellId});
        if (!removed) return removed.as<SaleSaveResult>();
        if (*removed != 1) return R::failure(QStringLiteral("the sale has no payment line %1").arg(id));
    }
    for (const SalePaymentRecord &p : paid) {
        if (p.id) {
            // A record with an id must rewrite exactly one payment line of this sale. A record
            // without one is inserted as a new line.
            auto changed = SaleStore::updatePayment(p, out.sellId);
            if (!changed) return changed.as<SaleSaveResult>();
            if (*changed != 1) return R::failure(QStringLiteral("the sale has no payment line %1").arg(p.id));
        } else {
            auto written = SaleStore::insertPayment(p, out.sellId);
            if (!written) return written.as<SaleSaveResult>();
        }
        ++out.paymentsWritten;
    }

    auto count = sells.countSellLines(out.sellId);
    if (!count) return count.as<SaleSaveResult>();
    // The count comes back as text. "0" means the sale would end without lines, so nothing is
    // committed.
    if (*count == "0") return R::failure(QStringLiteral("the sale has no lines"));
    if (!tx.commit()) return R::failure(tx.error());
    return R::success(out);
}

DbResult<QString> Sell::damage(const Json &sell) {
    const auto id = jsonInt(sell, "id");
    if (!id) return DbResult<QString>::failure(QStringLiteral("the sale has no id"));
    auto sale = SaleStore::load(*id);
    if (!sale) return sale.as<QString>();
    // A sale that cannot be loaded is reported as a success carrying the reason, not as a database
    // failure.
    if (!*sale) return DbResult<QString>::success(QStringLiteral("the sale has no lines"));
    return DbResult<QString>::success((*sale)->damage());
}

DbResult<int> Sell::makePayment(const Json &payments, qint64 sellId) {
    if (!payments.is_array()) return DbResult<int>::failure(QStringLiteral("the payments are not a list"));
    // An empty list writes nothing and opens no connection.
    if (payments.empty()) return DbResult<int>::success(0);
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return DbResult<int>::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return DbResult<int>::failure(tx.error());
    PaymentDatabase store;
    int written = 0;
    for (const Json &p : payments) {
        // Each entry's method, amount, note and account_id are copied into a row for this sale as
        // given.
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
    // When the installation id is empty, the one from Preferences is used.
    return invoiceNumber(userId, localNow, till.isEmpty() ? Preferences::installationId() : till);
}

QString Sell::invoiceNumber(int userId, const QDateTime &localNow, const QString &installation) {
    // For user 7 this gives "7_", then the date and time as yyyyMMdd'T'HHmmss, "_" and the
    // installation.
    return QStringLiteral("%1_%2_%3")
        .arg(userId)
        .arg(localNow.toString(QStringLiteral("yyyyMMdd'T'HHmmss")), installation);
}

bool Sell::isUniqueInvoiceNo(const QString &invoiceNo) {
    // Unlike datedForm, the installation and the trailing local sale id are both required.
    static const QRegularExpression re(QStringLiteral("^\\d+_\\d{8}T\\d{6}_[0-9a-f]{8}_\\d+$"));
    return re.match(invoiceNo).hasMatch();
}

DbResult<bool> Sell::sendAnew(qint64 sellId) { return SellDatabase().forgetServerCopy(sellId); }

QByteArray Sell::bodyText(const Json &body) {
    // Compact output (indent -1). Invalid UTF-8 is replaced rather than raising an exception.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json Sell::createBody(const SaleRecord &sale) {
    // every payment line, the change given back last
    QList<SalePaymentRecord> lines = sale.paidLines();
    // After paidLines, every payment whose isReturn is anything but 0, a missing value included,
    // is appended last.
    for (const SalePaymentRecord &p : sale.payments)
        if (!(p.isReturn == std::optional<qint64>(0))) lines << p;
    Json payments = Json::array();
    // The payment lines as the drawer saw them: what was taken and given
    // back, at the currency precision. A difference below its smallest unit
    // between the server's total and the till's is settled on the server
    // after its verdict (the upload), never on these lines.
    for (const SalePaymentRecord &p : lines)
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
    // sub_status is "quotation" only for a quotation and null for every other sale.
    item["sub_status"] = sale.quotation() ? Json("quotation") : Json(nullptr);
    // taxOf sends a tax id of 0 as null.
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
    // The create body wraps the one item in a "sells" array.
    return Json{{"sells", Json::array({item})}};
}

Json Sell::updateBody(const SaleRecord &sale) {
    std::optional<qint64> changeReturnId;
    // The first change-return payment's payment id is kept.
    for (const SalePaymentRecord &p : sale.payments)
        if (p.isChangeReturn()) {
            changeReturnId = p.paymentId;
            break;
        }
    const bool anyReturn = std::any_of(sale.payments.begin(), sale.payments.end(),
                                       [](const SalePaymentRecord &p) { return p.isChangeReturn(); });
    Json payments = Json::array();
    // Only the paid lines are sent, each with its local id and server payment id so the server can
    // match its rows.
    for (const SalePaymentRecord &p : sale.paidLines())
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
    // With no change-return payment this is null, and it is also null when that payment has no
    // payment id.
    update["change_return_id"] = anyReturn ? jsonOf(changeReturnId) : Json(nullptr);
    update["products"] = productsOf(sale);
    update["payments"] = payments;
    return update;
}
