/*
 * Reads one brand record from JSON only after checking each member's type, nullability and, for
 * time members, date-time form. fromJson runs a fixed table of members through check and stops at
 * the first one that fails, naming it in *error. Only the name and the optional description reach
 * the result.
 */
#include "models/brand_model.h"
#include "models/json_record.h"
#include <QDate>
#include <QRegularExpression>
#include <QTime>

// The pattern accepts a date, optionally followed by a time after a space or "T", optional seconds
// with up to nine fraction digits, and an optional "Z" or offset. QDate and QTime then reject
// out-of-range values such as "2025-02-30" or "25:00". In "2025-01-06T09:00" the seconds are
// absent, so capture 6 is empty and counts as 0.
bool BusinessBrands::isDateTimeText(const QString &text) {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,9})?)?)?(?:Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid()) return false;
    if (m.capturedLength(4) == 0) return true;
    return QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt()).isValid();
}

std::optional<BusinessBrands> BusinessBrands::fromJson(const Json &j, QString *error) {
    auto fail = [&](const QString &why) -> std::optional<BusinessBrands> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return fail(QStringLiteral("expected an object, got %1").arg(json_record::typeName(j)));
    // Returns empty text when the member passes, else the message. A null value for a member that
    // may not be null is reported as "missing".
    auto check = [&](const char *key, bool text, bool nullable, bool dateTime) -> QString {
        const Json v = jsonMember(j, key);
        if (v.is_null()) return nullable ? QString() : QStringLiteral("%1: missing").arg(QLatin1String(key));
        // Integers must be JSON integers, so 3.0 fails for "id".
        const bool kindOk = text ? v.is_string() : v.is_number_integer();
        if (!kindOk)
            return QStringLiteral("%1: expected %2, got %3")
                .arg(QLatin1String(key), text ? QStringLiteral("a text") : QStringLiteral("an integer"),
                     json_record::typeName(v));
        if (dateTime && !isDateTimeText(qs(v.get<std::string>())))
            return QStringLiteral("%1: not a date-time").arg(QLatin1String(key));
        return {};
    };
    struct Member {
        const char *key;
        bool text, nullable, dateTime;
    };
    // Table order decides which error is reported: if both "id" and "name" are wrong, the message
    // names "id".
    static const Member members[] = {{"id", false, false, false},         {"business_id", false, false, false},
                                     {"name", true, false, false},        {"description", true, true, false},
                                     {"created_by", false, false, false}, {"deleted_at", true, true, true},
                                     {"created_at", true, false, true},   {"updated_at", true, false, true}};
    for (const Member &m : members) {
        const QString why = check(m.key, m.text, m.nullable, m.dateTime);
        if (!why.isEmpty()) return fail(why);
    }
    BusinessBrands b;
    b.name = jsonText(j, "name");
    // The description is set only when the member is not null, so a null leaves it nullopt.
    if (!jsonMember(j, "description").is_null()) b.description = jsonText(j, "description");
    // Cleared on success so a message from an earlier failed call does not remain.
    if (error) error->clear();
    return b;
}
