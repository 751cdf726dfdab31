#pragma once
#include "apis/api.h"
#include "apis/api_handler/load_failure.h"
#include <optional>

// The follow-up client: the follow-up categories, one follow-up, and adding
// and updating a follow-up. Each call reads the stored token just before it
// is sent; a failure is written to the log (never a body) and given back as
// nullopt, so the caller can tell the user.
class FollowUpApi : public Api {
public:
    // A follow-up category: its whole-number id and its name as text.
    struct Category {
        qint64 id = 0;
        QString name;
    };
    // The follow-up categories, or why they could not be had.
    struct Categories {
        std::optional<QList<Category>> list;
        LoadFailure failure;  // when list is unset
    };
    // GET "/taxonomy?type=followup_category": the categories of the reply's
    // "data" list in reply order, those without a whole-number id (which
    // cannot be sent) left out; on any failure (no reply, an error status,
    // no "data" list) the reason.
    QCoro::Task<Categories> getFollowUpCategories();
    // GET "/crm/follow-ups/" + id: the first entry of the reply's "data";
    // nullopt on any failure (also when "data" holds no map).
    QCoro::Task<std::optional<Json>> getSpecifiedFollowUp(qint64 id);
    // POST "/crm/follow-ups": the reply as it came (any status), or the
    // transport's failure; the caller reads what it proves.
    QCoro::Task<HttpResult> addFollowUp(const Json &body);
    // PUT "/crm/follow-ups/" + id: as addFollowUp.
    QCoro::Task<HttpResult> update(const Json &body, const QString &id);
    // The address of the follow-ups starting on the days from `from` to
    // `to` ("yyyy-MM-dd"), fifty a page (the lookup of a lost answer).
    QString listAddress(const QString &from, const QString &to) const;
};
