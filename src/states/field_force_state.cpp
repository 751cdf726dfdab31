/*
 * Keeps the field-force visit list. Each filter change builds a first-page address from the day
 * choice, the status and the signed-in user, and hands it to the linked PagedLoader; the loader's
 * cleared, appended and loadingChanged signals each republish the state. The loader calls readPage
 * for every page it needs. readPage reads the page through Api::readListPage, drops the result
 * when the holder is gone or the request has gone stale, and turns each object record into a
 * display map with FiledForceModel. pressDay and chooseStatus store the choice and publish before
 * they reload, and reread refreshes the same address only after the loader has started.
 */
#include "states/field_force_state.h"
#include "locale/my_localizations.h"
#include "api_end_points.h"
#include "apis/api.h"
#include "apis/http.h"
#include "config.h"
#include "helpers/helper.h"
#include "models/database.h"
#include "models/field_force.h"
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcFieldForceList, "tillvoro.field_force.list")

FieldForceState::FieldForceState(QObject *parent)
    : StateHolder(parent),
      loader_(PagedLoader::linked([this](const PagedLoader::Request &r) { return readPage(r); }, this)) {
    // The status view follows the loader, and its retry asks the loader to read again.
    status()->follow(loader_);
    status()->setRetry([this] { loader_->retry(); });
    connect(loader_, &PagedLoader::cleared, this, [this] { publish(); });
    connect(loader_, &PagedLoader::appended, this, [this] { publish(); });
    connect(loader_, &PagedLoader::loadingChanged, this, [this] { publish(); });
}

// close returns at once when the holder is already closed, so a destructor that runs after an
// explicit close does nothing more.
FieldForceState::~FieldForceState() { close(); }

void FieldForceState::start() {
    // The opening load uses the stored day choice, which is 0 (today) unless it was changed,
    // together with the stored status.
    onToggleFilter(day_);
    Helper::syncCallLogs();
}

void FieldForceState::close() {
    if (isClosed()) return;
    StateHolder::close();
    loader_->close();
}

Json FieldForceState::statusList() {
    return Json::array({Json{{"key", "all"}, {"value", "All"}},
                        Json{{"key", "assigned"}, {"value", "Assigned"}},
                        Json{{"key", "finished"}, {"value", "Finished"}},
                        Json{{"key", "met_contact"}, {"value", "Met contact"}},
                        Json{{"key", "did_not_meet_contact"}, {"value", "Did not meet contact"}}});
}

