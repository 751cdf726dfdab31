#pragma once
// The fault matrix: every server call of a road is tried under every fault
// of the test back end's switches, through the real screens, and each pair
// must leave the counter sound. This header holds what every road shares:
//
// - the faults (Fault) and the calls of a road (Call), crossed into a QTest
//   _data table (addTable): one row "<call> / <fault>" per pair;
// - arm(): the pair's fault switch at the back end; underFault(): one try
//   of the pair's call as the user makes it (armed, the action, the screen
//   settled, the user told), and clearFaults(): the switches off and a late
//   answer gone out, read from the back end's request log, before the user
//   tries again: every road's pairs go through these two;
// - the checks after a pair: the screen settled (no modal dialog, wait
//   dialog, scrim or spinner left up), a message the cashier can read (not
//   empty, no raw translation key, a text of the current language or one of
//   the fixed server messages), what was typed still in the fields, every
//   local sale still in the tables, the catalogue, customers and settings of
//   before still there (Snapshot), and, after the faults are cleared and the
//   next sync has run, no sale twice on the server;
// - Tally: the pairs tried and the sales saved, lost and doubled, printed as
//   one line per test ("fault matrix: ...") for the figures in docs/reliability.md.
//
// Use: Http::setTimeoutMs(faultmatrix::timeoutMs) after TestEnv::reset(), so
// the "late" fault lands past the client's transfer time-out.
#include "test_env.h"
#include "test_backend.h"
#include "apis/http.h"
#include "apis/api_handler/api_error_handler.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "ui/custom_snackbar.h"
#include "ui/message_bar.h"
#include "ui/scrim_overlay.h"
#include "ui/screen_frame.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include "ui/wait_dialog.h"
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <functional>

namespace faultmatrix {

using backend::Override;
using Json = backend::Json;

// The client's transfer time-out during the matrix, and how much later than
// that the "late" fault answers.
inline constexpr int timeoutMs = 1500;
inline constexpr int lateByMs = 700;

// One fault: a name and the switch that makes it.
struct Fault {
    QString name;
    Override override;
};

// The eight faults, in the order of the table.
inline QList<Fault> faults() {
    QList<Fault> list;
    auto add = [&list](const QString &name, const std::function<void(Override &)> &set) {
        Override o;
        set(o);
        list.push_back(Fault{name, o});
    };
    add("500 with JSON", [](Override &o) {
        o.status = 500;
        o.body = Override::Body::Json;
        o.json = Json{{"message", "Server Error"}};
    });
    add("401", [](Override &o) {
        o.status = 401;
        o.body = Override::Body::Json;
        o.json = Json{{"message", "Unauthenticated."}};
    });
    add("HTML with 200", [](Override &o) {
        o.status = 200;
        o.body = Override::Body::Html;
    });
    add("malformed JSON", [](Override &o) { o.body = Override::Body::Malformed; });
    add("empty body", [](Override &o) { o.body = Override::Body::Empty; });
    add("late past the time-out", [](Override &o) { o.delayMs = timeoutMs + lateByMs; });
    add("dropped before applied", [](Override &o) { o.drop = true; });
    // The server does the work, then the connection goes: for a GET the
    // same as before.
    add("dropped after applied", [](Override &o) {
        o.applyFirst = true;
        o.drop = true;
    });
    return list;
}

// One server call of a road: which requests the fault hits.
struct Call {
    QString name;
    QString method;
    QString path;    // a query ("/connector/api/variation?page=3") hits only requests carrying those items
    int skip = 0;    // requests of that path let through first
    int times = -1;  // requests spoilt (-1: every one until the faults are cleared)
};

// The switch of one pair.
inline Override overrideFor(const Call &call, const Fault &fault) {
    Override o = fault.override;
    o.skip = call.skip;
    o.times = call.times;
    return o;
}

// Sets the pair's switch at the back end.
inline void arm(const Call &call, const Fault &fault) {
    TestEnv::backend().setOverride(call.method, call.path, overrideFor(call, fault));
}

}  // namespace faultmatrix

Q_DECLARE_METATYPE(faultmatrix::Call)
Q_DECLARE_METATYPE(faultmatrix::Fault)

namespace faultmatrix {

// The _data table: columns "call" and "fault", one row per pair, named
// "<call> / <fault>" (with a suffix when given, for rows of several roads).
inline void addColumns() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<Fault>("fault");
}
inline void addRows(const QList<Call> &calls, const QString &suffix = {}) {
    for (const Call &call : calls)
        for (const Fault &fault : faults())
            QTest::addRow("%s / %s%s", qPrintable(call.name), qPrintable(fault.name), qPrintable(suffix))
                << call << fault;
}
inline void addTable(const QList<Call> &calls) {
    addColumns();
    addRows(calls);
}

// The outcome of a check, with what was wrong.
struct Check {
    bool ok = true;
    QString why;
    static Check fail(const QString &why) { return Check{false, why}; }
};

}  // namespace faultmatrix

// Verifies a Check inside a test function.
#define FM_VERIFY(expr)                                         \
    do {                                                        \
        const faultmatrix::Check fmCheck_ = (expr);             \
        QVERIFY2(fmCheck_.ok, qPrintable(fmCheck_.why));        \
    } while (false)

// Returns a failed Check from a function that gives Checks.
#define FM_CHECK_RETURN(expr)                                   \
    do {                                                        \
        const faultmatrix::Check fmCheck_ = (expr);             \
        if (!fmCheck_.ok) return fmCheck_;                      \
    } while (false)

