#pragma once
#include "json.h"
#include <QStringList>

// The shipping statuses a sale can carry and the body of a status update.
// The labels are shown and sent to the list as they stand ("Ordered"); the
// update sends them lower-cased ("ordered").
class ShipmentModel {
public:
    // "Ordered", "Packed", "Shipped", "Delivered", "Cancelled".
    static const QStringList &statuses();
    QStringList list = statuses();

    // {"id": saleId, "shipping_status": status lower-cased, "delivered_to":
    // the text as typed (not trimmed, possibly empty)}, in that order.
    static Json updateShipment(const QString &deliveredTo, qint64 saleId, const QString &status);
};
