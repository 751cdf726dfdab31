/*
 * Reads and writes the user's attendance through the back end. AttendanceApi fetches the latest
 * record and posts the clock-in and clock-out bodies. Attendance builds those bodies, reads the
 * replies into AttendanceRecord and ClockOutcome, and formats and parses the times shown.
 * doCheckIn and doCheckOut stamp a body with the clock member and the current user, then hand it
 * to checkIO, which gives Failed whenever the outcome cannot be known.
 */
#include "apis/attendance.h"
#include "api_end_points.h"
#include "models/database.h"
#include <QDebug>

namespace {
QString textMember(const Json &obj, const char *key) {
    const Json v = jsonMember(obj, key);
    return v.is_string() ? qs(v.get<std::string>()) : QString();
}
}  // namespace

AttendanceRecord AttendanceRecord::fromJson(const Json &data) {
    AttendanceRecord out;
    // Null, a non-object or an empty object leaves the record with its defaults: not clocked in
    // and no time.
    if (!data.is_object() || data.empty()) return out;
    out.clockedIn = Attendance::isClockedIn(data);
    const Json time = jsonMember(data, "clock_in_time");
    if (time.is_string()) out.clockInTime = qs(time.get<std::string>());
    return out;
}

QCoro::Task<AttendanceRecord> AttendanceApi::getAttendanceDetails(int userId, bool *failed) {
    const QUrl url(ApiEndPoints::getAttendance() + QString::number(userId));
    HttpResult r = co_await getAuthorized(url);
    // Each early return sets *failed before giving an empty record, so a caller that passes the
    // flag can tell an error from "not clocked in".
    if (!r.reply) {
        qWarning().noquote() << "Attendance status request failed:" << (r.failure ? r.failure->message : QString());
        if (failed) *failed = true;
        co_return AttendanceRecord{};
    }
    const std::optional<Json> body = r.reply->json();
    if (!body) {
        qWarning().noquote() << "Attendance status reply is not JSON; status" << r.reply->status;
        if (failed) *failed = true;
        co_return AttendanceRecord{};
    }
    // Any decodable body counts here, whatever its status, so a refusal with a JSON body gives an
    // empty record with *failed false.
    if (failed) *failed = false;
    co_return AttendanceRecord::fromJson(jsonMember(*body, "data"));
}

QCoro::Task<ClockOutcome> AttendanceApi::checkIO(const Json &body, bool isClockIn) {
    const QUrl url(isClockIn ? ApiEndPoints::checkIn() : ApiEndPoints::checkOut());
    const Json sent = body;  // copied before the first suspension
    HttpResult r = co_await sendAuthorized("POST", url, sent);
    const char *what = isClockIn ? "Clock-in" : "Clock-out";
    if (!r.reply) {
        qWarning().noquote() << what << "request failed:" << (r.failure ? r.failure->message : QString());
        co_return ClockOutcome{};
    }
    // A server failure proves nothing, whatever its body says: the request
    // may have been recorded first.
    if (HttpReply::provesNothing(r.reply->status)) {
        qWarning().noquote() << what << "not confirmed; status" << r.reply->status;
        co_return ClockOutcome{};
    }
    std::optional<Json> reply = r.reply->json();
    // A reply that is JSON but not an object, such as a bare list, is treated like no reply.
    if (!reply || !reply->is_object()) {
        qWarning().noquote() << what << "reply is no JSON object; status" << r.reply->status;
        co_return ClockOutcome{};
    }
    // A refusal status with a JSON object still goes to outcomeOf, so the back end's own message
    // reaches the user.
    if (!r.reply->ok()) qWarning().noquote() << what << "refused; status" << r.reply->status;
    co_return Attendance::outcomeOf(reply);
}

bool Attendance::isClockedIn(const Json &record) {
    if (!record.is_object() || record.empty()) return false;
    // An absent clock_out_time counts as clocked in, just as a null one does.
    return jsonMember(record, "clock_out_time").is_null();
}

QCoro::Task<bool> Attendance::getAttendanceStatus(int userId) {
    AttendanceApi api;
    // No failure flag is passed, so a failed request reads as not clocked in.
    const AttendanceRecord record = co_await api.getAttendanceDetails(userId);
    co_return record.clockedIn;
}

