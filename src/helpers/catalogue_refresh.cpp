/*
 * Decides whether the local catalogue is stale and, when a user is signed in and the machine is
 * online, awaits a full variations refresh before recording the sync time. A failed refresh is
 * logged and returned, and the recorded time stays as it was.
 */
#include "helpers/catalogue_refresh.h"
#include "helpers/helper.h"
#include "models/database.h"
#include "models/system.h"
#include "models/variations.h"
#include <QDebug>

bool CatalogueRefresh::due(const std::optional<QString> &stamp, const QDateTime &now) {
    if (!stamp) return true;
    const std::optional<QDateTime> last = System::parseDateTimeText(*stamp);
    if (!last) return true;
    // Whole minutes, truncated toward zero: 10 min 59 s gives 10, which is not due. A stamp later
    // than now gives a negative count.
    const qint64 minutes = last->msecsTo(now) / (60LL * 1000);
    return minutes > staleMinutes;
}

QCoro::Task<Outcome> CatalogueRefresh::apply(const QDateTime &now) {
    // now is read only before the first suspension.
    if (!currentUserId()) co_return Outcome::success();  // nobody signed in: no catalogue of theirs
    if (!due(System().getProductLastSync(), now)) co_return Outcome::success();
    if (!Helper::checkConnectivity()) co_return Outcome::success();
    Variations variations;
    const Outcome outcome = co_await variations.refresh();
    if (!outcome.ok) {
        qWarning().noquote() << "Catalogue refresh failed:" << outcome.error;
        co_return outcome;
    }
    System().insertProductLastSyncDateTimeNow();
    co_return Outcome::success();
}
