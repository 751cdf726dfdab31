/*
 * Helpers for formatting amounts and quantities, working out a line's tax and discount from the
 * stored tax entries, looking up a location's name, and timing the call-log sync. Loose JSON or
 * text values are turned into finite doubles by numberOfOtherHelpers and parseNumber, and ids are
 * compared as integers by sameIdOtherHelpers. fixedText rounds on the decimal text itself rather
 * than on the binary double. currencyForm keeps a single cached form, keyed on the signed-in user
 * and the settings generation. syncCallLogs checks permission, connectivity and the user in that
 * order before it works out its window.
 */
#include "helper.h"
#include "config.h"
#include "helpers/cron_job.h"
#include "models/database.h"
#include "models/system.h"
#include "platform/connectivity.h"
#include "platform/runtime_permissions.h"
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// A decimal number with optional sign and exponent, blanks around allowed.
std::optional<double> parseNumber(const QString &text) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?\\s*$"));
    if (!re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Catches overflow: "1e999" matches the pattern but is not finite, so it gives nullopt.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A value through its text form: numbers as they are, texts that spell a
// number; null, booleans, lists and maps are no number.
std::optional<double> numberOfOtherHelpers(const Json &value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (value.is_string()) return parseNumber(qs(value.get<std::string>()));
    return std::nullopt;
}

// An id as an integer: an integral number or a text spelling an integer.
std::optional<qint64> idOf(const Json &value) {
    // Integral JSON is taken as is. A float counts only when it has no fraction, so 3.0 gives 3
    // and 3.5 gives nullopt. Text must parse whole with toLongLong, so "3.0" fails.
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d)) return qint64(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = qs(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return v;
    }
    return std::nullopt;
}

bool sameIdOtherHelpers(const Json &a, const Json &b) {
    // A null never matches, not even another null. When both sides read as integers, "7" equals 7.
    // Otherwise the raw JSON values are compared.
    if (a.is_null() || b.is_null()) return false;
    const auto x = idOf(a), y = idOf(b);
    if (x && y) return *x == *y;
    return a == b;
}

