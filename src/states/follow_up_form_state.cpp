/*
 * Holds the add or edit form of a follow-up for one contact record. The constructor seeds the
 * category list with the id-0 placeholder and chooses it. start loads the categories from the
 * server, then fills the inputs from the record when editing, and then from a pending, unconfirmed
 * write of the same contact or follow-up. onSubmit runs validate, builds the body through
 * FollowUpModel and sends it as a BackOfficeWrite add or update spec; the spec's find step lets a
 * send with an unclear outcome be confirmed against the server. loadView shows loading until the
 * categories arrive, the failed view while they cannot be read, and a saving note during a send.
 */
#include "states/follow_up_form_state.h"
#include <QDate>
#include "apis/follow_up.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/follow_up_model.h"
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcFollowUpForm, "tillvoro.followupform")

FollowUpFormState::FollowUpFormState(Json record, Json editFlag, QObject *parent)
    : StateHolder(parent),
      record_(record.is_object() ? std::move(record) : Json::object()),
      editing_(isEditFlag(editFlag)),
      categories_(Json::array({placeholderCategory()})),
      selectedCategory_(placeholderCategory()) {
    // The retry reloads the categories only when they failed and no load is running.
    status()->setRetry([this] { retryCategories(); });
}

FollowUpFormState::~FollowUpFormState() { close(); }

const QStringList &FollowUpFormState::statusValues() {
    static const QStringList v{"scheduled", "open", "cancelled", "completed"};
    return v;
}

const QStringList &FollowUpFormState::typeValues() {
    static const QStringList v{"call", "sms", "meeting", "email"};
    return v;
}

// Id 0 means "nothing chosen": validate requires a nonzero category id.
Json FollowUpFormState::placeholderCategory() { return Json{{"id", 0}, {"name", "Please select"}}; }

QString FollowUpFormState::customerName() const { return jsonText(record_, "name"); }

int FollowUpFormState::shownCategoryIndex() const {
    for (size_t i = 0; i < categories_.size(); ++i)
        if (categories_[i] == selectedCategory_) return int(i);
    return 0;
}

void FollowUpFormState::setStatus(const QString &value) {
    // A value outside the fixed list is ignored, and the previous value stays.
    if (statusValues().contains(value)) status_ = value;
}

void FollowUpFormState::setScheduleType(const QString &value) {
    if (typeValues().contains(value)) scheduleType_ = value;
}

void FollowUpFormState::chooseCategory(int index) {
    // An index out of range leaves the choice unchanged.
    if (index >= 0 && index < int(categories_.size())) selectedCategory_ = categories_[size_t(index)];
}

QCoro::Task<> FollowUpFormState::start() {
    QPointer<FollowUpFormState> self(this);
    // The record's category can be chosen only once the list holds it, so filling waits for the
    // load. The pending form is offered last, so its values override the record's.
    co_await loadCategories();
    if (!self || isClosed()) co_return;
    onEditFollowUp();
    offerPending();
}

void FollowUpFormState::retryCategories() {
    // The load's task is started and not awaited.
    if (categoriesFailure_ && !loadingCategories_ && !isClosed()) loadCategories();
}

QCoro::Task<> FollowUpFormState::loadCategories() {
    // A call made while a load runs returns at once, so overlapping loads cannot append the
    // categories twice.
    if (loadingCategories_) co_return;
    loadingCategories_ = true;
    // again records whether this load retries a failed one.
    const bool again = categoriesFailure_.has_value();
    publish();
    QPointer<FollowUpFormState> self(this);
    FollowUpApi api;
    const FollowUpApi::Categories loaded = co_await api.getFollowUpCategories();
    if (!self || isClosed()) co_return;
    loadingCategories_ = false;
    // categoriesLoaded_ is set even after a failure, so loadView moves from loading to the failed
    // view.
    categoriesLoaded_ = true;
    if (!loaded.list) {
        // The form waits behind the failed view (no follow-up can be
        // saved without a category); "retry" asks again.
        categoriesFailure_ = loaded.failure;
    } else {
        categoriesFailure_.reset();
        // The categories are appended after the placeholder. A failure appends nothing, so a retry
        // appends to a list that holds only the placeholder.
        for (const FollowUpApi::Category &c : *loaded.list) categories_.push_back(Json{{"id", c.id}, {"name", ss(c.name)}});
        // After a retry the follow-up's own category is chosen now, unless one was chosen meanwhile.
        if (again && editing_ && jsonInt(selectedCategory_, "id").value_or(0) == 0) selectRecordCategory();
    }
    publish();
}

