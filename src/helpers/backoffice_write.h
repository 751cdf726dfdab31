#pragma once
#include "apis/http.h"
#include "json.h"
#include "models/backoffice_writes.h"
#include <QCoroTask>
#include <QSet>
#include <functional>

// Every back-office write (an expense, a contact payment, a follow-up added
// or changed, a field-force visit, a new customer, a purchase) is made
// exactly once, the way the sale upload makes sales:
//
//   * Before it is sent it is recorded in the user's file (BackOfficeWrites)
//     with its identity (what the user typed and chose, never the time a
//     form opened) and a reference this client made; a reply that proves
//     the outcome (the record made, or a refusal) settles it.
//   * A reply that proves nothing (no reply, a time-out, 408, 409, 425, 429,
//     a 5xx, a reply of another shape) leaves it pending: the form keeps
//     what was typed and its submit becomes "check with the server". A send
//     that never reached the server (the connection refused, no route) is
//     sent at once by the next press.
//   * The next press, in this screen, a reopened one or after a restart,
//     with the same identity, first looks the write up on the server (the
//     kind's finder). Found: it is taken as made, nothing is sent. Not there:
//     it is sent again with the same reference, unless a send without an
//     answer is younger than the server's working time (serverWorkMs): the
//     server may still be making it, so nothing is sent and the user is told.
//     Within the grace period of such a send nothing is even looked up.
//   * Where the server has no list that can tell (the lookup's list answers
//     404 or 405), once the working time is over, and where lookups kept
//     failing for longer than the offer time (offerMs), the user decides:
//     the installed chooser (setChooser, a dialog) shows what was sent and
//     when, and offers "send again" (the server may then hold it twice) or
//     "drop it" (it may be missing). Without a chooser, or when the user
//     closes it unanswered, the press ends as NeedsChoice and sends nothing.
//   * A finder matches by the client's reference where the server keeps it;
//     otherwise by the identity, never taking a record that an earlier
//     confirmed write of this client holds (`claimed`).
class BackOfficeWrite {
public:
    // What one send came to, read from the reply.
    struct Sent {
        enum class Kind { Confirmed, Refused, Unclear };
        Kind kind = Kind::Unclear;
        QString serverId;   // the new record's id, when the reply names it
        QString message;    // a refusal's reason as the server gave it
        bool answered = false;  // a reply came (an unclear one: the server is done with the request)
        bool notSent = false;   // the request never reached the server
        int status = 0;         // the reply's status, when one came
        Json reply;         // the decoded reply, when there is one
    };
    // What a lookup on the server came to.
    struct Lookup {
        // Unavailable: the server has no list that can tell (404, 405).
        enum class Result { Found, NotFound, Failed, Unavailable };
        Result result = Result::Failed;
        QString serverId;
        Json record;  // the server's record found, when the list gave it
        static Lookup found(QString id, Json record = nullptr) { return Lookup{Result::Found, std::move(id), std::move(record)}; }
        static Lookup notFound() { return Lookup{Result::NotFound, {}, nullptr}; }
        static Lookup failed() { return Lookup{Result::Failed, {}, nullptr}; }
        static Lookup unavailable() { return Lookup{Result::Unavailable, {}, nullptr}; }
    };
    // The rows of a list read for a lookup; nullopt when it could not be
    // read, `absent` when the server has no such list (404, 405).
    struct ListRead {
        std::optional<Json> rows;
        bool absent = false;
        explicit operator bool() const { return rows.has_value(); }
        const Json &operator*() const { return *rows; }
        // The lookup's end when the list could not be read.
        Lookup notRead() const { return absent ? Lookup::unavailable() : Lookup::failed(); }
    };
    // What the user decides for a write that no lookup can settle.
    enum class Choice { Check, SendAgain, Drop };
    // A write the user is asked about: its kind, when it was first sent.
    struct Unsettled {
        QString kind;
        qint64 sentAt = 0;   // ms since the epoch
        bool listAbsent = false;  // the server has no list of them (else its lookups failed)
    };
    // Asks the user (nullopt: closed without an answer).
    using Chooser = std::function<QCoro::Task<std::optional<Choice>>(Unsettled)>;

    enum class End {
        Sent,           // confirmed by the reply
        Found,          // an earlier send was found on the server: nothing sent again
        Refused,        // the server refused it (message set when it gave one)
        Unclear,        // sent, outcome unknown: recorded, to be checked
        WaitsForCheck,  // not sent: the server cannot say yet whether an earlier send arrived
        NotReached,     // the send never reached the server: nothing was sent; the next press sends it
        NeedsChoice,    // nothing sent: no lookup can settle it and the user did not decide
        Dropped,        // the user dropped it: it is no longer pending (it may be missing)
        Failed,         // the user's file could not record it: nothing sent
    };
    struct Result {
        End end = End::Failed;
        QString message;
        QString serverId;
        Json reply;   // the reply of the send, when one came
        // The server's record of the write: the reply's "data", or the row
        // the lookup found.
        Json record;
        // WaitsForCheck: a lookup did not find it while the server may
        // still be making it (else: within the grace period, or no lookup).
        bool mayBeAtWork = false;
        // Sent (confirmed): sent again because a lookup made after the
        // server's working time did not find an earlier send that got no
        // answer. A server slower than that working time may still make the
        // earlier one, so it may hold two: the screen says so
        // ("write_sent_late") beside its own success.
        bool sentLate = false;
        bool done() const { return end == End::Sent || end == End::Found; }
        // The write stays pending: the form keeps it and offers a check (a
        // write that reached no server: the check sends it).
        bool pending() const {
            return end == End::Unclear || end == End::WaitsForCheck || end == End::NeedsChoice || end == End::NotReached;
        }
        // The key of the text that tells the user (empty for a confirmed
        // write and a refusal, whose words are the screen's own or the
        // server's): "write_not_confirmed", "write_waits_for_check" (or
        // "write_may_be_at_work"), "write_not_reached", "write_needs_choice",
        // "write_dropped".
        QString messageKey() const;
    };

