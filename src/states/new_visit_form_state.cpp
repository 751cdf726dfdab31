/*
 * Holds the values of the visit scheduling form and turns them into a write to the server. start()
 * reads the clock, builds the contact choices and then refills a visit that an earlier form left
 * pending; each setter changes one field and publishes. save() validates the fields and builds the
 * request body once with createBody(). It hands that body to BackOfficeWrite::submit with two
 * steps: a send step (FieldForceApi::create) and a find step that picks the same visit out of the
 * server's rows. form() is the copy kept with a pending write, and offerPending() reads it back.
 */
#include "states/new_visit_form_state.h"
#include "locale/my_localizations.h"
#include "apis/field_force.h"
#include "helpers/helper.h"
#include "models/contact_model.h"
#include "models/database.h"
#include <QPointer>

// The choices and the selection both start at the placeholder, so the list is never empty and a
// contact not yet chosen has id 0 even before start() runs.
NewVisitFormState::NewVisitFormState(QObject *parent) : VisitFormHolder(parent), contacts_(Json::array({placeholder()})), selected_(placeholder()) {}

// Closing here makes later work see isClosed() once the holder is gone.
NewVisitFormState::~NewVisitFormState() { close(); }

Json NewVisitFormState::placeholder() { return Json{{"id", 0}, {"name", "select customer"}, {"mobile", " - "}}; }

void NewVisitFormState::start() {
    // The clock is read once, so visitOn_, firstDay_ and lastDay_ all come from one instant.
    const QDateTime now = clock();
    // To the minute, as a time picked in the form: the visit's time is what
    // the user sees, never the second the form opened.
    visitOn_ = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
    firstDay_ = now;
    // 31622400 seconds is 366 days of 86400 seconds, the picker's range from the opening.
    lastDay_ = now.addSecs(31622400);
    // The contacts load before offerPending(), which looks for the pending contact_id among them;
    // in the other order the placeholder would stay selected.
    setCustomerList();
    offerPending();
}

// The form as it is kept with a pending write: the target and contact_id beside the typed texts,
// with visit_on in the seconds format that offerPending() parses first.
Json NewVisitFormState::form() const {
    return Json{{"contact", visitTarget_},
                {"contact_id", jsonMember(selected_, "id")},
                {"person", ss(person)},
                {"address", ss(address)},
                {"purpose", ss(purpose)},
                {"visit_on", ss(visitOn_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))}};
}

