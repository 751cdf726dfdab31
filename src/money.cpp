/*
 * Implements exact decimals and money on 128-bit intermediates. Decimal::parse turns text into a
 * mantissa and a scale. Every Money built from text, a double or JSON passes through it and then
 * through times with a factor of 10^-scale, so all rounding happens in one place, scaleRounded.
 * scaleRounded multiplies, shifts by a power of ten and divides once, rounding halves away from
 * zero. It marks any result outside the qint64 range with overflowUnits, and every later operation
 * passes that mark on. Sums, differences and comparisons first bring both operands to the finer of
 * their two precisions.
 */
#include "money.h"
#include <QLocale>
#include <cmath>
#include <limits>

namespace {
using Wide = __int128;

// Parsed decimals keep at most 18 places; extra places are rounded off in parse.
constexpr int maxScale = 18;

// 10^n for n in 0..38.
Wide power10(int n) {
    // 10^38 still fits in __int128 and 10^39 does not, which is why every caller caps the exponent
    // at 38.
    Wide p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// a x b, false on overflow.
bool multiply(Wide a, Wide b, Wide &out) { return !__builtin_mul_overflow(a, b, &out); }

// num / den rounded to the nearest whole number, halves away from zero.
Wide divideRounded(Wide num, Wide den) {
    // Both signs are moved out first so that the remainder test compares magnitudes: -25 / 10
    // becomes 25 / 10, giving q 2 and r 5; 10 >= 10 raises q to 3, and the result is -3.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool negative = num < 0;
    if (negative) num = -num;
    Wide q = num / den;
    const Wide r = num % den;
    if (r * 2 >= den) ++q;
    return negative ? -q : q;
}

// The overflow mark is the qint64 minimum. toUnits treats -max as the lowest real value, so the
// mark can never come out of a real result.
constexpr qint64 overflowUnits = std::numeric_limits<qint64>::min();

// v as units, or the mark of an overflow when the units cannot hold it.
qint64 toUnits(Wide v) {
    constexpr Wide hi = std::numeric_limits<qint64>::max();
    constexpr Wide lo = -hi;
    return v > hi || v < lo ? overflowUnits : qint64(v);
}

// units x factor / divisor x 10^shift, rounded; the mark of an overflow
// when the exact figure does not fit the units.
qint64 scaleRounded(qint64 units, Wide factor, Wide divisor, int shift) {
    // An overflowed input stays overflowed.
    if (units == overflowUnits) return overflowUnits;
    Wide num = 0;
    Wide den = divisor;
    if (den == 0) return units;
    if (!multiply(Wide(units), factor, num)) return overflowUnits;
    // Returning early for zero keeps a zero amount from being reported as overflowed by a large
    // positive shift.
    if (num == 0) return 0;
    // A positive shift scales the numerator: 12.10 (1210 at 2 places) times 3 at 2 places has
    // shift 0 and gives 3630, which is 36.30.
    if (shift > 0 && (shift > 38 || !multiply(num, power10(shift), num))) return overflowUnits;
    // A negative shift multiplies the denominator instead, so the figure is still divided only
    // once: 2.675 (2675 at 3 places) rounded to 2 places divides by 10, which is 267 with
    // remainder 5, and rounds up to 268.
    if (shift < 0) {
        // a divisor beyond 10^38 leaves less than half a unit of any figure
        // the units hold
        if (-shift > 38 || !multiply(den, power10(-shift), den)) return 0;
    }
    return toUnits(divideRounded(num, den));
}

// Strips trailing zeros, so 1.50 (150, 2) becomes (15, 1); equality and text output rely on this
// single form.
Decimal normalised(Wide mantissa, int scale) {
    while (scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    return Decimal{qint64(mantissa), scale};
}
}  // namespace

// ---- Decimal

std::optional<Decimal> Decimal::parse(const QString &textRef) {
    const QString text = textRef.trimmed();
    int i = 0;
    const int n = int(text.size());
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    Wide mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    bool exact = true;
    for (; i < n; ++i) {
        const QChar c = text[i];
        // A second point makes the text no number.
        if (c == QLatin1Char('.')) {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        // The first character that is neither a digit nor a point ends the mantissa; whatever
        // follows must be an exponent or the end of the text.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        ++digits;
        const int d = c.unicode() - '0';
        if (mantissa >= power10(18)) {
            // Beyond 18 significant digits: whole digits still count, later
            // decimals are dropped.
            if (!point) {
                exact = multiply(mantissa, 10, mantissa) && exact;
                if (!exact) return std::nullopt;
                mantissa += d;
            }
            continue;
        }
        mantissa = mantissa * 10 + d;
        if (point) ++scale;
    }
    // Rejects texts without any digit, such as ".", "+" or "".
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            expNegative = text[i] == QLatin1Char('-');
            ++i;
        }
        int exponent = 0;
        int expDigits = 0;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            // The exponent is capped at 1000 so that a long run of exponent digits cannot overflow
            // the int; an exponent that large is refused or rounded away later anyway.
            exponent = qMin(exponent * 10 + (text[i].unicode() - '0'), 1000);
            ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
        // The exponent moves the scale: "1.5e3" is 15 at scale 1, which becomes scale -2.
        scale += expNegative ? exponent : -exponent;
    }
    // Trailing characters after the number or its exponent reject the text.
    if (i != n) return std::nullopt;
    // A negative scale is folded into the mantissa: 15 at scale -2 becomes 1500 at scale 0. qMin
    // keeps power10 within 10^38, and a shift beyond that is refused.
    if (scale < 0) {
        if (!multiply(mantissa, power10(qMin(-scale, 38)), mantissa) || -scale > 38) return std::nullopt;
        scale = 0;
    }
    // The mantissa must fit a qint64 before any rounding of excess places.
    if (mantissa > Wide(std::numeric_limits<qint64>::max())) return std::nullopt;
    // Places beyond 18 are removed one at a time: "1e-20" goes from 1 at scale 20 to 0, and
    // normalised then reduces it to 0 at scale 0.
    while (scale > maxScale) {
        mantissa = divideRounded(mantissa, 10);
        --scale;
    }
    // The sign is applied last, so all the rounding above works on the magnitude.
    if (negative) mantissa = -mantissa;
    return normalised(mantissa, scale);
}

std::optional<Decimal> Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // The shortest text that reads back as the same double gives 0.1 as "0.1" rather than its
    // binary expansion; an exponent form such as "1e-07" is accepted by parse.
    return parse(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

std::optional<Decimal> Decimal::fromJson(const Json &value) {
    // JSON integers are taken as they are, without a detour through a double.
    if (value.is_number_integer()) return Decimal{value.get<qint64>(), 0};
    if (value.is_number()) return fromDouble(value.get<double>());
    if (value.is_string()) return parse(qs(value.get<std::string>()));
    return std::nullopt;
}

double Decimal::toDouble() const {
    if (scale == 0) return double(mantissa);
    return double(mantissa) / std::pow(10.0, scale);
}

QString Decimal::toString() const {
    const Decimal d = normalised(mantissa, scale);
    const bool negative = d.mantissa < 0;
    // The magnitude is negated as -(m + 1) + 1 in unsigned arithmetic, so the qint64 minimum does
    // not overflow.
    const quint64 magnitude = negative ? quint64(-(d.mantissa + 1)) + 1 : quint64(d.mantissa);
    QString digits = QString::number(magnitude);
    if (d.scale > 0) {
        // Padding to scale + 1 digits keeps a digit before the point: (-5, 3) gives "005", then
        // "0.005", then "-0.005".
        digits = digits.rightJustified(d.scale + 1, QLatin1Char('0'));
        digits.insert(digits.size() - d.scale, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString Decimal::toStringWithPoint() const {
    const QString text = toString();
    return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
}

bool Decimal::operator==(const Decimal &o) const {
    // Values are compared after normalising, so (150, 2) equals (15, 1).
    const Decimal a = normalised(mantissa, scale);
    const Decimal b = normalised(o.mantissa, o.scale);
    return a.mantissa == b.mantissa && a.scale == b.scale;
}

// ---- Money

void Money::setPrecision(int decimals) { businessPrecision = clampDecimals(decimals); }

std::optional<Money> Money::parse(const QString &text, int decimals) {
    const auto d = Decimal::parse(text);
    if (!d) return std::nullopt;
    // An amount the units cannot hold at that precision is no amount (it
    // used to end at the largest one without a word).
    const int shift = clampDecimals(decimals) - d->scale;
    // Only an increase in precision can outgrow the mantissa, so the range check is done just for
    // a positive shift: "1.5" at 2 places needs 15 × 10 = 150 units.
    if (shift > 0) {
        Wide units = 0;
        if (shift > 38 || !multiply(Wide(d->mantissa), power10(shift), units) ||
            units > Wide(std::numeric_limits<qint64>::max()) || units < -Wide(std::numeric_limits<qint64>::max()))
            return std::nullopt;
    }
    // Dividing by 10^scale through times: 15 at scale 1 with factor (1, 1) at 2 places has shift 2
    // - 0 - 1 = 1, which gives 150 units, or 1.50.
    return Money(d->mantissa, 0).times(Decimal{1, d->scale}, clampDecimals(decimals));
}

Money Money::fromDecimal(const Decimal &d, int decimals) {
    return Money(d.mantissa, 0).times(Decimal{1, d.scale}, clampDecimals(decimals));
}

Money Money::fromInput(const QString &text, int decimals) { return parse(text, decimals).value_or(zero(decimals)); }

Money Money::fromDouble(double value, int decimals) {
    const auto d = Decimal::fromDouble(value);
    // NaN and infinities give zero at the requested precision.
    if (!d) return zero(decimals);
    // Unlike parse, a double too large for the units gives an overflowed amount rather than
    // nullopt.
    return Money(d->mantissa, 0).times(Decimal{1, d->scale}, clampDecimals(decimals));
}

std::optional<Money> Money::fromJson(const Json &value, int decimals) {
    const auto d = Decimal::fromJson(value);
    if (!d) return std::nullopt;
    return Money(d->mantissa, 0).times(Decimal{1, d->scale}, clampDecimals(decimals));
}

Money Money::read(const Json &map, const char *key, const Money &fallback) {
    // Parsed at the fallback's precision, so the result has the same number of decimals as the
    // fallback.
    return fromJson(jsonMember(map, key), fallback.decimals()).value_or(fallback);
}

Money Money::roundedTo(int decimalsRef) const {
    const int decimals = clampDecimals(decimalsRef);
    // The same precision returns the amount unchanged, an overflowed one included.
    if (decimals == decimals_) return *this;
    return Money(scaleRounded(units_, 1, 1, decimals - decimals_), decimals);
}

Money Money::operator+(const Money &o) const {
    const int d = qMax(decimals_, o.decimals_);
    // Bringing both amounts to the finer precision only adds zeros, so it is exact unless that
    // overflows.
    const qint64 a = roundedTo(d).units_, b = o.roundedTo(d).units_;
    if (a == overflowUnits || b == overflowUnits) return Money(overflowUnits, d);
    // The sum is formed in 128 bits and then range-checked: 1.5 (15, 1) plus 2.25 (225, 2) is 150
    // + 225 = 375 at 2 places.
    return Money(toUnits(Wide(a) + Wide(b)), d);
}

Money Money::operator-(const Money &o) const {
    const int d = qMax(decimals_, o.decimals_);
    const qint64 a = roundedTo(d).units_, b = o.roundedTo(d).units_;
    if (a == overflowUnits || b == overflowUnits) return Money(overflowUnits, d);
    return Money(toUnits(Wide(a) - Wide(b)), d);
}

bool Money::overflowed() const { return units_ == overflowUnits; }

Money Money::times(const Decimal &factor, int decimalsRef) const {
    const int decimals = clampDecimals(decimalsRef);
    // shift = target − own places − factor places: 12.10 (1210, 2) times 0.5 (5, 1) at 2 places
    // has shift -1, so 6050 / 10 = 605, or 6.05.
    return Money(scaleRounded(units_, factor.mantissa, 1, decimals - decimals_ - factor.scale), decimals);
}

Money Money::percent(const Decimal &rate, int decimals) const {
    // Adding 2 to the rate's scale divides it by 100: 200.00 at rate 15 has shift 2 - 2 - 2 = -2,
    // so 300000 / 100 = 3000, or 30.00.
    return times(Decimal{rate.mantissa, rate.scale + 2}, decimals);
}

Money Money::ratio(const Decimal &numerator, const Decimal &denominator, int decimalsRef) const {
    const int decimals = clampDecimals(decimalsRef);
    if (denominator.mantissa == 0) return roundedTo(decimals);
    // 115.00 (11500, 2) with numerator 100 and denominator 115, both at scale 0, has shift 0, so
    // 1150000 / 115 = 10000, or 100.00.
    const int shift = denominator.scale + decimals - decimals_ - numerator.scale;
    return Money(scaleRounded(units_, numerator.mantissa, denominator.mantissa, shift), decimals);
}

std::strong_ordering Money::operator<=>(const Money &o) const {
    const int d = qMax(decimals_, o.decimals_);
    // Compared at the finer precision. An overflowed amount keeps the qint64 minimum and so orders
    // below every other amount.
    return roundedTo(d).units_ <=> o.roundedTo(d).units_;
}

double Money::toDouble() const {
    // An overflowed amount gives NaN.
    if (overflowed()) return std::numeric_limits<double>::quiet_NaN();
    if (decimals_ == 0) return double(units_);
    // Both exact in a double for any till's amount, so the quotient is the
    // double nearest the decimal value and prints back as that value.
    return double(units_) / double(qint64(power10(decimals_)));
}

Json Money::toJson() const {
    // An overflowed amount is written as JSON null.
    if (overflowed()) return Json(nullptr);
    // Up to 15 significant digits a double spells the decimal exactly (and
    // prints without an exponent); beyond, the exact text goes instead.
    constexpr qint64 exactLimit = 1000000000000000LL;
    // With 3 places, 9000000000000.001 is 9×10^15 + 1 units, which is past the limit, so it goes
    // out as text.
    if (units_ < exactLimit && units_ > -exactLimit) return Json(toDouble());
    return Json(toString().toStdString());
}

QString Money::toString() const {
    if (overflowed()) return QStringLiteral("overflow");
    // power10 of at most 6 places always fits in a qint64.
    const qint64 scale = qint64(power10(decimals_));
    const quint64 magnitude = units_ < 0 ? quint64(-(units_ + 1)) + 1 : quint64(units_);
    QString text = units_ < 0 ? QStringLiteral("-") : QString();
    // The whole part and the zero-padded fraction: -1 unit at 2 places gives "-", "0", "." and
    // "01".
    text += QString::number(magnitude / quint64(scale));
    if (decimals_ > 0)
        text += QLatin1Char('.') + QString::number(magnitude % quint64(scale)).rightJustified(decimals_, QLatin1Char('0'));
    return text;
}

QString Money::format() const {
    if (overflowed()) return QStringLiteral("overflow");
    QString plain = toString();
    const bool negative = plain.startsWith(QLatin1Char('-'));
    if (negative) plain.remove(0, 1);
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? plain : plain.left(point);
    const QString rest = point < 0 ? QString() : plain.mid(point);
    // Commas go in every three digits from the right of the whole part: "1234567" becomes
    // "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}
