#include "models/sale_totals.h"

namespace SaleTotals {
namespace {
bool isFixed(const QString &type) { return type == QLatin1String("fixed"); }
}  // namespace

int unitPriceDecimals() { return qMax(4, Money::precision()); }

Money priceWithoutTax(const Money &price, const Decimal &rate) {
    qint64 hundred = 100;
    for (int i = 0; i < rate.scale; ++i) hundred *= 10;
    return price.ratio(Decimal::of(100), Decimal{rate.mantissa + hundred, rate.scale}, unitPriceDecimals());
}

Unit unit(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount) {
    const int d = unitPriceDecimals();
    Unit u;
    u.discount = isFixed(discountType) ? Money::fromDecimal(discount, d) : price.percent(discount, d);
    const Money net = price.roundedTo(d) - u.discount;
    u.tax = net.percent(taxRate, d);
    u.total = net + u.tax;
    return u;
}

Money unitPrice(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount) {
    return unit(price, taxRate, discountType, discount).total;
}

Money lineAmount(const Money &unit, const Decimal &quantity) { return unit.times(quantity, Money::precision()); }

Order order(const Money &subTotalRef, const QString &discountType, const Decimal &discount, const Decimal &taxRate) {
    Order o;
    const int p = Money::precision();
    o.subTotal = subTotalRef.roundedTo(p);
    o.discount = isFixed(discountType) ? Money::fromDecimal(discount, p) : o.subTotal.percent(discount, p);
    const Money rest = o.subTotal - o.discount;
    o.tax = rest.percent(taxRate, p);
    o.total = rest + o.tax;
    return o;
}

bool exceedsCap(const Money &subTotal, const QString &discountType, const Decimal &discount, const Decimal &cap) {
    if (!isFixed(discountType)) return Money::fromDecimal(discount, 6) > Money::fromDecimal(cap, 6);
    // amount x 100 > cap x sum, exactly
    const Money amount = Money::fromDecimal(discount, 6);
    return amount.times(Decimal::of(100), 6) > subTotal.times(cap, 6);
}
}  // namespace SaleTotals