namespace faultmatrix {

// ---- The screen settled ----------------------------------------------------

// What is still up on screen: a modal dialog, a wait dialog, a dimmed layer
// (an in-window dialog) or a turning spinner. Empty when nothing is.
inline QStringList busyThings() {
    QStringList up;
    if (QWidget *modal = QApplication::activeModalWidget())
        up << QStringLiteral("modal %1").arg(QString::fromLatin1(modal->metaObject()->className()));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        QList<QWidget *> all = top->findChildren<QWidget *>();
        all.prepend(top);
        for (QWidget *w : all) {
            if (!w->isVisible()) continue;
            if (qobject_cast<WaitDialog *>(w)) up << QStringLiteral("wait dialog");
            else if (qobject_cast<ScrimOverlay *>(w)) up << QStringLiteral("dialog %1").arg(w->metaObject()->className());
            else if (qobject_cast<Spinner *>(w))
                up << QStringLiteral("spinner %1 in %2")
                          .arg(w->objectName(), w->parentWidget() ? w->parentWidget()->metaObject()->className() : "");
        }
    }
    return up;
}

// Waits until `idle` holds (the screen's own flow has ended; none: always)
// and nothing is up on screen any more. The check fails with what stayed up.
inline Check settle(const std::function<bool()> &idle = {}, int waitMs = 20000) {
    const bool done = QTest::qWaitFor([&] { return (!idle || idle()) && busyThings().isEmpty(); }, waitMs);
    if (done) return {};
    QString why = busyThings().join(", ");
    if (idle && !idle()) why = QStringLiteral("the screen's work never ended; ") + why;
    return Check::fail(QStringLiteral("not settled after %1 ms: %2").arg(waitMs).arg(why));
}

// ---- Messages ----------------------------------------------------------------

// The message bars shown on the windows, with their texts.
inline QList<QPair<MessageBar *, QString>> shownBars() {
    QList<QPair<MessageBar *, QString>> out;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (MessageBar *bar : top->findChildren<MessageBar *>())
            if (bar->isVisible()) out.append({bar, bar->text()});
    return out;
}

// Records every toast, stacked notice and message bar shown while it lives, in order.
class MessageWatch : public QObject {
public:
    // Notices and the toast already up (an earlier step's) are not counted.
    MessageWatch() {
        for (const SnackbarData &s : CustomSnackbarManager::snackbars()) before_.insert(s.key);
        toastBefore_ = Toast::current();
        barsBefore_ = shownBars();
        qApp->installEventFilter(this);
    }
    ~MessageWatch() override { qApp->removeEventFilter(this); }
    MessageWatch(const MessageWatch &) = delete;
    MessageWatch &operator=(const MessageWatch &) = delete;

    // Looks at what is shown now (settle loops call it; shown messages are
    // caught as they appear anyway).
    void poll() {
        if (QLabel *toast = Toast::current(); toast && toast != toastBefore_ && toast->isVisible()) note(toast->text());
        // Each notice once, as it first appears: the queue holds older ones
        // too, which must not come after a newer message again.
        for (const SnackbarData &s : CustomSnackbarManager::snackbars())
            if (!before_.contains(s.key) && !noted_.contains(s.key)) {
                noted_.insert(s.key);
                note(s.message);
            }
        for (const auto &bar : shownBars())
            if (!barsBefore_.contains(bar)) note(bar.second);
    }
    // A text the screen shows another way (an error line, a label).
    void note(const QString &text) {
        if (!text.isEmpty() && (texts_.isEmpty() || texts_.last() != text)) texts_ << text;
    }
    QStringList texts() {
        poll();
        return texts_;
    }
    QString last() {
        poll();
        return texts_.isEmpty() ? QString() : texts_.last();
    }
    void clear() { texts_.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            // The toast and the notices are made, then shown: look once the
            // show has been handled.
            QPointer<QObject> seen(watched);
            QTimer::singleShot(0, this, [this, seen] {
                if (seen) poll();
            });
        }
        return false;
    }

private:
    QStringList texts_;
    QSet<quint64> before_;
    QSet<quint64> noted_;  // notices already recorded (kept through clear())
    QPointer<QLabel> toastBefore_;
    QList<QPair<MessageBar *, QString>> barsBefore_;
};

// The texts the program shows in English in every language: the server
// error mapping (the reason phrases, the fixed client-failure texts, the
// status text), and "Sync error: " before one of them. Roads add their own.
inline QList<QRegularExpression> &fixedTexts() {
    static QList<QRegularExpression> list = [] {
        QList<QRegularExpression> l;
        using K = HttpFailure::Kind;
        for (K kind : {K::Unexpected, K::ConnectionTimeout, K::SendTimeout, K::ReceiveTimeout, K::BadCertificate,
                       K::Cancelled, K::ConnectionError, K::Unknown})
            l << QRegularExpression(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(ApiErrorHandler::getMessage(HttpFailure{kind, {}, {}}))));
        for (int status : {404, 429, 500, 503})
            l << QRegularExpression(
                QRegularExpression::anchoredPattern(QRegularExpression::escape(ApiErrorHandler::standardReason(status))));
        l << QRegularExpression(QStringLiteral("^Failed to load data - status code: \\d{3}$"));
        return l;
    }();
    return list;
}

// Whether the text is a text of the current language's table (a text with
// arguments matches with anything in their place).
inline bool inLanguageTable(const QString &text) {
    const AppLocalizations &table = AppLocalizations::of();
    static const QRegularExpression argument(QStringLiteral("%\\d+"));
    for (const QString &key : table.keys()) {
        const QString value = table.find(key).value_or(QString());
        if (value.isEmpty()) continue;
        if (value == text) return true;
        if (value.contains(argument)) {
            // The fixed parts escaped, each argument any text (the whole
            // text escaped first would no longer show its arguments as such).
            QStringList parts = value.split(argument);
            for (QString &part : parts) part = QRegularExpression::escape(part);
            const QString pattern = parts.join(QStringLiteral(".+"));
            if (QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch()) return true;
        }
    }
    return false;
}