    using Sender = std::function<QCoro::Task<Sent>(QString ref)>;
    using Finder = std::function<QCoro::Task<Lookup>(BackOfficeWriteRow pending, QList<BackOfficeWriteRow> claimed)>;

    struct Spec {
        QString kind;
        Json identity = Json::object();
        Sender send;
        Finder find;
        // What the form holds as typed (a JSON map the screen's state reads
        // back): kept with the pending write, so a reopened screen or a
        // restarted program offers it again.
        Json form = nullptr;
        // The write makes a record (a new expense, payment, customer...);
        // false for one that changes a record the server has, which sent
        // twice is still one.
        bool makesRecord = true;
    };
    // Takes the write by reference and copies it before its first suspension.
    // `choice` decides a pending write without a lookup (SendAgain, Drop).
    static QCoro::Task<Result> submit(const Spec &spec, Choice choice = Choice::Check);
    // The user's decision for a write no lookup can settle (the screens'
    // shared dialog); none installed: such a press ends as NeedsChoice.
    static void setChooser(Chooser chooser);

    // The submissions running in this process (a press ends with its write).
    static int inFlight();
    // Whether a write of that kind and identity waits for a check.
    static bool isPending(const QString &kind, const Json &identity);
    // The form of the newest write of that kind that waits for a check and
    // that `fits` takes (the screen's context: the same customer, the same
    // visit): a screen opened again fills itself from it and its submit
    // reads "check_with_server"; the press then settles the write as any
    // press does. nullopt when none waits.
    static std::optional<Json> pendingForm(const QString &kind, const std::function<bool(const Json &form)> &fits = {});
    // Whether the user was asked about that write (the one pendingForm
    // gives) and closed the question without an answer: the screen that
    // offers it asks again as it opens (its submit, which checks first).
    static bool questionOpen(const QString &kind, const std::function<bool(const Json &form)> &fits = {});

    // The reply of a send read the common way: no reply, 408, 409, 425,
    // 429 and 5xx are unclear; another 4xx is a refusal with the server's
    // message; a 2xx is confirmed when `confirms` holds for its JSON body
    // (an unclear reply of another shape otherwise). The new record's id is
    // read from "data"."id" (or "id").
    static Sent read(const HttpResult &result, const std::function<bool(int status, const Json &body)> &confirms);
    // The reason of a refusal: the first validation message of "errors",
    // else "error"."message", "error" as text, or "message".
    static QString refusalText(const Json &reply);

    // Every row of a server list that names its next page ("data",
    // "links"."next"), from the first address on; nullopt when a page
    // cannot be read.
    static QCoro::Task<ListRead> readAllPages(QString firstAddress);
    // The ids confirmed writes hold.
    static QSet<QString> claimedIds(const QList<BackOfficeWriteRow> &claimed);
    // The lookup over server rows: the row whose `refField` holds the
    // pending write's reference is it; when rows hold other references of a
    // client ("TD-...") and none holds this one, it is not there. Otherwise
    // (a server that keeps no reference of the client's) the first row
    // `same` takes for the write, leaving out rows that confirmed writes of
    // this client hold: by their server ids, and, for those confirmed
    // without one, as many of the rows with the same identity as there are
    // such writes. No row left: not found.
    // `refField` null: the server keeps no reference, only `same` decides.
    // `claimHolds` (none: `same`) tells whether a row may be the record of
    // such a confirmed write without a server id (its kept form says, say,
    // which date it carried).
    static Lookup match(const Json &rows, const BackOfficeWriteRow &pending, const QList<BackOfficeWriteRow> &claimed,
                        const char *refField, const std::function<bool(const Json &row)> &same,
                        const std::function<bool(const BackOfficeWriteRow &claim, const Json &row)> &claimHolds = {});
    // A row's id (a number or a text) as text.
    static QString idOf(const Json &row);

    // The write of a new customer (the POS screen's dialog, the customer
    // step's and the contacts screen's form): the server keeps no reference
    // of the client's, so the lookup takes the newest customer with the
    // body's first name and mobile that no earlier customer of this client
    // holds.
    static Spec newCustomer(const Json &body);

    // Nothing is sent again for this long after a send without an answer:
    // the sale upload's grace period.
    static qint64 gracePeriodMs();
    // A send without an answer is not sent again while a lookup does not
    // find it until this long after it (the server may still be making it):
    // the sale upload's working time ([sales] server_work_minutes).
    static qint64 serverWorkMs();
    // How long a write whose lookups keep failing is offered for a check
    // before the user is asked: [backoffice] pending_offer_hours. Tests may
    // set it (-1: back to the setting).
    static qint64 offerMs();
    static void setOfferMs(qint64 ms);
};