QCoro::Task<std::optional<QString>> Attendance::getCheckInTime(int userId) {
    AttendanceApi api;
    const AttendanceRecord record = co_await api.getAttendanceDetails(userId);
    co_return record.clockInTime;
}

QString Attendance::timeText(const QDateTime &at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::optional<QDateTime> Attendance::parseTime(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Seconds are tried first; "2026-01-27 08:30" fails that pattern and parses through the second
    // with zero seconds.
    for (const QString &pattern : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
        const QDateTime d = QDateTime::fromString(t, pattern);
        if (d.isValid()) return d;
    }
    // ISO forms ("2026-01-27T08:30:00", with fractions or a zone).
    QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!iso.isValid()) iso = QDateTime::fromString(t, Qt::ISODate);
    // An ISO time may carry a zone, so it is converted to local time to match the zone-less
    // patterns above.
    if (iso.isValid()) return iso.toLocalTime();
    return std::nullopt;
}

QString Attendance::elapsedText(const QDateTime &checkIn, const QDateTime &now) {
    qint64 seconds = checkIn.secsTo(now);
    // E.g. 3725 seconds gives "1:02:05", and a check-in 90 seconds ahead gives "-0:01:30".
    const bool ahead = seconds < 0;
    if (ahead) seconds = -seconds;
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    return (ahead ? QStringLiteral("-") : QString()) + QStringLiteral("%1:%2:%3")
                                                           .arg(h)
                                                           .arg(m, 2, 10, QLatin1Char('0'))
                                                           .arg(s, 2, 10, QLatin1Char('0'));
}

Json Attendance::checkInBody(int userId, const QDateTime &at, const QString &note, const QString &ip,
                             const QString &latitude, const QString &longitude) {
    Json body = Json::object();
    body["user_id"] = userId;
    body["clock_in_time"] = ss(timeText(at));
    body["clock_in_note"] = ss(note);
    body["ip_address"] = ss(ip);
    body["latitude"] = ss(latitude);
    body["longitude"] = ss(longitude);
    return body;
}

Json Attendance::checkOutBody(int userId, const QDateTime &at, const QString &note, const QString &latitude,
                              const QString &longitude) {
    // The clock-in body's members without the address, named for the clock-out.
    const Json in = checkInBody(userId, at, note, {}, latitude, longitude);
    return Json{{"user_id", in["user_id"]},
                {"clock_out_time", in["clock_in_time"]},
                {"clock_out_note", in["clock_in_note"]},
                {"latitude", in["latitude"]},
                {"longitude", in["longitude"]}};
}

ClockOutcome Attendance::outcomeOf(const std::optional<Json> &reply) {
    ClockOutcome out;
    if (!reply || !reply->is_object()) return out;  // Failed
    // Only a value equal to JSON false marks a refusal; any other value reads as accepted, and a
    // missing "msg" gives an empty message.
    if (reply->contains("success")) {
        out.kind = ClockOutcome::Kind::Answered;
        out.message = textMember(*reply, "msg");
        out.refused = jsonMember(*reply, "success") == Json(false);
        return out;
    }
    const Json error = jsonMember(*reply, "error");
    if (error.is_object()) {
        out.kind = ClockOutcome::Kind::Answered;
        out.message = textMember(error, "message");
        out.refused = true;
        return out;
    }
    // An object with neither member is kept apart from Failed because a reply did come.
    out.kind = ClockOutcome::Kind::Unreadable;
    return out;
}

QCoro::Task<ClockOutcome> Attendance::doCheckIn(QString note, QString ip, QString latitude, QString longitude) {
    // Without a signed-in user the id falls back to 0 and the request is still sent.
    const Json body = checkInBody(currentUserId().value_or(0), clock(), note, ip, latitude, longitude);
    AttendanceApi api;
    co_return co_await api.checkIO(body, true);
}

QCoro::Task<ClockOutcome> Attendance::doCheckOut(QString note, QString latitude, QString longitude) {
    const Json body = checkOutBody(currentUserId().value_or(0), clock(), note, latitude, longitude);
    AttendanceApi api;
    co_return co_await api.checkIO(body, false);
}