void NewVisitFormState::offerPending() {
    const std::optional<Json> form = BackOfficeWrite::pendingForm(QStringLiteral("visit"));
    // With nothing pending for the kind "visit", the form keeps the fresh values that start() set.
    if (!form) return;
    // Only a JSON true restores the contact target; a missing or other value means another person
    // or company.
    visitTarget_ = jsonMember(*form, "contact") == Json(true);
    // A stored contact_id that matches no choice leaves the placeholder selected.
    for (const Json &c : contacts_)
        if (jsonMember(c, "id") == jsonMember(*form, "contact_id")) selected_ = c;
    person = jsonText(*form, "person");
    address = jsonText(*form, "address");
    purpose = jsonText(*form, "purpose");
    // Kept with its seconds, as the server stores it (older files: to the minute).
    QDateTime at = QDateTime::fromString(jsonText(*form, "visit_on"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A text without seconds fails the first format and is read with the second; if both fail,
    // visitOn_ keeps the time start() gave it.
    if (!at.isValid()) at = QDateTime::fromString(jsonText(*form, "visit_on"), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (at.isValid()) visitOn_ = at;
    // Marks the refilled visit as awaiting a check, the flag the header ties to the save checking
    // with the server.
    awaitingCheck_ = true;
    publish();
}

void NewVisitFormState::setCustomerList() {
    // The placeholder comes first, then each local contact cut down to id, name and mobile, in the
    // order Contact().get() returns them.
    Json list = Json::array({placeholder()});
    for (const Json &c : Contact().get())
        list.push_back(Json{{"id", jsonMember(c, "id")}, {"name", jsonMember(c, "name")}, {"mobile", jsonMember(c, "mobile")}});
    // The list is replaced, not merged; selected_ is left as it was.
    contacts_ = std::move(list);
    publish();
}

Json NewVisitFormState::searchContacts(const QString &text) const {
    Json out = Json::array();
    // The name is compared in lower case, the mobile as typed; an empty text matches every choice,
    // the placeholder too, since every string contains the empty one.
    const QString lower = text.toLower();
    for (const Json &c : contacts_)
        if (jsonText(c, "name").toLower().contains(lower) || jsonText(c, "mobile").contains(text)) out.push_back(c);
    return out;
}

void NewVisitFormState::selectContact(const Json &entry) {
    selected_ = entry;
    publish();
}

void NewVisitFormState::setVisitTarget(bool contact) {
    visitTarget_ = contact;
    publish();
}

void NewVisitFormState::setVisitOn(const QDateTime &at) {
    // Seconds and milliseconds are dropped, as in start(): 10:15:42 becomes 10:15:00.
    visitOn_ = QDateTime(at.date(), QTime(at.time().hour(), at.time().minute()));
    publish();
}

std::optional<QString> NewVisitFormState::validatePerson(const QString &text) {
    // Whitespace alone counts as empty; the value returned is a translation key, not the shown
    // text.
    if (text.trimmed().isEmpty()) return QStringLiteral("pLease_provide_person_or_company_name");
    return std::nullopt;
}

std::optional<QString> NewVisitFormState::validateAddress(const QString &text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("please_enter_visit_address");
    return std::nullopt;
}

Json NewVisitFormState::createBody() const {
    Json body = Json::object();
    // A contact visit sends only contact_id, and another person sends visit_to and visit_address
    // instead; the find step in save() tests for contact_id to choose which of these to compare.
    if (visitTarget_) {
        body["contact_id"] = jsonMember(selected_, "id");
    } else {
        body["visit_to"] = ss(person);
        body["visit_address"] = ss(address);
    }
    // Without a current user the visit is assigned to 0.
    body["assigned_to"] = currentUserId().value_or(0);
    // The seconds format, which the find step compares as text against the server's rows.
    body["visit_on"] = ss(visitOn_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    body["visit_for"] = ss(purpose);
    return body;
}

QCoro::Task<> NewVisitFormState::save() {
    // A press while a save runs, or on a closed holder, does nothing.
    if (loading_ || isClosed()) co_return;
    // The guard shows whether the holder was deleted during the awaited submit.
    QPointer<NewVisitFormState> self(this);
    // The placeholder (id 0) or a missing id counts as no contact. The notice is told now, but the
    // return waits until the field messages have been published.
    const bool contactMissing = visitTarget_ && jsonInt(selected_, "id").value_or(0) == 0;
    if (contactMissing) tell(Notice::info(translate(QStringLiteral("please_set_contact"))));
    // Without connectivity nothing is validated or sent, and the typed values stay.
    if (!Helper::checkConnectivity()) {
        tell(Notice::info(translate(QStringLiteral("check_connectivity"))));
        co_return;
    }
    // Old messages are cleared first, so a contact visit shows none; only the person-or-company
    // target checks its two texts.
    personError_.clear();
    addressError_.clear();
    if (!visitTarget_) {
        personError_ = validatePerson(person).value_or(QString());
        addressError_ = validateAddress(address).value_or(QString());
    }
    publish();
    if (contactMissing || !personError_.isEmpty() || !addressError_.isEmpty()) co_return;
    // loading_ holds from here until the submit returns, which is what the guard at the top tests.
    loading_ = true;
    publish();
    // The body is built once and both lambdas capture it by value, so the send and the find see
    // the same visit even if fields change while the write runs.
    const Json body = createBody();
    BackOfficeWrite::Spec write;
    write.kind = QStringLiteral("visit");
    // Whom, when (with the seconds the server stores; the form keeps them)
    // and why: the visit the form schedules.
    write.identity = body;
    write.form = form();
    // The send step ignores its text argument, and the callback given to read returns true for
    // every status and body.
    write.send = [body](QString) -> QCoro::Task<BackOfficeWrite::Sent> {
        FieldForceApi api;
        const HttpResult r = co_await api.create(body);
        co_return BackOfficeWrite::read(r, [](int, const Json &) { return true; });
    };
    // The server keeps no reference of the client's for a visit: one with
    // the same contact (or person and address), time and purpose that no
    // earlier visit of this client holds is this one.
    write.find = [body](BackOfficeWriteRow pending, QList<BackOfficeWriteRow> claimed) -> QCoro::Task<BackOfficeWrite::Lookup> {
        // Reads the server's visits around the day of visit_on; when that read fails, no row is
        // matched.
        const BackOfficeWrite::ListRead rows = co_await visitsAround(dayOf(jsonText(body, "visit_on")));
        if (!rows) co_return rows.notRead();
        // A row matches when visit_on, visit_for and assigned_to are equal as text, and then
        // contact_id, or visit_to with visit_address, agree as well; the rows that earlier pending
        // writes claimed go to match with it.
        co_return BackOfficeWrite::match(*rows, pending, claimed, nullptr, [&body](const Json &row) {
            for (const char *key : {"visit_on", "visit_for", "assigned_to"})
                if (jsonText(row, key) != jsonText(body, key)) return false;
            if (body.contains("contact_id")) return jsonText(row, "contact_id") == jsonText(body, "contact_id");
            return jsonText(row, "visit_to") == jsonText(body, "visit_to") &&
                   jsonText(row, "visit_address") == jsonText(body, "visit_address");
        });
    };
    const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
    // If the holder is gone or closed after the await, nothing is touched, loading_ included.
    if (!self || isClosed()) co_return;
    loading_ = false;
    // The form's fate (closing or staying with a message) follows VisitFormHolder's reply handling
    // of the result.
    replyHandling(result);
}
#include "moc_new_visit_form_state.cpp"
