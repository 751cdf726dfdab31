/*
 * Implements the visit outcome form's holder. It gathers the chosen status, the typed persons, a
 * position fix and a camera photo, checks them on send, and submits one outcome through
 * BackOfficeWrite. Each asynchronous step refuses a second start by its own flag, and after its
 * await it returns when the holder was destroyed or closed. Changes end in publish(), and
 * loadView() turns loading_ into the working page. The submission's result goes to
 * replyHandling(), which turns it into awaitingCheck_, notices and done().
 */
#include "states/visit_form_state.h"
#include "locale/my_localizations.h"
#include "apis/field_force.h"
#include "models/database.h"
#include <QDate>
#include "helpers/helper.h"
#include "platform/photo_capture.h"
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <cmath>

void VisitFormHolder::replyHandling(const BackOfficeWrite::Result &result) {
    // Published before the notices, so the button already shows whether the next press checks with
    // the server.
    awaitingCheck_ = result.pending();
    publish();
    switch (result.end) {
    case BackOfficeWrite::End::Sent:
    // Found, where the lookup saw the outcome already recorded, is handled exactly like Sent.
    case BackOfficeWrite::End::Found:
        tell(Notice::info(translate(QStringLiteral("status_updated"))));
        if (result.sentLate) tell(Notice::warning(translate(QStringLiteral("write_sent_late"))).inCorner());
        emit done();
        break;
    case BackOfficeWrite::End::Refused:
        // A refusal shows the server's own message on the bar, and the generic text only when it
        // sent none.
        if (result.message.isEmpty()) tell(Notice::error(translate(QStringLiteral("visit_not_saved"))).onBar());
        else tell(Notice::error(result.message).onBar());
        break;
    case BackOfficeWrite::End::Failed: tell(Notice::error(translate(QStringLiteral("visit_not_saved"))).onBar()); break;
    default: tell(Notice::error(translate(result.messageKey())).onBar()); break;
    }
}

std::optional<LoadStatus::View> VisitFormHolder::loadView() const {
    // The form stays loaded throughout; only the working text changes, and it is empty when no
    // send runs.
    return LoadStatus::View::loaded().workingOn(loading_ ? translate(QStringLiteral("saving")) : QString());
}

