#pragma once
#include "json.h"
#include <QDateTime>
#include <QString>
#include <optional>

// An exact amount of money as the expense form reads and shows it: a count
// of millionths of the currency unit, so sums, the tax and the total are
// exact and only what is shown is rounded (half away from zero) to the
// business's currency precision.
class ExactAmount {
public:
    static constexpr qint64 scale = 1000000;

    ExactAmount() = default;
    static ExactAmount ofMicros(qint64 micros) {
        ExactAmount a;
        a.micros_ = micros;
        return a;
    }
    // A decimal text: digits with at most one "." (at least one digit), an
    // optional leading "-", blanks around allowed; nullopt for anything else
    // ("", ".", "1.2.3", "abc", "1e3"). Digits past the sixth decimal are
    // rounded.
    static std::optional<ExactAmount> parse(const QString &text);
    // A JSON number or a text spelling one; nullopt otherwise.
    static std::optional<ExactAmount> ofJson(const Json &value);

    qint64 micros() const { return micros_; }
    bool isZero() const { return micros_ == 0; }
    // this × percent / 100, exact to the millionth (rounded half away from zero).
    ExactAmount percentOf(const ExactAmount &percent) const;
    ExactAmount operator+(const ExactAmount &o) const { return ofMicros(micros_ + o.micros_); }
    bool operator<(const ExactAmount &o) const { return micros_ < o.micros_; }
    bool operator>(const ExactAmount &o) const { return micros_ > o.micros_; }
    bool operator==(const ExactAmount &o) const { return micros_ == o.micros_; }

    // Rounded to `decimals` places, as text with exactly that many decimals
    // ("107.50"), no grouping.
    QString text(int decimals) const;
    // Rounded to a whole number ("8" for 7.5).
    qint64 rounded() const;
    // The value as a JSON number for the server: a floating-point number
    // whose shortest text is the decimal text of the amount (100 is written
    // 100.0, 12.34 as 12.34).
    Json toJsonNumber(int decimals) const;

private:
    qint64 micros_ = 0;
};

// Builds the body of a new expense; holds no data.
class ExpenseManagement {
public:
    struct Input {
        qint64 locationId = 0;
        qint64 taxId = 0;          // 0: no tax (sent as null)
        qint64 categoryId = 0;     // 0: the key is left out
        qint64 subCategoryId = 0;  // 0: the key is left out
        QString methodName;
        std::optional<qint64> accountId;  // none: null
        QString expenseAmount;  // as typed; "" reads as "0.00"
        QString paymentAmount;  // as typed; "" reads as "0.00"
        QString note;
        QDateTime at;           // the time of the submission (local)
    };
    // The payload, keys in the order the back end expects: location_id,
    // final_total, transaction_date ("yyyy-MM-dd HH:mm:ss", 24-hour clock),
    // tax_rate_id (always there), additional_notes, expense_category_id and
    // expense_sub_category_id (only when not 0), payment (one line: amount,
    // method, account_id). nullopt when an amount does not parse.
    static std::optional<Json> createExpense(const Input &input, int currencyDecimals = 2);
    static QString dateText(const QDateTime &at);
};
