#pragma once
#include "helpers/paged_loader.h"
#include "states/state_holder.h"
#include "json.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

// The state holder of the field-force visit list ("/fieldForce"): the
// visits the back end assigned to the signed-in user, ten a page, filtered by
// day (today, tomorrow, any day) and visit status. No widgets: the screen
// draws the rows (visit display maps, see FiledForceModel) and forwards input.
//
// Pages are read by a linked PagedLoader: one read at a time, and a page of
// an earlier filter never joins the list of a new one. A failed page keeps
// the rows before it, says so (the notice "failed_to_load_visits") and is read
// again on the next scroll to the end.
class FieldForceState : public StateHolder {
    Q_OBJECT
public:
    explicit FieldForceState(QObject *parent = nullptr);
    ~FieldForceState() override;

    // The local time the day toggles count from (tests set their own).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The opening load (today's visits in any status) and the call-log check.
    void start();
    void close() override;

    // The list address for the days ("yyyy-MM-dd", or none) and the status key.
    static QString getFieldForceURL(const std::optional<QString> &startDate, const std::optional<QString> &endDate,
                                    const QString &status);
    // The day of a day choice at that moment: 0 today, 1 the next calendar
    // day, 2 none (any day).
    static std::optional<QDate> dayOf(int day, const QDateTime &now);

    // {key, value} pairs of the status menu; the values are shown as they stand.
    static Json statusList();

    // Applies a day choice with the current status and reads the first page.
    void onToggleFilter(int day);
    // The day toggles: closes the open card, selects the toggle, applies it.
    void pressDay(int day);
    // The list read again with the same choices (a visit was written); the
    // cards shown stay until its first page is in, and none is open after.
    void reread();
    // The status menu: applies the status with the current day (an open card stays open).
    void chooseStatus(const QString &key);

    int dayChoice() const { return day_; }
    QList<bool> daySelection() const { return {day_ == 0, day_ == 1, day_ == 2}; }
    const QString &statusChoice() const { return status_; }
    PagedLoader *visits() const { return loader_; }
    const QString &firstPageAddress() const { return firstAddress_; }

    // The one card whose details are open.
    std::optional<int> expanded() const { return expanded_; }
    void toggleExpanded(int index);

    // The edit icon: a visit of the signed-in user that is still "assigned".
    static bool canRecordOutcome(const Json &visit);
    // The web map search of a visit: the visited place once it has one
    // (coordinates as the server sent them, else its address), else the
    // contact's address. The search address is the [maps] search_url setting.
    static QUrl mapLink(const Json &visit);
    static QUrl mapSearch(const QString &encodedQuery);

signals:

private:
    QCoro::Task<PagedLoader::Page> readPage(const PagedLoader::Request &request);

    PagedLoader *loader_;
    int day_ = 0;
    QString status_ = QStringLiteral("all");
    std::optional<int> expanded_;
    QString firstAddress_;
};