// A message the cashier can understand.
inline Check understandable(const QString &shown) {
    const QString text = shown.trimmed();
    if (text.isEmpty()) return Check::fail(QStringLiteral("no message shown"));
    static const QRegularExpression rawKey(QStringLiteral("^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+$"));
    const AppLocalizations &table = AppLocalizations::of();
    if (rawKey.match(text).hasMatch() || (table.contains(text) && table.find(text) != text))
        return Check::fail(QStringLiteral("a raw translation key is shown: \"%1\"").arg(text));
    if (inLanguageTable(text)) return {};
    QString rest = text;
    const QString syncError = QStringLiteral("Sync error: ");
    if (rest.startsWith(syncError)) rest = rest.mid(syncError.size());
    for (const QRegularExpression &fixed : fixedTexts())
        if (fixed.match(rest).hasMatch()) return {};
    if (rest != text && inLanguageTable(rest)) return {};
    return Check::fail(QStringLiteral("\"%1\" is neither a text of the language \"%2\" nor a fixed server message")
                           .arg(text, table.languageCode()));
}

// The last message the watch saw, understandable.
inline Check messageShown(MessageWatch &watch) {
    const QStringList seen = watch.texts();
    if (seen.isEmpty()) return Check::fail(QStringLiteral("no message was shown"));
    return understandable(seen.last());
}

// ---- What the cashier typed ---------------------------------------------------

struct Typed {
    QPointer<QLineEdit> field;
    QString text;
};
inline Check typedKept(const QList<Typed> &typed) {
    for (const Typed &t : typed) {
        if (!t.field) return Check::fail(QStringLiteral("a field the cashier typed into is gone (\"%1\")").arg(t.text));
        if (t.field->text() != t.text)
            return Check::fail(QStringLiteral("field %1 shows \"%2\", the cashier typed \"%3\"")
                                   .arg(t.field->objectName(), t.field->text(), t.text));
    }
    return {};
}

// ---- What is stored -------------------------------------------------------------

// The local data of one user, read from the user's file through a connection
// of the test's own.
struct Snapshot {
    struct Sale {
        qint64 id = 0;
        QString invoiceNo;
        bool synced = false;
        QVariant transactionId;
        int lines = 0;
        int payments = 0;
        double linesTotal = 0;  // sum of quantity x unit price of its lines
        double paid = 0;        // sum of its payment amounts
    };

    bool exists = false;
    QMap<QString, qint64> counts;         // the catalogue tables and "contact"
    QMap<QString, QStringList> settings;  // "key" or "key#keyId" -> values, oldest first
    QList<Sale> sales;

    // Settings that change with every sign-in.
    static QStringList volatileKeys() { return {QStringLiteral("token"), QStringLiteral("product_last_sync")}; }
    static QStringList countedTables() {
        return {QStringLiteral("variations"), QStringLiteral("variations_location_details"),
                QStringLiteral("product_locations"), QStringLiteral("contact")};
    }

    int unsynced() const {
        int n = 0;
        for (const Sale &s : sales) n += s.synced ? 0 : 1;
        return n;
    }