QDate VisitFormHolder::dayOf(const QString &dateTime) {
    // Only the first ten characters are parsed, so the date part of a "yyyy-MM-dd HH:mm:ss" text
    // is read; shorter or malformed text gives an invalid QDate.
    return QDate::fromString(dateTime.left(10), QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<BackOfficeWrite::ListRead> VisitFormHolder::visitsAround(QDate day) {
    const QDate at = day.isValid() ? day : QDate::currentDate();
    FieldForceApi api;
    // The list covers three days, from the day before to the day after; an absent user id is sent
    // as 0.
    const QString address = api.listAddress(currentUserId().value_or(0), at.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")),
                                            at.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
    co_return co_await BackOfficeWrite::readAllPages(address);
}

VisitFormState::VisitFormState(Json visit, QObject *parent)
    : VisitFormHolder(parent), visit_(std::move(visit)), status_(jsonText(visit_, "status")) {}

VisitFormState::~VisitFormState() {
    close();
    if (photo_) PhotoCapture::discard(*photo_);
}

void VisitFormState::setStatus(const QString &status) {
    status_ = status;
    publish();
}

void VisitFormState::toggleSecond() {
    second_ = !second_;
    publish();
}

void VisitFormState::toggleThird() {
    third_ = !third_;
    publish();
}

double VisitFormState::clampLatitude(double latitude) { return qBound(-90.0, latitude, 90.0); }

double VisitFormState::wrapLongitude(double longitude) {
    // Example: 190 gives fmod(370, 360) = 10, so -170; -190 gives fmod(-10, 360) = -10, raised to
    // 350, so 170; 180 itself becomes -180.
    if (longitude >= -180 && longitude < 180) return longitude;
    double m = std::fmod(longitude + 180, 360.0);
    if (m < 0) m += 360;
    return m - 180;
}

QString VisitFormState::coordinateText(double value) {
    // Fixed notation with the shortest digits that read back as the same value: 12.5 stays "12.5",
    // while 12 prints "12" and gains ".0".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QCoro::Task<> VisitFormState::getCurrentLocation() {
    // A press while a fix is pending is ignored.
    if (locating_ || isClosed()) co_return;
    QPointer<VisitFormState> self(this);
    locating_ = true;
    publish();
    const std::optional<Position> fix = co_await PositionSource::getCurrentPosition();
    if (!self || isClosed()) co_return;
    locating_ = false;
    // A missing or non-finite fix keeps the earlier position and address; only the cleared
    // locating flag is published.
    if (!fix || !std::isfinite(fix->latitude) || !std::isfinite(fix->longitude)) {
        tell(Notice::info(translate(QStringLiteral("position_unavailable"))));
        publish();
        co_return;
    }
    // Clamped and wrapped once here, so the shown address and the sent body carry the same
    // in-range values.
    position_ = Position{clampLatitude(fix->latitude), wrapLongitude(fix->longitude)};
    visitedAddress_ = QStringLiteral("longitude: ") + coordinateText(position_->longitude) + QStringLiteral(", latitude: ") +
                      coordinateText(position_->latitude);
    publish();
}

QCoro::Task<> VisitFormState::imgFromCamera() {
    if (capturing_ || isClosed()) co_return;
    QPointer<VisitFormState> self(this);
    capturing_ = true;
    const std::optional<QString> taken = co_await PhotoCapture::takePhoto();
    if (!self || isClosed()) co_return;
    capturing_ = false;
    // A cancelled capture leaves photo_ unchanged. A new path replaces it, and the old file is
    // discarded unless it is the same path.
    if (taken) {
        if (photo_ && *photo_ != *taken) PhotoCapture::discard(*photo_);  // the photo it replaces
        photo_ = *taken;
    }
    publish();
}

Json VisitFormState::outcomeBody(const QDateTime &at, const QString &photoBase64) const {
    Json body = Json::object();
    body["status"] = ss(status_);
    if (status_ == QLatin1String("did_not_meet_contact")) body["reason_to_not_meet_contact"] = ss(reason);
    body["visited_on"] = ss(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const char *keys[9] = {"meet_with",  "meet_with_mobileno",  "meet_with_designation",
                           "meet_with2", "meet_with_mobileno2", "meet_with_designation2",
                           "meet_with3", "meet_with_mobileno3", "meet_with_designation3"};
    // The keys follow the order of persons: name, mobile and designation for persons 1, 2 and 3.
    for (size_t i = 0; i < 9; ++i) body[keys[i]] = ss(persons[i]);
    // Without a position both coordinates are sent as empty strings.
    body["latitude"] = position_ ? ss(coordinateText(position_->latitude)) : std::string();
    body["longitude"] = position_ ? ss(coordinateText(position_->longitude)) : std::string();
    body["comments"] = ss(discussion);
    body["photo"] = ss(photoBase64);
    return body;
}

QCoro::Task<> VisitFormState::send() {
    if (loading_ || isClosed()) co_return;
    QPointer<VisitFormState> self(this);
    // Connectivity is checked first and alone; when offline, no other check runs or is reported.
    if (!Helper::checkConnectivity()) {
        tell(Notice::info(translate(QStringLiteral("check_connectivity"))));
        co_return;
    }
    // Every later check runs even after one fails, so a single press reports all missing items
    // together.
    bool ready = true;
    if (status_ == QLatin1String("assigned") || status_.isEmpty()) {
        tell(Notice::info(translate(QStringLiteral("please_enter_visit_status"))));
        ready = false;
    }
    QByteArray photo;
    if (!photo_) {
        tell(Notice::info(translate(QStringLiteral("please_upload_image_of_visited_place"))));
        ready = false;
    } else {
        QFile file(*photo_);
        // A file that cannot be opened, or that reads empty, counts as missing; the bytes read
        // here are the ones sent.
        if (!file.open(QIODevice::ReadOnly) || (photo = file.readAll()).isEmpty()) {
            tell(Notice::info(translate(QStringLiteral("photo_not_readable"))));
            ready = false;
        }
    }
    if (!position_) {
        tell(Notice::info(translate(QStringLiteral("please_add_current_location"))));
        ready = false;
    }
    reasonError_.clear();
    if (status_ == QLatin1String("did_not_meet_contact") && reason.trimmed().isEmpty())
        reasonError_ = QStringLiteral("please_provide_reason");
    const char *checks[3] = {"please_provide_meet_with", "please_provide_meet_with_mobile_no", "please_provide_designation"};
    // Only the first person's three inputs are required; persons 2 and 3 may stay blank.
    for (size_t i = 0; i < 3; ++i) personErrors_[i] = persons[i].trimmed().isEmpty() ? QString::fromLatin1(checks[i]) : QString();
    // Published before any return, so field errors show even when the send stops here.
    publish();
    const bool valid = reasonError_.isEmpty() && personErrors_[0].isEmpty() && personErrors_[1].isEmpty() && personErrors_[2].isEmpty();
    if (!ready || !valid) co_return;
    loading_ = true;
    publish();
    const Json body = outcomeBody(clock(), QString::fromLatin1(photo.toBase64()));
    photo.clear();
    const qint64 id = jsonInt(visit_, "id").value_or(0);
    const QDate day = dayOf(jsonText(visit_, "visit_on"));
    BackOfficeWrite::Spec write;
    write.kind = QStringLiteral("visit_outcome");
    // The outcome of this visit, as typed (not the photo, not the time).
    write.identity = body;
    write.identity.erase("photo");
    write.identity.erase("visited_on");
    // The visit id keeps the identities of two visits apart even when their outcomes are typed
    // alike.
    write.identity["visit"] = id;
    write.makesRecord = false;  // the visit's outcome, sent twice, is still one visit
    // The body predicate always passes, so the result depends only on what read() makes of the
    // HTTP reply.
    write.send = [body, id](QString) -> QCoro::Task<BackOfficeWrite::Sent> {
        FieldForceApi api;
        const HttpResult r = co_await api.update(body, id);
        co_return BackOfficeWrite::read(r, [](int, const Json &) { return true; });
    };
    // Recorded when the visit is no longer "assigned" but has this outcome.
    write.find = [body, id, day](BackOfficeWriteRow, QList<BackOfficeWriteRow>) -> QCoro::Task<BackOfficeWrite::Lookup> {
        const BackOfficeWrite::ListRead rows = co_await visitsAround(day);
        if (!rows) co_return rows.notRead();
        // Rows are matched by id. The first match decides between found and not found by comparing
        // its status with the one sent.
        for (const Json &row : *rows)
            if (jsonInt(row, "id") == std::optional<qint64>(id))
                co_return jsonText(row, "status") == jsonText(body, "status") ? BackOfficeWrite::Lookup::found(QString::number(id))
                                                                              : BackOfficeWrite::Lookup::notFound();
        co_return BackOfficeWrite::Lookup::failed();  // the visit is not listed where it should be: nothing can be said
    };
    const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
    // The holder may be gone or closed after the submission; loading_ is cleared only while it
    // still exists and is open.
    if (!self || isClosed()) co_return;
    loading_ = false;
    replyHandling(result);
}
#include "moc_visit_form_state.cpp"
