#pragma once
// A shop day over the test back end: several tills, each a worker process
// over the core library (tests/helpers/sale_worker.cpp, mode "day") with a
// user file of its own, sell, edit and void while the day's events happen to
// them: fault spells on one till's connection, kill -9s, a till copied from
// another after it sold, a till whose clock is put back, two tills of one
// user. At closing every till syncs until nothing waits (bounded), and the
// books are checked from the back end's own sales store against the tills'
// files: every sale of a till once on the server, each total and each till's
// cash to the smallest unit of the currency, every sale paid in full at the
// till paid on the server, nothing waiting that the cashier was not told of.
//
// Used by the default suite's short day (core.shop_day) and by the longer
// day of the benchmarks (bench.shop_day), which prints the same table.
#include "apis/system.h"
#include "models/database.h"
#include "models/system.h"
#include "money.h"
#include "platform/documents.h"
#include "platform/token_protection.h"
#include "test_backend.h"
#include "test_env.h"
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace shopday {

using Rounding = backend::TestBackend::SalesRounding;

inline QString ruleName(Rounding r) {
    switch (r) {
    case Rounding::UnitWithTax: return QStringLiteral("unit with tax at 4");
    case Rounding::TotalOnly: return QStringLiteral("total only");
    case Rounding::WholeLines: return QStringLiteral("whole lines at 2");
    }
    return QStringLiteral("?");
}

// What a till's file holds at the end of the day, and what its closing told.
struct TillFile {
    int index = 0;
    QString file;            // the user's database file
    QStringList named;       // unsynced at closing, its number told to the cashier
    QStringList unnamed;     // unsynced at closing, nothing told
    // Voids whose server copy is still to be deleted, and updates that
    // settle a rounding still unclear, at closing: told, or not.
    QStringList otherNamed, otherUnnamed;
};

// One sale of a till's file.
struct TillSale {
    int till = 0;        // the till whose file holds it
    int madeAt = 0;      // the till that made it (its note): another one for a copied till's inherited sale
    int step = 0;
    QString invoice;
    QString kind;
    Money total;         // invoice_amount, at the currency precision
    Money cash;          // what the drawer kept (the note)
    Money due;           // what the customer still owes (the note)
    bool synced = false;
    std::optional<qint64> serverId;
    bool voidUnsettled = false;  // a delete of it was sent and its answer never came
};

// What the check found; every list names the sales (invoice numbers).
struct Verdict {
    int tills = 0, sales = 0, serverSales = 0, inherited = 0;
    int doubled = 0, lost = 0, extra = 0, totals = 0, unpaid = 0, cashTills = 0, claims = 0;
    int waitingNamed = 0, waitingUnnamed = 0;
    QStringList doubledInvoices, lostInvoices, extraInvoices, totalInvoices, unpaidInvoices, unnamedInvoices;
    QStringList cashTillsNamed;  // "till 3: drawer 3,685.00, server 3,600.00"
    QStringList broken;          // one line per guarantee that does not hold
    bool holds() const { return broken.isEmpty(); }
    QString text() const { return broken.join('\n'); }
};

namespace detail {
inline double numberOf(const backend::Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    return 0;
}

inline QString listed(const QStringList &items, int most = 6) {
    QStringList shown = items.mid(0, most);
    if (items.size() > most) shown << QStringLiteral("and %1 more").arg(items.size() - most);
    return shown.join(QStringLiteral(", "));
}

inline Money amountOf(const backend::Json &v, int decimals) {
    return Money::fromJson(v, decimals).value_or(Money::zero(decimals));
}

// The till's sales as its file holds them (read through a connection of
// the checker's own, with nothing else writing).
inline QList<TillSale> salesOf(const TillFile &till, int precision, QString *error) {
    QList<TillSale> out;
    const QString name = QStringLiteral("shop-day-check-%1").arg(till.index);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(till.file);
        if (!db.open()) {
            *error = QStringLiteral("till %1: %2 cannot be opened").arg(till.index).arg(till.file);
        } else {
            QSqlQuery q(db);
            static const QRegularExpression note(QStringLiteral("^day (\\d+)/(\\d+) (\\w+) cash (\\S+) due (\\S+)"));
            q.exec(QStringLiteral("SELECT invoice_no, invoice_amount, is_synced, transaction_id, staff_note, id FROM sell "
                                  "WHERE is_quotation = 0 ORDER BY id"));
            while (q.next()) {
                const QString text = q.value(4).toString();
                const auto m = note.match(text);
                if (!m.hasMatch()) {
                    if (text.startsWith(QLatin1String("day ")))
                        *error = QStringLiteral("till %1: a sale of the day without its figures: %2").arg(till.index).arg(text);
                    continue;  // not a sale of the day
                }
                TillSale s;
                s.till = till.index;
                s.madeAt = m.captured(1).toInt();
                s.step = m.captured(2).toInt();
                s.kind = m.captured(3);
                s.cash = Money::parse(m.captured(4), precision).value_or(Money::zero(precision));
                s.due = Money::parse(m.captured(5), precision).value_or(Money::zero(precision));
                s.invoice = q.value(0).toString();
                s.total = Money::fromDouble(q.value(1).toDouble(), precision);
                s.synced = q.value(2).toInt() == 1;
                if (!q.value(3).isNull()) s.serverId = q.value(3).toLongLong();
                QSqlQuery mark(db);
                mark.prepare(QStringLiteral("SELECT 1 FROM sell_send_pending WHERE sell_id = ? AND method = 'DELETE'"));
                mark.addBindValue(q.value(5));
                s.voidUnsettled = mark.exec() && mark.next();
                out << s;
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
}  // namespace detail

// The check: the back end's sales store (`serverSales`, its "sells" data)
// against the tills' files, at the currency precision.
inline Verdict check(const QList<TillFile> &tills, const backend::Json &serverSales, int precision) {
    using backend::Json;
    using backend::member;
    Verdict v;
    v.tills = int(tills.size());
    QStringList errors;
    std::map<QString, std::vector<const Json *>> onServer;  // invoice number -> server sales
    if (serverSales.is_array())
        for (const Json &s : serverSales) {
            if (detail::numberOf(member(s, "is_quotation")) == 1) continue;
            const Json no = member(s, "invoice_no");
            onServer[no.is_string() ? QString::fromStdString(no.get<std::string>()) : QString()].push_back(&s);
            ++v.serverSales;
        }
    auto serverCash = [&](const Json &s) {
        Money cash = Money::zero(4);
        for (const Json &p : member(s, "payment_lines")) {
            const bool back = detail::numberOf(member(p, "is_return")) == 1;
            if (!back && member(p, "method") != Json("cash")) continue;
            const Money amount = detail::amountOf(member(p, "amount"), 4);
            cash += back ? -amount : amount;
        }
        return cash;
    };

    std::map<int, Money> drawer, serverDrawer;
    std::map<QString, int> tillOfInvoice;  // the own sales' numbers
    QList<TillSale> own, inherited;
    std::set<QString> named, unnamed;
    for (const TillFile &t : tills) {
        for (const QString &n : t.named) named.insert(n);
        for (const QString &n : t.unnamed) unnamed.insert(n);
        QString error;
        for (const TillSale &s : detail::salesOf(t, precision, &error)) {
            if (s.madeAt == t.index) own << s;
            else inherited << s;  // came with a copied file: the till that made it answers for it
        }
        if (!error.isEmpty()) errors << error;
        drawer[t.index] = Money::zero(precision);
        serverDrawer[t.index] = Money::zero(precision);
    }
    v.sales = int(own.size());
    v.inherited = int(inherited.size());

    std::map<QString, QString> unsyncedWhere;  // invoice -> "till n"
    auto noteWaiting = [&](const TillSale &s) {
        if (s.synced) return;
        if (named.count(s.invoice)) ++v.waitingNamed;
        else {
            ++v.waitingUnnamed;
            v.unnamedInvoices << QStringLiteral("%1 (till %2)").arg(s.invoice).arg(s.till);
        }
    };
    for (const TillSale &s : own) {
        tillOfInvoice[s.invoice] = s.till;
        drawer[s.till] += s.cash;
        noteWaiting(s);
        const auto it = onServer.find(s.invoice);
        const int copies = it == onServer.end() ? 0 : int(it->second.size());
        if (copies == 0) {
            ++v.lost;
            v.lostInvoices << QStringLiteral("%1 (till %2, %3%4)")
                                  .arg(s.invoice)
                                  .arg(s.till)
                                  .arg(s.synced ? QStringLiteral("synced here as server sale %1%2")
                                                      .arg(s.serverId.value_or(0))
                                                      .arg(s.voidUnsettled ? QStringLiteral(", its void unsettled")
                                                                           : QString())
                                                : QStringLiteral("waits"))
                                  .arg(s.synced ? QString() : named.count(s.invoice) ? QStringLiteral(", named")
                                                                                    : QStringLiteral(", unnamed"));
            continue;
        }
        if (copies > 1) {
            v.doubled += copies - 1;
            QStringList ids;
            for (const Json *c : it->second) ids << QString::number(member(*c, "id").get<qint64>());
            v.doubledInvoices << QStringLiteral("%1 (till %2, %3 on the server: %4)")
                                     .arg(s.invoice)
                                     .arg(s.till)
                                     .arg(copies)
                                     .arg(ids.join(' '));
        }
        const Json &first = *it->second.front();
        for (const Json *c : it->second) serverDrawer[s.till] += serverCash(*c).roundedTo(precision);
        const Money serverTotal = detail::amountOf(member(first, "final_total"), 4).roundedTo(precision);
        if (serverTotal != s.total) {
            ++v.totals;
            v.totalInvoices << QStringLiteral("%1 (till %2, %3: till %4, server %5)")
                                   .arg(s.invoice)
                                   .arg(s.till)
                                   .arg(s.kind, s.total.format(), serverTotal.format());
        }
        const Json status = member(first, "payment_status");
        if (s.due.isZero() && status != Json("paid")) {
            ++v.unpaid;
            v.unpaidInvoices << QStringLiteral("%1 (till %2, %3: %4 on the server)")
                                    .arg(s.invoice)
                                    .arg(s.till)
                                    .arg(s.kind, QString::fromStdString(status.is_string() ? status.get<std::string>()
                                                                                           : status.dump()));
        }
        if (s.synced && s.serverId) {
            bool known = false;
            for (const Json *c : it->second) known = known || member(*c, "id") == Json(*s.serverId);
            if (!known) ++v.claims;
        }
    }
    for (const TillSale &s : inherited) noteWaiting(s);
    for (const TillFile &t : tills) {
        v.waitingNamed += int(t.otherNamed.size());
        v.waitingUnnamed += int(t.otherUnnamed.size());
        for (const QString &n : t.otherUnnamed) v.unnamedInvoices << QStringLiteral("%1, till %2").arg(n).arg(t.index);
    }
    // Server sales that no till's own sale accounts for: a sale voided at
    // its till, or a sale no till made.
    for (const auto &[invoice, sales] : onServer) {
        if (tillOfInvoice.count(invoice)) continue;
        for (const Json *s : sales) {
            ++v.extra;
            v.extraInvoices << QStringLiteral("%1 (server %2)").arg(invoice).arg(member(*s, "id").get<qint64>());
        }
    }
    for (const auto &[till, cash] : drawer) {
        if (serverDrawer[till] == cash) continue;
        ++v.cashTills;
        v.cashTillsNamed << QStringLiteral("till %1: drawer %2, server %3")
                                .arg(till)
                                .arg(cash.format(), serverDrawer[till].format());
    }

    for (const QString &e : errors) v.broken << QStringLiteral("files: ") + e;
    if (v.doubled)
        v.broken << QStringLiteral("doubled: %1 sale(s) more than once on the server: %2")
                        .arg(v.doubled)
                        .arg(detail::listed(v.doubledInvoices));
    if (v.lost)
        v.broken << QStringLiteral("lost: %1 sale(s) of the tills not on the server at closing: %2")
                        .arg(v.lost)
                        .arg(detail::listed(v.lostInvoices));
    if (v.extra)
        v.broken << QStringLiteral("extra: %1 server sale(s) that no till holds (voided there, or made by none): %2")
                        .arg(v.extra)
                        .arg(detail::listed(v.extraInvoices));
    if (v.totals)
        v.broken << QStringLiteral("totals: %1 sale(s) whose server total is not the till's: %2")
                        .arg(v.totals)
                        .arg(detail::listed(v.totalInvoices));
    if (v.unpaid)
        v.broken << QStringLiteral("paid: %1 sale(s) paid in full at the till and not paid on the server: %2")
                        .arg(v.unpaid)
                        .arg(detail::listed(v.unpaidInvoices));
    if (v.cashTills)
        v.broken << QStringLiteral("cash: %1 till(s) whose drawer is not the server's cash: %2")
                        .arg(v.cashTills)
                        .arg(detail::listed(v.cashTillsNamed));
    if (v.claims)
        v.broken << QStringLiteral("claims: %1 synced sale(s) pointing at a server sale of another number").arg(v.claims);
    if (v.waitingUnnamed)
        v.broken << QStringLiteral("unnamed: %1 sale(s) wait at closing and the cashier was not told which: %2")
                        .arg(v.waitingUnnamed)
                        .arg(detail::listed(v.unnamedInvoices));
    return v;
}

// The shape of a day.
struct DayPlan {
    int tills = 4;             // the first two share one user; a copy comes on top when `copy`
    int steps = 12;            // steps of each till (sales, payments of credit, voids)
    int kills = 2;             // kill -9s of a till, each restarted at once
    int spells = 2;            // fault spells on one till's connection
    bool copy = true;          // a till copied (its files) after it sold, both selling on
    bool clockStep = true;     // a till restarted with its clock 5 minutes back, later 2 minutes ahead
    int precision = 2;
    Rounding rounding = Rounding::UnitWithTax;
    int timeoutMs = 3000;      // the tills' transfer time-out
    int paceMs = 0;            // the tills' pause between steps
    qint64 closeBoundMs = 30000;
    qint64 dayBoundMs = 120000;
    quint32 seed = 1;
    QString worker;            // the worker program
    QString log;               // the workers' developer log
};

struct DayResult {
    Verdict verdict;
    QList<TillFile> files;
    QStringList events;   // what happened to which till
    QString error;        // the day itself could not be run
    int kills = 0, spells = 0, requests = 0, renewed = 0;
    qint64 ms = 0, closingMs = 0;
    double requestsPerSale() const { return verdict.sales ? double(requests) / verdict.sales : 0; }
};

inline QString tableHeader() {
    return QStringLiteral("| rule | precision | tills | sales | server sales | doubled | lost | extra | total differences "
                          "| not paid | cash differences (tills) | waiting named/unnamed | kills | spells | requests per sale "
                          "| time (s) |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|");
}

inline QString tableRow(const DayPlan &plan, const DayResult &r) {
    const Verdict &v = r.verdict;
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12/%13 | %14 | %15 | %16 | %17 |")
        .arg(ruleName(plan.rounding))
        .arg(plan.precision)
        .arg(v.tills)
        .arg(v.sales)
        .arg(v.serverSales)
        .arg(v.doubled)
        .arg(v.lost)
        .arg(v.extra)
        .arg(v.totals)
        .arg(v.unpaid)
        .arg(v.cashTills)
        .arg(v.waitingNamed)
        .arg(v.waitingUnnamed)
        .arg(r.kills)
        .arg(r.spells)
        .arg(r.requestsPerSale(), 0, 'f', 2)
        .arg(double(r.ms) / 1000.0, 0, 'f', 1);
}

// The same figures as one line of words, for a test's log: a table row of
// bare numbers between bars reads as one long run of digits.
inline QString summaryLine(const DayPlan &plan, const DayResult &r) {
    const Verdict &v = r.verdict;
    return QStringLiteral("%1, precision %2: tills %3, sales %4, server sales %5, doubled %6, lost %7, extra %8, "
                          "total differences %9, not paid %10, cash differences in %11 tills, waiting named %12 "
                          "unnamed %13, kills %14, spells %15, requests per sale %16, time %17 s")
        .arg(ruleName(plan.rounding))
        .arg(plan.precision)
        .arg(v.tills)
        .arg(v.sales)
        .arg(v.serverSales)
        .arg(v.doubled)
        .arg(v.lost)
        .arg(v.extra)
        .arg(v.totals)
        .arg(v.unpaid)
        .arg(v.cashTills)
        .arg(v.waitingNamed)
        .arg(v.waitingUnnamed)
        .arg(r.kills)
        .arg(r.spells)
        .arg(r.requestsPerSale(), 0, 'f', 2)
        .arg(double(r.ms) / 1000.0, 0, 'f', 1);
}

namespace detail {
struct Till {
    int index = 0, user = 0, copyOf = -1;
    QString root, token;
    qint64 clockOffsetMs = 0;
    std::unique_ptr<QProcess> process;
    QByteArray pending;  // output not yet read as lines
    int steps = 0;       // steps done (its last "step n")
    int sold = 0;        // "sold" lines seen since its start
    bool done = false;
    QStringList named, unnamed, otherNamed, otherUnnamed;
    bool closed = false;
    QString docs() const { return root + QStringLiteral("/Documents"); }
    QString file() const { return root + QStringLiteral("/DocumentsDudEder%1.db").arg(user); }
};

// A fault on one till's connection for a few requests of the sales road.
inline backend::Override spellOf(int kind, int timeoutMs, QString *what, QString *method, QString *path) {
    backend::Override o;
    *method = QStringLiteral("POST");
    *path = QStringLiteral("/connector/api/sell");
    switch (kind % 6) {
    case 0:
        o.drop = true;
        o.times = 3;
        *what = QStringLiteral("creates dropped before the server");
        break;
    case 1:
        o.applyFirst = true;
        o.drop = true;
        o.times = 2;
        *what = QStringLiteral("create replies lost after the server made the sale");
        break;
    case 2:
        o.applyFirst = true;
        o.status = 503;
        o.times = 2;
        *what = QStringLiteral("503 after the server made the sale");
        break;
    case 3:
        o.status = 500;
        o.body = backend::Override::Body::Json;
        o.json = backend::Json{{"message", "Server Error"}};
        o.times = 3;
        *method = QStringLiteral("*");
        *path = QStringLiteral("/connector/api/sell*");
        *what = QStringLiteral("500 on every request of the sales road");
        break;
    case 4:
        o.applyLate = true;
        o.delayMs = timeoutMs * 2;
        o.times = 1;
        *what = QStringLiteral("a create the server finishes after the till's time-out");
        break;
    default:
        o.delayMs = timeoutMs / 3;
        o.times = 6;
        *method = QStringLiteral("*");
        *path = QStringLiteral("/connector/api/sell*");
        *what = QStringLiteral("slow answers (a third of the time-out)");
        break;
    }
    return o;
}

inline bool copyFolder(const QString &from, const QString &to) {
    QDir().mkpath(to + QStringLiteral("/Documents"));
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(to + '/' + name);
        if (!QFile::copy(from + '/' + name, to + '/' + name)) return false;
    }
    return true;
}
}  // namespace detail

// Runs one day after the plan and checks it. The test back end
// (TestEnv::backend) serves the tills from this process, so the event loop
// runs throughout; every wait is on a till's own output or its end.
inline DayResult runDay(const DayPlan &plan) {
    using detail::Till;
    DayResult result;
    QElapsedTimer clock;
    clock.start();
    auto &server = TestEnv::backend();
    server.clearOverrides();
    server.clearLog();
    server.data(QStringLiteral("sells")) = backend::Json::array();
    server.setSalesRounding(plan.rounding);
    const int precisionBefore = Money::precision();
    Money::setPrecision(plan.precision);
    QRandomGenerator random(plan.seed);
    static int days = 0;
    const QString dayRoot = TestEnv::dir() + QStringLiteral("/shop-day-%1").arg(++days);
    const QString documentsBefore = Documents::path();

    // The tills' files: each signed in on its own (two of one user: two
    // sessions), with the back end's taxes.
    backend::Json demo;
    for (const backend::Json &u : server.data(QStringLiteral("users")))
        if (u.value("username", "") == "demo") demo = u["user"];
    std::vector<std::unique_ptr<Till>> tills;
    auto prepare = [&](int index, int user) -> bool {
        auto t = std::make_unique<Till>();
        t->index = index;
        t->user = user;
        t->root = dayRoot + QStringLiteral("/till%1").arg(index);
        QDir().mkpath(t->docs());
        backend::Json record = demo;
        record["id"] = user;
        if (user != 1) record["username"] = QStringLiteral("till%1").arg(index).toStdString();
        t->token = server.issueToken(record);
        DbProvider::closeDatabase();
        Documents::setOverride(t->docs());
        setCurrentUserId(user);
        System system;
        system.insertToken(t->token);
        system.insertUserDetails(record);
        QCoro::waitFor(Tax().get());
        const bool taxes = !System().get(QStringLiteral("tax")).empty();
        DbProvider::closeDatabase();
        tills.push_back(std::move(t));
        return taxes;
    };
    for (int i = 0; i < plan.tills; ++i)
        if (!prepare(i, i < 2 ? 1 : 20 + i)) result.error = QStringLiteral("till %1 could not be signed in").arg(i);
    Documents::setOverride(documentsBefore);
    setCurrentUserId(1);
    if (!result.error.isEmpty()) return result;

    auto args = [&](const Till &t, const QStringList &mode) {
        return QStringList{"--docs", t.docs(), "--key", TokenProtection::keyFile(), "--user", QString::number(t.user),
                           "--base", server.baseUrl(), "--secret", server.options().clientSecret, "--log", plan.log,
                           "--prefs", t.root + "/preferences.ini", "--precision", QString::number(plan.precision),
                           "--timeout-ms", QString::number(plan.timeoutMs), "--clock-offset-ms",
                           QString::number(t.clockOffsetMs), "--pace-ms", QString::number(plan.paceMs)} +
               mode;
    };
    auto startDay = [&](Till &t) {
        t.process = std::make_unique<QProcess>();
        t.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.process->start(plan.worker, args(t, {"day", QString::number(t.index), QString::number(plan.steps),
                                                QString::number(plan.seed)}));
        t.sold = 0;
        t.done = false;
        return t.process->waitForStarted(30000);
    };
    auto readLines = [&](Till &t) {
        QStringList lines;
        if (!t.process) return lines;
        t.pending += t.process->readAllStandardOutput();
        for (qsizetype nl; (nl = t.pending.indexOf('\n')) >= 0;) {
            lines << QString::fromUtf8(t.pending.left(nl)).trimmed();
            t.pending.remove(0, nl + 1);
        }
        static const bool trace = qEnvironmentVariableIsSet("TILLVORO_SHOP_DAY_TRACE");
        for (const QString &l : lines) {
            if (trace) std::fprintf(stderr, "till %d: %s\n", t.index, qPrintable(l));
            if (l.startsWith(QLatin1String("step "))) t.steps = l.mid(5).toInt();
            else if (l.startsWith(QLatin1String("sold "))) ++t.sold;
            else if (l.startsWith(QLatin1String("renewed "))) {
                ++result.renewed;
                result.events << QStringLiteral("till %1 took its own identity (%2)").arg(t.index).arg(l.mid(8));
            } else if (l.startsWith(QLatin1String("named "))) t.named << l.mid(6);
            else if (l.startsWith(QLatin1String("unnamed "))) t.unnamed << l.mid(8);
            else if (l.startsWith(QLatin1String("named-")))  // "named-void <invoice>": "<invoice> (void)"
                t.otherNamed << l.section(' ', 1) + QStringLiteral(" (") + l.section(' ', 0, 0).mid(6) + ')';
            else if (l.startsWith(QLatin1String("unnamed-")))
                t.otherUnnamed << l.section(' ', 1) + QStringLiteral(" (") + l.section(' ', 0, 0).mid(8) + ')';
            else if (l.startsWith(QLatin1String("closed "))) t.closed = true;
            else if (l == QLatin1String("day done")) t.done = true;
        }
        return lines;
    };
    auto kill = [&](Till &t) {
        if (t.process->state() != QProcess::NotRunning) t.process->kill();
        t.process->waitForFinished(30000);
        readLines(t);
        t.pending.clear();
    };

    // The day's events, each once a till has done that many steps (it is at
    // work on the next one when the event falls).
    struct Event {
        enum Kind { Kill, Spell, Copy, ClockBack, ClockAhead } kind;
        int till = 0, atStep = 0, spell = 0;
        bool done = false;
    };
    QList<Event> events;
    auto someTill = [&] { return int(random.bounded(plan.tills)); };
    auto someStep = [&] { return 1 + int(random.bounded(qMax(1, plan.steps - 2))); };
    for (int k = 0; k < plan.kills; ++k) events << Event{Event::Kill, someTill(), someStep()};
    for (int k = 0; k < plan.spells; ++k)
        events << Event{Event::Spell, someTill(), someStep(), int(random.bounded(6)) + k};
    const int copied = plan.tills > 2 ? 2 : 0;  // not one of the two tills of one user
    if (plan.copy) events << Event{Event::Copy, copied, qMax(2, plan.steps / 3)};
    const int drifting = plan.tills - 1;
    if (plan.clockStep) {
        events << Event{Event::ClockBack, drifting, qMax(1, plan.steps / 4)};
        events << Event{Event::ClockAhead, drifting, qMax(2, (plan.steps * 3) / 4)};
    }

    for (auto &t : tills)
        if (!startDay(*t)) result.error = QStringLiteral("till %1 did not start").arg(t->index);
    const bool ended = QTest::qWaitFor(
        [&] {
            bool allDone = true;
            for (size_t i = 0; i < tills.size(); ++i) {
                Till &t = *tills[i];
                readLines(t);
                // An event falls once its till has done its steps, also when
                // the till has ended its day meanwhile (then the kill finds
                // nothing to kill and the till, started again, ends at once).
                for (Event &e : events) {
                    if (e.done || e.till != t.index || t.steps < e.atStep) continue;
                    e.done = true;
                    switch (e.kind) {
                    case Event::Kill:
                        kill(t);
                        ++result.kills;
                        result.events << QStringLiteral("till %1 killed at step %2").arg(t.index).arg(t.steps);
                        startDay(t);
                        break;
                    case Event::Spell: {
                        QString what, method, path;
                        backend::Override o = detail::spellOf(e.spell, plan.timeoutMs, &what, &method, &path);
                        o.authorization = "Bearer " + t.token.toUtf8();
                        server.setOverride(method, path, o);
                        ++result.spells;
                        result.events << QStringLiteral("till %1 from step %2: %3").arg(t.index).arg(t.steps).arg(what);
                        break;
                    }
                    case Event::Copy: {
                        kill(t);
                        ++result.kills;
                        auto copy = std::make_unique<Till>();
                        copy->index = int(tills.size());
                        copy->user = t.user;
                        copy->copyOf = t.index;
                        copy->token = t.token;
                        copy->root = dayRoot + QStringLiteral("/till%1").arg(copy->index);
                        if (!detail::copyFolder(t.root, copy->root)) result.error = QStringLiteral("the copy failed");
                        result.events << QStringLiteral("till %1 copied from till %2 at step %3 (killed for it)")
                                             .arg(copy->index)
                                             .arg(t.index)
                                             .arg(t.steps);
                        startDay(t);
                        copy->steps = t.steps;
                        if (!startDay(*copy)) result.error = QStringLiteral("the copy did not start");
                        tills.push_back(std::move(copy));
                        return false;  // the list grew: look again
                    }
                    case Event::ClockBack:
                    case Event::ClockAhead:
                        kill(t);
                        ++result.kills;
                        t.clockOffsetMs = e.kind == Event::ClockBack ? -5 * 60 * 1000 : 2 * 60 * 1000;
                        result.events << QStringLiteral("till %1 restarted at step %2 with its clock %3")
                                             .arg(t.index)
                                             .arg(t.steps)
                                             .arg(e.kind == Event::ClockBack ? "5 minutes back" : "2 minutes ahead");
                        startDay(t);
                        break;
                    }
                }
                if (t.process->state() == QProcess::NotRunning) {
                    readLines(t);
                    if (!t.done) {
                        result.error = QStringLiteral("till %1 ended its day with exit code %2")
                                           .arg(t.index)
                                           .arg(t.process->exitCode());
                        return true;
                    }
                    continue;
                }
                allDone = false;
            }
            return allDone || !result.error.isEmpty();
        },
        int(plan.dayBoundMs));
    if (!ended && result.error.isEmpty()) result.error = QStringLiteral("the day did not end in time");
    for (auto &t : tills)
        if (t->process && t->process->state() != QProcess::NotRunning) kill(*t);

    // Closing: the faults are over; every till syncs until nothing waits.
    QElapsedTimer closing;
    closing.start();
    server.clearOverrides();
    if (result.error.isEmpty()) {
        for (auto &t : tills) {
            t->process = std::make_unique<QProcess>();
            t->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            t->process->start(plan.worker, args(*t, {"close", QString::number(plan.closeBoundMs)}));
        }
        const bool closed = QTest::qWaitFor(
            [&] {
                bool all = true;
                for (auto &t : tills) {
                    readLines(*t);
                    if (t->process->state() != QProcess::NotRunning) all = false;
                }
                return all;
            },
            int(plan.closeBoundMs + 60000));
        for (auto &t : tills) {
            if (t->process->state() != QProcess::NotRunning) kill(*t);
            readLines(*t);
            if (!t->closed && result.error.isEmpty())
                result.error = QStringLiteral("till %1 did not close (%2)").arg(t->index).arg(closed ? "ended" : "late");
        }
    }
    result.closingMs = closing.elapsed();
    for (const auto &t : tills)
        result.files << TillFile{t->index, t->file(), t->named, t->unnamed, t->otherNamed, t->otherUnnamed};
    for (const backend::Request &r : server.log())
        if (r.path.startsWith(QLatin1String("/connector/api/sell"))) ++result.requests;
    result.verdict = check(result.files, server.data(QStringLiteral("sells")), plan.precision);
    // TILLVORO_SHOP_DAY_KEEP=DIR keeps the tills' folders and the server's
    // sales of the day there, to look into what the check found.
    if (const QString keep = qEnvironmentVariable("TILLVORO_SHOP_DAY_KEEP"); !keep.isEmpty()) {
        const QString to = keep + QStringLiteral("/day-%1").arg(days);
        for (const auto &t : tills) detail::copyFolder(t->root, to + QStringLiteral("/till%1").arg(t->index));
        QFile sales(to + QStringLiteral("/server-sells.json"));
        if (sales.open(QIODevice::WriteOnly))
            sales.write(QByteArray::fromStdString(server.data(QStringLiteral("sells")).dump(1)));
    }
    result.ms = clock.elapsed();
    Money::setPrecision(precisionBefore);
    return result;
}

}  // namespace shopday
