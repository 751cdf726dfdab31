/*
 * Builds the request body for a new expense from the form's input, parsing both typed amounts as
 * Money and adding a payment line only when a payment method was chosen.
 */
#include "models/expenses.h"
#include "money.h"

QString ExpenseManagement::dateText(const QDateTime &at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::optional<Json> ExpenseManagement::createExpense(const Input &input) {
    const QString expenseText = input.expenseAmount.isEmpty() ? QStringLiteral("0.00") : input.expenseAmount;
    const QString paymentText = input.paymentAmount.isEmpty() ? QStringLiteral("0.00") : input.paymentAmount;
    const std::optional<Money> expense = Money::parse(expenseText);
    const std::optional<Money> payment = Money::parse(paymentText);
    // An empty field counts as zero, but any other text that Money::parse refuses makes the whole
    // body nullopt, so nothing is sent.
    if (!expense || !payment) return std::nullopt;
    Json body = Json::object();
    body["location_id"] = input.locationId;
    body["final_total"] = expense->toJson();
    body["transaction_date"] = ss(dateText(input.at));
    // The tax key is always present; 0 becomes null.
    body["tax_rate_id"] = input.taxId != 0 ? Json(input.taxId) : Json(nullptr);
    body["additional_notes"] = ss(input.note);
    if (input.categoryId != 0) body["expense_category_id"] = input.categoryId;
    if (input.subCategoryId != 0) body["expense_sub_category_id"] = input.subCategoryId;
    body["payment"] = Json::array();
    if (!input.methodName.isEmpty()) {
        Json line = Json::object();
        line["amount"] = payment->toJson();
        line["method"] = ss(input.methodName);
        // An account that is not set is sent as null.
        line["account_id"] = input.accountId ? Json(*input.accountId) : Json(nullptr);
        body["payment"].push_back(line);
    }
    return body;
}