// The number as fixed-point text with exactly `digits` decimals, rounded on
// its shortest decimal form with halves away from zero (2.675 -> 2.68), and
// optionally with "," between groups of thousands.
QString fixedText(double value, int digits, bool grouped) {
    // Infinities and NaN have no digits to round and go straight to QString::number.
    if (!std::isfinite(value)) return QString::number(value);
    digits = qBound(0, digits, 20);
    const bool negative = std::signbit(value);
    // The shortest round-trip text of 2.675 is "2.675" rather than its binary expansion. This is
    // why rounding on the text gives 2.68 where rounding the double would give 2.67.
    const QString text = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const int point = text.indexOf('.');
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    bool roundUp = false;
    if (fraction.size() > digits) {
        // Only the first dropped digit decides. For 2.675 at 2 digits, fraction "675" has '5' at
        // index 2, so it rounds up.
        roundUp = fraction.at(digits) >= QLatin1Char('5');
        fraction.truncate(digits);
    }
    fraction = fraction.leftJustified(digits, QLatin1Char('0'));
    QString all = whole + fraction;
    // The carry runs across whole and fraction together. For 9.995 at 2 digits, "999" becomes
    // "000", then "1" is prepended to give "1000", which splits into "10" and "00" for "10.00".
    if (roundUp) {
        int i = int(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all.at(i) == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
            } else {
                all[i] = QChar(all.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0) all.prepend(QLatin1Char('1'));
    }
    whole = all.left(all.size() - digits);
    fraction = all.right(digits);
    if (grouped)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    // If every digit rounded to zero, the sign is dropped, so -0.001 at 2 digits prints "0.00" and
    // not "-0.00".
    const bool zero = std::all_of(all.cbegin(), all.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    QString out = (negative && !zero) ? QStringLiteral("-") : QString();
    out += whole;
    if (digits > 0) out += QLatin1Char('.') + fraction;
    return out;
}

// Strings come back without quotes. Anything else is its JSON dump, so 5 gives "5".
QString asText(const Json &v) { return v.is_string() ? qs(v.get<std::string>()) : qs(v.dump()); }

// The rate of the stored tax entries with that id (the last one wins); 0
// when none matches; nullopt when a matching entry's amount is no number.
std::optional<double> taxRate(const Json &taxRateId) {
    const Json taxes = System().get("tax");
    double rate = 0;
    // A missing or non-list "tax" setting gives rate 0, not nullopt, so the line is simply
    // untaxed.
    if (!taxes.is_array()) return rate;
    for (const Json &tax : taxes) {
        if (!tax.is_object() || !sameIdOtherHelpers(tax.value("id", Json(nullptr)), taxRateId)) continue;
        const auto amount = numberOfOtherHelpers(tax.value("amount", Json(nullptr)));
        // A matching entry with a non-numeric amount fails the whole lookup at once, even if a
        // later matching entry is valid.
        if (!amount) return std::nullopt;
        rate = *amount;
    }
    return rate;
}

// Only the exact string "fixed" counts as fixed. Every other value, null included, is treated as a
// percentage.
bool isFixed(const Json &discountType) { return discountType.is_string() && discountType.get<std::string>() == "fixed"; }

}  // namespace

bool Helper::checkConnectivity() { return Connectivity::isOnline(); }

bool Helper::getPermission(const QString &name) { return System().hasPermission(name); }

Json Helper::getFormattedBusinessDetails() {
    const Json list = System().get("business");
    // Only the first business object is used. If there is none, an empty object makes each field
    // fall back to its default.
    const Json business = list.is_array() && !list.empty() && list[0].is_object() ? list[0] : Json::object();
    const Json currency = business.value("currency", Json(nullptr));
    const Json label = business.value("tax_label_1", Json(nullptr));
    // The precisions fall back to the settings values. The tax label gets " : " appended, or is
    // empty when it is null.
    return Json{
        {"symbol", ss(jsonText(currency, "symbol"))},
        {"name", ss(jsonText(business, "name"))},
        {"logo", ss(jsonText(business, "logo", Config().businessDefaultImage))},
        {"currencyPrecision", jsonInt(business, "currency_precision").value_or(currencyPrecisionSetting)},
        {"quantityPrecision", jsonInt(business, "quantity_precision").value_or(quantityPrecisionSetting)},
        {"taxLabel", label.is_null() ? std::string() : ss(asText(label) + QStringLiteral(" : "))},
        {"taxNumber", ss(jsonText(business, "tax_number_1"))},
    };
}

QString Helper::formatCurrency(double value) {
    // Non-finite values bypass Money and print through fixedText at the currency precision, with
    // grouping.
    if (!std::isfinite(value)) return fixedText(value, currencyPrecisionSetting, true);
    return formatCurrency(Money::fromDouble(value));
}

QString Helper::formatCurrency(const Money &value) { return value.rounded().format(); }

std::optional<QString> Helper::formatCurrency(const QString &value) {
    // Text must pass parseNumber, so grouped text like "1,000" gives nullopt.
    const auto v = parseNumber(value);
    if (!v) return std::nullopt;
    return formatCurrency(*v);
}

std::optional<QString> Helper::formatCurrency(const Json &value) {
    const auto v = numberOfOtherHelpers(value);
    if (!v) return std::nullopt;
    return formatCurrency(*v);
}

Helper::CurrencyForm Helper::currencyForm() {
    // Read once per state of the settings store: screens format many amounts.
    static CurrencyForm cached;
    static std::optional<std::pair<int, quint64>> cachedFor;
    const std::pair<int, quint64> now{currentUserId().value_or(0), System::generation()};
    // The key pairs the user id (0 when nobody is signed in) with System::generation(). A change
    // in either rebuilds the form.
    if (cachedFor == now) return cached;
    const Json list = System().get("business");
    const Json business = list.is_array() && !list.empty() && list[0].is_object() ? list[0] : Json::object();
    CurrencyForm form;
    form.symbol = jsonText(business.value("currency", Json(nullptr)), "symbol").trimmed();
    // Placement is trimmed and compared without case. Any value but "after" puts the symbol before
    // the figures.
    form.symbolAfter = jsonText(business, "currency_symbol_placement").trimmed().compare(QLatin1String("after"), Qt::CaseInsensitive) == 0;
    cached = form;
    cachedFor = now;
    return form;
}

QString Helper::withSymbol(const QString &figures, const CurrencyForm &form) {
    // An empty symbol leaves the figures bare. Otherwise one space separates symbol and figures.
    if (form.symbol.isEmpty()) return figures;
    return form.symbolAfter ? figures + QLatin1Char(' ') + form.symbol : form.symbol + QLatin1Char(' ') + figures;
}

QString Helper::formatAmount(const Money &value, const CurrencyForm &form) {
    return withSymbol(formatCurrency(value), form);
}

QString Helper::formatAmount(const Money &value) { return formatAmount(value, currencyForm()); }

std::optional<QString> Helper::formatAmount(const Json &value) {
    // Read at a fine precision first, so that the rounding to the business
    // precision is the only one (halves away from zero).
    const std::optional<Money> m = Money::fromJson(value, 6);
    if (!m) return std::nullopt;
    return formatAmount(*m);
}

// A count goes through Money with zero places, so it is formatted like amounts but without
// decimals.
QString Helper::formatCount(qint64 count) { return Money::fromUnits(count, 0).format(); }

QString Helper::formatQuantity(double value) { return fixedText(value, quantityPrecisionSetting, true); }

QString Helper::formatQuantity(const Decimal &value) {
    // Money holds up to 6 places; a finer setting takes the double's text.
    if (quantityPrecisionSetting < 0 || quantityPrecisionSetting > 6) return formatQuantity(value.toDouble());
    return Money::fromDecimal(value, quantityPrecisionSetting).format();
}

std::optional<QString> Helper::formatQuantity(const QString &value) {
    // "-" is passed through unchanged as a placeholder.
    if (value == QLatin1String("-")) return value;
    const auto v = parseNumber(value);
    if (!v) return std::nullopt;
    return formatQuantity(*v);
}

std::optional<QString> Helper::formatQuantity(const Json &value) {
    // Strings take the text overload, so "-" survives here as well.
    if (value.is_string()) return formatQuantity(qs(value.get<std::string>()));
    const auto v = numberOfOtherHelpers(value);
    if (!v) return std::nullopt;
    return formatQuantity(*v);
}

// Invalid text gives 0.0, which cannot be told apart from a real "0".
double Helper::validateInput(const QString &text) { return parseNumber(text).value_or(0.0); }

std::optional<QString> Helper::calculateTotal(const Json &discountAmount, const Json &discountType,
                                              const Json &taxRateId, const Json &unitPrice) {
    const auto u = numberOfOtherHelpers(unitPrice);
    const auto d = numberOfOtherHelpers(discountAmount);
    if (!u || !d) return std::nullopt;
    // An id that matches no tax entry gives rate 0. Only a non-numeric matching amount fails.
    const auto r = taxRate(taxRateId);
    if (!r) return std::nullopt;
    // With u=100, d=10 and r=15: a percentage discount gives net 100-10=90, and total
    // 90+13.5=103.5, returned as "103.50" without grouping. A fixed d=10 gives the same net.
    const double net = isFixed(discountType) ? *u - *d : *u - *d * *u / 100;
    return fixedText(net + *r * net / 100, 2, false);
}

std::optional<Json> Helper::calculateTaxAndDiscount(const Json &discountAmount, const Json &discountType,
                                                    const Json &taxRateId, const Json &unitPrice) {
    const auto r = taxRate(taxRateId);
    const auto u = numberOfOtherHelpers(unitPrice);
    const auto d = numberOfOtherHelpers(discountAmount);
    if (!r || !u || !d) return std::nullopt;
    // With the same numbers this gives discount 10 and tax (100-10)*15/100=13.5. Both are raw
    // doubles, not rounded.
    const double discount = isFixed(discountType) ? *d : *u * *d / 100;
    const double tax = (*u - discount) * *r / 100;
    return Json{{"discountAmount", discount}, {"taxAmount", tax}};
}

std::optional<QString> Helper::getLocationNameById(const Json &id) {
    const Json branches = System().get("location");
    if (!branches.is_array() || branches.empty()) return std::nullopt;
    std::optional<qint64> wanted;
    // Only integer JSON or integer text is accepted here, so 3.0 as a JSON float gives nullopt,
    // unlike idOf.
    if (id.is_number_integer()) wanted = id.get<qint64>();
    else if (id.is_string()) {
        bool ok = false;
        const qint64 v = qs(id.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) wanted = v;
    }
    if (!wanted) return std::nullopt;
    std::optional<QString> name;
    // The last matching branch wins. A matching branch with a null name resets the result to
    // nullopt.
    for (const Json &branch : branches) {
        if (!branch.is_object() || idOf(branch.value("id", Json(nullptr))) != wanted) continue;
        const Json n = branch.value("name", Json(nullptr));
        name = n.is_null() ? std::nullopt : std::optional<QString>(asText(n));
    }
    return name;
}

Json Helper::argument(const Json &locationId, const ArgumentValues &v) {
    return Json{
        {"sellId", v.sellId},
        {"locationId", locationId},
        {"taxId", v.taxId},
        {"discountType", v.discountType},
        {"discountAmount", v.discountAmount},
        {"invoiceAmount", v.invoiceAmount},
        {"customerId", v.customerId},
        {"is_quotation", v.isQuotation},
    };
}

CronJob *Helper::jobScheduler(std::function<QDateTime()> clock) {
    // The job is parented to the application object and calls syncCallLogs every
    // Config::jobIntervalMinutes. The clock is injected so the timing can be driven from outside.
    auto *job = new CronJob(Config::jobIntervalMinutes, [] { Helper::syncCallLogs(); }, std::move(clock),
                            QCoreApplication::instance());
    job->start();
    return job;
}

std::optional<int> Helper::callLogWindowMinutes(const std::optional<QString> &lastSync, const QDateTime &now) {
    // With no previous sync, the window is one full day of 1440 minutes. Text that cannot be
    // parsed gives nullopt.
    if (!lastSync) return 1440;
    const auto last = System::parseDateTimeText(*lastSync);
    if (!last) return std::nullopt;
    // Whole minutes since the last sync, capped at 1440: a sync 90.5 minutes ago gives 90.
    const qint64 minutes = last->msecsTo(now) / 60000;  // whole minutes, truncated
    return int(qMin<qint64>(minutes, 1440));
}

std::optional<Helper::CallLogWindow> Helper::syncCallLogs() {
    // Each guard returns nullopt before any setting is read. Phone permission comes first, then
    // connectivity, then a signed-in user.
    if (RuntimePermissions::status(RuntimePermissions::Kind::Phone) != RuntimePermissions::Status::Granted)
        return std::nullopt;
    if (!checkConnectivity()) return std::nullopt;
    if (!currentUserId()) return std::nullopt;  // nobody signed in: no settings to read
    const QDateTime now = QDateTime::currentDateTime();
    const auto minutes = callLogWindowMinutes(System().callLogLastSyncDateTime(), now);
    if (!minutes) return std::nullopt;
    // The window's start is now minus the minutes: 90 minutes gives a start 90 minutes before now.
    return CallLogWindow{*minutes, now.addSecs(-60LL * *minutes)};
}
