/*
 * Reads, writes and lists the profit and loss record by walking the fixed key list from keys(), so
 * texts_ holds one entry per key at the same index. fromJson fills texts_ and the two numeric
 * members together, toJson and metrics read them back in key order, and value finds a key's text
 * through its index.
 */
#include "models/profit_loss_report_model.h"
#include "models/json_record.h"

namespace {
bool numeric(const QString &key) { return key == QLatin1String("total_expense") || key == QLatin1String("net_profit"); }

QString textOfProfitLossReport(const Json &v) {
    if (v.is_null()) return QStringLiteral("null");
    if (v.is_string()) return qs(v.get<std::string>());
    return qs(v.dump());
}
}  // namespace

const QStringList &ProfitLossReportModel::keys() {
    // Built once on first use; its order fixes the index of each value in texts_.
    static const QStringList k{
        QStringLiteral("total_purchase_shipping_charge"), QStringLiteral("total_sell_shipping_charge"),
        QStringLiteral("total_purchase_additional_expense"), QStringLiteral("total_transfer_shipping_charges"),
        QStringLiteral("opening_stock"), QStringLiteral("closing_stock"), QStringLiteral("total_purchase"),
        QStringLiteral("total_purchase_discount"), QStringLiteral("total_purchase_return"), QStringLiteral("total_sell"),
        QStringLiteral("total_sell_discount"), QStringLiteral("total_sell_return"), QStringLiteral("total_sell_round_off"),
        QStringLiteral("total_expense"), QStringLiteral("total_adjustment"), QStringLiteral("total_recovered"),
        QStringLiteral("total_reward_amount"), QStringLiteral("net_profit"), QStringLiteral("gross_profit")};
    return k;
}

std::optional<ProfitLossReportModel> ProfitLossReportModel::fromJson(const Json &data, QString *error) {
    if (!data.is_object()) {
        if (error) *error = QStringLiteral("data: expected an object, got %1").arg(json_record::typeName(data));
        return std::nullopt;
    }
    ProfitLossReportModel m;
    for (const QString &key : keys()) {
        const Json v = jsonMember(data, key.toUtf8().constData());
        // Only these two keys are checked for kind; any other key accepts every JSON value and
        // keeps its text.
        if (numeric(key)) {
            // Any JSON number: an integer, or one with a fraction (1500 and 12.5 alike).
            if (!v.is_null() && !v.is_number()) {
                if (error) *error = QStringLiteral("%1: expected a number, got %2").arg(key, json_record::typeName(v));
                return std::nullopt;
            }
            (key == QLatin1String("total_expense") ? m.totalExpense_ : m.netProfit_) = v;
        }
        // The numeric keys are kept twice: as Json for toJson and as their written text for value
        // and metrics, so 12.5 reads "12.5".
        m.texts_ << textOfProfitLossReport(v);
    }
    // On success the error text is emptied, so a caller reusing one QString sees no earlier
    // message.
    if (error) error->clear();
    return m;
}

Json ProfitLossReportModel::toJson() const {
    Json out = Json::object();
    for (int i = 0; i < keys().size(); ++i) {
        const QString &key = keys().at(i);
        // Only the two numeric keys go out as JSON values; every other key goes out as a string,
        // so a null that came in leaves as the text "null" and a number leaves as its written
        // text.
        if (key == QLatin1String("total_expense")) out[ss(key)] = totalExpense_;
        else if (key == QLatin1String("net_profit")) out[ss(key)] = netProfit_;
        else out[ss(key)] = ss(texts_.value(i));
    }
    return out;
}

QString ProfitLossReportModel::value(const QString &key) const {
    const int i = int(keys().indexOf(key));
    // An unknown key and an index past texts_ both give "null".
    return i < 0 ? QStringLiteral("null") : texts_.value(i, QStringLiteral("null"));
}

Json ProfitLossReportModel::metrics() const {
    Json out = Json::array();
    // Each entry pairs the key with its text; the two numeric keys also appear here as text.
    for (int i = 0; i < keys().size(); ++i)
        out.push_back(Json{{"title", ss(keys().at(i))}, {"data", ss(texts_.value(i, QStringLiteral("null")))}});
    return out;
}
