#pragma once
#include "json.h"
#include <QDateTime>
#include <QString>
#include <optional>

// Builds the body of a new expense; holds no data.
class ExpenseManagement {
public:
    struct Input {
        qint64 locationId = 0;
        qint64 taxId = 0;          // 0: no tax (sent as null)
        qint64 categoryId = 0;     // 0: the key is left out
        qint64 subCategoryId = 0;  // 0: the key is left out
        QString methodName;  // empty: no method chosen, so no payment line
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
    // method, account_id). Amounts are exact at the business's currency
    // precision, written as floating-point numbers (100 as 100.0). nullopt
    // when an amount does not spell a number ("." for one).
    static std::optional<Json> createExpense(const Input &input);
    static QString dateText(const QDateTime &at);
};
