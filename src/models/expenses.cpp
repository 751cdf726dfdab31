#include "models/expenses.h"
#include <QRegularExpression>
#include <cmath>

namespace {
// Divides, rounding half away from zero.
__int128 divRound(__int128 a, __int128 b) {
    const bool negative = (a < 0) != (b < 0);
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    __int128 q = (a + b / 2) / b;
    return negative ? -q : q;
}
qint64 pow10(int n) {
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
}  // namespace

std::optional<ExactAmount> ExactAmount::parse(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d*)(?:\\.(\\d*))?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = pattern.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QString whole = m.captured(2), fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
    if (whole.size() > 12) return std::nullopt;  // beyond any till
    __int128 micros = 0;
    for (QChar c : whole) micros = micros * 10 + (c.unicode() - '0');
    micros *= scale;
    const QString kept = fraction.left(6).leftJustified(6, QLatin1Char('0'));
    qint64 part = 0;
    for (QChar c : kept) part = part * 10 + (c.unicode() - '0');
    micros += part;
    if (fraction.size() > 6 && fraction.at(6) >= QLatin1Char('5')) micros += 1;
    if (!m.captured(1).isEmpty()) micros = -micros;
    return ofMicros(qint64(micros));
}

std::optional<ExactAmount> ExactAmount::ofJson(const Json &value) {
    if (value.is_number_integer()) {
        const qint64 v = value.get<qint64>();
        if (std::llabs(v) > 1000000000000LL) return std::nullopt;
        return ofMicros(v * scale);
    }
    // A floating number by its shortest text (7.5 as "7.5").
    if (value.is_number()) return parse(qs(value.dump()));
    if (value.is_string()) return parse(qs(value.get<std::string>()));
    return std::nullopt;
}

ExactAmount ExactAmount::percentOf(const ExactAmount &percent) const {
    const __int128 product = __int128(micros_) * percent.micros_;
    return ofMicros(qint64(divRound(product, __int128(100) * scale)));
}

QString ExactAmount::text(int decimals) const {
    decimals = qBound(0, decimals, 6);
    const qint64 unit = pow10(6 - decimals);
    const qint64 r = qint64(divRound(micros_, unit));  // in 10^-decimals
    const qint64 p = pow10(decimals);
    const qint64 a = r < 0 ? -r : r;
    QString out = (r < 0 ? QStringLiteral("-") : QString()) + QString::number(a / p);
    if (decimals > 0) out += QLatin1Char('.') + QStringLiteral("%1").arg(a % p, decimals, 10, QLatin1Char('0'));
    return out;
}

qint64 ExactAmount::rounded() const { return qint64(divRound(micros_, scale)); }

Json ExactAmount::toJsonNumber(int decimals) const {
    // The decimal text read as a double prints back as that text.
    return Json(text(decimals).toDouble());
}

QString ExpenseManagement::dateText(const QDateTime &at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::optional<Json> ExpenseManagement::createExpense(const Input &input, int currencyDecimals) {
    const QString expenseText = input.expenseAmount.isEmpty() ? QStringLiteral("0.00") : input.expenseAmount;
    const QString paymentText = input.paymentAmount.isEmpty() ? QStringLiteral("0.00") : input.paymentAmount;
    const std::optional<ExactAmount> expense = ExactAmount::parse(expenseText);
    const std::optional<ExactAmount> payment = ExactAmount::parse(paymentText);
    if (!expense || !payment) return std::nullopt;
    Json body = Json::object();
    body["location_id"] = input.locationId;
    body["final_total"] = expense->toJsonNumber(currencyDecimals);
    body["transaction_date"] = ss(dateText(input.at));
    body["tax_rate_id"] = input.taxId != 0 ? Json(input.taxId) : Json(nullptr);
    body["additional_notes"] = ss(input.note);
    if (input.categoryId != 0) body["expense_category_id"] = input.categoryId;
    if (input.subCategoryId != 0) body["expense_sub_category_id"] = input.subCategoryId;
    Json line = Json::object();
    line["amount"] = payment->toJsonNumber(currencyDecimals);
    line["method"] = ss(input.methodName);
    line["account_id"] = input.accountId ? Json(*input.accountId) : Json(nullptr);
    body["payment"] = Json::array({line});
    return body;
}
