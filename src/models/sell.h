#pragma once
#include "json.h"
#include "money.h"
#include "models/db_result.h"
#include "models/sale_record.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <optional>

// What an upload of sales did, sale by sale (local sale ids).
struct SellUploadReport {
    struct Failure {
        qint64 sellId = 0;
        QString error{};  // the reply's error text, for the log or a detail line
        // An earlier send may have reached the server, which must be asked
        // first: the sale waits for that check (a later upload makes it).
        bool waitsForCheck = false;
        QString invoiceNo{};  // a sale that waits for a check: its number, to name it to the cashier
        // For a sale held back by its grace period: from when it may be sent
        // (ms since the epoch; 0 otherwise).
        qint64 sendableFromMs = 0;
    };
    QList<qint64> uploaded;       // created or updated on the server, now synced
    QList<qint64> alreadySynced;  // is_synced was not 0: nothing sent
    QList<qint64> inProgress;     // another upload of the same sale was under way: skipped
    QList<Failure> failed;        // the request failed; the sale stays unsynced
    // Not sent because the stored sale is not whole (no lines, or paid
    // without payment lines); error says what is missing.
    QList<Failure> damaged;
    // Not sent: an earlier send of the sale got no answer and the server may
    // still be at work on it (the grace period); sent after a check later.
    QList<Failure> waiting;
    // Deleted on the server, not by this client: kept here, unsynced, for the
    // cashier to send anew (Sell::sendAnew) or drop (SellDatabase::deleteSell).
    QList<Failure> gone;
    // Deleted locally: this client's own delete had reached the server.
    QList<qint64> deleted;
    // Sales deleted here earlier, while their create's outcome was unknown,
    // whose server copy this run found and deleted.
    QList<qint64> deletedOnServer;
    // Server sales under a sale's own number whose contents are another
    // sale's (a till copied before it had its own identity): kept as they
    // are on the server, never updated or deleted; the sale itself is sent
    // as its own. error names the server ids.
    QList<Failure> collisions;
    // Not sent: the server refused this user the sale (401, 403). Sent again
    // only after the user signs in again, or by another user. `refused`
    // names those refused in this run (the cashier is told once); `held`
    // those refused at an earlier run and still held.
    QList<Failure> refused;
    QList<qint64> held;
    // Sent again after the server's working time, its first create having
    // got no answer and a last lookup not finding it: should the server
    // still have made the first, it holds two copies (the cashier is told).
    QList<Failure> sentLate;
    // Taken by the server with a total that differs from the till's by a
    // smallest unit of the currency or more: kept as the server has it (the
    // server's sales list shows its total and due); error names the sale
    // with both figures.
    QList<Failure> totalsDiffer;
    // Left by the server a fraction of a smallest unit short of paid, and
    // settled on it with one update of its payments.
    QList<qint64> settled;
    // Not sent: made on the till this one's files were copied from (the
    // number carries an identity this file had before), and not on the
    // server yet. That till sends it; this one takes it once the server
    // shows it. Named to the cashier at every sync.
    QList<Failure> otherTill;
    // Deleted here while the create ran into the time-out, and still not on
    // the server after its working time: looked up at every sync for a day
    // and deleted there when found; named to the cashier once.
    QList<Failure> deletedMayAppear;
    QString databaseError;        // a database failure that ended the run

    // No sale failed, was damaged, waits or is gone, and the database
    // answered; callers show "sync_failed" otherwise.
    bool ok() const {
        return failed.isEmpty() && damaged.isEmpty() && waiting.isEmpty() && gone.isEmpty() && refused.isEmpty() &&
               held.isEmpty() && databaseError.isEmpty();
    }
    // What the cashier is told of this run beside its outcome, in the
    // current language: the numbers met by other sales on the server
    // ("sales_number_taken"), the sales refused to this user
    // ("sales_refused_user") and the sales sent again after the working
    // time ("sales_sent_late"); empty when none.
    QString noticeText() const;
    // A sale waits for a check with the server (the grace period, or a
    // lookup that could not be made): the cashier is told so.
    bool waitsForCheck() const;
    // The invoice numbers of the sales that wait for a check, in order.
    QStringList waitingInvoices() const;
    // What the cashier is told when sales wait for a check, in the current
    // language: that they wait and why ("sales_wait_for_check"), and which
    // ("sales_waiting_list" with their invoice numbers).
    QString waitingText() const;
    // Every sale this run left unsynced (`unsyncedLeft` of them) is named
    // with the time it goes, or left to the till it was made on, and nothing
    // failed: the run did what could be done now, nothing to report as a
    // failed sync.
    bool onlyNamedLeft(qsizetype unsyncedLeft) const;
    // The latest of the times the waiting sales go (ms since the epoch).
    qint64 sendableFromMs() const;
    // "<invoice number> (HH:mm:ss)" of each waiting sale with its time, in
    // order, joined by ", ".
    QString waitingTimes() const;
    QList<qint64> failedIds() const;
};