void FollowUpFormState::selectRecordCategory() {
    const Json category = jsonMember(record_, "followup_category");
    if (!category.is_object()) return;
    // With no readable id, nothing is chosen; otherwise the last list entry whose id matches
    // becomes the selection.
    const std::optional<qint64> id = FollowUpModel::categoryId(jsonMember(category, "id"));
    for (const Json &c : categories_)
        if (id && jsonInt(c, "id") == id) selectedCategory_ = c;
}

void FollowUpFormState::onEditFollowUp() {
    if (!editing_) return;
    title_ = jsonText(record_, "title");
    startText_ = jsonText(record_, "start_datetime");
    endText_ = jsonText(record_, "end_datetime");
    description_ = jsonText(record_, "description");
    const QString status = jsonText(record_, "status");
    // The values are taken as stored, with an empty status becoming "scheduled"; they are not
    // checked against the fixed lists here, and validate reports values outside them.
    status_ = status.isEmpty() ? QStringLiteral("scheduled") : status;
    scheduleType_ = jsonText(record_, "schedule_type");
    selectRecordCategory();
    // filled tells listeners that the state, not typing, set the inputs.
    emit filled();
    publish();
}

QString FollowUpFormState::writeKind() const {
    // The kind must match spec.kind in addWrite and updateWrite, so that offerPending finds the
    // writes this form submitted.
    return editing_ ? QStringLiteral("follow_up_update") : QStringLiteral("follow_up");
}

Json FollowUpFormState::form() const {
    // The form stores the typed values together with the ids that tie the write to its contact or
    // follow-up, so that offerPending can restore them later. category_id stays a number.
    return Json{{"contact_id", ss(jsonText(record_, "id"))},
                {"followUpId", ss(jsonText(record_, "followUpId"))},
                {"title", ss(title_)},
                {"status", ss(status_)},
                {"schedule_type", ss(scheduleType_)},
                {"category_id", jsonInt(selectedCategory_, "id").value_or(0)},
                {"start", ss(startText_)},
                {"end", ss(endText_)},
                {"description", ss(description_)}};
}

void FollowUpFormState::offerPending() {
    // The write of this contact (an add) or of this follow-up (a change).
    const char *key = editing_ ? "followUpId" : "contact_id";
    // An add matches the record's "id" against a pending form's contact_id; an edit matches
    // followUpId against followUpId. For example, editing follow-up "12" restores a pending
    // follow_up_update whose form holds followUpId "12".
    const QString mine = jsonText(record_, editing_ ? "followUpId" : "id");
    const std::optional<Json> form =
        BackOfficeWrite::pendingForm(writeKind(), [&](const Json &f) { return jsonText(f, key) == mine; });
    if (!form) return;
    title_ = jsonText(*form, "title");
    // setStatus and setScheduleType refuse unknown values and keep the current ones.
    setStatus(jsonText(*form, "status"));
    setScheduleType(jsonText(*form, "schedule_type"));
    startText_ = jsonText(*form, "start");
    endText_ = jsonText(*form, "end");
    description_ = jsonText(*form, "description");
    for (const Json &c : categories_)
        if (jsonInt(c, "id") == jsonInt(*form, "category_id")) selectedCategory_ = c;
    // Marks that an earlier send of this form may have reached the server.
    awaitingCheck_ = true;
    emit filled();
    publish();
}

