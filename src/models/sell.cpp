#include "sell.h"
#include "apis/sell_api.h"
#include "models/database.h"
#include "models/payment_database.h"
#include "models/sell_database.h"
#include "models/system.h"
#include <QDebug>
#include <QPair>
#include <QSet>

namespace {
bool isZero(const Json &v) {
    if (v.is_number()) return v.get<double>() == 0;
    return false;
}

// A tax id of 0 means no tax.
Json taxOrNull(const Json &v) { return isZero(v) ? Json(nullptr) : v; }

// The text form of a stored value: 1 reads "1", 1.0 reads "1.0".
QString textOf(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return qs(v.get<std::string>());
    return qs(v.dump());
}

// Sales whose upload is under way, per user: a second upload of one of them
// (say a sync of all during the upload right after a save) leaves it alone.
QSet<QPair<int, qint64>> &uploadsInFlight() {
    static QSet<QPair<int, qint64>> set;
    return set;
}

class InFlight {
public:
    InFlight(int user, qint64 sellId) : key_(user, sellId) {
        acquired_ = !uploadsInFlight().contains(key_);
        if (acquired_) uploadsInFlight().insert(key_);
    }
    ~InFlight() {
        if (acquired_) uploadsInFlight().remove(key_);
    }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
    bool acquired() const { return acquired_; }

private:
    QPair<int, qint64> key_;
    bool acquired_ = false;
};

// The server's payment lines as local rows, or nullopt when the member is
// missing or not a list of maps with storable values (the local lines then stay).
std::optional<QList<Json>> serverPaymentLines(const Json &reply, qint64 sellId) {
    if (!reply.is_object() || !reply.contains("payment_lines")) return std::nullopt;
    const Json &lines = reply["payment_lines"];
    if (!lines.is_array()) {
        if (!lines.is_null()) qWarning().noquote() << "The payment lines of the reply are not a list; the local payment lines stay";
        return std::nullopt;
    }
    QList<Json> out;
    for (const Json &l : lines) {
        if (!l.is_object()) {
            qWarning().noquote() << "A payment line of the reply is not a map; the local payment lines stay";
            return std::nullopt;
        }
        Json isReturn = jsonMember(l, "is_return");
        Json row{{"sell_id", sellId},
                 {"method", jsonMember(l, "method")},
                 {"amount", jsonMember(l, "amount")},
                 {"note", jsonMember(l, "note")},
                 {"payment_id", jsonMember(l, "id")},
                 {"is_return", isReturn.is_null() ? Json(0) : isReturn},
                 {"account_id", jsonMember(l, "account_id")}};
        if (!saledb::checkColumns(row, PaymentDatabase::columns()).isEmpty()) {
            qWarning().noquote() << "A payment line of the reply has values that cannot be stored; the local payment lines stay";
            return std::nullopt;
        }
        out << row;
    }
    return out;
}

// Writes what a successful upload gives, in one transaction: the sale's sync
// columns and, when the reply carries them, the server's payment lines in
// place of the local ones.
DbResult<bool> storeUploadResult(qint64 sellId, const Json &sellColumns,
                                 const std::optional<QList<Json>> &paymentLines) {
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return DbResult<bool>::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return DbResult<bool>::failure(tx.error());
    auto updated = SellDatabase().updateSells(sellId, sellColumns);
    if (!updated) return updated.as<bool>();
    if (paymentLines) {
        PaymentDatabase payments;
        auto removed = payments.remove(sellId);
        if (!removed) return removed.as<bool>();
        for (const Json &row : *paymentLines) {
            auto stored = payments.store(row);
            if (!stored) return stored.as<bool>();
        }
    }
    if (!tx.commit()) return DbResult<bool>::failure(tx.error());
    return DbResult<bool>::success(true);
}

QString replyError(const Json &reply) {
    QString text = jsonText(reply, "error");
    if (reply.contains("status")) text += QStringLiteral(" (status %1)").arg(jsonText(reply, "status"));
    return text;
}

enum class Step { Next, Stop };

// One sale of an upload. Returns Stop when the run must end.
QCoro::Task<Step> uploadOne(qint64 sellId, int user, SellUploadReport &report) {
    SellDatabase sells;
    auto found = sells.getSellBySellId(sellId);
    if (!found) {
        report.databaseError = found.error;
        co_return Step::Stop;
    }
    if (found->empty()) co_return Step::Next;
    const Json sell = (*found)[0];
    const Json synced = jsonMember(sell, "is_synced");
    if (!(synced.is_number() && synced.get<double>() == 0)) {
        report.alreadySynced << sellId;
        co_return Step::Next;
    }
    auto bodies = Sell::uploadBodies(sell);
    if (!bodies) {
        report.databaseError = bodies.error;
        co_return Step::Stop;
    }

    SellApi api;
    const Json serverId = jsonMember(sell, "transaction_id");
    Json reply;
    if (serverId.is_null()) {
        const QByteArray body = Sell::bodyText(bodies->create);
        reply = co_await api.create(body);
    } else {
        const QByteArray body = Sell::bodyText(bodies->update);
        const qint64 id = jsonInt(sell, "transaction_id").value_or(0);
        reply = co_await api.update(id, body);
    }
    // The reply belongs to the file the upload started on.
    if (currentUserId().value_or(0) != user) {
        report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the signed-in user changed during the upload")};
        co_return Step::Stop;
    }
    if (reply.contains("error")) {
        report.failed << SellUploadReport::Failure{sellId, replyError(reply)};
        co_return Step::Next;
    }

    Json columns{{"is_synced", 1}};
    if (serverId.is_null()) {
        // Without a server id the sale cannot be updated or matched later:
        // the upload failed and the sale stays unsynced.
        const auto id = jsonInt(reply, "transaction_id");
        if (!id || *id <= 0) {
            qWarning().noquote() << "Failed to create sell: the reply carries no sale id";
            report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the reply carries no sale id")};
            co_return Step::Next;
        }
        columns["transaction_id"] = *id;
    }
    columns["invoice_url"] = jsonMember(reply, "invoice_url");
    if (!saledb::toBindValue(columns["invoice_url"])) columns["invoice_url"] = nullptr;
    auto stored = storeUploadResult(sellId, columns, serverPaymentLines(reply, sellId));
    if (!stored) {
        report.databaseError = stored.error;
        co_return Step::Stop;
    }
    report.uploaded << sellId;
    co_return Step::Next;
}
}  // namespace

