#pragma once
#include "apis/api_handler/api_response.h"
#include "apis/api_handler/load_failure.h"
#include "json.h"
#include <QDebug>
#include <QList>
#include <QString>
#include <optional>

// What a server call gives its state holder once the reply is read: the
// typed answer, or the message for the user and the reason for the screen.
// The holder never sees the reply's JSON.
template <class T> struct ApiAnswer {
    std::optional<T> value;  // none on any failure
    QString error;           // the message shown for a failure
    LoadFailure failure;     // why, for the shared failed view

    static ApiAnswer of(T v) { return ApiAnswer{std::move(v), QString(), LoadFailure{}}; }
    static ApiAnswer failed(QString message, LoadFailure why) {
        return ApiAnswer{std::nullopt, std::move(message), std::move(why)};
    }
};

// The words shown for a reply whose records cannot be read.
inline QString unreadableData() { return QStringLiteral("Unable to process the data"); }

// The records of a reply's "data" list, each element read by
// R::fromJson(element, &error). A failed request gives its message; a body
// without a "data" list, or any element that does not read, fails the whole
// list with `unreadable` (the reason, naming what and the element, goes to
// the developer log).
template <class R>
ApiAnswer<QList<R>> readDataList(const ApiResponse &response, const QString &what,
                                 const QString &unreadable = unreadableData()) {
    using Answer = ApiAnswer<QList<R>>;
    if (response.error) return Answer::failed(*response.error, response.loadFailure());
    const Json data = jsonMember(response.data(), "data");
    if (!data.is_array()) {
        qWarning().noquote() << QStringLiteral("The %1 reply holds no \"data\" list").arg(what);
        return Answer::failed(unreadable, LoadFailure::brokenReply(unreadable));
    }
    QList<R> list;
    list.reserve(qsizetype(data.size()));
    for (size_t i = 0; i < data.size(); ++i) {
        QString error;
        std::optional<R> record = R::fromJson(data[i], &error);
        if (!record) {
            qWarning().noquote() << QStringLiteral("The %1 reply cannot be read: data[%2]: %3").arg(what).arg(i).arg(error);
            return Answer::failed(unreadable, LoadFailure::brokenReply(unreadable));
        }
        list.append(std::move(*record));
    }
    return Answer::of(std::move(list));
}
