#pragma once
#include "json.h"
#include "money.h"
#include "models/sale_record.h"
#include <QList>
#include <QString>

// The figures of a sale, exact and rounded the one way every screen, the
// receipt and the upload share, and the way the server works them out: a
// line's unit after its discount and with its tax is kept at 4 decimals, a
// line's amount (unit x quantity) too; the order discount and the order tax
// are worked at 4 decimals on the lines' sum, and only the total is rounded
// to the currency precision (once, for what is shown, charged and paid).
namespace SaleTotals {
// Decimals of a line's unit with its tax and of every figure before the
// total (the server keeps 4); never fewer than the currency has.
int unitPriceDecimals();
// Decimals a stored price may keep (a price without its tax that gives the
// price with it back exactly).
int storedPriceDecimals();
// A price without the tax of that rate: price x 100 / (100 + rate), with the
// fewest decimals (4 to 6) whose unit with the tax, at 4 decimals, is the
// price again (10.00 at 15 % is 8.69565, not 8.6957, which gives 10.0001).
Money priceWithoutTax(const Money &price, const Decimal &rate);
// One unit of a line: its discount ("fixed": an amount off, otherwise that
// percent of the price), the unit with the tax of that rate in percent on
// what the discount leaves (at the unit-price decimals) and that tax.
struct Unit {
    Money discount;
    Money tax;
    Money total;
};
Unit unit(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount);
// The unit's total alone.
Money unitPrice(const Money &price, const Decimal &taxRate, const QString &discountType, const Decimal &discount);
// A line's amount: the unit times the quantity, at the unit-price decimals.
Money lineAmount(const Money &unit, const Decimal &quantity);

struct Order {
    Money subTotal;  // the lines' sum
    Money discount;  // the order discount as an amount
    Money tax;       // the order tax on what the discount leaves
    Money exact;     // subTotal - discount + tax, at the unit-price decimals (the server's figure)
    Money total;     // exact rounded to the currency: shown, charged; below 0 is refused by every saver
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
// The lines' sum (each line's unit price without its tax, its tax by the
// stored "tax" list, its discount and its quantity), at the unit-price
// decimals.
Money linesSum(const QList<SaleLineRecord> &lines, const Json &taxes);
}  // namespace SaleTotals
