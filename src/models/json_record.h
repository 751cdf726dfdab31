#pragma once
// Typed JSON records with strict member types. A record lists its fields
// once, in key order:
//
//   template <class Self, class V> static void fields(Self &s, V &&v) {
//       v("id", s.id);            // std::optional<qint64>: a JSON integer only
//       v("name", s.name);        // std::optional<QString>: a JSON string only
//       v("extra", s.extra);      // Json: any value, kept as it came
//       v("tags", s.tags);        // std::optional<QStringList>: a list of strings
//       v("brand", s.brand);      // std::optional<Record>: an object
//       v("items", s.items);      // std::optional<QList<Record>>: a list of objects
//   }
//
// parse() fills a record from an object; an absent or null member leaves the
// field empty, a member of another type fails the whole parse with the path
// of the offending member. write() gives every scalar member in order (nulls
// included) and each record or list member only when it is set.
#include "json.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>

namespace json_record {

inline QString typeName(const Json &j) {
    switch (j.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("an integer");
    case Json::value_t::number_float: return QStringLiteral("a real number");
    case Json::value_t::string: return QStringLiteral("a text");
    case Json::value_t::array: return QStringLiteral("a list");
    case Json::value_t::object: return QStringLiteral("an object");
    default: return QStringLiteral("an unknown value");
    }
}

template <class R> struct is_optional_list : std::false_type {};
template <class R> struct is_optional_list<std::optional<QList<R>>> : std::true_type {};

class Reader {
public:
    Reader(const Json &object, QString path, QString &error) : object_(object), path_(std::move(path)), error_(error) {}

    template <class T> void operator()(const char *key, T &field) {
        if (!error_.isEmpty()) return;
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            field = T{};
            return;
        }
        read(at(key), *it, field);
    }

    template <class R> static bool readRecord(const Json &j, const QString &path, R &out, QString &error) {
        if (!j.is_object()) {
            fail(error, path, QStringLiteral("an object"), j);
            return false;
        }
        Reader r(j, path, error);
        R::fields(out, r);
        return error.isEmpty();
    }

private:
    QString at(const char *key) const { return path_.isEmpty() ? QString::fromLatin1(key) : path_ + '.' + key; }

    static void fail(QString &error, const QString &path, const QString &expected, const Json &got) {
        error = (path.isEmpty() ? QString() : path + QStringLiteral(": ")) + QStringLiteral("expected %1, got %2")
                    .arg(expected, typeName(got));
    }

    void read(const QString &path, const Json &j, std::optional<qint64> &field) {
        if (j.is_number_unsigned() && j.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            error_ = path + QStringLiteral(": an integer out of range");
            return;
        }
        if (!j.is_number_integer()) return fail(error_, path, QStringLiteral("an integer"), j);
        field = j.get<qint64>();
    }
    void read(const QString &path, const Json &j, std::optional<QString> &field) {
        if (!j.is_string()) return fail(error_, path, QStringLiteral("a text"), j);
        field = qs(j.get<std::string>());
    }
    void read(const QString &, const Json &j, Json &field) { field = j; }
    template <class R> void read(const QString &path, const Json &j, std::optional<QList<R>> &field) {
        if (!j.is_array()) return fail(error_, path, QStringLiteral("a list"), j);
        QList<R> list;
        list.reserve(qsizetype(j.size()));
        for (size_t i = 0; i < j.size(); ++i) {
            const QString itemPath = path + QStringLiteral("[%1]").arg(i);
            if constexpr (std::is_same_v<R, QString>) {
                if (!j[i].is_string()) return fail(error_, itemPath, QStringLiteral("a text"), j[i]);
                list.push_back(qs(j[i].template get<std::string>()));
            } else {
                R item;
                if (!readRecord(j[i], itemPath, item, error_)) return;
                list.push_back(std::move(item));
            }
        }
        field = std::move(list);
    }
    template <class R> void read(const QString &path, const Json &j, std::optional<R> &field) {
        R item;
        if (!readRecord(j, path, item, error_)) return;
        field = std::move(item);
    }

    const Json &object_;
    QString path_;
    QString &error_;
};

class Writer {
public:
    explicit Writer(Json &out) : out_(out) {}
    void operator()(const char *key, const std::optional<qint64> &f) { out_[key] = f ? Json(*f) : Json(nullptr); }
    void operator()(const char *key, const std::optional<QString> &f) { out_[key] = f ? Json(ss(*f)) : Json(nullptr); }
    void operator()(const char *key, const Json &f) { out_[key] = f; }
    template <class R> void operator()(const char *key, const std::optional<QList<R>> &f) {
        if (!f) return;
        Json list = Json::array();
        for (const R &item : *f) {
            if constexpr (std::is_same_v<R, QString>) list.push_back(ss(item));
            else list.push_back(write(item));
        }
        out_[key] = std::move(list);
    }
    template <class R> void operator()(const char *key, const std::optional<R> &f) {
        if (f) out_[key] = write(*f);
    }

    template <class R> static Json write(const R &record) {
        Json out = Json::object();
        Writer w(out);
        R::fields(record, w);
        return out;
    }

private:
    Json &out_;
};

// The record read from an object, or nullopt with the reason in *error.
template <class R> std::optional<R> parse(const Json &j, QString *error) {
    QString e;
    R out;
    if (!Reader::readRecord(j, QString(), out, e)) {
        if (error) *error = e;
        return std::nullopt;
    }
    if (error) error->clear();
    return out;
}

template <class R> Json write(const R &record) { return Writer::write(record); }

}  // namespace json_record

// Declares fromJson/toJson of a record that has fields().
#define JSON_RECORD(Type)                                                                        \
    static std::optional<Type> fromJson(const Json &j, QString *error = nullptr) {               \
        return json_record::parse<Type>(j, error);                                               \
    }                                                                                            \
    Json toJson() const { return json_record::write(*this); }
