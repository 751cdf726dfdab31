/*
 * Holds a decimal exactly as a 128-bit count of 10^-scale units. parse takes Decimal's mantissa
 * and scale and turns a negative scale into trailing zeros. Sums and comparisons first bring both
 * figures to the larger scale. Products add the scales and trim digits beyond 30. toFixed rounds
 * half away from zero and writes the digits itself.
 */
#include "helpers/decimal_figure.h"
#include "money.h"
#include <QRegularExpression>

namespace {
// Deeper decimals than this are far below anything shown.
constexpr int kMaxScale = 30;
}  // namespace

DecimalFigure::Units DecimalFigure::pow10(int n) {
    Units p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::optional<DecimalFigure> DecimalFigure::parse(const QString &text) {
    // The project's one reading of a decimal text; the figure keeps it exactly.
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d) return std::nullopt;
    Units units = d->mantissa;
    int scale = d->scale;
    // A negative scale becomes extra zeros: mantissa 15 at scale -1 becomes 150 units at scale 0.
    for (; scale < 0; ++scale) units *= 10;
    if (scale > kMaxScale) return std::nullopt;
    return DecimalFigure(units, scale);
}

DecimalFigure DecimalFigure::rescaled(int scale) const { return DecimalFigure(units_ * pow10(scale - scale_), scale); }

DecimalFigure DecimalFigure::operator+(const DecimalFigure &o) const {
    const int scale = qMax(scale_, o.scale_);
    return DecimalFigure(rescaled(scale).units_ + o.rescaled(scale).units_, scale);
}

DecimalFigure DecimalFigure::operator*(const DecimalFigure &o) const {
    DecimalFigure p(units_ * o.units_, scale_ + o.scale_);
    // Keep the scale in reach; what goes is far below any shown decimal.
    while (p.scale_ > kMaxScale) {
        // Truncates toward zero one digit at a time; at scale 32, two digits go.
        p.units_ /= 10;
        --p.scale_;
    }
    return p;
}

int DecimalFigure::compare(const DecimalFigure &o) const {
    const int scale = qMax(scale_, o.scale_);
    const Units a = rescaled(scale).units_, b = o.rescaled(scale).units_;
    return a < b ? -1 : a > b ? 1 : 0;
}

QString DecimalFigure::toFixed(int decimals, bool grouped) const {
    Units units = units_;
    if (scale_ > decimals) {
        const Units step = pow10(scale_ - decimals);
        const Units rest = units % step;
        units /= step;
        // Half away from zero: 12.345 at 2 decimals gives step 10 and rest 5, and 5*2 >= 10 makes
        // 1235. For -12.345 the rest is -5, which makes -1235.
        if (rest * 2 >= step) ++units;
        else if (rest * 2 <= -step) --units;
    } else {
        units *= pow10(decimals - scale_);
    }
    const bool negative = units < 0;
    if (negative) units = -units;
    QString digits;
    do {
        digits.prepend(QChar(char('0' + int(units % 10))));
        units /= 10;
    } while (units > 0);
    // Pads so that at least one digit comes before the point: 5 units at 2 decimals becomes "005",
    // which gives "0.05".
    if (digits.size() <= decimals) digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
    QString whole = digits.left(digits.size() - decimals);
    const QString fraction = digits.right(decimals);
    if (grouped)
        for (int at = int(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, QLatin1Char(','));
    QString out = whole;
    if (decimals > 0) out += QLatin1Char('.') + fraction;
    // A value that rounds to zero gets no minus sign, so -0.004 at 2 decimals gives "0.00".
    if (negative && out.contains(QRegularExpression(QStringLiteral("[1-9]")))) out.prepend(QLatin1Char('-'));
    return out;
}
