// tillvoro-sale-worker: a small client process over the core library for the
// tests that need a second process or a crash: it takes the one-client lock
// as the program does, then saves sales (until killed) or uploads them.
//
//   tillvoro-sale-worker --docs DIR --key FILE --user N [--base URL --secret S] [--log FILE] [--core-only] MODE
//   MODE: save FIRST_TICKET   saves whole sales for tickets FIRST_TICKET, +1, ...
//                             until killed (see saleForTicket)
//         upload              uploads every unsynced sale, prints the report
//         day TILL STEPS SEED a till's shop day (see day): sale after
//                             sale, each uploaded at once as the POS does,
//                             with edits and deletes; resumes after a kill
//         close MS            the closing: syncs every unsynced sale until
//                             none waits or MS have passed, then names each
//                             sale still here (see closeDay)
//   Options of the day: --prefs FILE (the preferences), --precision N (the
//   currency's decimals), --timeout-ms MS (the transfer time-out),
//   --clock-offset-ms MS (the till's clock put back or forward), --pace-ms MS
//   (a pause between the steps of the day).
//
// Prints "locked" once it holds the lock, "saved <ticket> <sale id>" after
// each committed sale and "uploaded <n> failed <n>" after an upload. A second
// worker (or client) of the same documents folder prints "already running"
// and leaves with exit code 3. With --core-only it takes no start-up lock,
// as any program over the core library: then the user's database itself is
// locked when it is opened, and a second worker prints "database in use"
// and leaves with exit code 4.
#include "apis/http.h"
#include "config.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/installation.h"
#include "models/sale_store.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/send_clock.h"
#include "models/system.h"
#include "platform/connectivity.h"
#include "platform/documents.h"
#include "platform/instance_lock.h"
#include "platform/preferences.h"
#include "platform/token_protection.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {
QFile *g_log = nullptr;

void toLogFile(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (!g_log) return;
    g_log->write(message.toUtf8() + '\n');
    g_log->flush();
}

