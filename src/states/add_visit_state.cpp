/*
 * Holds the new-visit form: the customer list built from the stored contacts with a placeholder
 * entry first, the chosen contact or the typed person and address, and the visit time. start fixes
 * the time window and loads the list; save checks the entries, builds the request body from the
 * current fields and sends it, then hands the reply status to replyHandling.
 */
#include "states/add_visit_state.h"
#include "apis/field_force.h"
#include "helpers/other_helpers.h"
#include "models/contact_model.h"
#include "models/database.h"
#include <QPointer>

// The list and the selection both start as the placeholder, whose id 0 means no customer is chosen
// yet.
NewVisitFormState::NewVisitFormState(QObject *parent) : VisitFormHolder(parent), contacts_(Json::array({placeholder()})), selected_(placeholder()) {}

NewVisitFormState::~NewVisitFormState() { close(); }

Json NewVisitFormState::placeholder() { return Json{{"id", 0}, {"name", "select customer"}, {"mobile", " - "}}; }

void NewVisitFormState::start() {
    const QDateTime now = clock();
    visitOn_ = now;
    firstDay_ = now;
    // firstDay_, visitOn_ and lastDay_ all derive from one clock reading, lastDay_ a fixed number
    // of seconds later.
    lastDay_ = now.addSecs(31622400);
    setCustomerList();
}

void NewVisitFormState::setCustomerList() {
    Json list = Json::array({placeholder()});
    for (const Json &c : Contact().get())
        list.push_back(Json{{"id", jsonMember(c, "id")}, {"name", jsonMember(c, "name")}, {"mobile", jsonMember(c, "mobile")}});
    contacts_ = std::move(list);
    emit changed();
}

Json NewVisitFormState::searchContacts(const QString &text) const {
    Json out = Json::array();
    const QString lower = text.toLower();
    // An empty text matches every entry, the placeholder included; the name is matched
    // case-insensitively, the mobile only as typed.
    for (const Json &c : contacts_)
        if (jsonText(c, "name").toLower().contains(lower) || jsonText(c, "mobile").contains(text)) out.push_back(c);
    return out;
}

void NewVisitFormState::selectContact(const Json &entry) {
    selected_ = entry;
    emit changed();
}

void NewVisitFormState::setVisitTarget(bool contact) {
    visitTarget_ = contact;
    emit changed();
}

void NewVisitFormState::setVisitOn(const QDateTime &at) {
    // Seconds and milliseconds are dropped, so 10:42:37 is kept as 10:42:00.
    visitOn_ = QDateTime(at.date(), QTime(at.time().hour(), at.time().minute()));
    emit changed();
}

std::optional<QString> NewVisitFormState::validatePerson(const QString &text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("pLease_provide_person_or_company_name");
    return std::nullopt;
}

std::optional<QString> NewVisitFormState::validateAddress(const QString &text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("please_enter_visit_address");
    return std::nullopt;
}

Json NewVisitFormState::createBody() const {
    Json body = Json::object();
    if (visitTarget_) {
        body["contact_id"] = jsonMember(selected_, "id");
    } else {
        body["visit_to"] = ss(person);
        body["visit_address"] = ss(address);
    }
    body["assigned_to"] = currentUserId().value_or(0);
    body["visit_on"] = ss(visitOn_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    body["visit_for"] = ss(purpose);
    return body;
}

QCoro::Task<> NewVisitFormState::save() {
    // loading_ keeps a second tap from sending while a request is out.
    if (loading_ || closed_) co_return;
    QPointer<NewVisitFormState> self(this);
    // With a contact target, an id of 0 (the placeholder) counts as no contact; the notice goes
    // out now, but the return waits so the field errors are shown in the same pass.
    const bool contactMissing = visitTarget_ && jsonInt(selected_, "id").value_or(0) == 0;
    if (contactMissing) emit toast(QStringLiteral("please_set_contact"));
    if (!Helper::checkConnectivity()) {
        emit toast(QStringLiteral("check_connectivity"));
        co_return;
    }
    personError_.clear();
    addressError_.clear();
    if (!visitTarget_) {
        personError_ = validatePerson(person).value_or(QString());
        addressError_ = validateAddress(address).value_or(QString());
    }
    emit changed();
    if (contactMissing || !personError_.isEmpty() || !addressError_.isEmpty()) co_return;
    loading_ = true;
    emit changed();
    const Json body = createBody();
    FieldForceApi api;
    const std::optional<int> status = co_await api.create(body);
    // After the await, a form destroyed or closed meanwhile is not touched again.
    if (!self || closed_) co_return;
    loading_ = false;
    emit changed();
    replyHandling(status);
}
