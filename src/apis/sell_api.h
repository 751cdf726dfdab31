#pragma once
#include "apis/api.h"
#include <QList>
#include <QMap>

// The outcome of looking a sale up among the server's sales.
struct SellLookup {
    enum class Result { Found, NotFound, Failed };
    Result result = Result::Failed;
    qint64 serverId = 0;  // Found: the server's id of the sale
    QString error;        // Failed: why the server could not be asked
    Json sale;            // Found: the sale as the sales list shows it
    // Server sales under the sale's own number (of the business-wide form)
    // whose contents are another sale's: never taken, never changed.
    QList<qint64> collisions;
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
// developer log with the method, the path, the status and the local sale id;
// nothing the server wrote (bodies, messages, fields) and no request body
// ever is.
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
// A create with payment lines and an update also carry the sale's
// "final_total" and "payment_status" as the server keeps them, where the
// reply gives them (its verdict on the sale).
class SellApi : public Api {
public:
    // The body text is sent as given (encoded once by the caller); localId
    // names the sale in the log.
    QCoro::Task<Json> create(const QByteArray &body, qint64 localId = 0);
    QCoro::Task<Json> update(qint64 serverId, const QByteArray &body, qint64 localId = 0);
    // "delete" of the sales client.
    QCoro::Task<Json> remove(qint64 serverId, qint64 localId = 0);

    // Looks a sale up by what its create sent (`sent`, the sale item of the
    // create body) among the server's sales: findAll of that one sale.
    QCoro::Task<SellLookup> find(const Json &sent, const QList<qint64> &claimed, qint64 localId = 0);

    // One sale to look for: its local id and the sale item its create sent.
    struct LookupItem {
        qint64 localId = 0;
        Json sent;
    };
    // The largest page the sales list gives.
    static constexpr int kLookupPageSize = 100;
    // Settles many sales in one walk of the sales list: GET
    // "/sell?order_by_date=desc&user_id=..[&location_id=..][&contact_id=..]
    // &start_date=<first day>&end_date=<last day>&per_page=100", the branch
    // and the customer when every sale shares them, over the days from the
    // first sale's to the last's; each page is matched against every sale
    // not settled yet. A number of the business-wide form
    // (Sell::isUniqueInvoiceNo) carries the till's identity and names one
    // sale: the server sale under it is this sale when its contents are what
    // the create sent (the branch, the date to the minute and, where the list
    // gives them, the lines: product, variation, quantity), whatever total or
    // payments the server shows; with other contents it is a collision
    // (SellLookup::collisions). An older number, which the sales of one
    // minute share, is matched by those contents, the customer, the total
    // (`expected_total` of the sent item, within what rounding by another
    // rule explains, SaleTotals::withinRounding) and the payment amounts
    // (change-return lines left out), the oldest such server sale taken. Server sales
    // in `claimed` (the ids local sales hold) are never taken, nor one taken
    // by another sale of the pass. Pages are read newest first until every
    // sale is settled: found, or not found once the walk is past its time
    // or at the last page. No page limit. Results by local id; a sale the
    // walk could not settle (a page failed) is Failed.
    QCoro::Task<QMap<qint64, SellLookup>> findAll(const QList<LookupItem> &items, const QList<qint64> &claimed);
    // The server's copy of a sale: GET "/sell/" + server id; 404 is Gone.
    QCoro::Task<SellRead> read(qint64 serverId, qint64 localId = 0);

    // What a reply map of create, update or remove proves about the server.
    enum class Outcome {
        Done,       // applied: the reply shows it
        Refused,    // a 4xx refusal: nothing was applied
        Uncertain,  // answered, but it may have been applied (408, 409, 425, 429, 5xx, a 200 not showing the sale)
        Unreadable, // a reply came that could not be read (cut short, not JSON): the server is done with it
        NoAnswer,   // no usable answer: the server may still be at work on it
        NotSent,    // known not to have left the client (no connection was made)
    };
    static Outcome outcomeOf(const Json &reply);
    // The same for the reply of this client's last create, update or remove,
    // which also knows whether the request left (NotSent) and whether a reply
    // came that could not be read (Unreadable).
    Outcome outcome(const Json &reply) const;
    // What a failed request's outcome tells the user: "not_reached" (nothing
    // was sent), "refused", or "unclear" (it may have been applied).
    static QString outcomeName(Outcome outcome);
    // The last create, update or remove got no reply because its connection
    // was cut after the request may have left: not the client's time-out
    // (the server kept it waiting) and not a connection never made.
    bool cut() const { return cut_; }

    // How quickly the server answers the sale calls lately: the slowest of
    // its last few answers (sends, list pages, reads; a request that ran
    // into the client's time-out counts as that time-out), or -1 when none
    // came yet in this run of the program.
    static qint64 paceMs();
    static void resetPace();  // tests

private:
    QCoro::Task<HttpResult> sendText(const QByteArray &method, const QString &path, const QByteArray &body);
    bool notSent_ = false;
    bool replied_ = false;
    bool cut_ = false;
    static void notePace(const HttpResult &r, qint64 ms);
};
