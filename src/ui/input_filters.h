#pragma once
#include <QRegularExpression>
#include <QValidator>
#include "money.h"

class QLineEdit;

// Keeps the leading part of what was typed or pasted that matches a pattern
// and drops the rest, instead of refusing the keystroke: "12.345" becomes
// "12.34", "1a" becomes "1". The text the cashier sees is always one the
// field accepts, so an amount never ends up half-typed and invalid.
class TruncatingFilter : public QValidator {
    Q_OBJECT
public:
    // pattern must match the empty string at the start (e.g. \d*).
    explicit TruncatingFilter(const QString &pattern, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // Non-negative amounts with at most `decimals` decimals ("." as
    // separator); by default as many as the business's currency has. The
    // thousands separator of the business's number format (",", as in
    // "1,000.50") is dropped from what is typed or pasted. The whole part
    // may have at most as many digits as an amount can hold exactly at that
    // precision (15 significant digits in all): a longer one is refused, and
    // a tip under the field says so.
    static TruncatingFilter *amount(QObject *parent, int decimals = -1);
    // The digits an amount's whole part may have at that precision.
    static int wholeDigits(int decimals);
    int decimals() const { return decimals_; }
    // Digits only (quantities of whole units, phone numbers).
    static TruncatingFilter *digits(QObject *parent);

    // The leading match of text, as the filter would leave it.
    QString leadingMatch(const QString &text) const;

private:
    QRegularExpression pattern_;
    bool grouped_ = false;  // drops "," (the thousands separator) first
    int maxWhole_ = 0;      // digits of the whole part (0: any)
    int decimals_ = -1;     // an amount filter's decimals
};

// Puts the amount filter on a field (the currency's decimals by default);
// a field that has it with those decimals keeps it.
void setAmountFilter(QLineEdit *field, int decimals = -1);
// Quantities: the business's quantity decimals.
void setQuantityFilter(QLineEdit *field);
// A discount figure: an amount of the currency ("fixed") or a percent.
void setDiscountFilter(QLineEdit *field, const QString &discountType);
// A price field: as many decimals as a stored price keeps (a price without
// its tax keeps up to 6), so its own decimals are never cut.
void setPriceFilter(QLineEdit *field);
// The text of a stored price for its field: exact, with at least the
// currency's decimals ("8.69565", "10.00").
QString priceFieldText(const Money &storedPrice);


// The text with the first letter of each sentence in capitals (after ".",
// "!", "?" or a line break), as the user types into a text field.
QString sentenceCase(const QString &text);
