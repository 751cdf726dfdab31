#pragma once
#include "json.h"
#include "models/db_result.h"
#include <QList>
#include <QString>

// Receipts that the counter's receipt printer could not print (no answer,
// paper out, cover open), in the user's file (table "unprinted_receipts"):
// the sale and its order tax, why, and when. One row per sale; the sales
// list's print action prints it again and the row goes.
struct UnprintedReceipt {
    qint64 sellId = 0;
    Json taxId;
    QString reason;
    QString keptAt;
};

class UnprintedReceipts {
public:
    static DbResult<bool> keep(qint64 sellId, const Json &taxId, const QString &reason);
    static DbResult<bool> forget(qint64 sellId);
    static DbResult<bool> isKept(qint64 sellId);
    // Oldest first.
    static DbResult<QList<UnprintedReceipt>> all();
};