    static Snapshot of(int userId) {
        Snapshot out;
        const QString path = DbProvider::filePath(userId);
        if (!QFileInfo::exists(path)) return out;
        const QString name = QStringLiteral("fault-matrix-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            if (db.open()) {
                out.exists = true;
                QSqlQuery q(db);
                for (const QString &table : countedTables())
                    if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next())
                        out.counts[table] = q.value(0).toLongLong();
                if (q.exec(QStringLiteral("SELECT key, keyId, value FROM system ORDER BY id"))) {
                    while (q.next()) {
                        const QString key = q.value(0).toString();
                        if (volatileKeys().contains(key)) continue;
                        const QString slot = q.value(1).isNull() ? key : key + "#" + q.value(1).toString();
                        out.settings[slot] << q.value(2).toString();
                    }
                }
                if (q.exec(QStringLiteral(
                        "SELECT s.id, s.invoice_no, s.is_synced, s.transaction_id,"
                        " (SELECT count(*) FROM sell_lines l WHERE l.sell_id = s.id),"
                        " (SELECT count(*) FROM sell_payments p WHERE p.sell_id = s.id),"
                        " (SELECT total(l.quantity * l.unit_price) FROM sell_lines l WHERE l.sell_id = s.id),"
                        " (SELECT total(p.amount) FROM sell_payments p WHERE p.sell_id = s.id)"
                        " FROM sell s ORDER BY s.id"))) {
                    while (q.next()) {
                        Sale s;
                        s.id = q.value(0).toLongLong();
                        s.invoiceNo = q.value(1).toString();
                        s.synced = q.value(2).toInt() == 1;
                        s.transactionId = q.value(3);
                        s.lines = q.value(4).toInt();
                        s.payments = q.value(5).toInt();
                        s.linesTotal = q.value(6).toDouble();
                        s.paid = q.value(7).toDouble();
                        out.sales << s;
                    }
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }
};

// Every sale of before is still in the tables, with its lines and payments
// (one that got synced meanwhile still counts). `lost` gets the number missing.
inline Check salesKept(const Snapshot &before, const Snapshot &after, int *lost = nullptr) {
    QStringList missing;
    for (const Snapshot::Sale &s : before.sales) {
        const Snapshot::Sale *now = nullptr;
        for (const Snapshot::Sale &a : after.sales)
            if (a.invoiceNo == s.invoiceNo) now = &a;
        if (!now) {
            missing << QStringLiteral("%1 gone").arg(s.invoiceNo);
            continue;
        }
        if (now->lines != s.lines || now->payments != s.payments || !qFuzzyCompare(1 + now->linesTotal, 1 + s.linesTotal) ||
            !qFuzzyCompare(1 + now->paid, 1 + s.paid))
            missing << QStringLiteral("%1 changed (%2 lines, %3 payments; before %4, %5)")
                           .arg(s.invoiceNo)
                           .arg(now->lines)
                           .arg(now->payments)
                           .arg(s.lines)
                           .arg(s.payments);
    }
    if (lost) *lost += int(missing.size());
    if (missing.isEmpty()) return {};
    return Check::fail(QStringLiteral("local sales lost: ") + missing.join("; "));
}

// The catalogue tables and the customers hold as many rows as before (a
// table that was empty before may have been filled). After a road whose
// downloads ran (the manual sync), a table may hold more, never fewer.
inline Check catalogueKept(const Snapshot &before, const Snapshot &after, bool downloaded = false) {
    QStringList wrong;
    for (auto it = before.counts.cbegin(); it != before.counts.cend(); ++it)
        if (it.value() > 0 && (downloaded ? after.counts.value(it.key(), -1) < it.value()
                                          : after.counts.value(it.key(), -1) != it.value()))
            wrong << QStringLiteral("%1: %2 rows, before %3").arg(it.key()).arg(after.counts.value(it.key(), -1)).arg(it.value());
    if (wrong.isEmpty()) return {};
    return Check::fail(QStringLiteral("catalogue or customers changed: ") + wrong.join("; "));
}

// Every setting of before still holds its values (keys may have been added).
inline Check settingsKept(const Snapshot &before, const Snapshot &after) {
    QStringList wrong;
    for (auto it = before.settings.cbegin(); it != before.settings.cend(); ++it)
        if (after.settings.value(it.key()) != it.value())
            wrong << QStringLiteral("%1 (%2 rows, before %3)")
                         .arg(it.key())
                         .arg(after.settings.value(it.key()).size())
                         .arg(it.value().size());
    if (wrong.isEmpty()) return {};
    return Check::fail(QStringLiteral("settings lost or changed: ") + wrong.join("; "));
}

// ---- The server's sales -------------------------------------------------------------

// How many sales the back end holds per invoice number.
inline QMap<QString, int> serverInvoices() {
    QMap<QString, int> out;
    const Json &sells = TestEnv::backend().data("sells");
    if (!sells.is_array()) return out;
    for (const Json &s : sells) {
        const Json no = backend::member(s, "invoice_no");
        out[no.is_string() ? QString::fromStdString(no.get<std::string>()) : QString::fromStdString(no.dump())] += 1;
    }
    return out;
}

// After the faults were cleared and the next sync has run: every sale of
// `before` that waited for upload is on the server exactly once, no sale is
// there twice, and the server holds `serverBefore` plus those sales.
// `doubled` gets the number of extra copies.
inline Check noSaleDoubled(const Snapshot &before, int serverBefore, int *doubled = nullptr) {
    const QMap<QString, int> held = serverInvoices();
    QStringList wrong;
    int extra = 0;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() > 1) {
            extra += it.value() - 1;
            wrong << QStringLiteral("%1 held %2 times (%3 POSTs)")
                         .arg(it.key())
                         .arg(it.value())
                         .arg(TestEnv::backend().count("POST", "/connector/api/sell"));
        }
    for (const Snapshot::Sale &s : before.sales)
        if (!s.synced && held.value(s.invoiceNo) == 0) wrong << QStringLiteral("%1 never reached the server").arg(s.invoiceNo);
    const int expected = serverBefore + before.unsynced();
    if (TestEnv::backend().saleCount() != expected)
        wrong << QStringLiteral("the server holds %1 sales, expected %2").arg(TestEnv::backend().saleCount()).arg(expected);
    if (doubled) *doubled += extra;
    if (wrong.isEmpty()) return {};
    return Check::fail(QStringLiteral("server sales wrong: ") + wrong.join("; "));
}

// Every synced local sale of the snapshot matches its server sale: as many
// lines with the same sum of quantity x unit price, and the same sum of
// payments (change returns left out on both sides).
inline Check serverMatchesLocal(const Snapshot &local) {
    auto number = [](const Json &v) {
        if (v.is_number()) return v.get<double>();
        if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
        return 0.0;
    };
    QStringList wrong;
    const Json &sells = TestEnv::backend().data("sells");
    for (const Snapshot::Sale &s : local.sales) {
        if (!s.synced) continue;
        const Json *server = nullptr;
        if (sells.is_array())
            for (const Json &candidate : sells)
                if (backend::member(candidate, "id").is_number() &&
                    candidate["id"].get<qint64>() == s.transactionId.toLongLong())
                    server = &candidate;
        if (!server) {
            wrong << QStringLiteral("%1: no server sale %2").arg(s.invoiceNo, s.transactionId.toString());
            continue;
        }
        int lines = 0;
        double linesTotal = 0, paid = 0;
        for (const Json &l : backend::member(*server, "sell_lines")) {
            ++lines;
            linesTotal += number(backend::member(l, "quantity")) * number(backend::member(l, "unit_price"));
        }
        for (const Json &p : backend::member(*server, "payment_lines"))
            if (number(backend::member(p, "is_return")) != 1) paid += number(backend::member(p, "amount"));
        if (lines != s.lines || qAbs(linesTotal - s.linesTotal) > 0.005 || qAbs(paid - s.paid) > 0.005)
            wrong << QStringLiteral("%1: server %2 lines, %3, paid %4; local %5 lines, %6, paid %7")
                         .arg(s.invoiceNo)
                         .arg(lines)
                         .arg(linesTotal)
                         .arg(paid)
                         .arg(s.lines)
                         .arg(s.linesTotal)
                         .arg(s.paid);
    }
    if (wrong.isEmpty()) return {};
    return Check::fail(QStringLiteral("server sales differ from the local ones: ") + wrong.join("; "));
}

// ---- The figures -----------------------------------------------------------------------

// The pairs one test tried and the sales it saw saved, lost and doubled; the
// test prints line() at its end (cleanupTestCase).
struct Tally {
    explicit Tally(QString roadName) : road(std::move(roadName)) {}
    QString road;
    QSet<QString> calls;
    QSet<QString> faultNames;
    int pairs = 0;
    int saved = 0;
    int lost = 0;
    int doubled = 0;

