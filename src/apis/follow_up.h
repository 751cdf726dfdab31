#pragma once
#include "apis/api.h"
#include <optional>

// The follow-up client: the follow-up categories, one follow-up, and adding
// and updating a follow-up. Each call reads the stored token just before it
// is sent; a failure is written to the log (never a body) and given back as
// nullopt, so the caller can tell the user.
class FollowUpApi : public Api {
public:
    // GET "/taxonomy?type=followup_category": the reply's "data" list;
    // nullopt on any failure (no reply, an error status, no "data" list).
    QCoro::Task<std::optional<Json>> getFollowUpCategories();
    // GET "/crm/follow-ups/" + id: the first entry of the reply's "data";
    // nullopt on any failure (also when "data" holds no map).
    QCoro::Task<std::optional<Json>> getSpecifiedFollowUp(qint64 id);
    // POST "/crm/follow-ups": the reply's status, whatever it is; nullopt
    // when no reply came, or a success status came with a body that is not
    // JSON (not the server's answer).
    QCoro::Task<std::optional<int>> addFollowUp(const Json &body);
    // PUT "/crm/follow-ups/" + id: as addFollowUp.
    QCoro::Task<std::optional<int>> update(const Json &body, const QString &id);
};