QList<qint64> SellUploadReport::failedIds() const {
    QList<qint64> out;
    for (const Failure &f : failed) out << f.sellId;
    return out;
}

Json Sell::createSell(const Json &contactId, const Json &discountAmount, const Json &discountType,
                      double invoiceAmount, const QString &invoiceNo, int isQuotation, qint64 locationId,
                      double pendingAmount, const QString &status, const Json &taxId,
                      const QString &transactionDate, const SellOptions &o) const {
    const double discount = jsonNumber(Json{{"d", discountAmount}}, "d", 0.0);
    Json m = Json::object();
    if (!o.sellId) {
        m["transaction_date"] = ss(transactionDate);
        m["invoice_no"] = ss(invoiceNo);
        m["contact_id"] = contactId;
    } else {
        // An edit keeps the stored invoice number.
        m["contact_id"] = contactId;
        m["transaction_date"] = ss(transactionDate);
    }
    m["location_id"] = locationId;
    m["status"] = ss(status);
    m["tax_rate_id"] = taxId;
    m["discount_amount"] = discount;
    m["discount_type"] = discountType;
    m["invoice_amount"] = invoiceAmount;
    m["change_return"] = o.changeReturn;
    m["sale_note"] = o.saleNote;
    m["staff_note"] = o.staffNote;
    m["shipping_charges"] = o.shippingCharges;
    m["shipping_details"] = o.shippingDetails;
    m["pending_amount"] = pendingAmount;
    m["is_quotation"] = isQuotation;
    m["is_synced"] = 0;
    return m;
}

double Sell::getUnitPrice(const Json &taxId, double price) {
    const auto wanted = jsonInt(Json{{"id", taxId}}, "id");
    if (!wanted) return price;
    const Json taxes = System().get(QStringLiteral("tax"));
    if (!taxes.is_array()) return price;
    for (const Json &t : taxes) {
        if (jsonInt(t, "id") != wanted) continue;
        const double rate = jsonNumber(t, "amount", 0.0);
        return price * 100 / (rate + 100);
    }
    return price;
}

DbResult<qint64> Sell::addToCart(const Json &product, std::optional<qint64> sellId, double quantity,
                                 int isCompleted) {
    const auto variationId = jsonInt(product, "variation_id");
    if (!variationId) return DbResult<qint64>::failure(QStringLiteral("the product has no variation_id"));
    const Json tax = jsonMember(product, "tax_rate_id");
    const bool noTax = tax.is_null() || jsonInt(product, "tax_rate_id") == 0;
    const Json price = noTax ? jsonMember(product, "unit_price")
                             : Json(getUnitPrice(tax, jsonNumber(product, "unit_price", 0.0)));
    Json line{{"sell_id", sellId ? Json(*sellId) : Json(nullptr)},
              {"product_id", jsonMember(product, "product_id")},
              {"variation_id", jsonMember(product, "variation_id")},
              {"quantity", quantity},
              {"unit_price", price},
              {"tax_rate_id", taxOrNull(tax)},
              {"discount_amount", 0.0},
              {"discount_type", "fixed"},
              {"note", ""},
              {"is_completed", isCompleted}};
    SellDatabase db;
    auto existing = db.checkSellLine(*variationId, sellId);
    if (!existing) return existing.as<qint64>();
    if (!existing->empty()) return DbResult<qint64>::success(0);
    return db.store(line);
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

DbResult<int> Sell::resetCart() { return SellDatabase().deleteInComplete(); }

QString Sell::invoiceNumber(int userId, const QDateTime &localNow) {
    const QDate d = localNow.date();
    const QTime t = localNow.time();
    return QStringLiteral("%1_%2%3%4%5%6")
        .arg(userId)
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute());
}

