#pragma once
// Exact money: every amount from the cart to the receipt and the upload is a
// Money, a whole count of the smallest unit at a number of decimals (the
// business's currency precision). Amounts are read from a map or a typed
// text once, added exactly, multiplied by quantities and rates with one
// rounding (halves away from zero), and written back to a map, a table or a
// request as a JSON number that spells exactly the rounded value. A figure
// beyond what the units hold is no figure: the sum, product or rounding that
// overflows gives an overflowed amount, which every later step keeps, which
// reads "overflow", goes out as null and is refused by every saver.
#include "json.h"
#include <QString>
#include <QtGlobal>
#include <compare>
#include <optional>

// An exact decimal number, mantissa x 10^-scale: a quantity or a rate in
// percent, which multiply amounts but are no amounts themselves.
struct Decimal {
    qint64 mantissa = 0;
    int scale = 0;

    static Decimal of(qint64 whole) { return Decimal{whole, 0}; }
    // Optional sign, digits with at most one ".", an optional exponent, blanks
    // around; nullopt for anything else (also for "", "1,5", "abc").
    static std::optional<Decimal> parse(const QString &text);
    // The shortest decimal text that reads back as the same double: 1.5 is
    // 15 x 10^-1, 36.300000000000004 stays what it says.
    static std::optional<Decimal> fromDouble(double value);
    // A number, or a text spelling one; nullopt for null and everything else.
    static std::optional<Decimal> fromJson(const Json &value);

    // The nearest double (for what cannot take a Decimal); texts and sums
    // take toString and the Money arithmetic.
    double toDouble() const;
    // A JSON number that spells this value, for a request body or a row.
    Json toJson() const { return Json(toDouble()); }
    // The exact decimal text, without trailing zeros: "36.3", "-0.005", "12".
    QString toString() const;
    // The same with at least one digit after the point: "12.0", "36.3".
    QString toStringWithPoint() const;
    bool isZero() const { return mantissa == 0; }
    bool operator==(const Decimal &other) const;
};

class Money {
public:
    // The business's currency precision (decimal places of amounts), one
    // for the process: 2 until the business record sets it; kept in 0..6.
    static int precision() { return clampDecimals(businessPrecision); }
    static void setPrecision(int decimals);
    static inline int businessPrecision = 2;

    // 0 at the business precision.
    Money() : units_(0), decimals_(precision()) {}
    static Money fromUnits(qint64 units, int decimals) { return Money(units, clampDecimals(decimals)); }
    static Money zero(int decimals = businessPrecision) { return fromUnits(0, decimals); }

    // The amount a text spells (see Decimal::parse), rounded to `decimals`;
    // nullopt when it spells none, or one beyond what the units hold.
    static std::optional<Money> parse(const QString &text, int decimals = businessPrecision);
    // What the cashier typed: as parse, 0 when it spells nothing.
    static Money fromInput(const QString &text, int decimals = businessPrecision);
    // A double as its shortest decimal text, rounded (2.675 -> 2.68).
    static Money fromDouble(double value, int decimals = businessPrecision);
    // An exact decimal, rounded.
    static Money fromDecimal(const Decimal &value, int decimals = businessPrecision);
    // A JSON number or numeric text; nullopt for null and anything else.
    static std::optional<Money> fromJson(const Json &value, int decimals = businessPrecision);
    // The member of a map, `fallback` when it is absent, null or no amount.
    static Money read(const Json &map, const char *key, const Money &fallback = Money());

    qint64 units() const { return units_; }
    // The figure overflowed the units somewhere on its way (see above).
    bool overflowed() const;
    int decimals() const { return decimals_; }

    // Halves away from zero: 2.675 -> 2.68, -2.675 -> -2.68.
    Money roundedTo(int decimals) const;
    // Rounded to the business precision.
    Money rounded() const { return roundedTo(businessPrecision); }

    // Exact sums and differences (at the finer of the two precisions).
    Money operator+(const Money &other) const;
    Money operator-(const Money &other) const;
    Money operator-() const { return overflowed() ? *this : Money(-units_, decimals_); }
    Money &operator+=(const Money &other) { return *this = *this + other; }
    Money &operator-=(const Money &other) { return *this = *this - other; }

    // This amount times a quantity or factor, rounded once to `decimals`
    // (12.10 x 3 = 36.30).
    Money times(const Decimal &factor, int decimals) const;
    Money times(const Decimal &factor) const { return times(factor, decimals_); }
    // That percent of this amount (rate 15 of 200.00 = 30.00), rounded once.
    Money percent(const Decimal &rate, int decimals) const;
    Money percent(const Decimal &rate) const { return percent(rate, decimals_); }
    // This x numerator / denominator, rounded once (a price without its tax:
    // price x 100 / (100 + rate)). A zero denominator gives this amount.
    Money ratio(const Decimal &numerator, const Decimal &denominator, int decimals) const;

    std::strong_ordering operator<=>(const Money &other) const;
    bool operator==(const Money &other) const { return (*this <=> other) == 0; }
    bool isZero() const { return units_ == 0; }
    bool isNegative() const { return units_ < 0 && !overflowed(); }
    bool isPositive() const { return units_ > 0; }
    Money abs() const { return units_ < 0 ? -*this : *this; }
    static Money max(const Money &a, const Money &b) { return a < b ? b : a; }
    static Money min(const Money &a, const Money &b) { return a < b ? a : b; }

    // The nearest double (only for what cannot take a Money: a chart, a
    // sort key); never for arithmetic.
    double toDouble() const;
    Decimal toDecimal() const { return Decimal{units_, decimals_}; }
    // A JSON number that prints as exactly this value (36.3, 590.0, 0.005),
    // as the tables and the server take amounts; an amount of more than 15
    // significant digits, which no double holds exactly, as its exact
    // decimal text ("9000000000000.001").
    Json toJson() const;
    // Plain text with exactly decimals() places: "1234.50", "-0.01", "590".
    QString toString() const;
    // en_US: "," between thousands, "." before exactly decimals() places.
    QString format() const;

private:
    Money(qint64 units, int decimals) : units_(units), decimals_(decimals) {}
    static int clampDecimals(int decimals) { return decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals); }
    qint64 units_;
    int decimals_;
};
