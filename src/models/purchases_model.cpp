/*
 * Reads the purchases list reply and builds what is sent for a new purchase. PurchasesMembers
 * checks one object's members in turn and keeps only the first mismatch, which Purchase::fromJson
 * reports after reading them all; PurchaseData::fromJson checks the reply's side objects, then
 * reads each purchase and puts its index before any error. PurchasesParameters carries the form's
 * header between screens, and PurchaseRecord turns typed lines and the payment into the request
 * body and the identity used to find a written purchase again.
 */
#include "models/purchases_model.h"

namespace {
using json_record::typeName;

// Reads the members of one object, remembering the first that does not fit.
class PurchasesMembers {
public:
    // Holds a reference to the object, so the object must outlive the reader.
    explicit PurchasesMembers(const Json &object) : object_(object) {}
    // Empty until a member fails; then the message of the first failure.
    QString error;

    QString text(const char *key) {
        const Json v = jsonMember(object_, key);
        // On a mismatch the message is recorded and an empty text returned, so reading goes on and
        // later members are still checked.
        if (!v.is_string()) return fail(key, "a text", v), QString();
        return qs(v.get<std::string>());
    }
    qint64 integer(const char *key) {
        const Json v = jsonMember(object_, key);
        // Only JSON integers pass: 12.0 or "12" fails, and the 0 returned is discarded by the
        // caller once error is set.
        if (!v.is_number_integer()) return fail(key, "an integer", v), 0;
        return v.get<qint64>();
    }
    // Checks the member's kind without keeping its value.
    void optionalInteger(const char *key) {
        const Json v = jsonMember(object_, key);
        if (!v.is_null() && !v.is_number_integer()) fail(key, "an integer or null", v);
    }
    void optionalText(const char *key) {
        const Json v = jsonMember(object_, key);
        if (!v.is_null() && !v.is_string()) fail(key, "a text or null", v);
    }

private:
    void fail(const char *key, const char *expected, const Json &got) {
        // Later failures are ignored, so the message names the first offending member in call
        // order.
        if (error.isEmpty())
            error = QStringLiteral("%1: expected %2, got %3").arg(QLatin1String(key), QLatin1String(expected), typeName(got));
    }
    const Json &object_;
};
}  // namespace

std::optional<Purchase> Purchase::fromJson(const Json &j, QString *error) {
    if (!j.is_object()) {
        if (error) *error = QStringLiteral("expected an object, got %1").arg(typeName(j));
        return std::nullopt;
    }
    PurchasesMembers m(j);
    Purchase p;
    p.id = m.integer("id");
    p.transactionDate = m.text("transaction_date");
    p.refNo = m.text("ref_no");
    p.name = m.text("name");
    // status, pay_term_number, pay_term_type, return_exists and amount_return are read only to
    // check their kinds; their values are dropped.
    m.text("status");
    p.paymentStatus = m.text("payment_status");
    p.finalTotal = m.text("final_total");
    p.locationName = m.text("location_name");
    m.optionalInteger("pay_term_number");
    m.optionalText("pay_term_type");
    m.integer("return_exists");
    m.text("amount_return");
    p.addedBy = m.text("added_by");
    // All members are read before this check, so the order of the calls above decides which
    // mismatch is reported.
    if (!m.error.isEmpty()) {
        if (error) *error = m.error;
        return std::nullopt;
    }
    return p;
}

std::optional<PurchaseData> PurchaseData::fromJson(const Json &j, QString *error) {
    auto failed = [error](const QString &why) -> std::optional<PurchaseData> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return failed(QStringLiteral("the reply is %1, not an object").arg(typeName(j)));
    const Json list = jsonMember(j, "purchases");
    if (!list.is_array()) return failed(QStringLiteral("purchases: expected a list, got %1").arg(typeName(list)));
    // Each side object may be null; otherwise every member must be a string, and this is checked
    // before any purchase is read.
    for (const char *key : {"business_locations", "suppliers", "orderStatuses"}) {
        const Json names = jsonMember(j, key);
        if (names.is_null()) continue;
        if (!names.is_object()) return failed(QStringLiteral("%1: expected an object, got %2").arg(QLatin1String(key), typeName(names)));
        for (auto it = names.begin(); it != names.end(); ++it)
            if (!it->is_string())
                return failed(QStringLiteral("%1.%2: expected a text, got %3")
                                  .arg(QLatin1String(key), qs(it.key()), typeName(*it)));
    }
    PurchaseData out;
    // Stops at the first bad entry: a text id in the third entry gives "purchases[2].id: expected
    // an integer, got " followed by its type name.
    for (size_t i = 0; i < list.size(); ++i) {
        QString why;
        std::optional<Purchase> p = Purchase::fromJson(list[i], &why);
        if (!p) return failed(QStringLiteral("purchases[%1].%2").arg(i).arg(why));
        out.purchases.append(std::move(*p));
    }
    return out;
}