QByteArray Sell::bodyText(const Json &body) {
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

DbResult<Sell::UploadBodies> Sell::uploadBodies(const Json &sell) {
    const auto id = jsonInt(sell, "id");
    if (!id) return DbResult<UploadBodies>::failure(QStringLiteral("the sale has no id"));
    auto lines = SellDatabase().getSellLines(*id);
    if (!lines) return lines.as<UploadBodies>();
    PaymentDatabase payments;
    auto createPayments = payments.get(*id);
    if (!createPayments) return createPayments.as<UploadBodies>();
    auto returns = payments.getPaymentLineByReturnValue(*id, 1);
    if (!returns) return returns.as<UploadBodies>();
    auto paid = payments.getPaymentLineByReturnValue(*id, 0);
    if (!paid) return paid.as<UploadBodies>();

    const bool quotation = textOf(jsonMember(sell, "is_quotation")) == "1";
    Json item = Json::object();
    item["location_id"] = jsonMember(sell, "location_id");
    item["contact_id"] = jsonMember(sell, "contact_id");
    item["transaction_date"] = jsonMember(sell, "transaction_date");
    item["invoice_no"] = jsonMember(sell, "invoice_no");
    item["status"] = jsonMember(sell, "status");
    item["sub_status"] = quotation ? Json("quotation") : Json(nullptr);
    item["tax_rate_id"] = taxOrNull(jsonMember(sell, "tax_rate_id"));
    item["discount_amount"] = jsonMember(sell, "discount_amount");
    item["discount_type"] = jsonMember(sell, "discount_type");
    item["change_return"] = jsonMember(sell, "change_return");
    item["products"] = *lines;
    item["sale_note"] = jsonMember(sell, "sale_note");
    item["staff_note"] = jsonMember(sell, "staff_note");
    item["shipping_charges"] = jsonMember(sell, "shipping_charges");
    item["shipping_details"] = jsonMember(sell, "shipping_details");
    item["is_quotation"] = jsonMember(sell, "is_quotation");
    item["payments"] = *createPayments;

    Json update = Json::object();
    update["contact_id"] = jsonMember(sell, "contact_id");
    update["transaction_date"] = jsonMember(sell, "transaction_date");
    update["status"] = jsonMember(sell, "status");
    update["tax_rate_id"] = taxOrNull(jsonMember(sell, "tax_rate_id"));
    update["discount_amount"] = jsonMember(sell, "discount_amount");
    update["discount_type"] = jsonMember(sell, "discount_type");
    update["sale_note"] = jsonMember(sell, "sale_note");
    update["staff_note"] = jsonMember(sell, "staff_note");
    update["shipping_charges"] = jsonMember(sell, "shipping_charges");
    update["shipping_details"] = jsonMember(sell, "shipping_details");
    update["is_quotation"] = jsonMember(sell, "is_quotation");
    update["change_return"] = jsonMember(sell, "change_return");
    update["change_return_id"] = returns->empty() ? Json(nullptr) : jsonMember((*returns)[0], "payment_id");
    update["products"] = *lines;
    update["payments"] = *paid;

    return DbResult<UploadBodies>::success(UploadBodies{Json{{"sells", Json::array({item})}}, update});
}

QCoro::Task<SellUploadReport> Sell::createApiSell(std::optional<qint64> sellId, bool syncAll) {
    SellUploadReport report;
    const int user = currentUserId().value_or(0);
    QList<qint64> ids;
    if (syncAll) {
        auto rows = SellDatabase().getNotSyncedSells();
        if (!rows) {
            report.databaseError = rows.error;
            co_return report;
        }
        for (const Json &row : *rows)
            if (auto id = jsonInt(row, "id")) ids << *id;
    } else if (sellId) {
        ids << *sellId;
    }
    for (qint64 id : ids) {
        InFlight mark(user, id);
        if (!mark.acquired()) {
            report.inProgress << id;
            continue;
        }
        // Each sale is read again just before it is sent: a single upload
        // may have finished it since the list was read.
        const Step step = co_await uploadOne(id, user, report);
        if (step == Step::Stop) break;
    }
    co_return report;
}