QMap<QString, QString> FollowUpFormState::validate() const {
    QMap<QString, QString> out;
    auto required = [&out](const char *key) {
        const QString k = QString::fromLatin1(key);
        // The message is the translated key, a space, and the translated "required".
        out.insert(k, translate(k) + QLatin1Char(' ') + translate(QStringLiteral("required")));
    };
    if (title_.trimmed().isEmpty()) required("title");
    if (!statusValues().contains(status_)) required("status");
    if (!typeValues().contains(scheduleType_)) required("follow_up_type");
    // The placeholder's id 0, or a missing id, counts as no category.
    if (jsonInt(selectedCategory_, "id").value_or(0) == 0) required("follow_up_category");
    if (startText_.isEmpty()) required("start_datetime");
    if (endText_.isEmpty()) required("end_datetime");
    // An end before the start is refused here, with its reason, rather than by the server.
    auto when = [](const QString &text) {
        // A text with seconds fails the first format and parses with the second; the first valid
        // parse is used.
        for (const char *format : {"yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss"}) {
            const QDateTime d = QDateTime::fromString(text.trimmed(), QString::fromLatin1(format));
            if (d.isValid()) return d;
        }
        return QDateTime();
    };
    const QDateTime start = when(startText_), end = when(endText_);
    // When either text does not parse, the order is not checked; equal times pass.
    if (start.isValid() && end.isValid() && end < start)
        out.insert(QStringLiteral("end_datetime"), translate(QStringLiteral("end_before_start")));
    return out;
}

Json FollowUpFormState::body() const {
    FollowUpModel::Fields f;
    f.contactId = jsonMember(record_, "id");
    f.title = title_;
    f.scheduleType = scheduleType_;
    f.status = status_;
    f.categoryId = jsonInt(selectedCategory_, "id").value_or(0);
    f.start = startText_;
    f.end = endText_;
    f.description = description_;
    // With no signed-in user, 0 is passed as the user id.
    return FollowUpModel::submitFollowUp(f, currentUserId().value_or(0));
}

std::optional<LoadStatus::View> FollowUpFormState::loadView() const {
    // The form also shows loading while a retry runs.
    if (loadingCategories_ || !categoriesLoaded_) return LoadStatus::View::loading();
    if (categoriesFailure_) return LoadStatus::View::failed(*categoriesFailure_);
    // During a send, the loaded view carries the "saving" text.
    return LoadStatus::View::loaded().workingOn(sending_ ? translate(QStringLiteral("saving")) : QString());
}

QCoro::Task<> FollowUpFormState::onSubmit() {
    // A press during a send is ignored, so repeated presses cannot send the form twice.
    if (isClosed() || sending_) co_return;
    const QMap<QString, QString> messages = validate();
    // All the messages go out together, and nothing is sent.
    if (!messages.isEmpty()) {
        emit invalid(messages);
        co_return;
    }
    sending_ = true;
    publish();
    QPointer<FollowUpFormState> self(this);
    const Json payload = body();
    // An edit updates the record's followUpId; an add creates a new follow-up.
    BackOfficeWrite::Spec write = editing_ ? updateWrite(payload, jsonText(record_, "followUpId")) : addWrite(payload);
    // The form travels with the write so that a send with an unclear outcome can be restored by
    // offerPending.
    write.form = form();
    const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
    if (!self || isClosed()) co_return;
    sending_ = false;
    // awaitingCheck_ follows whether the write's outcome is still unclear.
    awaitingCheck_ = result.pending();
    publish();
    switch (result.end) {
    case BackOfficeWrite::End::Sent:
    // Found counts as success: the lookup located the write at the server. A send that went
    // through late adds a corner warning.
    case BackOfficeWrite::End::Found:
        if (result.sentLate) tell(Notice::warning(translate(QStringLiteral("write_sent_late"))).inCorner());
        // saved carries the route to open next: the follow-up list after an edit, the leads after
        // an add.
        emit saved(editing_ ? QStringLiteral("/followUp") : QStringLiteral("/leads"));
        break;
    case BackOfficeWrite::End::Refused:
        // The server's own message is shown when it gave one.
        if (result.message.isEmpty()) tell(Notice::error(translate(QStringLiteral("something_went_wrong"))).onBar());
        else tell(Notice::error(result.message).onBar());
        break;
    case BackOfficeWrite::End::Failed: tell(Notice::error(translate(QStringLiteral("something_went_wrong"))).onBar()); break;
    // Every other end shows the text of the result's message key.
    default: tell(Notice::error(translate(result.messageKey())).onBar()); break;
    }
}

