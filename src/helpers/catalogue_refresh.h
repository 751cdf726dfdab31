#pragma once
#include "apis/api.h"
#include <QCoroTask>
#include <QDateTime>
#include <optional>

// The catalogue refresh rule of the screens that list the local catalogue
// (the products screen, the POS product grid), applied before every page
// they read: when no download time is recorded, or more than 10 whole
// minutes have passed since it, and the machine is online, the whole
// catalogue is downloaded again and the time stamped. A read that comes while
// a download runs waits for that download instead of starting another.
class CatalogueRefresh {
public:
    static constexpr int staleMinutes = 10;

    // Whether the rule downloads for the recorded stamp at that time: no stamp,
    // a stamp that is no date-time, or more than staleMinutes whole minutes
    // (truncated: 10 min 59 s is 10) since it. A stamp in the future never is.
    static bool due(const std::optional<QString> &stamp, const QDateTime &now);

    // Applies the rule at that time. Success when nothing was due, when offline,
    // or when the download and the stamp succeeded; the download's failure
    // otherwise (the stamp then stays as it was).
    static QCoro::Task<Outcome> apply(const QDateTime &now);
};