    void tried(const Call &call, const Fault &fault) {
        calls.insert(call.name);
        faultNames.insert(fault.name);
        ++pairs;
    }
    QString line() const {
        return QStringLiteral("fault matrix: %1: %2 calls x %3 faults = %4 pairs; sales saved %5, lost %6, doubled %7")
            .arg(road)
            .arg(calls.size())
            .arg(faultNames.size())
            .arg(pairs)
            .arg(saved)
            .arg(lost)
            .arg(doubled);
    }
    void print() const { qInfo().noquote() << line(); }
};

}  // namespace faultmatrix

// ---- A form left open on purpose --------------------------------------------------

namespace faultmatrix {

// As settle(), for a screen that keeps the form the cashier is working in
// open after a send that did not go through (a dialog with what was typed,
// modal or over the dimmed window): that form may stay up, nothing else may.
inline Check settleAround(QWidget *form, const std::function<bool()> &idle = {}, int waitMs = 20000) {
    auto others = [form] {
        QStringList up = busyThings();
        if (!form) return up;
        const QString kind = QString::fromLatin1(form->metaObject()->className());
        if (QApplication::activeModalWidget() == form) up.removeAll(QStringLiteral("modal %1").arg(kind));
        up.removeAll(QStringLiteral("dialog %1").arg(kind));
        return up;
    };
    const bool done = QTest::qWaitFor([&] { return (!idle || idle()) && others().isEmpty(); }, waitMs);
    if (done) return {};
    QString why = others().join(", ");
    if (idle && !idle()) why = QStringLiteral("the screen's work never ended; ") + why;
    return Check::fail(QStringLiteral("not settled after %1 ms: %2").arg(waitMs).arg(why));
}

}  // namespace faultmatrix

// ---- One try under a fault ---------------------------------------------------------------

#include <QDateTime>
#include <QUrlQuery>

namespace faultmatrix {

// The fault answers later than the client waits.
inline bool answersLate(const Fault &fault) { return fault.override.delayMs > 0; }

// When the newest request of the call reached the back end (its request
// log; ms since the epoch, 0 when none did). A call's query items narrow it.
inline qint64 lastRequestAt(const Call &call) {
    const QString path = call.path.section(QLatin1Char('?'), 0, 0);
    const QUrlQuery query(call.path.section(QLatin1Char('?'), 1));
    qint64 at = 0;
    for (const backend::Request &r : TestEnv::backend().log()) {
        if (r.method != call.method || r.path != path) continue;
        bool fits = true;
        for (const auto &[key, value] : query.queryItems()) fits = fits && r.queryItems.queryItemValue(key) == value;
        if (fits) at = std::max(at, r.at);
    }
    return at;
}

// Waits until `ms` have passed since the newest request of the call reached
// the back end.
inline void waitSinceLastRequest(const Call &call, qint64 ms) {
    (void)TestEnv::waitPast(lastRequestAt(call) + ms);
}

// The faults cleared, and what a late answer still held back at the back
// end gone out: it is due at the request's arrival plus the fault's delay
// (a coarse timer, up to 5 % later). The user then tries again on a quiet
// server.
inline void clearFaults(const Call &call, const Fault &fault) {
    TestEnv::backend().clearOverrides();
    if (answersLate(fault)) waitSinceLastRequest(call, fault.override.delayMs + fault.override.delayMs / 20 + 100);
}

// One try of the pair's call as the user makes it: the fault armed, the
// user's action, the screen settled (`around`, a form the user works in,
// may stay open) and the user told. The road then checks what the failure
// must leave, clears the faults (clearFaults) and goes on as the message
// says.
struct Try {
    std::function<bool()> act{};       // the action that makes the call (none: made before, e.g. a screen opened)
    std::function<bool()> idle{};      // the screen's own work has ended (none: nothing up on screen is enough)
    QPointer<QWidget> around{};        // a form that may stay open
    std::function<QString()> shown{};  // a message the screen shows in itself (an error line), besides the toasts
    bool told = true;                // a message must be shown
};
inline Check underFault(const Call &call, const Fault &fault, MessageWatch &watch, const Try &t) {
    arm(call, fault);
    if (t.act && !t.act()) return Check::fail(QStringLiteral("the action that makes the call could not be made"));
    FM_CHECK_RETURN(t.around ? settleAround(t.around, t.idle) : settle(t.idle));
    if (t.shown) watch.note(t.shown());
    if (!t.told) return {};
    FM_CHECK_RETURN(messageShown(watch));
    qInfo().noquote() << "shown:" << watch.last();
    return {};
}

}  // namespace faultmatrix

// ---- Paged lists ----------------------------------------------------------------------

#include "helpers/paged_loader.h"
#include "screen_driver.h"
#include "ui/load_more_row.h"
#include <QAbstractItemView>
#include <QPushButton>

