#pragma once
#include <QString>
#include <optional>

// A decimal figure as the server writes it ("12.5000", "-3", "1.5e2"), read
// by Decimal::parse (money.h) and kept exactly: an integer count of units of
// 10^-scale, wide enough for products of two figures. The report screens sum,
// compare and show the server's stock, price and total texts with it (stock
// x unit price summed over a report, "#,##0.00"), so no binary rounding
// creeps into what they show.
class DecimalFigure {
public:
    DecimalFigure() = default;
    static DecimalFigure fromInt(long long value) { return DecimalFigure(value, 0); }

    // The figure of a text, as Decimal::parse reads it: blanks around it are
    // ignored; an optional sign, digits with an optional decimal point, an
    // optional exponent. Any other text (empty, "....", "abc", "1,234") gives nullopt.
    static std::optional<DecimalFigure> parse(const QString &text);
    // As parse(), with a text that is no figure counting as 0.
    static DecimalFigure parseOrZero(const QString &text) { return parse(text).value_or(DecimalFigure()); }

    DecimalFigure operator+(const DecimalFigure &other) const;
    DecimalFigure operator*(const DecimalFigure &other) const;
    int compare(const DecimalFigure &other) const;  // -1, 0 or 1
    bool operator<(const DecimalFigure &o) const { return compare(o) < 0; }
    bool operator<=(const DecimalFigure &o) const { return compare(o) <= 0; }
    bool operator==(const DecimalFigure &o) const { return compare(o) == 0; }

    // Rounded half away from zero to that many decimals and written with a
    // point; with grouping, thousands are set apart by commas ("#,##0.00").
    // The same in every language.
    QString toFixed(int decimals, bool grouped = false) const;

private:
    using Units = __int128;
    DecimalFigure(Units units, int scale) : units_(units), scale_(scale) {}
    static Units pow10(int n);
    DecimalFigure rescaled(int scale) const;  // scale >= scale_

    Units units_ = 0;
    int scale_ = 0;
};
