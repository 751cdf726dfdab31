/*
 * Keeps the counter's cart lines in a JSON array with the chosen tax id and discount, and
 * recomputes sub-total, discount and total on every call instead of storing them. Each accepted
 * change emits changed() once, setters given the value already held emit nothing, and a refused
 * quantity emits stockRefused instead. The tax list starts with the no-tax entry from construction
 * on, so id 0 always has a rate.
 */
#include "helpers/pos_cart.h"
#include "helpers/other_helpers.h"
#include "models/system.h"

namespace {
Json noTax() { return Json{{"id", 0}, {"name", "no_tax"}, {"amount", 0.0}}; }

// The decimal text a stored figure is shown with: "10" -> "10.0", "7.5" -> "7.5".
QString decimalText(double v) {
    // Six decimals, trailing zeros stripped, one kept after the point: 0 becomes "0.000000", then
    // "0.", then "0.0".
    QString t = QString::number(v, 'f', 6);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t += QLatin1Char('0');
    return t;
}
}  // namespace

PosCart::PosCart(QObject *parent) : QObject(parent), taxes_(Json::array({noTax()})) {}

double PosCart::quantityOf(const Json &line) { return jsonNumber(line, "quantity", 1.0); }

double PosCart::quantityAt(int index) const {
    if (index < 0 || index >= count()) return 0;
    return quantityOf(lines_[size_t(index)]);
}

double PosCart::lineAmount(const Json &line) { return jsonNumber(line, "unit_price", 0.0) * quantityOf(line); }

void PosCart::add(const Json &product) {
    const auto variation = jsonInt(product, "variation_id");
    for (Json &line : lines_) {
        // Only a product carrying a variation_id merges into an existing line; one without it
        // always starts a new line. There is no stock check either way.
        if (variation && jsonInt(line, "variation_id") == variation) {
            line["quantity"] = quantityOf(line) + 1;
            emit changed();
            return;
        }
    }
    Json line = product;
    line["quantity"] = 1.0;
    lines_.push_back(std::move(line));
    emit changed();
}

QString PosCart::stockMessage(double stock) {
    return decimalText(stock) + QStringLiteral(" Stock Available");
}

bool PosCart::setQuantity(int index, double quantity) {
    if (index < 0 || index >= count()) return false;
    Json &line = lines_[size_t(index)];
    const double stock = jsonNumber(line, "stock_available", 0.0);
    // Absent stock reads 0, so such a line refuses every quantity; with stock 5, a quantity of 5
    // is kept while 6 emits "5.0 Stock Available" and changes nothing.
    if (quantity <= 0 || quantity > stock) {
        emit stockRefused(stockMessage(stock));
        return false;
    }
    line["quantity"] = quantity;
    emit changed();
    return true;
}

bool PosCart::decrement(int index) {
    const double q = quantityAt(index);
    // An out-of-range index reads 0 and also returns false here; going from 3 to 2 still passes
    // through the stock test in setQuantity.
    if (q <= 1) return false;
    return setQuantity(index, q - 1);
}

void PosCart::removeAt(int index) {
    if (index < 0 || index >= count()) return;
    lines_.erase(lines_.begin() + index);
    emit changed();
}

void PosCart::clear() {
    if (lines_.empty()) return;
    lines_ = Json::array();
    emit changed();
}

void PosCart::setTaxId(int id) {
    if (taxId_ == id) return;
    taxId_ = id;
    emit changed();
}

double PosCart::taxRate() const {
    double rate = 0;
    for (const Json &t : taxes_)
        if (jsonInt(t, "id") == std::optional<qint64>(taxId_)) rate = jsonNumber(t, "amount", 0.0);
    return rate;
}

void PosCart::setDiscountType(const QString &type) {
    if (discountType_ == type) return;
    discountType_ = type;
    emit changed();
}

void PosCart::setDiscountText(const QString &text) {
    if (discountText_ == text) return;
    discountText_ = text;
    // The field keeps the text as typed; only the parsed amount is clamped, so a negative figure
    // counts as 0.
    discountAmount_ = qMax(0.0, Helper::validateInput(text));
    emit changed();
}

void PosCart::loadSettings() {
    // Rebuilt from scratch on each call so rates never stack; entries without an id or a name are
    // skipped.
    Json taxes = Json::array({noTax()});
    const Json stored = System().get(QStringLiteral("tax"));
    if (stored.is_array())
        for (const Json &t : stored) {
            if (jsonMember(t, "id").is_null() || jsonMember(t, "name").is_null()) continue;
            taxes.push_back(Json{{"id", jsonMember(t, "id")}, {"name", jsonMember(t, "name")},
                                 {"amount", jsonNumber(t, "amount", 0.0)}});
        }
    taxes_ = std::move(taxes);
    const Json business = System().get(QStringLiteral("business"));
    if (business.is_array() && !business.empty()) {
        const Json &b = business[0];
        if (b.is_object() && b.contains("default_sales_tax"))
            taxId_ = jsonText(b, "default_sales_tax").trimmed().toInt();
        if (b.is_object() && b.contains("default_sales_discount")) {
            // Set directly rather than through the setters, so only the final changed() fires for
            // the whole load.
            discountType_ = QStringLiteral("percentage");
            const double d = qMax(0.0, jsonText(b, "default_sales_discount").trimmed().toDouble());
            discountText_ = decimalText(d);
            discountAmount_ = d;
        }
    }
    emit changed();
}

double PosCart::subTotal() const {
    double s = 0;
    for (const Json &line : lines_) s += lineAmount(line);
    return s;
}

double PosCart::discountValue() const {
    if (discountType_ == QLatin1String("fixed")) return discountAmount_;
    return discountAmount_ * subTotal() / 100;
}

double PosCart::total() const {
    // Discount first, then tax: a sub-total of 200 with a 10 percentage leaves 180, and 5% tax
    // makes 189; a fixed 250 on 200 gives -50, then -52.5.
    const double rest = subTotal() - discountValue();
    return rest + rest * taxRate() / 100;
}
