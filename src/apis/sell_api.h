#pragma once
#include "apis/api.h"
#include <QList>

// The outcome of looking a sale up among the server's sales.
struct SellLookup {
    enum class Result { Found, NotFound, Failed };
    Result result = Result::Failed;
    qint64 serverId = 0;  // Found: the server's id of the sale
    QString error;        // Failed: why the server could not be asked
};

// The server's copy of one sale (GET "/sell/" + server id).
struct SellRead {
    enum class Result { Found, Gone, Failed };
    Result result = Result::Failed;
    Json sale;      // Found: the sale as the server holds it
    QString error;  // Failed: why it could not be read
};

// The back end's sales: create (POST "/sell"), update (PUT "/sell/" + server
// id), delete (DELETE "/sell/" + server id) and the lookup of a sale in the
// sales list (GET "/sell"). Never fails to its caller: every outcome is a
// reply map, failures with an "error" member. Failures are written to the
// developer log with the status, the local sale id and the server's error
// message; request and reply bodies never are.
//
// create: {"transaction_id", "payment_lines", "invoice_url"} when the first
//   sale of the reply carries payment lines; {"transaction_id", "invoice_url"}
//   for a quotation; {"transaction_id" (0 when none), "message"} otherwise;
//   {"error": "Failed to create sell", "status"} for a status other than 200;
//   {"error": "Invalid API response format"} when the body is not a non-empty list.
// update: {"invoice_url" (the empty text when absent)} plus "payment_lines"
//   only when the reply carries that list; {"error": "Failed to update sell", "status"},
//   also for a 200 whose body is not that sale (its "id").
// remove: the reply map, {"message": "Sell deleted successfully"} for a JSON
//   null or a 404 (the sale is gone already); {"error": "Failed to delete sell", "status"},
//   also for a 200 that neither says "success": true nor shows the sale's "id".
// Any of them: {"error": "Exception occurred: " + why} when no usable reply came.
class SellApi : public Api {
public:
    // The body text is sent as given (encoded once by the caller); localId
    // names the sale in the log.
    QCoro::Task<Json> create(const QByteArray &body, qint64 localId = 0);
    QCoro::Task<Json> update(qint64 serverId, const QByteArray &body, qint64 localId = 0);
    // "delete" of the sales client.
    QCoro::Task<Json> remove(qint64 serverId, qint64 localId = 0);

    // Looks a sale up by what its create sent (`sent`, the sale item of the
    // create body) among the server's sales, narrowed by every filter of the
    // sales list: GET "/sell?order_by_date=desc&user_id=..&location_id=..
    // &contact_id=..&start_date=<its day>&end_date=<its day>". The sale with
    // its invoice number, branch and customer whose id is not in `claimed`
    // (the ids local sales hold) and, where the list gives them, with the
    // same variations and quantities and the same payment amounts
    // (change-return lines left out). The pages are read newest first until
    // the match (a number of the unique form names one sale), until sales
    // older than this one, or to the last page; there is no page limit. An
    // older number shared by several matches: the oldest.
    QCoro::Task<SellLookup> find(const Json &sent, const QList<qint64> &claimed, qint64 localId = 0);
    // The server's copy of a sale: GET "/sell/" + server id; 404 is Gone.
    QCoro::Task<SellRead> read(qint64 serverId, qint64 localId = 0);

    // What a reply map of create, update or remove proves about the server.
    enum class Outcome {
        Done,       // applied: the reply shows it
        Refused,    // a 4xx refusal: nothing was applied
        Uncertain,  // answered, but it may have been applied (408, 409, 425, 429, 5xx, a 200 not showing the sale)
        NoAnswer,   // no usable answer: the server may still be at work on it
    };
    static Outcome outcomeOf(const Json &reply);

    // A text for the developer log with card numbers masked: every stretch
    // of 13 to 19 digits, in groups with up to two separators (blanks, dots,
    // dashes, slashes) between them, that passes the Luhn check.
    static QString scrub(const QString &text);
    // Where scrub finds card numbers: (start, end) positions in the text.
    static QList<QPair<qsizetype, qsizetype>> cardNumberSpans(const QString &text);
    static bool passesLuhn(const QString &digits);

private:
    QCoro::Task<HttpResult> sendText(const QByteArray &method, const QString &path, const QByteArray &body);
};
