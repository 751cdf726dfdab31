/*
 * Keeps the follow-up list: the day, status and type filters become a first-page address that the
 * linked PagedLoader reads, and every filter change empties the list and reads page one again.
 * Nothing is read until getPermission() finds one of the two schedule permissions. edit() fetches
 * one open follow-up in full and turns it into the form's record map through FollowUpModel.
 * readPage() drops any page whose request went stale or whose holder is gone, and close() shuts
 * the holder and the loader together.
 */
#include "states/follow_up_state.h"
#include "locale/my_localizations.h"
#include "apis/api.h"
#include "apis/follow_up.h"
#include "helpers/helper.h"
#include "models/follow_up_model.h"
#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcFollowUps, "tillvoro.followups")

FollowUpState::FollowUpState(QObject *parent)
    : StateHolder(parent),
      loader_(PagedLoader::linked([this](const PagedLoader::Request &r) { return readPage(r); }, this)) {
    // The holder's status mirrors the loader, and the failed view's retry repeats the loader's
    // last request.
    status()->follow(loader_);
    status()->setRetry([this] { loader_->retry(); });
}

// Closing here also closes the loader, so no page arrives for a holder being destroyed.
FollowUpState::~FollowUpState() { close(); }

void FollowUpState::close() {
    StateHolder::close();
    loader_->close();
}

const QStringList &FollowUpState::statusLabels() {
    static const QStringList l{"All", "Scheduled", "Open", "Canceled", "Completed"};
    return l;
}

const QStringList &FollowUpState::typeLabels() {
    static const QStringList l{"All", "Call", "Sms", "Meeting", "Email"};
    return l;
}

void FollowUpState::getPermission() {
    if (isClosed()) return;
    permitted_ = Helper::getPermission(QStringLiteral("crm.access_all_schedule")) ||
                 Helper::getPermission(QStringLiteral("crm.access_own_schedule"));
    publish();
    // The first read uses the current day toggle, which starts at 0 (today).
    if (permitted_) onToggleFilter(dayIndex_);
}

std::optional<QString> FollowUpState::dayText(int day) const {
    if (day == 0) return clock().toString(QStringLiteral("yyyy-MM-dd"));
    // Tomorrow is the clock plus 86400 seconds, as a local date; day 2 (any day) gives no text, so
    // the address carries no date bounds.
    if (day == 1) return clock().addSecs(86400).toString(QStringLiteral("yyyy-MM-dd"));
    return std::nullopt;
}

QString FollowUpState::getFollowUpURL(const std::optional<QString> &day, const QString &status, const QString &type) {
    Api api;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("order_by"), QStringLiteral("start_datetime"));
    query.addQueryItem(QStringLiteral("direction"), QStringLiteral("desc"));
    query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("10"));
    // One day is asked for as a range whose start and end are the same date text.
    if (day) {
        query.addQueryItem(QStringLiteral("start_date"), *day);
        query.addQueryItem(QStringLiteral("end_date"), *day);
    }
    // "all" adds no parameter, so the server does not filter that field; the caller lower-cases
    // labels, so "Canceled" is sent as "canceled".
    if (type != QLatin1String("all")) query.addQueryItem(QStringLiteral("follow_up_type"), type);
    if (status != QLatin1String("all")) query.addQueryItem(QStringLiteral("status"), status);
    return api.baseUrl + api.apiUrl + QStringLiteral("/crm/follow-ups?") + query.toString(QUrl::FullyEncoded);
}

void FollowUpState::onToggleFilter(int day) {
    if (isClosed() || !permitted_) return;
    // Row indexes change with the new list, so any unfolded card is folded first.
    expanded_ = -1;
    loader_->reload(getFollowUpURL(dayText(day), status_.toLower(), type_.toLower()));
    publish();
}

void FollowUpState::chooseDay(int day) {
    // A day outside 0..2 is ignored and the previous toggle stays.
    if (day < 0 || day > 2) return;
    dayIndex_ = day;
    onToggleFilter(day);
}

void FollowUpState::chooseStatus(const QString &label) {
    // Only exact labels pass: "open" in lower case is rejected and the filter is unchanged.
    if (!statusLabels().contains(label)) return;
    status_ = label;
    onToggleFilter(dayIndex_);
}

void FollowUpState::chooseType(const QString &label) {
    if (!typeLabels().contains(label)) return;
    type_ = label;
    onToggleFilter(dayIndex_);
}

void FollowUpState::toggleExpanded(int index) {
    // Pressing the unfolded card again folds it (-1); any other index moves the fold there.
    expanded_ = expanded_ == index ? -1 : index;
    publish();
}

bool FollowUpState::canEdit(const Json &record) { return jsonText(record, "status") == QLatin1String("open"); }

bool FollowUpState::canCall(const Json &record) {
    return canEdit(record) && jsonText(record, "schedule_type") == QLatin1String("call");
}

QCoro::Task<> FollowUpState::edit(const Json &recordRef) {
    // A copy, because the caller's record may not outlive the suspension at the fetch.
    const Json record = recordRef;
    if (isClosed() || fetching_ || !canEdit(record)) co_return;
    const std::optional<qint64> id = jsonInt(record, "id");
    if (!id) co_return;
    fetching_ = true;
    publish();
    QPointer<FollowUpState> self(this);
    FollowUpApi api;
    const std::optional<Json> followUp = co_await api.getSpecifiedFollowUp(*id);
    // The holder may have been deleted or closed during the fetch; then nothing more is touched.
    if (!self || isClosed()) co_return;
    fetching_ = false;
    publish();
    if (!followUp) {
        tell(Notice::error(translate(QStringLiteral("failed_to_load_follow_up"))));
        co_return;
    }
    // This gives none when the follow-up names no customer, which the warning below logs.
    const std::optional<Json> map = FollowUpModel::followUpForm(*followUp);
    if (!map) {
        qCWarning(lcFollowUps).noquote() << "Follow-up" << *id << "names no customer";
        tell(Notice::error(translate(QStringLiteral("follow_up_without_customer"))));
        co_return;
    }
    emit openForm(*map);
}

QCoro::Task<PagedLoader::Page> FollowUpState::readPage(const PagedLoader::Request &requestRef) {
    const PagedLoader::Request request = requestRef;
    QPointer<FollowUpState> self(this);
    const QString first = getFollowUpURL(std::nullopt, QStringLiteral("all"), QStringLiteral("all"));
    PagedLoader::Page page = co_await PagedLoader::readServerPage(request, first, QStringLiteral("follow-ups"));
    // A stale request (an earlier filter, or after close) comes back as a "dropped" failure, so
    // its rows never reach the list.
    if (!self || request.stale()) co_return PagedLoader::Page::failed(QStringLiteral("dropped"));
    // A first page's failure is the screen's failed view; a later one is told here.
    if (!page.ok && loader_->count() > 0) tell(Notice::error(translate(QStringLiteral("failed_to_load_follow_ups"))));
    co_return page;
}
#include "moc_follow_up_state.cpp"