namespace faultmatrix {

// A later page under the pair's fault: once the first page (`firstRows`
// rows) is in and the screen settled, the fault is armed and the view
// scrolled to its end, until that read has started. Messages of before are
// forgotten.
inline Check armLaterPage(const Call &call, const Fault &fault, PagedLoader *list, QAbstractItemView *view,
                          MessageWatch &watch, int firstRows = 10) {
    if (!QTest::qWaitFor([&] { return list->count() == firstRows && !list->isLoading(); }, 5000))
        return Check::fail(QStringLiteral("the first page never came (%1 rows)").arg(list->count()));
    FM_CHECK_RETURN(settle());
    watch.clear();
    const int reads = list->readsStarted();
    arm(call, fault);
    ScreenDriver::scrollToEnd(view);
    if (!QTest::qWaitFor([&] { return list->readsStarted() > reads; }, 5000))
        return Check::fail(QStringLiteral("scrolling to the end read nothing"));
    return {};
}

// One step on toward a list's end, as the user takes it: after a failed
// later page the end row's "retry" (scrolling does not ask again), else a
// scroll to the end.
inline void askOn(PagedLoader *list, QAbstractItemView *view) {
    if (list->hasFailed())
        for (LoadMoreRow *row : view->window()->findChildren<LoadMoreRow *>())
            if (row->retryButton()->isVisible()) {
                ScreenDriver::click(row->retryButton());
                return;
            }
    ScreenDriver::scrollToEnd(view);
}

// A page read under a fault has ended: the screen settled and the user was told.
inline Check pageFailureShown(PagedLoader *list, MessageWatch &watch) {
    FM_CHECK_RETURN(settle([&] { return !list->isLoading(); }));
    // A first page's failure is told by the screen's failed view.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (ScreenFrame *frame : top->findChildren<ScreenFrame *>())
            if (frame->isVisible() && frame->shownPage() == QLatin1String("failed"))
                watch.note(frame->failedView()->reasonLabel()->text());
    FM_CHECK_RETURN(messageShown(watch));
    qInfo().noquote() << "shown:" << watch.last();
    return {};
}

}  // namespace faultmatrix

// ---- Back-office writes made exactly once ---------------------------------------------

#include "config.h"
#include "helpers/backoffice_write.h"
#include "models/database.h"
#include "models/sell.h"
#include "states/expense_state.h"
#include "ui/confirm_dialog.h"
#include "ui/unsettled_write_choice.h"
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace faultmatrix {

// A fault that leaves the client without an answer (dropped, or later than
// its time-out): nothing is sent again for the grace period after it.
inline bool noAnswer(const Override &o) { return o.drop || o.delayMs > 0; }
inline bool noAnswer(const Fault &fault) { return noAnswer(fault.override); }
// The second press of a pair after such a fault comes once the grace period
// (from the send: the write's newest request in the back end's log) is
// over; sooner it is told that the write waits for a check and nothing is
// sent.
inline void waitPastGrace(const Call &call, const Override &o) {
    if (noAnswer(o)) waitSinceLastRequest(call, Sell::gracePeriodMs() + 100);
}
inline void waitPastGrace(const Call &call, const Fault &fault) { waitPastGrace(call, fault.override); }

// One way an answer is lost after the server made the record (or, for a
// refused connection, before anything reached it), on one kind of server.
struct OnceCase {
    QString name;
    Override override;
    bool pressAtOnce = false;  // a second press at once, while the server is still at work
    bool restart = false;      // the screen closed and the program started again before the next press
    // A second press once the grace period is over while the server is
    // still at work (it takes longer than twice the time-out).
    bool pressAfterGrace = false;
    bool refusedConnection = false;  // the first press finds no server listening: nothing reaches it
    // The server makes the first send only after its working time is over,
    // once the press after it has sent the write again.
    bool slowerThanWork = false;
    backend::TestBackend::Kind server;  // the kind of server
};

// The kinds of server a write's exactly-once rows run against: every list
// and the client's reference kept; without the lists of expenses and of a
// contact's payments (405); one that writes its own "ref_no".
struct ServerKind {
    QString name;
    backend::TestBackend::Kind kind;
};
inline QList<ServerKind> serverKinds() {
    backend::TestBackend::Kind noLists;
    noLists.extraLists = false;
    backend::TestBackend::Kind ownRef;
    ownRef.keepsRefNo = false;
    return {{"every list", {}}, {"no expense or payment list", noLists}, {"own ref_no", ownRef}};
}
inline QList<ServerKind> fullServerOnly() { return {serverKinds().first()}; }

// How long the server may still be at work on a send without an answer in
// these rows: past the slowest case's answer (twice the time-out and more).
inline constexpr int onceWorkMs = 2 * timeoutMs + lateByMs + 500;

inline QList<OnceCase> onceCases(const QList<ServerKind> &kinds) {
    QList<OnceCase> list;
    Override lost;
    lost.applyFirst = true;
    lost.drop = true;
    Override failed;
    failed.applyFirst = true;
    failed.status = 500;
    failed.body = Override::Body::Json;
    failed.json = Json{{"message", "Server Error"}};
    Override slow;
    slow.applyLate = true;
    slow.delayMs = timeoutMs + lateByMs;
    Override slower;
    slower.applyLate = true;
    slower.delayMs = 2 * timeoutMs + lateByMs;
    for (const ServerKind &k : kinds) {
        auto add = [&](QString name, const Override &o) {
            OnceCase c;
            c.name = name + QStringLiteral(" (") + k.name + QLatin1Char(')');
            c.override = o;
            c.server = k.kind;
            list.push_back(c);
            return &list.back();
        };
        add("lost reply", lost);
        add("500 after the server applied it", failed);
        add("slower than the time-out, second press at once", slow)->pressAtOnce = true;
        add("slower than the time-out, second press after the server finished", slow);
        add("slower than twice the time-out, second press while it works", slower)->pressAfterGrace = true;
        add("lost reply, program restarted", lost)->restart = true;
        add("refused connection", Override{})->refusedConnection = true;
        // Where a lookup can tell (the list is there), past the working time.
        if (k.kind.extraLists) add("slower than the working time", Override{})->slowerThanWork = true;
    }
    return list;
}

}  // namespace faultmatrix

Q_DECLARE_METATYPE(faultmatrix::OnceCase)

