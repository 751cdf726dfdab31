#pragma once
#include "json.h"
#include <QList>
#include <QString>
#include <optional>

// The profit and loss figures of the business: nineteen values in a fixed
// order, read from the object under the reply's "data". Every value is kept
// in its text form: a text as it came, a number as JSON writes it (100 and
// 100.0 stay apart), an absent key or null as "null". "total_expense" and
// "net_profit" must be numbers (or null or absent); any other kind fails
// the record.
class ProfitLossReportModel {
public:
    // The nineteen keys, in the record order.
    static const QStringList &keys();

    static std::optional<ProfitLossReportModel> fromJson(const Json &data, QString *error = nullptr);
    // The values under their keys, in order; the two numeric ones as numbers or null.
    Json toJson() const;

    // The value text of a key ("null" when absent).
    QString value(const QString &key) const;

    // The metric entries {"title": key, "data": value text}, in the record order.
    Json metrics() const;

private:
    QList<QString> texts_;  // by keys()
    Json totalExpense_;     // a number or null
    Json netProfit_;        // a number or null
};