// What deleteSale did.
struct SellDeleteResult {
    bool ok = false;
    bool onServer = false;  // a server copy was deleted (or was already gone)
    bool waiting = false;   // kept: an earlier send must be checked with the server first
    // Deleted here while its create's outcome is unknown: what the create
    // sent is kept, and a later sync deletes the server's copy when a lookup
    // finds it (SellUploadReport::deletedOnServer).
    bool serverCheckPending = false;
    QString error;          // why the sale was kept
    // Why the server copy was not deleted: "refused" (the server said no),
    // "unclear" (no answer in time, or one that proves nothing: it may be
    // deleted there), "not_reached" (nothing reached the server); empty
    // when the server was not asked or said yes.
    QString serverOutcome;
};

// One whole sale to save: its `sell` row, its lines and its payment lines,
// written by Sell::saveSale in one transaction. After a crash at any instant
// the sale is stored whole or not at all.
struct SaleSave {
    // Empty: a new sale. Its row is inserted, and every open line of the new
    // sale's stored cart (is_completed 0, no sell_id: the cart the products
    // screen and the cart page fill) is taken over as a completed line.
    // An id: that stored sale is updated with its row and its own open
    // lines (products added while it was edited) are completed.
    std::optional<qint64> sellId;
    // New sale only: false leaves the open lines of the stored cart where
    // they are (the POS sale, whose total charged only its own lines).
    bool takeOverCart = true;
    // The sale as the screens make it: its row (the edit form for an edit:
    // SaleStore::update), the lines charged besides the stored cart, in
    // order (the POS cart, Sell::chargedLines), and its payment lines, in
    // order (a record with an id rewrites that payment line of the sale; one
    // without is added). Each charged line becomes one completed line and is
    // never merged with another line of the same variation, so the lines'
    // quantities add up to what was charged. An edit without a record
    // leaves the row as it is (but for is_synced, always written as 0).
    std::optional<SaleRecord> sale;
    // Edited sale only: lines of this sale to change (line id and the
    // values the cashier changed) and lines of this sale to delete.
    struct LineChange {
        qint64 lineId = 0;
        SaleLineChange change;
    };
    QList<LineChange> changedLines;
    QList<qint64> removedLineIds;
    // Payment lines of this sale to delete (the checkout's removed lines).
    QList<qint64> removedPaymentIds;
    // The sale's payment lines (change-return lines of the server apart)
    // become exactly the given ones: the stored lines not named by an id
    // there are deleted.
    bool replacePayments = false;
};

struct SaleSaveResult {
    qint64 sellId = 0;        // the sale's local id (the new one for a new sale)
    int linesTakenOver = 0;   // open cart lines that became completed lines of the sale
    int linesWritten = 0;     // charged lines written
    int paymentsWritten = 0;  // payment lines added or rewritten
};

// The sale model: builds the rows of a sale record and of the stored cart,
// writes payment lines and uploads sales. Stateless; make one where needed.
class Sell {
public:
    // The lines of a sale being made as charged (SaleDraftLine::charged),
    // the stored tax list read once.
    static QList<SaleLineRecord> chargedLines(const QList<SaleDraftLine> &lines);

    // Saves a whole sale in one transaction (see SaleSave): the POS screen
    // (a new sale with its POS cart as its lines and its one payment line),
    // the checkout (a new sale with its payment entries, or the update of a
    // stored sale by its id with payment lines added, rewritten or removed)
    // and the quotation save (a new sale without payments), each as a
    // SaleRecord. The tax list is read once per save. Nothing is
    // written when any part fails: an unknown sale, line or payment id, a
    // line without variation or quantity, or a sale that would end without
    // lines. The caller then uploads the sale
    // with createApiSell(result.sellId) when online.
    DbResult<SaleSaveResult> saveSale(const SaleSave &save);

    // Puts a cart product map into a cart as one open line of quantity 1: the
    // new sale's cart when sellId is empty, else the lines of that sale,
    // priced as SaleLineRecord::charged prices. Nothing is written when that
    // cart already has a line of the variation (its quantity is changed on
    // the cart page). Result: the new line id, or 0 when nothing was written.
    DbResult<qint64> addToCart(const Json &product, std::optional<qint64> sellId);
    // One payment line per entry (method, amount, note, account_id), in list
    // order and in one transaction; the number written.
    DbResult<int> makePayment(const Json &payments, qint64 sellId);
    // The number of lines of the cart as text ("0" when empty).
    DbResult<QString> cartItemCount(std::optional<qint64> sellId);
    // Empties one cart: the open lines of the new sale's cart when sellId is
    // empty, else the open lines of that sale. Completed lines and the lines
    // of other sales stay.
    DbResult<int> resetCart(std::optional<qint64> sellId = std::nullopt);
    // What keeps a stored sale from being whole, or empty when it is whole:
    // a sale needs at least one line, and a sale that records money paid
    // (pending amount below the invoice amount) needs a payment line.
    DbResult<QString> damage(const Json &sell);