void say(const QString &line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Ticket t: two products put into the stored cart first (variations 10t+1 and
// 10t+2, each its own commit, as the products screen adds them), then one sale
// "T<t>" that takes the cart over and charges two POS lines (10t+5 with
// quantity t % 3 + 1, 10t+6 with quantity 2) and pays 100 + t in cash.
bool saleForTicket(qint64 ticket) {
    Sell sell;
    for (int k : {1, 2}) {
        const Json product{{"variation_id", ticket * 10 + k}, {"product_id", ticket}, {"tax_rate_id", nullptr},
                           {"unit_price", 10.0}};
        if (!sell.addToCart(product, std::nullopt)) return false;
    }
    const double amount = 100.0 + double(ticket);
    SaleSave save;
    save.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(amount), QStringLiteral("T%1").arg(ticket),
                                 0, 1, Money::fromDouble(0.0), "final", 0, "2026-03-04 10:05:00.000");
    QList<SaleDraftLine> lines;
    for (const auto &[variation, quantity] : {std::pair{ticket * 10 + 5, ticket % 3 + 1}, std::pair{ticket * 10 + 6, qint64(2)}}) {
        SaleDraftLine line;
        line.variationId = variation;
        line.productId = ticket;
        line.unitPrice = Money::fromDouble(10.0, SaleTotals::storedPriceDecimals());
        line.quantity = Decimal::of(quantity);
        lines << line;
    }
    save.sale->lines = Sell::chargedLines(lines);
    save.sale->payments = {SalePaymentRecord::of(QStringLiteral("cash"), Money::fromDouble(amount, SaleTotals::storedPriceDecimals()))};
    auto saved = sell.saveSale(save);
    if (!saved) {
        qWarning().noquote() << "save failed:" << saved.error;
        return false;
    }
    say(QStringLiteral("saved %1 %2").arg(ticket).arg(saved->sellId));
    return true;
}

QCoro::Task<int> upload() {
    const SellUploadReport report = co_await Sell().createApiSell(std::nullopt, true);
    say(QStringLiteral("uploaded %1 failed %2").arg(report.uploaded.size()).arg(report.failed.size()));
    co_return report.databaseError.isEmpty() ? 0 : 1;
}

// The shop day. Every sale of the day carries its till, its step and what
// the drawer took in its staff note, "day <till>/<step> <kind> cash <c> due
// <d>" (c the cash kept, change given back taken off; d what the customer
// still owes), written with the sale in its one transaction: after a kill
// the file tells which steps were done, and the note is the till's own
// record of the money, whatever the upload later does to the payment lines.
struct Priced {
    const char *price;  // with its tax, as the tile shows it
    int taxId;          // the back end's taxes: 1 19 %, 2 7 %, 3 5 %, 4 12.5 %, 5 15 %
};
constexpr Priced kShelf[] = {{"12.3444", 1}, {"7.77", 0}, {"43.2366", 1}, {"5.5555", 2},
                             {"151.8642", 2}, {"3.99", 4}, {"19.99", 5}, {"0.35", 3}};
constexpr const char *kKinds[] = {"cash", "change", "card", "split", "credit", "goods"};

QString dayTag(int till, int step) { return QStringLiteral("day %1/%2 ").arg(till).arg(step); }

SaleDraftLine draft(int shelf, const char *price, int taxId, qint64 quantity) {
    SaleDraftLine line;
    line.productId = 700 + shelf;
    line.variationId = 7000 + shelf;
    if (taxId) line.taxRateId = taxId;
    line.unitPrice = Money::parse(QString::fromLatin1(price), SaleTotals::storedPriceDecimals());
    line.quantity = Decimal::of(quantity);
    return line;
}

std::optional<qint64> saleOfTag(const QString &tag) {
    QSqlQuery q(DbProvider().database());
    q.prepare(QStringLiteral("SELECT id FROM sell WHERE staff_note LIKE ? ORDER BY id DESC LIMIT 1"));
    q.addBindValue(tag + '%');
    if (!q.exec() || !q.next()) return std::nullopt;
    return q.value(0).toLongLong();
}

QString reportLine(const SellUploadReport &r) {
    return QStringLiteral("uploaded %1 failed %2 waiting %3 late %4 differ %5")
        .arg(r.uploaded.size())
        .arg(r.failed.size())
        .arg(r.waiting.size())
        .arg(r.sentLate.size())
        .arg(r.totalsDiffer.size());
}

// A sale of the kind the step draws, saved whole as the POS or the checkout
// saves it (cash, cash with change, card, split cash and card, on credit,
// goods at 10.00 with 15 % tax), then uploaded at once.
QCoro::Task<bool> daySale(int till, int step, QRandomGenerator &random) {
    const QString kind = QString::fromLatin1(kKinds[random.bounded(int(std::size(kKinds)))]);
    QList<SaleDraftLine> lines;
    QString discountType = QStringLiteral("fixed");
    Decimal discount;
    int orderTax = 0;
    if (kind == "goods") {
        constexpr qint64 quantities[] = {1, 3, 7, 13, 999, 1000};
        lines << draft(8, "10.00", 5, quantities[random.bounded(int(std::size(quantities)))]);
    } else {
        const int count = 1 + random.bounded(4);
        for (int k = 0; k < count; ++k) {
            const int shelf = random.bounded(int(std::size(kShelf)));
            lines << draft(shelf, kShelf[shelf].price, kShelf[shelf].taxId, 1 + random.bounded(5));
        }
        if (random.bounded(5) == 0) {
            discountType = QStringLiteral("percentage");
            discount = random.bounded(2) ? Decimal{10, 0} : Decimal{25, 1};
        }
        if (random.bounded(6) == 0) orderTax = 3;
    }
    const Json taxes = System().get(QStringLiteral("tax"));
    Money sum;
    for (const SaleDraftLine &line : lines) sum += line.amount();
    const Money total = SaleTotals::order(sum, discountType, discount, SaleTotals::rateOf(taxes, Json(orderTax))).total;

    const int p = Money::precision();
    QList<SalePaymentRecord> payments;
    Money cash = Money::zero(p), due = Money::zero(p), change = Money::zero(p);
    if (kind == "cash" || kind == "goods") {
        payments << SalePaymentRecord::of(QStringLiteral("cash"), total);
        cash = total;
    } else if (kind == "change") {
        // The next ten above the total, in notes.
        const Money ten = Money::fromUnits(10, 0).roundedTo(p);
        const qint64 notes = total.roundedTo(p).units() / ten.units() + 1;
        const Money tendered = Money::fromUnits(notes * ten.units(), p);
        change = tendered - total;
        payments << SalePaymentRecord::of(QStringLiteral("cash"), tendered);
        cash = total;
    } else if (kind == "card") {
        payments << SalePaymentRecord::of(QStringLiteral("card"), total);
    } else if (kind == "split") {
        cash = total.times(Decimal{5, 1}, p);
        payments << SalePaymentRecord::of(QStringLiteral("cash"), cash)
                 << SalePaymentRecord::of(QStringLiteral("card"), total - cash);
    } else {  // on credit, as the POS sells it
        payments << SalePaymentRecord::of(QStringLiteral("card"), Money::zero(p));
        due = total;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(SendClock::wallNow());
    SaleRecord sale = SaleRecord::made(1, discount, discountType, total,
                                       Sell::invoiceNumber(currentUserId().value_or(0), now), 0, 1, due,
                                       kind == "credit" ? QStringLiteral("pending") : QStringLiteral("final"),
                                       orderTax, System::dateTimeText(now));
    if (change.isPositive()) sale.changeReturn = change;
    sale.staffNote = dayTag(till, step) + QStringLiteral("%1 cash %2 due %3").arg(kind, cash.toString(), due.toString());
    sale.lines = Sell::chargedLines(lines);
    sale.payments = payments;
    SaleSave save;
    save.sale = std::move(sale);
    save.takeOverCart = false;
    const auto saved = Sell().saveSale(save);
    if (!saved) {
        qWarning().noquote() << "day sale not saved:" << saved.error;
        co_return false;
    }
    say(QStringLiteral("sold %1 %2 %3").arg(step).arg(saved->sellId).arg(kind));
    const SellUploadReport report = co_await Sell().createApiSell(saved->sellId);
    say(QStringLiteral("sent %1 %2").arg(step).arg(reportLine(report)));
    co_return report.databaseError.isEmpty();
}

// The customer who bought on credit comes back and pays it all in cash:
// the latest sale of this till still owed, edited as the checkout edits it.
QCoro::Task<bool> dayPayment(int till, int step) {
    QSqlQuery q(DbProvider().database());
    q.prepare(QStringLiteral("SELECT id FROM sell WHERE staff_note LIKE ? AND pending_amount > 0 ORDER BY id DESC LIMIT 1"));
    q.addBindValue(QStringLiteral("day %1/% credit cash %").arg(till));
    if (!q.exec() || !q.next()) co_return true;
    const qint64 id = q.value(0).toLongLong();
    auto loaded = SaleStore::load(id);
    if (!loaded || !*loaded) co_return false;
    SaleRecord sale = **loaded;
    const Money owed = sale.pendingAmount.value_or(Money());
    // "day <till>/<step> credit cash <c> due <d>": the cash grows by what is paid now.
    const QString note = sale.staffNote.value_or(QString());
    const QString head = note.section(' ', 0, 2);
    const Money cash = Money::parse(note.section(' ', 4, 4)).value_or(Money()) + owed;
    sale.lines.clear();
    sale.payments = {SalePaymentRecord::of(QStringLiteral("cash"), owed)};
    sale.pendingAmount = Money::zero();
    sale.status = QStringLiteral("final");
    sale.staffNote = head + QStringLiteral(" cash %1 due %2").arg(cash.toString(), Money::zero().toString());
    SaleSave save;
    save.sellId = id;
    save.sale = std::move(sale);
    const auto saved = Sell().saveSale(save);
    if (!saved) {
        qWarning().noquote() << "day payment not saved:" << saved.error;
        co_return false;
    }
    say(QStringLiteral("paid %1 %2").arg(step).arg(id));
    const SellUploadReport report = co_await Sell().createApiSell(id);
    say(QStringLiteral("sent %1 %2").arg(step).arg(reportLine(report)));
    co_return report.databaseError.isEmpty();
}

// The voids the till kept (the server could not be asked yet, or an
// earlier send of the sale may still be at work there): the cashier voids
// them again before closing. One sale id a line.
QString g_voidsPath;

QList<qint64> keptVoids() {
    QList<qint64> ids;
    QFile f(g_voidsPath);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty()) ids << line.trimmed().toLongLong();
    return ids;
}

void keepVoids(const QList<qint64> &ids) {
    QFile f(g_voidsPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    for (const qint64 id : ids) f.write(QByteArray::number(id) + '\n');
}

// The cashier voids the sale of the step before.
QCoro::Task<bool> dayVoid(int till, int step) {
    const std::optional<qint64> id = saleOfTag(dayTag(till, step - 1));
    if (!id) co_return true;
    const SellDeleteResult result = co_await Sell().deleteSale(*id);
    say(QStringLiteral("voided %1 %2 %3 %4").arg(step).arg(*id).arg(result.ok ? QStringLiteral("ok") : QStringLiteral("kept"), result.serverOutcome));
    if (!result.ok) {
        QList<qint64> kept = keptVoids();
        if (!kept.contains(*id)) keepVoids(kept << *id);
    }
    co_return true;
}

// Step `step` of the till's day: every ninth voids the sale before it,
// every seventh takes a payment for a sale on credit, the others sell. Each
// is done once: a step whose sale is in the file already is not made again
// after a kill, and the progress file tells where the day stands.
QCoro::Task<int> day(int till, int steps, quint32 seed, const QString &progressPath, int paceMs) {
    QFile progress(progressPath);
    int first = 0;
    if (progress.open(QIODevice::ReadOnly)) first = progress.readAll().trimmed().toInt();
    progress.close();
    if (Installation::takeRenewalNotice()) say(QStringLiteral("renewed %1").arg(Installation::id()));
    for (int step = first; step < steps; ++step) {
        QRandomGenerator random(seed * 1000003u + quint32(till) * 7919u + quint32(step));
        bool ok = true;
        if (step % 9 == 8) ok = co_await dayVoid(till, step);
        else if (step % 7 == 6) ok = co_await dayPayment(till, step);
        else if (!saleOfTag(dayTag(till, step))) ok = co_await daySale(till, step, random);
        if (!ok) co_return 1;
        if (!progress.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return 1;
        progress.write(QByteArray::number(step + 1));
        progress.close();
        say(QStringLiteral("step %1").arg(step + 1));
        if (paceMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(paceMs));
    }
    say(QStringLiteral("day done"));
    co_return 0;
}

// The closing: every unsynced sale is synced, again and again while any
// waits, until none does or `boundMs` have passed (a sale held by a wait
// is tried again once its wait is over); so are the voids whose server copy
// is still to be deleted, the updates that settle a rounding and the voids
// the till kept during the day (voided again each round). Then each
// that still waits is named: "named <invoice>" when the last sync told the
// cashier its number, "unnamed <invoice>" when nothing did ("named-void",
// "named-settle" and so on for the others).
QCoro::Task<int> closeDay(qint64 boundMs) {
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + boundMs;
    SellUploadReport last;
    int rounds = 0;
    Json unsynced = Json::array(), voided = Json::array();
    QList<qint64> settling;
    QList<qint64> voids = keptVoids();
    for (;;) {
        // The voids kept during the day, again, until each goes through.
        QList<qint64> stillKept;
        for (const qint64 id : voids) {
            const SellDeleteResult result = co_await Sell().deleteSale(id);
            if (!result.ok) stillKept << id;
        }
        voids = stillKept;
        keepVoids(voids);
        last = co_await Sell().createApiSell(std::nullopt, true);
        ++rounds;
        if (!last.databaseError.isEmpty()) co_return 1;
        auto rows = SellDatabase().getNotSyncedSells();
        unsynced = rows ? *rows : Json::array();
        auto deletes = SellDatabase().deletesPending();
        voided = deletes ? *deletes : Json::array();
        auto settles = SellDatabase().settlesPending();
        settling = settles ? *settles : QList<qint64>();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if ((unsynced.empty() && voided.empty() && settling.isEmpty() && voids.isEmpty()) || now >= deadline) break;
        // Again when the first wait named is over, else in two seconds (the
        // cashier pressing sync again).
        qint64 next = 0;
        for (const auto &w : last.waiting)
            if (w.sendableFromMs > now) next = next ? qMin(next, w.sendableFromMs) : w.sendableFromMs;
        next = qBound(now + 200, next ? next : now + 2000, deadline);
        co_await QCoro::sleepFor(std::chrono::milliseconds(next - now));
    }
    const QString told = last.waitingText() + '\n' + last.noticeText() + '\n' + last.waitingInvoices().join(' ');
    auto name = [&](const QString &invoice, const QString &what) {
        const bool named = !invoice.isEmpty() && told.contains(invoice);
        say((named ? QStringLiteral("named") : QStringLiteral("unnamed")) + what + ' ' + invoice);
    };
    for (const Json &row : unsynced) name(jsonText(row, "invoice_no"), QString());
    // Voided here while their create was unclear, the server's copy not
    // deleted yet; synced, with the update that settles their rounding unclear.
    for (const Json &row : voided) name(jsonText(row, "invoice_no"), QStringLiteral("-void"));
    for (const qint64 id : voids) {  // the cashier was told at the void that it did not go
        auto row = SellDatabase().getSellBySellId(id);
        if (row && !row->empty()) say(QStringLiteral("named-void-kept ") + jsonText((*row)[0], "invoice_no"));
    }
    for (const qint64 id : settling) {
        auto row = SellDatabase().getSellBySellId(id);
        name(row && !row->empty() ? jsonText((*row)[0], "invoice_no") : QString::number(id), QStringLiteral("-settle"));
    }
    say(QStringLiteral("closed rounds %1 unsynced %2 %3").arg(rounds).arg(unsynced.size()).arg(reportLine(last)));
    co_return 0;
}
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption docs("docs", "documents folder", "DIR"), key("key", "token key file", "FILE"),
        user("user", "user id", "N"), base("base", "server root", "URL"), secret("secret", "client secret", "S"),
        log("log", "log file", "FILE");
    QCommandLineOption coreOnly("core-only", "take no start-up lock");
    QCommandLineOption prefs("prefs", "preferences file", "FILE"), precision("precision", "currency decimals", "N"),
        timeout("timeout-ms", "transfer time-out", "MS"), clockOffset("clock-offset-ms", "clock put forward", "MS"),
        pace("pace-ms", "pause between the day's steps", "MS");
    parser.addOptions({docs, key, user, base, secret, log, coreOnly, prefs, precision, timeout, clockOffset, pace});
    parser.addPositionalArgument("mode", "save FIRST_TICKET | upload | day TILL STEPS SEED | close MS");
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty()) return 2;

    QFile logFile(parser.value(log));
    if (parser.isSet(log) && logFile.open(QIODevice::Append)) {
        g_log = &logFile;
        qInstallMessageHandler(toLogFile);
    }
    Documents::setOverride(parser.value(docs));
    TokenProtection::setKeyFile(parser.value(key));
    setCurrentUserId(parser.value(user).toInt());
    Connectivity::setForced(true);
    if (parser.isSet(base)) Config::set(parser.value(base), QStringLiteral("16"), parser.value(secret));
    if (parser.isSet(prefs)) Preferences::setFile(parser.value(prefs));
    if (parser.isSet(precision)) Money::setPrecision(parser.value(precision).toInt());
    if (parser.isSet(timeout)) Http::setTimeoutMs(parser.value(timeout).toInt());
    if (parser.isSet(clockOffset)) SendClock::setWallOffsetMs(parser.value(clockOffset).toLongLong());

    InstanceLock lock;
    if (!parser.isSet(coreOnly) && !lock.tryLock()) {
        say(QStringLiteral("already running (process %1)").arg(lock.holder()));
        return 3;
    }
    if (!DbProvider().database().isOpen()) {
        say(QStringLiteral("database in use: %1").arg(DbProvider::lastError()));
        return 4;
    }
    say(QStringLiteral("locked"));

    if (args[0] == "save") {
        for (qint64 ticket = args.value(1).toLongLong();; ++ticket)
            if (!saleForTicket(ticket)) return 1;
    }
    if (args[0] == "upload") return QCoro::waitFor(upload());
    // What the day's syncs tell the cashier, in words.
    if (args[0] == "day" || args[0] == "close") AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
    g_voidsPath = QFileInfo(parser.value(docs)).absolutePath() + QStringLiteral("/day-voids");
    if (args[0] == "day" && args.size() >= 4) {
        const QString progress = QFileInfo(parser.value(docs)).absolutePath() + QStringLiteral("/day-progress");
        return QCoro::waitFor(day(args[1].toInt(), args[2].toInt(), args[3].toUInt(), progress, parser.value(pace).toInt()));
    }
    if (args[0] == "close" && args.size() >= 2) return QCoro::waitFor(closeDay(args[1].toLongLong()));
    return 2;
}
