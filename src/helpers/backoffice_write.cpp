/*
 * Carries out each back-office write so that it is made once. `submit` records the write in
 * `BackOfficeWrites` before sending it. A process-wide set stops two submissions of the same kind
 * and identity from running together. On a later press, `submit` looks the earlier send up through
 * the spec's finder, then waits, asks the installed chooser, drops the write or sends it again
 * under the same reference. `read` sorts a send's reply into confirmed, refused or unclear.
 * `match` and `readAllPages` are the building blocks of finders. The chooser and the offer-time
 * override are module state, set with `setChooser` and `setOfferMs` before `submit` relies on
 * them.
 */
#include "helpers/backoffice_write.h"
#include "apis/api.h"
#include "apis/customer_api.h"
#include "config.h"
#include "models/sell.h"
#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcBackOfficeWrite, "tillvoro.backoffice_write")

namespace {
// Writes whose submission runs in this process (kind and identity): a
// second submission of the same write waits for the check instead.
QSet<QString> g_writesInFlight;

// A guard that holds a kind-and-identity key for as long as it lives. Only the instance that
// inserted the key removes it, so a second guard for a busy key never releases the first one's
// claim. Inside `submit` it lives across every suspension until the coroutine returns.
class WriteInFlight {
public:
    explicit WriteInFlight(QString key) : key_(std::move(key)) {
        acquired_ = !g_writesInFlight.contains(key_);
        if (acquired_) g_writesInFlight.insert(key_);
    }
    ~WriteInFlight() {
        if (acquired_) g_writesInFlight.remove(key_);
    }
    WriteInFlight(const WriteInFlight &) = delete;
    WriteInFlight &operator=(const WriteInFlight &) = delete;
    bool acquired() const { return acquired_; }

private:
    QString key_;
    bool acquired_ = false;
};

// An integer id becomes decimal text and a string id stays as it is. Anything else (null, a
// non-integer number, an object) gives empty text, which callers treat as "no id".
QString idText(const Json &v) {
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    if (v.is_string()) return qs(v.get<std::string>());
    return {};
}

// How long confirmed writes are kept for the lookups (their server ids).
constexpr qint64 kKeepConfirmedMs = 14LL * 24 * 3600 * 1000;

// Empty until `setChooser` runs; while empty, an unsettled write ends as `NeedsChoice` and is not
// marked asked. An override of -1 means the settings file decides.
BackOfficeWrite::Chooser g_chooser;
qint64 g_offerOverride = -1;
}  // namespace

qint64 BackOfficeWrite::gracePeriodMs() { return Sell::gracePeriodMs(); }
qint64 BackOfficeWrite::serverWorkMs() { return Sell::serverWorkMs(); }
// With pending_offer_hours 24 this gives 86,400,000 ms. Any override of zero or more wins, and 0
// makes every write's offer time already over.
qint64 BackOfficeWrite::offerMs() {
    return g_offerOverride >= 0 ? g_offerOverride : qint64(Config::pendingOfferHours) * 3600 * 1000;
}
void BackOfficeWrite::setOfferMs(qint64 ms) { g_offerOverride = ms; }
void BackOfficeWrite::setChooser(Chooser chooser) { g_chooser = std::move(chooser); }

// `Sent`, `Found`, `Refused` and `Failed` fall to the default and give an empty key.
QString BackOfficeWrite::Result::messageKey() const {
    switch (end) {
    case End::Unclear: return QStringLiteral("write_not_confirmed");
    case End::WaitsForCheck: return mayBeAtWork ? QStringLiteral("write_may_be_at_work") : QStringLiteral("write_waits_for_check");
    case End::NotReached: return QStringLiteral("write_not_reached");
    case End::NeedsChoice: return QStringLiteral("write_needs_choice");
    case End::Dropped: return QStringLiteral("write_dropped");
    default: return {};
    }
}

// Counts the guards currently held, that is the submissions that have not yet returned.
int BackOfficeWrite::inFlight() { return int(g_writesInFlight.size()); }

// False both when nothing waits and when the user's file cannot be read.
bool BackOfficeWrite::isPending(const QString &kind, const Json &identity) {
    const auto r = BackOfficeWrites::pending(kind, identity);
    return r && r->has_value();
}

