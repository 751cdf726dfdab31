/*
 * Supplies the fixed list of shipping status labels and builds the JSON body of a status update,
 * sending the chosen label lower-cased.
 */
#include "models/shipment.h"

const QStringList &ShipmentModel::statuses() {
    static const QStringList s{QStringLiteral("Ordered"), QStringLiteral("Packed"), QStringLiteral("Shipped"),
                               QStringLiteral("Delivered"), QStringLiteral("Cancelled")};
    return s;
}

Json ShipmentModel::updateShipment(const QString &deliveredTo, qint64 saleId, const QString &status) {
    Json body = Json::object();
    body["id"] = saleId;
    // "Delivered" goes out as "delivered".
    body["shipping_status"] = ss(status.toLower());
    body["delivered_to"] = ss(deliveredTo);
    return body;
}
