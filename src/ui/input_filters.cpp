/*
 * Builds QLineEdit validators that trim input to the leading part matching a pattern rather than
 * reject it. Helpers give amount, quantity, discount and price fields the right number of
 * decimals. The amount filter also strips thousands commas and caps the digits of the whole part,
 * showing a tooltip when input is refused.
 */
#include "ui/input_filters.h"
#include "helpers/helper.h"
#include "models/sale_totals.h"
#include "money.h"
#include "locale/my_localizations.h"
#include <QLineEdit>
#include <QToolTip>

TruncatingFilter::TruncatingFilter(const QString &pattern, QObject *parent)
    : QValidator(parent), pattern_(QStringLiteral("^(?:%1)").arg(pattern)) {}

QString TruncatingFilter::leadingMatch(const QString &text) const {
    const QRegularExpressionMatch m = pattern_.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

QValidator::State TruncatingFilter::validate(QString &input, int &pos) const {
    if (grouped_ && input.contains(QLatin1Char(','))) {
        // The cursor moves left by the number of commas before it: "1,234" with the cursor at 5
        // becomes "1234" with the cursor at 4.
        const int before = int(input.left(pos).count(QLatin1Char(',')));
        input.remove(QLatin1Char(','));
        pos = std::max(0, pos - before);
    }
    const QString kept = leadingMatch(input);
    if (maxWhole_ > 0) {
        const qsizetype point = kept.indexOf(QLatin1Char('.'));
        // The whole part is counted up to the point, or the whole kept text when there is no
        // point.
        if ((point < 0 ? kept.size() : point) > maxWhole_) {
            // More than an amount holds: refused, and said so where it was typed.
            if (auto *field = qobject_cast<QLineEdit *>(parent())) {
                const auto table = AppLocalizations::current();
                QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                                   table ? table->translate(QStringLiteral("enter_valid_payment_amount"))
                                         : QStringLiteral("enter_valid_payment_amount"),
                                   field);
            }
            return Invalid;
        }
    }
    if (kept.size() != input.size()) {
        input = kept;
        pos = std::min<int>(pos, int(input.size()));
    }
    return Acceptable;
}

// Two decimals leave 13 whole digits and none leave 15; at least 1 is kept whatever the decimals.
int TruncatingFilter::wholeDigits(int decimals) { return std::max(1, 15 - std::max(0, decimals)); }

TruncatingFilter *TruncatingFilter::amount(QObject *parent, int decimals) {
    if (decimals < 0) decimals = Money::precision();
    // Without decimals a point may stand, with nothing after it: "12.5" typed
    // key by key leaves "12.", never "125".
    const QString fraction =
        decimals > 0 ? QStringLiteral("(?:\\.\\d{0,%1})?").arg(decimals) : QStringLiteral("\\.?");
    auto *filter = new TruncatingFilter(QStringLiteral("\\d*") + fraction, parent);
    filter->grouped_ = true;
    filter->maxWhole_ = wholeDigits(decimals);
    filter->decimals_ = decimals;
    return filter;
}



TruncatingFilter *TruncatingFilter::digits(QObject *parent) {
    return new TruncatingFilter(QStringLiteral("\\d*"), parent);
}

void setAmountFilter(QLineEdit *field, int decimals) {
    if (decimals < 0) decimals = Money::precision();
    const QValidator *old = field->validator();
    // With the same decimals the field keeps its filter, so calling this again does nothing.
    if (const auto *f = qobject_cast<const TruncatingFilter *>(old); f && f->decimals() == decimals) return;
    field->setValidator(TruncatingFilter::amount(field, decimals));
    // The old validator is deleted only after the new one is installed, and only when the field
    // owns it.
    if (old && old->parent() == field) delete old;
}

void setQuantityFilter(QLineEdit *field) { setAmountFilter(field, Helper::quantityPrecisionSetting); }

void setDiscountFilter(QLineEdit *field, const QString &discountType) {
    setAmountFilter(field, discountType == QLatin1String("fixed") ? Money::precision() : 2);
}

void setPriceFilter(QLineEdit *field) {
    setAmountFilter(field, std::max(Money::precision(), SaleTotals::storedPriceDecimals()));
}

QString priceFieldText(const Money &storedPrice) {
    Decimal d = storedPrice.toDecimal();
    while (d.scale > 0 && d.mantissa % 10 == 0) {  // its own decimals: 8.695650 has 5
        d.mantissa /= 10;
        --d.scale;
    }
    // Decimals are at least the currency's and at most 6: with two currency decimals, 8.69565
    // keeps 5 and 10 shows as "10.00".
    return Money::fromDecimal(d, std::max(Money::precision(), std::min(d.scale, 6))).toString();
}

QString sentenceCase(const QString &text) {
    QString out = text;
    bool start = true;
    for (QChar &c : out) {
        if (start && c.isLetter()) {
            c = c.toUpper();
            start = false;
        } else if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char('\n')) {
            start = true;
        } else if (!c.isSpace()) {
            // Any other non-space character ends the chance of a capital, so "3 apples" keeps its
            // lowercase a.
            start = false;
        }
    }
    return out;
}
#include "moc_input_filters.cpp"
