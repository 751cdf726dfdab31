#pragma once
#include "helpers/paged_loader.h"
#include "states/state_holder.h"
#include "json.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

// The state holder of the follow-up list ("/followUp"): the back end's CRM
// follow-ups, ten a page, filtered by day (today, tomorrow, any day), status
// and type, and the road to the edit form. No widgets: the screen draws the
// rows and forwards input; the edit road hands the form's record map to the
// screen (openForm).
//
// The list is a linked PagedLoader: one page at a time, and a page of an
// earlier filter (or one that arrives after close()) never reaches the list.
class FollowUpState : public StateHolder {
    Q_OBJECT
public:
    explicit FollowUpState(QObject *parent = nullptr);
    ~FollowUpState() override;

    // Fixed labels, shown as they are; sent lower-cased.
    static const QStringList &statusLabels();  // All, Scheduled, Open, Canceled, Completed
    static const QStringList &typeLabels();    // All, Call, Sms, Meeting, Email

    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The permission check; when granted, today's first page.
    void getPermission();
    void close() override;
    bool permitted() const { return permitted_; }

    int dayIndex() const { return dayIndex_; }
    const QString &statusFilter() const { return status_; }
    const QString &typeFilter() const { return type_; }
    // A day toggle pressed (0 today, 1 tomorrow, 2 any day).
    void chooseDay(int day);
    // An entry of the filter panel's lists chosen.
    void chooseStatus(const QString &label);
    void chooseType(const QString &label);
    // Empties the list and reads page one for that day and the filters.
    void onToggleFilter(int day);

    // The local date "yyyy-MM-dd" of a day toggle; none for any day.
    std::optional<QString> dayText(int day) const;
    // The first page's address for a day text and the lower-cased filters.
    static QString getFollowUpURL(const std::optional<QString> &day, const QString &status, const QString &type);

    PagedLoader *list() const { return loader_; }

    // The one card whose contact details are unfolded (-1: none).
    int expanded() const { return expanded_; }
    void toggleExpanded(int index);

    // Which parts a card shows.
    static bool canEdit(const Json &record);
    static bool canCall(const Json &record);

    // The edit road of an open follow-up: fetches it and emits openForm with
    // the form's record map; tells the user when it cannot. One at a time.
    QCoro::Task<> edit(const Json &record);
    bool isFetching() const { return fetching_; }

signals:
    void openForm(const Json &map);

private:
    QCoro::Task<PagedLoader::Page> readPage(const PagedLoader::Request &request);

    PagedLoader *loader_;
    bool permitted_ = false;
    int dayIndex_ = 0;
    QString status_ = QStringLiteral("All");
    QString type_ = QStringLiteral("All");
    int expanded_ = -1;
    bool fetching_ = false;
};