// A read failure is logged and treated as "nothing pending", so the screen opens empty.
std::optional<Json> BackOfficeWrite::pendingForm(const QString &kind, const std::function<bool(const Json &)> &fits) {
    const auto r = BackOfficeWrites::newestPending(kind, fits);
    if (!r) {
        qCWarning(lcBackOfficeWrite).noquote() << "The pending" << kind << "writes cannot be read:" << r.error;
        return std::nullopt;
    }
    if (!r->has_value()) return std::nullopt;
    return (*r)->form;
}

// The `asked` flag is the one `submit` sets through `markAsked` when the chooser was closed
// without an answer.
bool BackOfficeWrite::questionOpen(const QString &kind, const std::function<bool(const Json &)> &fits) {
    const auto r = BackOfficeWrites::newestPending(kind, fits);
    return r && r->has_value() && (*r)->asked;
}

// Tries the sources in order. First comes the first field of "errors" whose value is a text or an
// array starting with a text. Then comes a nested "error" object, read by the same rules; for
// example {"error":{"message":"x"}} yields "x". After that, "error" as text, then "message". It
// gives empty text when none of these holds.
QString BackOfficeWrite::refusalText(const Json &reply) {
    const Json errors = jsonMember(reply, "errors");
    if (errors.is_object())
        for (const auto &[field, messages] : errors.items()) {
            if (messages.is_array() && !messages.empty() && messages[0].is_string()) return qs(messages[0].get<std::string>());
            if (messages.is_string()) return qs(messages.get<std::string>());
        }
    const Json error = jsonMember(reply, "error");
    if (error.is_object()) {
        const QString inner = refusalText(error);
        if (!inner.isEmpty()) return inner;
    }
    if (error.is_string()) return qs(error.get<std::string>());
    const Json message = jsonMember(reply, "message");
    return message.is_string() ? qs(message.get<std::string>()) : QString();
}

BackOfficeWrite::Sent BackOfficeWrite::read(const HttpResult &result,
                                            const std::function<bool(int, const Json &)> &confirms) {
    Sent out;
    if (!result.reply) {
        // No reply: unclear (the server may still be at work), unless the
        // request never reached it.
        out.notSent = result.failure && result.failure->notSent;
        return out;
    }
    out.answered = true;
    const int status = result.reply->status;
    out.status = status;
    const std::optional<Json> body = result.reply->json();
    if (body) out.reply = *body;
    // Checked before the 4xx branch so that statuses proving nothing (such as 409 or 429) stay
    // unclear instead of becoming refusals.
    if (HttpReply::provesNothing(status)) return out;
    if (status >= 400) {
        out.kind = Sent::Kind::Refused;
        // The server's words where it says what to mend (a validation
        // failure); the form's own refusal text otherwise.
        if (body && (status == 422 || jsonMember(*body, "errors").is_object())) out.message = refusalText(*body);
        return out;
    }
    // A 2xx whose body `confirms` rejects stays unclear with `answered` set. A confirmed reply
    // without any id leaves `serverId` empty; `match` later accounts for such writes by count.
    if (result.reply->ok() && body && body->is_object() && confirms(status, *body)) {
        out.kind = Sent::Kind::Confirmed;
        const Json data = jsonMember(*body, "data");
        out.serverId = idText(jsonMember(data.is_object() ? data : *body, "id"));
    }
    return out;  // confirmed, or a reply of another shape: unclear
}

// Confirmed writes without a server id add nothing here.
QSet<QString> BackOfficeWrite::claimedIds(const QList<BackOfficeWriteRow> &claimed) {
    QSet<QString> ids;
    for (const BackOfficeWriteRow &w : claimed)
        if (!w.serverId.isEmpty()) ids.insert(w.serverId);
    return ids;
}

QString BackOfficeWrite::idOf(const Json &row) { return idText(jsonMember(row, "id")); }