// Copies every header member and replaces only the products, leaving this header unchanged.
PurchasesParameters PurchasesParameters::copyWith(Products chosen) const {
    PurchasesParameters copy = *this;
    copy.products = std::move(chosen);
    return copy;
}

Json PurchasesParameters::toJson() const {
    auto optional = [](const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); };
    Json chosen = nullptr;
    // Products never chosen are sent as null; an empty choice is sent as an empty list.
    if (products) {
        chosen = Json::array();
        for (const auto &[product, quantity] : *products)
            chosen.push_back(Json{{"product", product.toJson()}, {"quantity", quantity}});
    }
    return Json{{"supplierId", ss(supplierId)},           {"locationId", locationId},
                {"purchaseDate", ss(purchaseDate)},       {"purchaseState", ss(purchaseState)},
                {"products", chosen},                     {"discountType", optional(discountType)},
                {"discountAmount", optional(discountAmount)}, {"shippingCharge", optional(shippingCharge)}};
}

Money PurchaseRecord::totalBeforeTax() const {
    Money total = Money::zero();
    // Example: price 2.5 at quantity 4 plus price 1.125 at quantity 2 totals 11.25; no rounding
    // step is applied here.
    for (const PurchaseLineRecord &l : lines) total += l.price.times(Decimal::of(l.quantity));
    return total;
}

QString PurchaseRecord::dateText(const QDateTime &local) { return local.toString(QStringLiteral("MM/dd/yyyy HH:mm")); }

Json PurchaseRecord::body() const {
    Json purchases = Json::array();
    // One body entry per line: product_unit_id and sub_unit_id both carry the line's unit,
    // pp_without_discount repeats the purchase price, and the header's discount percent is put on
    // every line.
    for (const PurchaseLineRecord &l : lines)
        purchases.push_back(Json{{"product_id", l.productId},
                                 {"variation_id", l.variationId},
                                 {"quantity", l.quantity},
                                 {"product_unit_id", l.unitId},
                                 {"sub_unit_id", l.unitId},
                                 {"pp_without_discount", l.price.toJson()},
                                 {"discount_percent", discountPercent.toJson()},
                                 {"purchase_price", l.price.toJson()},
                                 {"purchase_line_tax_id", ""},
                                 {"item_tax", 0.0},
                                 {"purchase_price_inc_tax", l.priceIncTax.toJson()},
                                 {"profit_percent", l.profitPercent.toJson()},
                                 {"default_sell_price", l.sellPrice.toJson()}});
    // The single payment entry; its method's details are added after the four fixed members as
    // extra string members.
    Json paid{{"amount", payment.amount.toJson()},
              {"paid_on", ss(dateText(payment.paidOn))},
              {"card_type", ss(payment.cardType)},
              {"method", ss(payment.method)}};
    // A detail key equal to one of the fixed members overwrites that member.
    for (const auto &[key, value] : payment.details) paid[ss(key)] = ss(value);
    // final_total below is this sum plus shipping, the same as finalTotal(); tax_amount is sent as
    // zero.
    const Money total = totalBeforeTax();
    // user_id goes as a decimal string and exchange_rate is fixed at 1.
    return Json{{"discount_type", ss(discountType)},
                {"tax_amount", 0.0},
                {"shipping_charges", shipping.toJson()},
                {"business_id", ss(businessId)},
                {"user_id", ss(QString::number(userId))},
                {"status", ss(status)},
                {"contact_id", ss(supplierId)},
                {"total_before_tax", total.toJson()},
                {"location_id", locationId},
                {"final_total", (total + shipping).toJson()},
                {"exchange_rate", 1},
                {"transaction_date", ss(dateText(transactionDate))},
                {"purchases", purchases},
                {"payment", Json::array({paid})}};
}

Json PurchaseRecord::identity() const {
    Json purchaseLines = Json::array();
    // Lines keep their order, so the same items entered in another order give a different
    // identity.
    for (const PurchaseLineRecord &l : lines)
        purchaseLines.push_back(
            Json{{"variation_id", l.variationId}, {"quantity", l.quantity}, {"purchase_price", l.price.toJson()}});
    return Json{{"contact_id", ss(supplierId)},
                {"location_id", locationId},
                {"status", ss(status)},
                {"final_total", finalTotal().toJson()},
                {"lines", purchaseLines},
                {"method", ss(payment.method)},
                {"amount", payment.amount.toJson()}};
}
