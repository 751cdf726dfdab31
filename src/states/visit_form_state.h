#pragma once
#include "helpers/backoffice_write.h"
#include "platform/position.h"
#include "json.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <array>
#include <functional>
#include <optional>

// What the two visit forms' holders share: their signals, the loading flag
// while a send is under way, and the handling of the server's reply.
//
// Signals: stateChanged(); message() short notices, in the order of the checks
// (the screen shows those of one press together), an error alone, a send
// that failed on the frame's bar; done() the server took the visit (the form
// closes). The status is working while a send is under way.
class VisitFormHolder : public StateHolder {
    Q_OBJECT
public:
    explicit VisitFormHolder(QObject *parent = nullptr) : StateHolder(parent, Opens::Ready) {}
    bool isLoading() const { return loading_; }
    // A send of this form had no confirmation: the next press checks with
    // the server first (the button says so).
    bool awaitingCheck() const { return awaitingCheck_; }

signals:
    void done();

protected:
    // What the send came to: "status_updated" and done() when the server
    // has the visit (confirmed, or found by the lookup); otherwise the form
    // stays and says why.
    void replyHandling(const BackOfficeWrite::Result &result);
    // The form, with the frame's working page in its place while it is sent.
    std::optional<LoadStatus::View> loadView() const override;
    // The day of a "yyyy-MM-dd ..." text (invalid when it is none).
    static QDate dayOf(const QString &dateTime);
    // The signed-in user's visits of the days around `day` (today when it is
    // invalid); nullopt when the list cannot be read.
    static QCoro::Task<BackOfficeWrite::ListRead> visitsAround(QDate day);

    bool loading_ = false;
    bool awaitingCheck_ = false;
};

// The state holder of the visit outcome form: what happened on a visit of
// the signed-in user that is still assigned (met or not and why, up to three
// persons met, the place's position, a photo, the discussion), sent to the
// server. Made with the visit's display map (FiledForceModel). No widgets.
//
// One send at a time; the form closes only when the server took the outcome
// (a status from 200 to 299); otherwise it stays with everything typed, the
// photo and the position, and says why. The photo and the body are never
// logged.
class VisitFormState : public VisitFormHolder {
    Q_OBJECT
public:
    explicit VisitFormState(Json visit, QObject *parent = nullptr);
    ~VisitFormState() override;

    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    const Json &visit() const { return visit_; }

    // "met_contact" or "did_not_meet_contact" once chosen; the visit's own
    // status ("assigned") before.
    const QString &visitStatus() const { return status_; }
    void setStatus(const QString &status);

    bool secondShown() const { return second_; }
    bool thirdShown() const { return third_; }
    void toggleSecond();
    void toggleThird();

    // The inputs, exactly as typed: the reason, the name, mobile number and
    // designation of met persons 1 to 3 (in that order), the discussion.
    QString reason;
    std::array<QString, 9> persons;
    QString discussion;
    // Check messages after the last send (keys; empty: none): the reason and
    // the three inputs of the first person.
    const QString &reasonError() const { return reasonError_; }
    const std::array<QString, 3> &personErrors() const { return personErrors_; }

    using Position = GeoPosition;
    // "get_current_location": one current position from the installed
    // position source; a failure says so and keeps the position of before.
    QCoro::Task<> getCurrentLocation();
    const std::optional<Position> &position() const { return position_; }
    const QString &visitedAddress() const { return visitedAddress_; }

    // "choose_file": a photo from the camera, else an image file; a
    // cancelled capture keeps the photo of before.
    QCoro::Task<> imgFromCamera();
    const std::optional<QString> &photo() const { return photo_; }

    // The coordinates as they are sent: the latitude held within -90 and 90,
    // the longitude brought into -180 (included) to 180 (excluded), each the
    // shortest decimal text that reads back as the same number, ".0" after a
    // whole number.
    static double clampLatitude(double latitude);
    static double wrapLongitude(double longitude);
    static QString coordinateText(double value);
    // The outcome body at that moment with the photo's Base64 text.
    Json outcomeBody(const QDateTime &at, const QString &photoBase64) const;

    bool isLocating() const { return locating_; }
    // "update".
    QCoro::Task<> send();

private:
    Json visit_;
    QString status_;
    bool second_ = false;
    bool third_ = false;
    QString reasonError_;
    std::array<QString, 3> personErrors_;
    std::optional<Position> position_;
    QString visitedAddress_;
    std::optional<QString> photo_;
    bool locating_ = false;
    bool capturing_ = false;
};
