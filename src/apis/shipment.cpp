#include "apis/shipment.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShipmentApi, "tillvoro.shipment")

QCoro::Task<ShipmentApi::Update> ShipmentApi::updateShipmentStatus(const Json &body) {
    const Json payload = body;  // copied before the first suspension
    const HttpResult r = co_await sendAuthorized("POST", QUrl(endpoint(QStringLiteral("/update-shipping-status"))), payload);
    std::optional<Json> reply;
    if (r.reply) reply = r.reply->json();
    const bool refused = reply && reply->is_object() && reply->contains("error");
    Update out;
    if (r.reply && r.reply->ok() && reply && !refused) {
        out.end = Update::End::Done;
        co_return out;
    }
    qCWarning(lcShipmentApi).noquote() << "Failed to update the shipping status of sale" << jsonInt(payload, "id").value_or(0)
                                       << ":"
                                       << (r.reply ? QStringLiteral("status %1%2").arg(r.reply->status)
                                                         .arg(reply ? QString() : QStringLiteral(", not JSON"))
                                                   : r.failure ? r.failure->message : QString());
    // A request that never reached the server changed nothing; a refusal
    // (a 4xx, or "error" in a success) neither; any other answer, or none
    // in time, may have been applied.
    if (!r.reply && r.failure && r.failure->notSent) {
        out.end = Update::End::NotReached;
        co_return out;
    }
    const bool refusal = r.reply && (refused || (r.reply->status >= 400 && !HttpReply::provesNothing(r.reply->status)));
    if (!refusal) co_return out;  // Unclear
    out.end = Update::End::Refused;
    if (r.reply->ok()) {
        out.failure.kind = LoadFailure::Kind::Refused;
        out.failure.status = r.reply->status;
        out.failure.serverWords = LoadFailure::serverWordsOf(*r.reply);
    } else out.failure = LoadFailure::ofReply(*r.reply);
    co_return out;
}
