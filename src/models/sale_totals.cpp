/*
 * Works out a sale's money figures, from single units and lines to order totals, the discount cap
 * and the rounding tolerance between two totals. Line amounts fold tax, quantity and a percentage
 * discount into one exact factor and divisor, so Money::ratio rounds only once. The helpers build
 * exact factors such as 100 + rate by scaling 100 to the rate's scale. When the factor's mantissa
 * would overflow, lineAmount falls back to the per-unit path. linesSum finds each line's rate in
 * the stored tax list through rateOf and adds up lineAmount.
 */
#include "models/sale_totals.h"

namespace SaleTotals {
namespace {
bool isFixed(const QString &type) { return type == QLatin1String("fixed"); }

// 100 + rate, exactly.
Decimal hundredPlus(const Decimal &rate) {
    // 100 is raised to the rate's scale so the mantissas can be added: 15.5 (mantissa 155, scale
    // 1) gives 1000 + 155 = 1155 at scale 1, that is 115.5.
    qint64 hundred = 100;
    for (int i = 0; i < rate.scale; ++i) hundred *= 10;
    return Decimal{rate.mantissa + hundred, rate.scale};
}

// The unit with its tax, at the stored price's decimals.
Money withTax(const Money &net, const Decimal &rate) {
    return net.ratio(hundredPlus(rate), Decimal::of(100), storedPriceDecimals());
}

// 100 - rate, exactly.
Decimal hundredMinus(const Decimal &rate) { return hundredPlus(Decimal{-rate.mantissa, rate.scale}); }

// a x b, exactly; nullopt when the mantissa cannot hold it.
std::optional<Decimal> product(const Decimal &a, const Decimal &b) {
    qint64 m = 0;
    // The mantissas multiply and the scales add: 1.5 (15, scale 1) x 2.25 (225, scale 2) is 3375
    // at scale 3, that is 3.375.
    if (__builtin_mul_overflow(a.mantissa, b.mantissa, &m)) return std::nullopt;
    return Decimal{m, a.scale + b.scale};
}

std::optional<qint64> idOf(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number()) {
        const double d = v.get<double>();
        // A double with a fraction is not an id: 3.5 truncates to 3, fails the comparison and
        // gives nullopt.
        if (d == double(qint64(d))) return qint64(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        const qint64 id = qs(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}
}  // namespace

// At least 4 decimals, or the currency's precision when that is larger.
int unitPriceDecimals() { return qMax(4, Money::precision()); }

int storedPriceDecimals() { return 6; }

Money priceWithoutTax(const Money &price, const Decimal &rate) {
    return price.ratio(Decimal::of(100), hundredPlus(rate), storedPriceDecimals());
}

Unit unit(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount) {
    const int d = storedPriceDecimals();
    Unit u;
    // A percentage discount is taken of the price itself, at the stored price's decimals.
    u.discount = isFixed(discountType) ? Money::fromDecimal(discount, d) : price.percent(discount, d);
    const Money net = price - u.discount;
    u.total = withTax(net, taxRate);
    // The tax is derived as total minus net, so net + tax equals the shown total exactly even
    // after withTax has rounded.
    u.tax = u.total - net;
    return u;
}

Money unitPrice(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount) {
    return unit(price, taxRate, discountType, discount).total;
}

Money lineAmount(const Money &unit, const Decimal &quantity) { return unit.times(quantity, Money::precision()); }

Money lineAmount(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount,
                 const Decimal &quantity) {
    // net x (100 + rate) x quantity / 100, a percentage discount as one more
    // factor (100 - percent) / 100: one rounding, at the end
    Money net = price;
    // Worked example: price 10, rate 15, quantity 3, a 10 % discount. The factor is 115 x 3 = 345,
    // then x 90 = 31050, over 10000, which gives 31.05 (10 less 10 % is 9, x 1.15 is 10.35, x 3 is
    // 31.05).
    std::optional<Decimal> factor = product(hundredPlus(taxRate), quantity);
    Decimal divisor = Decimal::of(100);
    // A fixed discount comes off the price before the ratio, so the divisor stays 100 and the
    // factor is left as it is.
    if (isFixed(discountType)) {
        net = price - Money::fromDecimal(discount, storedPriceDecimals());
    } else if (factor) {
        factor = product(*factor, hundredMinus(discount));
        divisor = Decimal::of(10000);
    }
    // a figure beyond what the exact factor holds: through the unit as shown
    if (!factor) return lineAmount(unitPrice(price, taxRate, discountType, discount), quantity);
    return net.ratio(*factor, divisor, Money::precision());
}

Order order(const Money &subTotalRef, const QString &discountType, const Decimal &discount, const Decimal &taxRate) {
    Order o;
    const int p = Money::precision();
    o.subTotal = subTotalRef.rounded();
    // The percentage is taken of the rounded subtotal, the figure shown, so discount, tax and
    // total agree with what is displayed.
    o.discount = isFixed(discountType) ? Money::fromDecimal(discount, p) : o.subTotal.percent(discount, p);
    const Money rest = o.subTotal - o.discount;
    o.tax = rest.percent(taxRate, p);
    o.total = rest + o.tax;
    return o;
}

bool exceedsCap(const Money &subTotal, const QString &discountType, const Decimal &discount, const Decimal &cap) {
    // For a percentage, the discount and the cap are both percents and are compared directly at 6
    // decimals.
    if (!isFixed(discountType)) return Money::fromDecimal(discount, 6) > Money::fromDecimal(cap, 6);
    // amount x 100 > cap x sum, exactly
    const Money amount = Money::fromDecimal(discount, 6);
    // Cross-multiplied so no division rounds. With a sum of 50, a cap of 10 and a fixed 6: 600 >
    // 500, so the cap is exceeded.
    return amount.times(Decimal::of(100), 6) > subTotal.times(cap, 6);
}

int roundingParts(int lines, bool discount, bool orderTax, bool shipping) {
    return lines + (discount ? 1 : 0) + (orderTax ? 1 : 0) + (shipping ? 1 : 0);
}

bool withinRounding(const Money &gap, int parts) {
    if (gap.overflowed()) return false;
    // 2 x |gap| <= parts x the smallest unit, exactly
    const Money twice = gap.abs().times(Decimal::of(2), qMax(gap.decimals(), Money::precision()));
    return twice <= Money::fromUnits(qMax(parts, 0), Money::precision());
}

Decimal rateOf(const Json &taxes, const Json &taxId) {
    Decimal rate;
    const auto wanted = idOf(taxId);
    if (!wanted || !taxes.is_array()) return rate;
    // Entries that are not objects are skipped. Every match overwrites rate, so the last match
    // wins, and an unreadable amount yields a default Decimal.
    for (const Json &t : taxes)
        if (t.is_object() && idOf(t.value("id", Json())) == wanted)
            rate = Decimal::fromJson(t.value("amount", Json())).value_or(Decimal{});
    return rate;
}

Money linesSum(const QList<SaleLineRecord> &lines, const Json &taxes) {
    Money sum = Money::zero(Money::precision());
    for (const SaleLineRecord &l : lines) {
        // A line without a tax id gets a default rate. Its other missing fields also fall back to
        // defaults rather than failing the sum.
        const Decimal rate = l.taxRateId ? rateOf(taxes, Json(*l.taxRateId)) : Decimal{};
        sum += lineAmount(l.unitPrice.value_or(Money::zero(storedPriceDecimals())), rate,
                          l.discountType.value_or(QString()), l.discountAmount.value_or(Decimal{}),
                          l.quantity.value_or(Decimal{}));
    }
    return sum;
}
}  // namespace SaleTotals
