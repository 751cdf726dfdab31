/*
 * Downloads the payment methods with the stored token and keeps them twice: as a list of
 * one-member maps in the System store and as the decoded map in the methods member.
 */
#include "payment.h"
#include "models/system.h"
#include <QDebug>

QCoro::Task<Json> Payment::get() {
    const QUrl url(endpoint(QStringLiteral("/payment-methods")));
    HttpResult r = co_await getAuthorized(url);
    if (!r.reply) {
        qWarning().noquote() << "Failed to load payment methods:" << (r.failure ? r.failure->message : QString());
        co_return Json::array();
    }
    if (!r.reply->ok()) {
        qWarning().noquote() << QStringLiteral("Failed to load payment methods: Status %1").arg(r.reply->status);
        co_return Json::array();
    }
    const auto body = r.reply->json();
    if (!body || !body->is_object()) {
        qWarning().noquote() << "Failed to load payment methods: the reply is not a map";
        co_return Json::array();
    }
    Json list = Json::array();
    // Each member becomes its own map, so {"cash": "Cash", "card": "Card"} gives two maps,
    // [{"cash": "Cash"}, {"card": "Card"}], in the map's iteration order.
    for (auto it = body->begin(); it != body->end(); ++it) list.push_back(Json{{it.key(), it.value()}});
    if (!System().replace(QStringLiteral("payment_methods"), {System::Row{std::nullopt, dumpJson(list)}})) {
        qWarning().noquote() << "Cannot store the payment methods";
        co_return Json::array();
    }
    // Set only after the store succeeded, so a failed write leaves methods as an earlier get left
    // it.
    methods = *body;
    co_return list;
}