// Example without `refField`: two rows that `same` accepts and one confirmed write of this
// identity without an id. The first row is absorbed by that claim and the second is returned as
// found.
BackOfficeWrite::Lookup BackOfficeWrite::match(const Json &rows, const BackOfficeWriteRow &pending,
                                               const QList<BackOfficeWriteRow> &claimed, const char *refField,
                                               const std::function<bool(const Json &)> &same,
                                               const std::function<bool(const BackOfficeWriteRow &, const Json &)> &claimHolds) {
    if (!rows.is_array()) return Lookup::notFound();
    if (refField) {
        bool keepsRefs = false;
        for (const Json &row : rows) {
            const QString ref = jsonText(row, refField);
            if (ref == pending.ref) return Lookup::found(idOf(row), row);
            // Any row carrying a "TD-" reference shows that the server stores client references.
            keepsRefs = keepsRefs || ref.startsWith(QLatin1String("TD-"));
        }
        // A server that keeps the client's references has none of this one:
        // the write is not there (a record made by hand that looks the same
        // is not it).
        if (keepsRefs) return Lookup::notFound();
    }
    const QSet<QString> held = claimedIds(claimed);
    // The confirmed writes of the same identity whose record is not known
    // by id: each holds one row it may be, the first such row not yet held.
    QList<const BackOfficeWriteRow *> withoutId;
    // The pointers refer into `claimed`, which outlives this loop. Each claim absorbs at most one
    // row.
    for (const BackOfficeWriteRow &w : claimed)
        if (w.serverId.isEmpty() && w.identity == pending.identity) withoutId.append(&w);
    for (const Json &row : rows) {
        if (held.contains(idOf(row)) || !same(row)) continue;
        bool taken = false;
        for (qsizetype i = 0; i < withoutId.size() && !taken; ++i)
            if (!claimHolds || claimHolds(*withoutId[i], row)) {
                withoutId.removeAt(i);
                taken = true;
            }
        if (!taken) return Lookup::found(idOf(row), row);
    }
    return Lookup::notFound();
}

// The parameter is taken by value so that the address stays valid across the suspensions.
QCoro::Task<BackOfficeWrite::ListRead> BackOfficeWrite::readAllPages(QString firstAddress) {
    const QString first = firstAddress;
    Json rows = Json::array();
    QString address = first;
    QSet<QString> seen;
    // `seen` stops a chain whose "next" repeats an earlier address, which would otherwise loop
    // forever.
    while (!address.isEmpty() && !seen.contains(address)) {
        seen.insert(address);
        const Api::ListPage page = co_await Api::readListPage(address, QUrl(first));
        if (!page.records) {
            qCWarning(lcBackOfficeWrite).noquote() << "Lookup page not read:" << page.why;
            ListRead none;
            // The server has no such list (a first page it does not route
            // or whose method it does not allow): no lookup there can tell.
            none.absent = address == first && (page.status == 404 || page.status == 405);
            co_return none;
        }
        for (const Json &row : *page.records) rows.push_back(row);
        address = page.next.is_string() ? qs(page.next.get<std::string>()) : QString();
    }
    co_return ListRead{rows, false};
}