namespace faultmatrix {

// The _data table of the exactly-once rows: columns "call" and "once", one
// row "<call> / <case>" per write and case.
// The writes whose back end the kinds of server change (the expense, the
// contact payment, the purchase: their lists or their "ref_no") run against
// every kind; the others against the full server.
inline QList<ServerKind> kindsFor(const Call &call) {
    for (const char *path : {"/expense", "/contactapi-payment", "/purchases"})
        if (call.path.endsWith(QLatin1String(path))) return serverKinds();
    return fullServerOnly();
}
inline void addOnceTable(const QList<Call> &calls) {
    QTest::addColumn<Call>("call");
    QTest::addColumn<OnceCase>("once");
    for (const Call &call : calls)
        for (const OnceCase &c : onceCases(kindsFor(call)))
            QTest::addRow("%s / %s", qPrintable(call.name), qPrintable(c.name)) << call << c;
}

// The _data of a road's "once" test: the rows of its writes, or one row the
// test skips when the road has none.
inline void addOnceRows(const QList<Call> &calls) {
    if (!calls.isEmpty()) return addOnceTable(calls);
    QTest::addColumn<Call>("call");
    QTest::addColumn<OnceCase>("once");
    QTest::newRow("no write on this road") << Call{} << OnceCase{};
}

// What a road gives for one write: its form, opened and filled the same way
// each time, its submit, and the write's records at the back end.
struct OnceRoad {
    std::function<bool()> open;     // opens the form and fills it
    std::function<void()> press;    // presses the form's submit
    std::function<bool()> idle;     // the press's work has ended
    std::function<bool()> done;     // the write was confirmed: the form closed
    std::function<int()> records;   // the write's records at the back end
    std::function<void()> restart;  // the screen closed, the program started again (the user's file stays)
    std::function<QString()> shown;   // a message the form shows in itself (none: toasts only)
    // The form opened again offers the write that waits for its check:
    // filled as typed, its submit "check with the server" (none: the road's
    // screen does not offer it; open() fills the form again).
    std::function<bool()> offered;
    // The write changes a record the server has (an update): sent twice it
    // is still one, and nothing says the server may hold two.
    bool changesOne = false;
};

// The path whose request lets the back end finish the sends it holds back in
// the "slower than the working time" rows (no route: answered 404).
inline const QString kFinishHeldSends = QStringLiteral("/test/finish-held-sends");
inline bool finishHeldSends() {
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(TestEnv::backend().baseUrl() + kFinishHeldSends)));
    const bool answered = QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000);
    reply->deleteLater();
    return answered;
}

// A server slower than the client's working time: the first send gets no
// answer and the server is still at it when the working time is over; the
// press then finds nothing, sends the write again and the server confirms
// it. The form closes, and the user is told that the server may hold two
// ("write_sent_late"), never plain success alone; the first send then lands
// too: two records, as the user was told. A change of a record the server
// has stays one record, and nothing is said of two.
inline Check sentAgainAfterWork(const Call &call, OnceRoad &road, MessageWatch &watch,
                                const std::function<bool()> &pressed, const std::function<int()> &posts) {
    const int records = road.records();
    const int sent = posts();
    Override slowest;
    slowest.finishAfterPath = kFinishHeldSends;
    slowest.finishAfterCount = 1;
    slowest.times = 1;
    TestEnv::backend().setOverride(call.method, call.path, slowest);
    if (!pressed()) return Check::fail(QStringLiteral("the first press never ended"));
    if (road.done()) return Check::fail(QStringLiteral("the form closed although the write was not confirmed"));
    FM_CHECK_RETURN(messageShown(watch));
    qInfo().noquote() << "shown:" << watch.last();
    watch.clear();
    // Pressed again once the working time is over (a press told to wait
    // comes again).
    for (int i = 0; i < 3 && !road.done(); ++i) {
        waitSinceLastRequest(call, onceWorkMs + 100);
        if (!pressed()) return Check::fail(QStringLiteral("a press never ended"));
    }
    if (!road.done()) return Check::fail(QStringLiteral("never confirmed; last shown: \"%1\"").arg(watch.last()));
    if (posts() != sent + 2) return Check::fail(QStringLiteral("%1 requests of the write, expected 2").arg(posts() - sent));
    const QStringList late{translate(QStringLiteral("write_sent_late")), ExpenseState::text(QStringLiteral("write_sent_late"))};
    // Told alone or beside the screen's own success text.
    auto toldLate = [&] {
        const QStringList texts = watch.texts();
        return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(late[0]) || t.contains(late[1]); });
    };
    if (!road.changesOne && !QTest::qWaitFor(toldLate, 10000))
        return Check::fail(QStringLiteral("sent again after the working time, and told only: %1").arg(watch.texts().join(" | ")));
    qInfo().noquote() << "told:" << watch.texts().join(" | ");
    if (!finishHeldSends()) return Check::fail(QStringLiteral("the back end could not be told to finish the first send"));
    const int expected = road.changesOne ? 1 : 2;
    if (!QTest::qWaitFor([&] { return road.records() == records + expected; }, 10000))
        return Check::fail(QStringLiteral("%1 records at the back end, expected %2").arg(road.records() - records).arg(expected));
    if (road.changesOne && toldLate()) return Check::fail(QStringLiteral("a change sent twice was told as two records"));
    return {};
}

