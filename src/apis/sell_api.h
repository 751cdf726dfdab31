#pragma once
#include "apis/api.h"

// The back end's sales: create (POST "/sell"), update (PUT "/sell/" + server
// id) and delete (DELETE "/sell/" + server id). Never fails to its caller:
// every outcome is a reply map, failures with an "error" member, each failure
// also written to the developer log (request bodies never are).
//
// create: {"transaction_id", "payment_lines", "invoice_url"} when the first
//   sale of the reply carries payment lines; {"transaction_id", "invoice_url"}
//   for a quotation; {"transaction_id" (0 when none), "message"} otherwise;
//   {"error": "Failed to create sell", "status"} for a status other than 200;
//   {"error": "Invalid API response format"} when the body is not a non-empty list.
// update: {"invoice_url" (the empty text when absent)} plus "payment_lines"
//   only when the reply carries that list; {"error": "Failed to update sell", "status"}.
// remove: the reply map, {"message": "Sell deleted successfully"} for a JSON
//   null; {"error": "Failed to delete sell", "status"}.
// Any of them: {"error": "Exception occurred: " + why} when no usable reply came.
class SellApi : public Api {
public:
    // The body text is sent as given (encoded once by the caller).
    QCoro::Task<Json> create(const QByteArray &body);
    QCoro::Task<Json> update(qint64 serverId, const QByteArray &body);
    // "delete" of the sales client.
    QCoro::Task<Json> remove(qint64 serverId);

    // A reply text for the developer log, with card data masked.
    static QString forLog(const QByteArray &body);
    static QString forLog(const Json &value);

private:
    QCoro::Task<HttpResult> sendText(const QByteArray &method, const QString &path, const QByteArray &body);
};
