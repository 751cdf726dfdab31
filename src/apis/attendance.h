#pragma once
#include "apis/api.h"
#include <QDateTime>
#include <functional>
#include <optional>

// What a clock-in or clock-out came to.
struct ClockOutcome {
    enum class Kind {
        Answered,  // the back end answered: success (with "success") or refusal (an "error" object)
        Failed,    // no usable reply (no reply, not a JSON object): the outcome is unknown
        Unreadable // a JSON object with neither "success" nor "error"
    };
    Kind kind = Kind::Failed;
    QString message;   // Answered: "msg" when "success" is there, else error.message
    bool refused = false;  // Answered with an "error" object (or "success" false)
};

// The user's latest attendance record, as far as the home screen reads it.
struct AttendanceRecord {
    bool clockedIn = false;              // a record with members and no clock_out_time
    std::optional<QString> clockInTime;  // its clock_in_time, when a text

    // The record of a reply's "data" member (none held: null, no object, no member).
    static AttendanceRecord fromJson(const Json &data);
};

// The back end's attendance records: the user's latest record (GET
// "/get-attendance/" + user id), clock-in (POST "/clock-in") and clock-out
// (POST "/clock-out"). Request bodies and replies are never logged.
class AttendanceApi : public Api {
public:
    // The latest record of the reply's "data" member (an empty one when the
    // reply has none, or when the request or the decoding fails). The HTTP
    // status plays no part. *failed (when given) tells a failed request from
    // a reply without a record.
    QCoro::Task<AttendanceRecord> getAttendanceDetails(int userId, bool *failed = nullptr);
    // POSTs the body to "/clock-in" (isClockIn) or "/clock-out": what the
    // reply says (Attendance::outcomeOf); Failed when the request fails, the
    // status proves nothing or the reply is no JSON object.
    QCoro::Task<ClockOutcome> checkIO(const Json &body, bool isClockIn);
};

// The attendance model: the status of the signed-in user and the two
// requests, with the time of the call ("yyyy-MM-dd HH:mm:ss", local).
class Attendance {
public:
    // The clock of the requests (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // True when the record is not null, has a member, and its clock_out_time
    // is null (or absent).
    static bool isClockedIn(const Json &record);
    QCoro::Task<bool> getAttendanceStatus(int userId);
    // The record's clock_in_time when the record holds one (as text), nullopt otherwise.
    QCoro::Task<std::optional<QString>> getCheckInTime(int userId);

    // The request bodies, members in the order the back end expects.
    static Json checkInBody(int userId, const QDateTime &at, const QString &note, const QString &ip,
                            const QString &latitude, const QString &longitude);
    static Json checkOutBody(int userId, const QDateTime &at, const QString &note, const QString &latitude,
                             const QString &longitude);
    // The message of a reply: "msg" when "success" is present (whatever its
    // value), else the "message" of its "error" object.
    static ClockOutcome outcomeOf(const std::optional<Json> &reply);

    QCoro::Task<ClockOutcome> doCheckIn(QString note, QString ip, QString latitude, QString longitude);
    QCoro::Task<ClockOutcome> doCheckOut(QString note, QString latitude, QString longitude);

    // "yyyy-MM-dd HH:mm:ss" (24-hour clock).
    static QString timeText(const QDateTime &at);
    // A clock_in_time as the back end writes it ("2026-01-27 08:30:00",
    // also with a "T" or fractions); nullopt when it is none.
    static std::optional<QDateTime> parseTime(const QString &text);
    // The time since the check-in: hours (as many digits as needed), minutes
    // and seconds in two digits, fractions dropped; a minus sign in front
    // when the check-in lies in the future.
    static QString elapsedText(const QDateTime &checkIn, const QDateTime &now);
};
