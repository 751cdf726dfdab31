#pragma once
#include <QRegularExpression>
#include <QValidator>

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
    // separator); by default as many as the business's currency has.
    static TruncatingFilter *amount(QObject *parent, int decimals = -1);
    // Digits only (quantities of whole units, phone numbers).
    static TruncatingFilter *digits(QObject *parent);

    // The leading match of text, as the filter would leave it.
    QString leadingMatch(const QString &text) const;

private:
    QRegularExpression pattern_;
};

// Puts the amount filter on a field (the currency's decimals by default).
void setAmountFilter(QLineEdit *field, int decimals = -1);
