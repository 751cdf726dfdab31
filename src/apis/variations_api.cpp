/*
 * Fetches one catalogue page with the bearer token and returns its raw JSON text, leaving parsing
 * to the caller. A transport failure or a non-2xx status becomes a failed Outcome carrying the
 * user's message.
 */
#include "variations_api.h"
#include "apis/api_handler/api_error_handler.h"
#include <QDebug>

QString VariationsApi::firstPage() const { return endpoint("/variation?per_page=3000&not_for_selling=0"); }

QCoro::Task<VariationsApi::PageResult> VariationsApi::get(const QString &addressRef) {
    const QUrl url(addressRef);
    // Read under the catalogue reply size limit rather than the general one.
    HttpResult r = co_await getAuthorized(url, Http::catalogueReplyLimit());
    PageResult out;
    if (!r.reply) {
        out.outcome = Outcome::failed(ApiErrorHandler::getMessage(r.failure.value_or(HttpFailure{})));
        co_return out;
    }
    if (!r.reply->ok()) {
        HttpFailure f;
        f.kind = HttpFailure::Kind::BadResponse;
        f.reply = r.reply;
        qWarning().noquote() << "Catalogue page failed: Status" << r.reply->status;
        out.outcome = Outcome::failed(ApiErrorHandler::getMessage(f));
        co_return out;
    }
    out.json = r.reply->jsonText();
    co_return out;
}
