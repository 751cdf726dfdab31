#pragma once
#include "apis/api.h"
#include <QCoroTask>

// The settings download and its fetchers. Each fetcher reads one endpoint and,
// when the reply is a 2xx JSON object whose "data" has the expected kind,
// replaces the rows of its key(s) in one transaction. Any other outcome (no
// token, transport failure, error status, a body that is not JSON, a "data"
// of the wrong kind) leaves the stored rows as they were; no fetcher reports a
// failure to its caller.

// Shared fetch step of the settings fetchers.
class SettingsFetcher : public Api {
protected:
    // The reply's "data" member (null when it has none) of a 2xx JSON object
    // reply, read with the stored token; nullopt on any failure.
    QCoro::Task<std::optional<Json>> fetchData(const QString &path);
    // Fetches a "data" list and stores it as the one row of the key; the
    // list, or an empty list when nothing was stored.
    QCoro::Task<Json> fetchList(const QString &path, const QString &key);
};

// "/business-details" -> "business" = [data] (data must be a map).
class Business : public SettingsFetcher {
public:
    // The stored one-element list, or an empty list when nothing was stored.
    QCoro::Task<Json> get();
};

// "/user/loggedin" -> "user_permissions" = data.all_permissions when the user
// record carries such a list (administrators get none and keep their rows).
class Permissions : public SettingsFetcher {
public:
    QCoro::Task<> get();
};

// "/business-location" -> "location" = data (a list of branch maps with an
// "id"), and one "payment_method" row per branch (keyId = branch id, value =
// its "payment_methods", JSON null when the branch has none). Both keys are
// replaced together.
class Location : public SettingsFetcher {
public:
    // The branch list, or an empty list when nothing was stored.
    QCoro::Task<Json> get();
};

// "/tax" -> "tax" = data (a list).
class Tax : public SettingsFetcher {
public:
    QCoro::Task<Json> get();
};

// "/payment-accounts" -> "payment_accounts" = data (a list).
class PaymentAccounts : public SettingsFetcher {
public:
    QCoro::Task<Json> get();
};

// The settings download: the eight settings fetchers in flight together, then
// the customer download. Holds no state.
class SystemApi {
public:
    // Completes when every fetcher and then the customer download have
    // completed; the outcome is the customer download's.
    static QCoro::Task<Outcome> store();
};
