#pragma once
// The one dynamic record type of the program: server replies, stored settings
// values, cart product maps and route arguments. Member order is kept.
#include <nlohmann/json.hpp>
#include <QString>
#include <optional>

using Json = nlohmann::ordered_json;

inline QString qs(const std::string &s) { return QString::fromStdString(s); }
inline std::string ss(const QString &s) { return s.toStdString(); }

// The deepest nesting of arrays and maps taken from outside: copying,
// comparing and writing out a value recurse once a level, so a deeper reply
// would end the program for want of stack. Server records nest a few levels.
constexpr int kMaxJsonDepth = 128;

// Whether the arrays and maps of a JSON text nest at most `limit` levels
// (a pass over the bytes that skips strings; it does not check the syntax).
inline bool jsonDepthWithin(const char *begin, const char *end, int limit = kMaxJsonDepth) {
    int depth = 0;
    for (const char *p = begin; p < end; ++p) {
        switch (*p) {
        case '"':
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\') ++p;
            break;
        case '[':
        case '{':
            if (++depth > limit) return false;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return true;
}

// Parses text as JSON; a text that is not JSON, or one nested deeper than
// kMaxJsonDepth, gives nullopt (never throws).
inline std::optional<Json> parseJson(const QByteArray &text) {
    if (!jsonDepthWithin(text.constData(), text.constData() + text.size())) return std::nullopt;
    Json j = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}
inline std::optional<Json> parseJson(const QString &text) { return parseJson(text.toUtf8()); }

inline QString dumpJson(const Json &j) { return qs(j.dump()); }

// A member of a map, or null when it is absent or the value is no map.
inline Json jsonMember(const Json &obj, const char *key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? Json(nullptr) : *it;
}

// Reads a member as text: strings as they are, numbers in their JSON form,
// null/absent as the fallback.
inline QString jsonText(const Json &obj, const char *key, const QString &fallback = {}) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (it->is_string()) return qs(it->get<std::string>());
    return qs(it->dump());
}

// Reads a member as a number: numbers, or text that parses as a number; else the fallback.
inline double jsonNumber(const Json &obj, const char *key, double fallback = 0.0) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    if (it->is_number()) return it->get<double>();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        bool ok = false;
        double v = qs(it->get<std::string>()).trimmed().toDouble(&ok);
        return ok ? v : fallback;
    }
    return fallback;
}

// A value read as an integer: integers, other numbers cut to their whole
// part, text spelling an integer; nullopt for null and everything else.
inline std::optional<qint64> jsonIntOf(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number()) return static_cast<qint64>(v.get<double>());
    if (v.is_string()) {
        bool ok = false;
        qint64 n = qs(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

inline std::optional<qint64> jsonInt(const Json &obj, const char *key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    return jsonIntOf(*it);
}

// A value read as text: strings as they are, other values in their JSON
// form; nullopt for null.
inline std::optional<QString> jsonTextOf(const Json &v) {
    if (v.is_null()) return std::nullopt;
    return v.is_string() ? qs(v.get<std::string>()) : qs(v.dump());
}

// A typed value as JSON: null when there is none.
inline Json jsonOrNull(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }
inline Json jsonOrNull(const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); }