    // Uploads the sale sellId, or with syncAll every unsynced sale, one after
    // another: a sale without transaction_id is created (POST), one with it
    // updated (PUT), and the reply is folded back in (is_synced 1,
    // transaction_id, invoice_url, the server's payment lines). Only whole
    // sales are sent; others are reported damaged.
    //
    // A sale is never created twice: before its create is sent a mark is
    // committed, and it is cleared only by a reply that proves the outcome (a
    // sale id: created; a 4xx status: refused) or by a send known not to have
    // left (no connection was made: sent again at the next sync). Every sale
    // whose mark is still there (a 5xx, a dropped, cut or late reply, a crash
    // while the create was at the server), and every sale deleted here while
    // its create was unclear, is first looked up on the server, all of them
    // in one pass (SellApi::findAll: number and contents). When found, that
    // id is taken; the sale is updated only when it changed here since (with
    // the server's payment ids), else settled with the server's lines (a
    // deleted one is deleted there). A reply that came but could not be read
    // is looked up at once. When the server cannot be asked, nothing is sent;
    // when it is not found, it is sent again only if the server answered its
    // create or the server's working time has passed since (serverWorkMs,
    // measured by SendTime) and one last lookup still does not find it (then
    // named in sentLate), else it waits for a check. A sale refused to the
    // user (401, 403) is held for that session (refused, then held). A sale
    // whose upload is under way in this process is skipped.
    // A failed sale stays unsynced and is named in the report; the others go
    // on. A database failure ends the run. (The upload and deleteSale are
    // defined in helpers/sell_upload.cpp: they talk to the server.)
    QCoro::Task<SellUploadReport> createApiSell(std::optional<qint64> sellId, bool syncAll = false);

    // Deletes a sale on the server and then locally (lines, payments, mark).
    // The server copy goes first: DELETE of its transaction_id, where 404
    // means it is gone already. A sale whose create outcome is unknown is
    // looked up first: found, its server copy goes; not found while the
    // create got no answer (the server may still be making it, even after
    // its working time) or when the server cannot be asked, the sale goes
    // here and what its create sent is kept, so a later sync deletes the
    // server's copy once it finds it (serverCheckPending). When
    // the server cannot delete it, the local sale stays (ok false, error
    // set), so the delete can be tried again. A sale that never reached the
    // server is deleted locally only.
    QCoro::Task<SellDeleteResult> deleteSale(qint64 sellId);

    // currentUserId, "_", the local date and time as "yyyyMMdd'T'HHmmss",
    // "_" and this installation's identifier (Preferences::installationId);
    // saveSale adds "_" and the local sale id when it stores a new sale with
    // such a number. So a number names one sale of the whole business: two
    // sales of one user in one second on one till differ by their local ids,
    // on two tills that share the login by the installations. Stored sales
    // keep the older forms: "yMdHm" (shared by the sales of one minute) and
    // "<user>_<date>T<time>_<sale id>" (shared by two tills' Nth sales of
    // one second).
    static QString invoiceNumber(int userId, const QDateTime &localNow);
    static QString invoiceNumber(int userId, const QDateTime &localNow, const QString &installation);
    // The number names one sale of the business:
    // "<user id>_<yyyyMMdd>T<HHmmss>_<installation>_<sale id>". The lookup
    // matches such a number alone; older forms also by branch, customer,
    // lines and payments.
    static bool isUniqueInvoiceNo(const QString &invoiceNo);

    // A sale deleted on the server (SellUploadReport::gone) becomes a sale
    // never sent: the next upload creates it anew.
    static DbResult<bool> sendAnew(qint64 sellId);
    // After a send that got no answer nothing more is sent for that sale
    // for this long: twice the transfer time-out. Tests may set it (-1:
    // back to the default).
    static int gracePeriodMs();
    static void setGracePeriodMs(int ms);
    // A create that got no answer is not sent again while a lookup does not
    // find it, until this long after it was sent (the server may still be
    // making it): Config::serverWorkMinutes. Tests may set it (-1: back to
    // the setting).
    static qint64 serverWorkMs();
    static void setServerWorkMs(qint64 ms);
    // A create whose connection was cut before any answer, before the
    // time-out, waits less: twenty times the server's slowest recent answer
    // (SellApi::paceMs), at least 10 s (tests may set this floor; -1: back
    // to 10 s), at most serverWorkMs; serverWorkMs while no answer is known.
    static qint64 cutHoldMs();
    static void setCutHoldFloorMs(qint64 ms);

    // The create body ({"sells": [item]}) and the update body of a stored
    // sale, built from its record alone.
    static Json createBody(const SaleRecord &sale);
    static Json updateBody(const SaleRecord &sale);
    // Body text as sent: compact JSON, member order kept.
    static QByteArray bodyText(const Json &body);
};
