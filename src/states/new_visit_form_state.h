#pragma once
#include "json.h"
#include "states/visit_form_state.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

// The state holder of the visit scheduling form: a field-force visit for the
// signed-in user, to a local contact or to another person or company with an
// address, at a date and time, with a purpose. No widgets: the screen draws
// the fields below and forwards input.
//
// Signals and the reply handling are those of VisitFormHolder.
//
// A save is one send at a time; the form closes only when the server took
// the visit (a status from 200 to 299). A refused visit or one without a
// reply keeps the form with everything typed and says so.
class NewVisitFormState : public VisitFormHolder {
    Q_OBJECT
public:
    explicit NewVisitFormState(QObject *parent = nullptr);
    ~NewVisitFormState() override;

    // The clock of the form (tests set their own before start()).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The visit-on value and the picker's range are taken now; the contacts
    // load. A visit of an earlier form that waits for a check is then filled
    // in as typed, and the save checks with the server (awaitingCheck).
    void start();

    static Json placeholder();  // {"id": 0, "name": "select customer", "mobile": " - "}
    // The contact choices: the placeholder, then every local contact by name.
    void setCustomerList();
    const Json &contactChoices() const { return contacts_; }
    // The choices whose name (case ignored) or mobile holds the text.
    Json searchContacts(const QString &text) const;
    const Json &selectedContact() const { return selected_; }
    void selectContact(const Json &entry);

    // true: a contact; false: another person or company.
    bool visitTarget() const { return visitTarget_; }
    void setVisitTarget(bool contact);

    const QDateTime &visitOn() const { return visitOn_; }
    void setVisitOn(const QDateTime &at);
    // The days the picker offers: from the opening to 366 days after it.
    const QDateTime &firstDay() const { return firstDay_; }
    const QDateTime &lastDay() const { return lastDay_; }

    // The inputs, exactly as typed.
    QString person;
    QString address;
    QString purpose;
    // The check messages after the last save (keys; empty: none).
    const QString &personError() const { return personError_; }
    const QString &addressError() const { return addressError_; }

    static std::optional<QString> validatePerson(const QString &text);
    static std::optional<QString> validateAddress(const QString &text);
    Json createBody() const;

    // "save".
    QCoro::Task<> save();

private:
    void offerPending();
    // What the form holds, as kept with a pending visit.
    Json form() const;

    Json contacts_ = Json::array();
    Json selected_;
    bool visitTarget_ = false;
    QDateTime visitOn_;
    QDateTime firstDay_, lastDay_;
    QString personError_, addressError_;
};