// The write under one case: the form keeps what was typed and tells the
// user; the server makes the record; the next presses (after a restart, for
// that case) find it: one record at the back end, one request of the write,
// and the form closes as for a confirmed write. Where no lookup can tell
// (the server has no list of them), the user is asked instead, once the
// server can no longer be at work: the question says when it was sent and
// what each answer risks; "Drop it" leaves the one record and the form as
// it was. A send that reached no server is sent at once by the next press.
inline Check exactlyOnce(const Call &call, const OnceCase &c, OnceRoad &road, MessageWatch &watch) {
    Sell::setGracePeriodMs(-1);  // twice the time-out, as in use (the test set-up has none)
    Sell::setServerWorkMs(onceWorkMs);
    TestEnv::backend().setKind(c.server);
    if (!road.open()) return Check::fail(QStringLiteral("the form could not be opened and filled"));
    const int records = road.records();
    auto posts = [&call] { return TestEnv::backend().count(call.method, call.path); };
    const int sent = posts();
    auto choice = [] {
        ConfirmDialog *d = UnsettledWriteChoice::current();
        return d && d->isVisible() ? d : nullptr;
    };
    auto pressed = [&] {
        if (road.done()) return true;
        road.press();
        const bool ended = QTest::qWaitFor(
            [&] { return road.done() || choice() || (road.idle() && BackOfficeWrite::inFlight() == 0); }, 15000);
        // What the press's end queued (the form closing onto the screen beneath) runs now.
        QCoreApplication::processEvents();
        if (road.shown && !road.done() && !choice()) watch.note(road.shown());
        return ended;
    };
    if (c.slowerThanWork) return sentAgainAfterWork(call, road, watch, pressed, posts);
    if (c.refusedConnection) {
        // Nothing listens where the server was: the send reaches nothing.
        auto &b = TestEnv::backend();
        Config::set(QStringLiteral("http://127.0.0.1:9"), b.options().clientId, b.options().clientSecret);
        const bool ended = pressed();
        Config::set(b.baseUrl(), b.options().clientId, b.options().clientSecret);
        if (!ended) return Check::fail(QStringLiteral("the press without a server never ended"));
        if (road.done()) return Check::fail(QStringLiteral("the form closed although nothing reached the server"));
        FM_CHECK_RETURN(messageShown(watch));
        qInfo().noquote() << "shown:" << watch.last();
        if (road.records() != records || posts() != sent) return Check::fail(QStringLiteral("the server got something"));
        // The next press sends it at once: no grace, no lookup to wait for.
        if (!pressed() || !road.done())
            return Check::fail(QStringLiteral("the next press did not send it; shown: \"%1\"").arg(watch.last()));
        if (road.records() != records + 1 || posts() != sent + 1)
            return Check::fail(QStringLiteral("%1 records, %2 requests of the write, expected 1 and 1")
                                   .arg(road.records() - records)
                                   .arg(posts() - sent));
        return {};
    }
    TestEnv::backend().setOverride(call.method, call.path, c.override);
    if (!pressed()) return Check::fail(QStringLiteral("the first press never ended"));
    if (road.done()) return Check::fail(QStringLiteral("the form closed although the write was not confirmed"));
    FM_CHECK_RETURN(messageShown(watch));
    qInfo().noquote() << "shown:" << watch.last();
    auto pressWhileAtWork = [&](const char *when) -> Check {
        watch.clear();
        if (!pressed()) return Check::fail(QStringLiteral("the second press never ended"));
        if (posts() != sent + 1)
            return Check::fail(QStringLiteral("sent again while the server was still at work (%1 requests)").arg(posts() - sent));
        if (road.done() || choice()) return Check::fail(QStringLiteral("settled before the server had it"));
        FM_CHECK_RETURN(messageShown(watch));
        qInfo().noquote() << when << watch.last();
        return {};
    };
    if (c.pressAtOnce) FM_CHECK_RETURN(pressWhileAtWork("shown at once:"));
    if (c.pressAfterGrace) {
        waitSinceLastRequest(call, Sell::gracePeriodMs() + 100);
        FM_CHECK_RETURN(pressWhileAtWork("shown after the grace period:"));
    }
    if (!QTest::qWaitFor([&] { return road.records() == records + 1; }, 10000))
        return Check::fail(QStringLiteral("the back end never made the record"));
    TestEnv::backend().clearOverrides();
    if (c.restart) {
        road.restart();
        DbProvider::closeDatabase();
        if (!road.open()) return Check::fail(QStringLiteral("the form could not be opened again after the restart"));
        if (road.offered && !road.offered())
            return Check::fail(QStringLiteral("the form opened after the restart does not offer the write that waits for its check"));
    }
    // The next press once the grace period of a send without an answer is
    // over (a press at once is the case above): it looks the write up. A
    // press that is told to wait comes again once the server's working time
    // is over.
    for (int i = 0; i < 3 && !road.done() && !choice(); ++i) {
        if (noAnswer(c.override)) waitSinceLastRequest(call, (i == 0 ? Sell::gracePeriodMs() : onceWorkMs) + 100);
        if (!pressed()) return Check::fail(QStringLiteral("a press never ended"));
    }
    if (ConfirmDialog *question = choice()) {
        // No list can tell: the user decides, told when it was sent.
        const QString text = question->findChild<QLabel *>(QStringLiteral("confirmText"))->text();
        qInfo().noquote() << "asked:" << text.simplified();
        if (TestEnv::backend().kind().extraLists)
            return Check::fail(QStringLiteral("the user was asked although the server's list can tell"));
        if (!text.contains(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"))) ||
            question->noButton()->text() != translate(QStringLiteral("write_drop")) ||
            question->yesButton()->text() != translate(QStringLiteral("write_send_again")))
            return Check::fail(QStringLiteral("the question does not say when it was sent and what each answer does"));
        watch.clear();
        ScreenDriver::click(question->noButton());
        if (!QTest::qWaitFor([&] { return !choice() && road.idle() && BackOfficeWrite::inFlight() == 0; }, 10000))
            return Check::fail(QStringLiteral("the press never ended after the answer"));
        if (road.done()) return Check::fail(QStringLiteral("a dropped write closed the form as if confirmed"));
        FM_CHECK_RETURN(messageShown(watch));
        if (watch.last() != translate(QStringLiteral("write_dropped")) && watch.last() != ExpenseState::text(QStringLiteral("write_dropped")))
            return Check::fail(QStringLiteral("after \"Drop it\" the form says \"%1\"").arg(watch.last()));
    } else if (!road.done()) {
        return Check::fail(QStringLiteral("never confirmed; last shown: \"%1\"").arg(watch.last()));
    }
    if (road.records() != records + 1)
        return Check::fail(QStringLiteral("%1 records at the back end, expected %2").arg(road.records()).arg(records + 1));
    if (posts() != sent + 1) return Check::fail(QStringLiteral("%1 requests of the write, expected 1").arg(posts() - sent));
    return {};
}

}  // namespace faultmatrix