QString FieldForceState::getFieldForceURL(const std::optional<QString> &startDate, const std::optional<QString> &endDate,
                                          const QString &status) {
    QStringList query;
    auto add = [&query](const QString &key, const QString &value) {
        query << key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    add(QStringLiteral("per_page"), QStringLiteral("10"));
    // With no signed-in user, 0 is sent as assigned_to. For example, user 7 with status "finished"
    // and no day gives "...?per_page=10&assigned_to=7&status=finished".
    add(QStringLiteral("assigned_to"), QString::number(currentUserId().value_or(0)));
    if (startDate) add(QStringLiteral("start_date"), *startDate);
    if (endDate) add(QStringLiteral("end_date"), *endDate);
    // The key "all" adds no status parameter, so the list is not narrowed by status.
    if (status != QLatin1String("all")) add(QStringLiteral("status"), status);
    return Config::baseUrl + ApiEndPoints::apiUrl() + QStringLiteral("/field-force?") + query.join(QLatin1Char('&'));
}

std::optional<QDate> FieldForceState::dayOf(int day, const QDateTime &now) {
    // The calendar day after today: on a day the clocks change, 24 hours
    // from now can still be today or already the day after tomorrow.
    if (day == 0) return now.date();
    // Day 2, and any other value, gives no date, so neither date parameter is sent.
    if (day == 1) return now.date().addDays(1);
    return std::nullopt;
}

void FieldForceState::onToggleFilter(int day) {
    if (isClosed()) return;
    // The same day is both the start and the end, so the range covers that one day.
    const std::optional<QDate> date = dayOf(day, clock());
    std::optional<QString> text;
    if (date) text = date->toString(QStringLiteral("yyyy-MM-dd"));
    // firstAddress_ is kept for reread and for readPage, which passes it to the list read as the
    // first address.
    firstAddress_ = getFieldForceURL(text, text, status_);
    // The loader takes the new address; per the class rule, pages of the earlier filter never join
    // this list.
    loader_->reload(firstAddress_);
    publish();
}

void FieldForceState::reread() {
    // Before the first load there is no address to refresh, so nothing happens.
    if (isClosed() || !loader_->isStarted()) return;
    expanded_.reset();
    loader_->refresh(firstAddress_);
    publish();
}

void FieldForceState::pressDay(int day) {
    // Only the three toggles 0, 1 and 2 are accepted; any other value leaves the choice as it
    // stands.
    if (day < 0 || day > 2) return;
    expanded_.reset();
    day_ = day;
    // Publishing before the reload shows the new toggle as selected at once.
    publish();
    onToggleFilter(day);
}

void FieldForceState::chooseStatus(const QString &key) {
    status_ = key;
    publish();
    onToggleFilter(day_);
}

void FieldForceState::toggleExpanded(int index) {
    // Pressing the open card again closes it; any other index opens that card, and the card open
    // before it closes.
    if (expanded_ == index) expanded_.reset();
    else expanded_ = index;
    publish();
}

bool FieldForceState::canRecordOutcome(const Json &visit) {
    // A plain comparison of the values: an id sent as text is not the user's.
    const Json assigned = jsonMember(visit, "assigned_to");
    const std::optional<int> user = currentUserId();
    // For example, user 7 gives true for assigned_to 7 with status "assigned". It gives false when
    // assigned_to is the text "7", and false when no user is signed in.
    return user && assigned.is_number() && assigned == Json(*user) && jsonText(visit, "status") == QLatin1String("assigned");
}

QUrl FieldForceState::mapSearch(const QString &encodedQuery) {
    return QUrl(Config::mapSearchUrl + QStringLiteral("?q=") + encodedQuery, QUrl::TolerantMode);
}

QUrl FieldForceState::mapLink(const Json &visit) {
    auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // A visited address takes precedence over the contact's. Coordinates are used when a latitude
    // is present, unencoded: latitude 1.5 and longitude 2.5 search "loc:1.5+2.5".
    if (!jsonMember(visit, "visited_address").is_null()) {
        if (!jsonMember(visit, "visited_address_latitude").is_null())
            return mapSearch(QStringLiteral("loc:") + jsonText(visit, "visited_address_latitude") + QLatin1Char('+') +
                             jsonText(visit, "visited_address_longitude"));
        return mapSearch(encoded(jsonText(visit, "visited_address")));
    }
    // Without a contact address, the text read falls back to "null", and that text is searched.
    return mapSearch(encoded(jsonText(jsonMember(visit, "contact"), "address", QStringLiteral("null"))));
}

QCoro::Task<PagedLoader::Page> FieldForceState::readPage(const PagedLoader::Request &requestRef) {
    // The request is copied before the first suspension, because the referenced object need not
    // outlive the caller's frame.
    const PagedLoader::Request request = requestRef;
    QPointer<FieldForceState> self(this);
    const QUrl first(firstAddress_);
    const Api::ListPage read = co_await Api::readListPage(request.address, first);
    // The result of a read for a closed holder or an outdated filter is dropped, so it never
    // reaches the current list.
    if (!self || request.stale()) co_return PagedLoader::Page::failed(QStringLiteral("dropped"));
    if (!read.records) {
        qCWarning(lcFieldForceList).noquote() << "Failed to load visits:" << read.why;
        // A first page's failure is the screen's failed view; a later one is told here.
        if (loader_->count() > 0) tell(Notice::error(translate(QStringLiteral("failed_to_load_visits"))));
        co_return PagedLoader::Page::failed(read.failure);
    }
    Json rows = Json::array();
    for (const Json &record : *read.records)
        if (record.is_object()) rows.push_back(FiledForceModel::getVisits(record));
    // read.next gives the loader the address of the following page.
    co_return PagedLoader::Page::of(std::move(rows), read.next);
}
#include "moc_field_force_state.cpp"