QCoro::Task<BackOfficeWrite::Result> BackOfficeWrite::submit(const Spec &specRef, Choice choiceRef) {
    // Both values are copied before the first suspension, because the caller's references may no
    // longer exist after it.
    const Spec spec = specRef;
    Choice choice = choiceRef;
    Result out;
    WriteInFlight flight(spec.kind + QLatin1Char('|') + BackOfficeWrites::identityText(spec.identity));
    // A second press of the same write while one runs touches neither the file nor the server.
    if (!flight.acquired()) {
        out.end = End::WaitsForCheck;
        co_return out;
    }
    const auto found = BackOfficeWrites::pending(spec.kind, spec.identity);
    if (!found) {
        qCWarning(lcBackOfficeWrite).noquote() << "A" << spec.kind << "cannot be recorded:" << found.error;
        co_return out;  // Failed
    }
    BackOfficeWriteRow row;
    bool mayBeAtWork = false;
    bool late = false;  // sent again after the working time over a send without an answer
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Confirmed writes older than fourteen days are pruned on every submission.
    BackOfficeWrites::forgetConfirmedBefore(now - kKeepConfirmedMs);
    if (found->has_value()) {
        row = **found;
        // Whether the server may still be making an earlier send: one
        // without an answer younger than the working time.
        // Measured so that a wall clock moved since never shortens the wait.
        const qint64 sinceSend = row.lastSend().elapsedMs();
        // `sentAt` above zero marks a send still without an answer; below zero, one that never
        // reached the server. The elapsed time comes from `lastSend().elapsedMs()`, not from the
        // wall clock.
        mayBeAtWork = row.sentAt > 0 && sinceSend < serverWorkMs();
        // A write that never reached the server skips the lookup and goes straight to sending.
        if (choice == Choice::Check && row.sentAt < 0) {
            qCInfo(lcBackOfficeWrite).noquote() << "A" << spec.kind << "that never reached the server is sent now";
        } else if (choice == Choice::Check) {
            if (row.sentAt > 0 && sinceSend < gracePeriodMs()) {
                qCInfo(lcBackOfficeWrite).noquote() << "A" << spec.kind << "sent" << sinceSend
                                                    << "ms ago without an answer waits for a check";
                out.end = End::WaitsForCheck;
                co_return out;
            }
            // If the confirmed writes cannot be read, the list is empty and `match` then excludes
            // no rows.
            const auto confirmed = BackOfficeWrites::confirmedSince(spec.kind, row.madeAt - kKeepConfirmedMs);
            const QList<BackOfficeWriteRow> claimed = confirmed ? *confirmed : QList<BackOfficeWriteRow>();
            const Lookup lookup = co_await spec.find(row, claimed);
            if (lookup.result == Lookup::Result::Found) {
                qCInfo(lcBackOfficeWrite).noquote() << "A" << spec.kind << "whose answer was lost was found on the server:"
                                                    << lookup.serverId;
                BackOfficeWrites::confirm(row.id, lookup.serverId);
                out.end = End::Found;
                out.serverId = lookup.serverId;
                out.record = lookup.record;
                co_return out;
            }
            // Measured by the wall clock from when the write was first recorded. NotFound without
            // possible server work falls through to a resend. NotFound with possible work, Failed
            // before the offer time and Unavailable during work all wait. Unavailable after the
            // work time, or Failed or Unavailable once the offer time is over, go to the user.
            const bool offerOver = QDateTime::currentMSecsSinceEpoch() - row.madeAt >= offerMs();
            const bool decides = (lookup.result == Lookup::Result::Unavailable && !mayBeAtWork) ||
                                 (lookup.result != Lookup::Result::NotFound && offerOver);
            if (!decides && (lookup.result != Lookup::Result::NotFound || mayBeAtWork)) {
                qCInfo(lcBackOfficeWrite).noquote()
                    << "A" << spec.kind
                    << (lookup.result == Lookup::Result::NotFound ? "is not on the server yet but may still be made there"
                                                                  : "could not be looked up")
                    << "; it waits for a check";
                out.end = End::WaitsForCheck;
                out.mayBeAtWork = lookup.result == Lookup::Result::NotFound && mayBeAtWork;
                co_return out;
            }
            if (decides) {
                // No lookup can settle it: the user decides.
                const Unsettled unsettled{spec.kind, row.madeAt, lookup.result == Lookup::Result::Unavailable};
                std::optional<Choice> chosen;
                if (g_chooser) chosen = co_await g_chooser(unsettled);
                if (!chosen || *chosen == Choice::Check) {
                    // Asked again when its form opens again, until answered.
                    if (chosen || g_chooser) BackOfficeWrites::markAsked(row.id);
                    out.end = End::NeedsChoice;
                    co_return out;
                }
                // Only SendAgain or Drop reach here and continue below with that choice.
                choice = *chosen;
            }
        }
        if (choice == Choice::Drop) {
            qCInfo(lcBackOfficeWrite).noquote() << "A" << spec.kind << "the server could not confirm was dropped by the user";
            BackOfficeWrites::drop(row.id);
            out.end = End::Dropped;
            co_return out;
        }
        if (choice == Choice::SendAgain)
            qCInfo(lcBackOfficeWrite).noquote() << "A" << spec.kind << "the server could not confirm is sent again by the user";
        // Not found once the server's working time is over since a send
        // that got no answer: sent again, and the server may yet make the
        // earlier one too.
        late = spec.makesRecord && choice == Choice::Check && row.sentAt > 0 && !mayBeAtWork;
        if (late)
            qCWarning(lcBackOfficeWrite).noquote() << "A" << spec.kind << "not found on the server after its working time"
                                                   << "is sent again; the server may hold two";
        // The new send is recorded before anything goes out. If that recording fails, the result
        // is `Failed` and nothing is sent.
        const auto again = BackOfficeWrites::sentAgain(row.id);
        if (!again) {
            qCWarning(lcBackOfficeWrite).noquote() << "A" << spec.kind << "cannot be recorded:" << again.error;
            co_return out;
        }
    } else {
        // With nothing pending there is nothing to drop, so no row is added.
        if (choice == Choice::Drop) {  // nothing pending: nothing to drop
            out.end = End::Dropped;
            co_return out;
        }
        row.kind = spec.kind;
        // A fresh reference is made only for a new write. A resend reuses the stored one, so a
        // server keeping references can match it.
        row.ref = BackOfficeWrites::newRef();
        const auto added = BackOfficeWrites::add(spec.kind, row.ref, spec.identity, spec.form);
        if (!added) {
            qCWarning(lcBackOfficeWrite).noquote() << "A" << spec.kind << "cannot be recorded:" << added.error;
            co_return out;
        }
        row.id = *added;
    }
    // The reference passed here is the one the finder compares against `refField`.
    const Sent sent = co_await spec.send(row.ref);
    out.reply = sent.reply;
    switch (sent.kind) {
    case Sent::Kind::Confirmed:
        BackOfficeWrites::confirm(row.id, sent.serverId);
        out.end = End::Sent;
        out.serverId = sent.serverId;
        // The record is null when the reply has no "data" member.
        out.record = jsonMember(sent.reply, "data");
        out.sentLate = late;
        break;
    case Sent::Kind::Refused:
        // A refusal removes the pending write, so the next press starts a new write with a new
        // reference.
        BackOfficeWrites::drop(row.id);
        qCWarning(lcBackOfficeWrite).noquote() << "A" << spec.kind << "was refused by the server, status" << sent.status;
        out.end = End::Refused;
        out.message = sent.message;
        break;
    case Sent::Kind::Unclear:
        if (sent.notSent) {
            // Nothing reached the server: the next press sends it at once.
            BackOfficeWrites::notSent(row.id);
            qCWarning(lcBackOfficeWrite).noquote() << "A" << spec.kind << "did not reach the server";
            out.end = End::NotReached;
            break;
        }
        // With an answer the server is done with the request: the next try
        // may look it up at once; without one the grace period runs.
        if (sent.answered) BackOfficeWrites::answered(row.id);
        qCWarning(lcBackOfficeWrite).noquote() << "A" << spec.kind << "was not confirmed"
                                               << (sent.answered ? "(an unclear answer)" : "(no answer)");
        out.end = End::Unclear;
        break;
    }
    co_return out;
}

// The identity is the whole body, so any change the user makes starts a separate write. A reply
// confirms only when "data"."id" is a number.
BackOfficeWrite::Spec BackOfficeWrite::newCustomer(const Json &body) {
    Spec spec;
    spec.kind = QStringLiteral("customer");
    spec.identity = body;
    spec.send = [body](QString) -> QCoro::Task<Sent> {
        CustomerApi api;
        const HttpResult r = co_await api.add(body);
        co_return read(r, [](int, const Json &reply) { return jsonMember(jsonMember(reply, "data"), "id").is_number(); });
    };
    spec.find = [body](BackOfficeWriteRow pending, QList<BackOfficeWriteRow> claimed) -> QCoro::Task<Lookup> {
        CustomerApi api;
        const std::optional<Json> made = co_await api.findCreated(body);
        // A failed lookup here is Failed, never Unavailable, so this kind reaches the chooser only
        // after the offer time.
        if (!made) co_return Lookup::failed();
        // No reference field and `same` always true: the first row not held by a confirmed
        // customer of this identity is taken as the write.
        co_return match(*made, pending, claimed, nullptr, [](const Json &) { return true; });
    };
    return spec;
}
