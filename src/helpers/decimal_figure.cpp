#include "helpers/decimal_figure.h"
#include <QRegularExpression>

namespace {
// Figures with more digits than this are out of reach of the exact form.
constexpr int kMaxDigits = 30;
constexpr int kMaxScale = 30;
}  // namespace

DecimalFigure::Units DecimalFigure::pow10(int n) {
    Units p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::optional<DecimalFigure> DecimalFigure::parse(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    QString whole = m.captured(2), fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
    int scale = int(fraction.size()) - (m.captured(4).isEmpty() ? 0 : m.captured(4).toInt());
    QString digits = whole + fraction;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    // Trailing zeros of the fraction carry nothing.
    while (scale > 0 && digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
        --scale;
    }
    if (scale < 0) {
        if (digits != QLatin1String("0")) digits += QString(-scale, QLatin1Char('0'));
        scale = 0;
    }
    if (digits.size() > kMaxDigits || scale > kMaxScale) return std::nullopt;
    Units units = 0;
    for (QChar c : digits) units = units * 10 + (c.unicode() - '0');
    if (m.captured(1) == QLatin1String("-")) units = -units;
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
    if (digits.size() <= decimals) digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
    QString whole = digits.left(digits.size() - decimals);
    const QString fraction = digits.right(decimals);
    if (grouped)
        for (int at = int(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, QLatin1Char(','));
    QString out = whole;
    if (decimals > 0) out += QLatin1Char('.') + fraction;
    if (negative && out.contains(QRegularExpression(QStringLiteral("[1-9]")))) out.prepend(QLatin1Char('-'));
    return out;
}
