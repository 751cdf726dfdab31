// tillvoro-sale-worker: a small client process over the core library for the
// tests that need a second process or a crash: it takes the one-client lock
// as the program does, then saves sales (until killed) or uploads them.
//
//   tillvoro-sale-worker --docs DIR --key FILE --user N [--base URL --secret S] [--log FILE] [--core-only] MODE
//   MODE: save FIRST_TICKET   saves whole sales for tickets FIRST_TICKET, +1, ...
//                             until killed (see saleForTicket)
//         upload              uploads every unsynced sale, prints the report
//
// Prints "locked" once it holds the lock, "saved <ticket> <sale id>" after
// each committed sale and "uploaded <n> failed <n>" after an upload. A second
// worker (or client) of the same documents folder prints "already running"
// and leaves with exit code 3. With --core-only it takes no start-up lock,
// as any program over the core library: then the user's database itself is
// locked when it is opened, and a second worker prints "database in use"
// and leaves with exit code 4.
#include "config.h"
#include "models/database.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include "platform/connectivity.h"
#include "platform/documents.h"
#include "platform/instance_lock.h"
#include "platform/token_protection.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTimer>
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
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption docs("docs", "documents folder", "DIR"), key("key", "token key file", "FILE"),
        user("user", "user id", "N"), base("base", "server root", "URL"), secret("secret", "client secret", "S"),
        log("log", "log file", "FILE");
    QCommandLineOption coreOnly("core-only", "take no start-up lock");
    parser.addOptions({docs, key, user, base, secret, log, coreOnly});
    parser.addPositionalArgument("mode", "save FIRST_TICKET | upload");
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
    return 2;
}
