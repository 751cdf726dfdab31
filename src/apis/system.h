#pragma once
#include "apis/api.h"
#include <QCoroTask>

// The settings download and its fetchers. Each fetcher reads one endpoint and,
// when the reply is a 2xx JSON object whose "data" has the expected kind,
// replaces the rows of its key(s) in one transaction. Any other outcome (no
// token, transport failure, error status, a body that is not JSON, a "data"
// of the wrong kind) leaves the stored rows as they were and is kept as the
// fetcher's failure message; the fetchers themselves return empty results.

// Shared fetch step of the settings fetchers.
class SettingsFetcher : public Api {
public:
    // Why the last fetch stored nothing (the text for the user), or nothing
    // when it stored its rows.
    const std::optional<QString> &failure() const { return failure_; }

protected:
    // The reply's "data" member (null when it has none) of a 2xx JSON object
    // reply, read with the stored token; nullopt on any failure.
    QCoro::Task<std::optional<Json>> fetchData(const QString &path);
    // Fetches a "data" list and stores it as the one row of the key; the
    // list, or an empty list when nothing was stored.
    QCoro::Task<Json> fetchList(const QString &path, const QString &key);
    // Notes a failure: the message for the user, the detail for the log.
    void fail(const QString &path, const QString &message, const QString &detail);
    // A "data" this fetcher cannot store (no message when the fetch failed already).
    void unexpected(const QString &path, const std::optional<Json> &data);
    // The rows could not be written.
    void notStored(const QString &path);

private:
    std::optional<QString> failure_;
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
// replaced together. A branch without an id is left out (with a warning); a
// reply without any branch stores nothing and fails.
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
    // completed. Fails with the fetcher's message when the business, the
    // permissions, the taxes or the branches could not be stored (the
    // customers are then not fetched); otherwise the outcome is the customer
    // download's.
    static QCoro::Task<Outcome> store();
    // The first part of store(): the eight fetchers, with the same outcome
    // (the customer download is left to the caller).
    static QCoro::Task<Outcome> storeSettings();
};