namespace {
// A follow-up's reply confirms it with 200 or 201 and a JSON body.
bool followUpTaken(int status, const Json &) { return status == 200 || status == 201; }

// Whether a server follow-up holds what the body sent.
bool followUpHolds(const Json &row, const Json &body) {
    // Each field is read through jsonText on both sides, so both sides are compared the same way.
    for (const char *key : {"title", "schedule_type", "status", "start_datetime", "end_datetime", "description"})
        if (jsonText(row, key) != jsonText(body, key)) return false;
    return jsonText(row, "contact_id") == jsonText(body, "contact_id") &&
           jsonText(row, "followup_category_id") == jsonText(body, "followup_category_id");
}
}  // namespace

BackOfficeWrite::Spec FollowUpFormState::addWrite(const Json &payload) {
    BackOfficeWrite::Spec spec;
    spec.kind = QStringLiteral("follow_up");
    spec.identity = payload;
    // The identity leaves out followup_additional_info, which send fills with the client's
    // reference on each send.
    spec.identity.erase("followup_additional_info");
    spec.send = [payload](QString ref) -> QCoro::Task<BackOfficeWrite::Sent> {
        Json body = payload;
        // Storing the reference with the follow-up lets find pick out this write among the
        // server's rows.
        body["followup_additional_info"] = ss(ref);  // the client's reference, kept with the follow-up
        FollowUpApi api;
        const HttpResult r = co_await api.addFollowUp(body);
        co_return BackOfficeWrite::read(r, followUpTaken);
    };
    spec.find = [payload](BackOfficeWriteRow pending,
                          QList<BackOfficeWriteRow> claimed) -> QCoro::Task<BackOfficeWrite::Lookup> {
        // Its own day, and the days beside it (a server in another time zone).
        const QDate day = QDate::fromString(jsonText(payload, "start_datetime").left(10), QStringLiteral("yyyy-MM-dd"));
        // A start day D searches from D−1 to D+1. An unreadable start searches from 366 days
        // before today to 181 days after it.
        const QDate from = day.isValid() ? day.addDays(-1) : QDate::currentDate().addDays(-366);
        const QDate to = day.isValid() ? day.addDays(1) : QDate::currentDate().addDays(181);
        FollowUpApi api;
        const BackOfficeWrite::ListRead rows = co_await BackOfficeWrite::readAllPages(
            api.listAddress(from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd"))));
        // A list that could not be read gives a not-read lookup.
        if (!rows) co_return rows.notRead();
        // match receives the rows, this pending write, the writes already claimed, the reference
        // field, and followUpHolds as the test of a row's content.
        co_return BackOfficeWrite::match(*rows, pending, claimed, "followup_additional_info",
                                         [&payload](const Json &row) { return followUpHolds(row, payload); });
    };
    return spec;
}

BackOfficeWrite::Spec FollowUpFormState::updateWrite(const Json &payload, const QString &followUpId) {
    BackOfficeWrite::Spec spec;
    spec.kind = QStringLiteral("follow_up_update");
    spec.identity = payload;
    spec.identity["followUpId"] = ss(followUpId);
    spec.makesRecord = false;  // the follow-up changed, sent twice, is still one
    // An update sends no reference; the follow-up is found by its id.
    spec.send = [payload, followUpId](QString) -> QCoro::Task<BackOfficeWrite::Sent> {
        FollowUpApi api;
        const HttpResult r = co_await api.update(payload, followUpId);
        co_return BackOfficeWrite::read(r, followUpTaken);
    };
    // The change is there when the follow-up holds every value it sent.
    spec.find = [payload, followUpId](BackOfficeWriteRow, QList<BackOfficeWriteRow>) -> QCoro::Task<BackOfficeWrite::Lookup> {
        FollowUpApi api;
        // A failed read of the follow-up gives a failed lookup.
        const std::optional<Json> record = co_await api.getSpecifiedFollowUp(followUpId.toLongLong());
        if (!record) co_return BackOfficeWrite::Lookup::failed();
        // When every compared value matches, the write counts as found under the follow-up's own
        // id; otherwise it is not found.
        co_return followUpHolds(*record, payload) ? BackOfficeWrite::Lookup::found(followUpId)
                                                  : BackOfficeWrite::Lookup::notFound();
    };
    return spec;
}
#include "moc_follow_up_form_state.cpp"
