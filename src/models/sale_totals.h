#pragma once
#include "money.h"
#include <QString>

// The figures of a sale, exact and rounded the one way every screen, the
// receipt and the upload share: a line's unit after its discount and with its
// tax keeps the unit-price decimals; a line's amount (unit x quantity) and
// every order figure are rounded to the currency precision, so the shown
// figures add up to the shown total.
namespace SaleTotals {
// Decimals of a unit price before its tax (the server keeps 4); never fewer
// than the currency has.
int unitPriceDecimals();
// A price without the tax of that rate: price x 100 / (100 + rate).
Money priceWithoutTax(const Money &price, const Decimal &rate);
// One unit of a line, at the unit-price decimals: its discount ("fixed": an
// amount off, otherwise that percent of the price), the tax of that rate in
// percent on what the discount leaves, and the unit's total (price less
// discount plus tax).
struct Unit {
    Money discount;
    Money tax;
    Money total;
};
Unit unit(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount);
// The unit's total alone.
Money unitPrice(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount);
// A line's amount: the unit times the quantity, rounded to the currency precision.
Money lineAmount(const Money &unit, const Decimal &quantity);

struct Order {
    Money subTotal;  // the lines' sum
    Money discount;  // the order discount as an amount
    Money tax;       // the order tax on what the discount leaves
    Money total;     // subTotal - discount + tax; below 0 is refused by every saver
};
// The order discount comes off first ("fixed": that amount, otherwise that
// percent of the sum), then the order tax is charged on the rest.
Order order(const Money &subTotal, const QString &discountType, const Decimal &discount, const Decimal &taxRate);
// The user's sales-discount cap is a percent of the sum for both types: a
// "fixed" amount above cap percent of the sum, or a percentage above cap.
bool exceedsCap(const Money &subTotal, const QString &discountType, const Decimal &discount, const Decimal &cap);
}  // namespace SaleTotals
