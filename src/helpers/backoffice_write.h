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
//     with its identity and a reference this client made; a reply that
//     proves the outcome (the record made, or a refusal) settles it.
//   * A reply that proves nothing (no reply, a time-out, 408, 409, 425, 429,
//     a 5xx, a reply of another shape) leaves it pending: the form keeps
//     what was typed and its submit becomes "check with the server".
//   * The next press, in this screen, a reopened one or after a restart,
//     with the same identity, first looks the write up on the server (the
//     kind's finder). Found: it is taken as made, nothing is sent. Surely
//     not there: it is sent again, with the same reference. The server
//     cannot say yet (a send without an answer less than the grace period
//     ago, or a lookup that failed): nothing is sent and the user is told
//     that it waits for a check.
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
        Json reply;         // the decoded reply, when there is one
    };
    // What a lookup on the server came to.
    struct Lookup {
        enum class Result { Found, NotFound, Failed };
        Result result = Result::Failed;
        QString serverId;
        Json record;  // the server's record found, when the list gave it
        static Lookup found(QString id, Json record = nullptr) { return Lookup{Result::Found, std::move(id), std::move(record)}; }
        static Lookup notFound() { return Lookup{Result::NotFound, {}, nullptr}; }
        static Lookup failed() { return Lookup{Result::Failed, {}, nullptr}; }
    };

    enum class End {
        Sent,           // confirmed by the reply
        Found,          // an earlier send was found on the server: nothing sent again
        Refused,        // the server refused it (message set when it gave one)
        Unclear,        // sent, outcome unknown: recorded, to be checked
        WaitsForCheck,  // not sent: the server cannot say yet whether an earlier send arrived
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
        bool done() const { return end == End::Sent || end == End::Found; }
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
    };
    // Takes the write by reference and copies it before its first suspension.
    static QCoro::Task<Result> submit(const Spec &spec);

    // Whether a write of that kind and identity waits for a check.
    static bool isPending(const QString &kind, const Json &identity);
    // The form of the newest write of that kind that waits for a check and
    // that `fits` takes (the screen's context: the same customer, the same
    // visit): a screen opened again fills itself from it and its submit
    // reads "check_with_server"; the press then settles the write as any
    // press does. nullopt when none waits.
    static std::optional<Json> pendingForm(const QString &kind, const std::function<bool(const Json &form)> &fits = {});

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
    static QCoro::Task<std::optional<Json>> readAllPages(QString firstAddress);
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
    static Lookup match(const Json &rows, const BackOfficeWriteRow &pending, const QList<BackOfficeWriteRow> &claimed,
                        const char *refField, const std::function<bool(const Json &row)> &same);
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
};
