#pragma once
#include "json.h"
#include "money.h"
#include "models/sale_record.h"
#include <QList>
#include <QString>

// The figures of a sale, worked out the one way every screen, the receipt
// and the upload share: exact amounts, rounded only where they are shown,
// stored or sent. A line's amount is its price less its discount, with its
// tax, times its quantity, worked out exactly and rounded once to the
// currency precision (it is shown on the cart and the receipt); the lines'
// sum is the sum of those amounts; the order discount and the order tax are
// rounded to the currency as they are shown; the total is what they make,
// so every figure shown adds up to it. No unit price is rounded on its way
// into a line.
namespace SaleTotals {
// Decimals the server keeps of an amount it stores (payment lines, shipping,
// change): 4, never fewer than the currency has.
int unitPriceDecimals();
// Decimals a stored price may keep (a price without its tax, as close to
// the price with it as the stored form allows).
int storedPriceDecimals();
// A price without the tax of that rate: price x 100 / (100 + rate), at the
// stored price's decimals (10.00 at 15 % is 8.695652: x 1.15 = 9.9999998,
// so 1000 of them come to 10,000.000 even at 3 decimals).
Money priceWithoutTax(const Money &price, const Decimal &rate);
// One unit of a line, as shown (at the stored price's decimals): its
// discount ("fixed": an amount off, otherwise that percent of the price),
// the unit with the tax of that rate in percent on what the discount leaves
// and that tax.
struct Unit {
    Money discount;
    Money tax;
    Money total;
};
Unit unit(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount);
// The unit's total alone.
Money unitPrice(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount);
// A line's amount: that unit (a price with its tax) times the quantity,
// rounded once to the currency precision.
Money lineAmount(const Money &unit, const Decimal &quantity);
// A line's amount from its price without tax, its tax rate, its discount and
// its quantity, exact until it is rounded once to the currency precision.
Money lineAmount(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount,
                 const Decimal &quantity);

struct Order {
    Money subTotal;  // the lines' sum
    Money discount;  // the order discount as an amount, at the currency precision
    Money tax;       // the order tax on what the discount leaves, at the currency precision
    Money total;     // subTotal - discount + tax: shown, charged; below 0 is refused by every saver
};
// The order discount comes off first ("fixed": that amount, otherwise that
// percent of the sum), then the order tax is charged on the rest.
Order order(const Money &subTotal, const QString &discountType, const Decimal &discount, const Decimal &taxRate);
// The user's sales-discount cap is a percent of the sum for both types: a
// "fixed" amount above cap percent of the sum, or a percentage above cap.
bool exceedsCap(const Money &subTotal, const QString &discountType, const Decimal &discount, const Decimal &cap);

// What rounding alone can put between two totals of one sale worked out by
// different rules (the till's and a server's): at most half a smallest unit
// of the currency for each line, and for the order discount, the order tax
// and the shipping where the sale has them. `parts` counts those figures.
int roundingParts(int lines, bool discount, bool orderTax, bool shipping);
// The gap is no more than that half unit for each part (either way).
bool withinRounding(const Money &gap, int parts);

// The rate of the tax entry with that id in the stored "tax" list (the last
// match wins); 0 for a null id or one the list lacks.
Decimal rateOf(const Json &taxes, const Json &taxId);
// The lines' sum (each line's amount from its price without its tax, its
// tax by the stored "tax" list, its discount and its quantity), at the
// currency precision.
Money linesSum(const QList<SaleLineRecord> &lines, const Json &taxes);
}  // namespace SaleTotals
