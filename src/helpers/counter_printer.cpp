/*
 * Drives the counter's receipt printer as one shared object. printSale builds a sale's ESC/POS
 * bytes and decides from its cash payments whether to kick the drawer. It passes both to run,
 * which queues jobs so only one reaches the printer at a time. run turns each link result into a
 * State, emitting stateChanged only on change, and into a JobOutcome carrying translation keys.
 * printSale then forgets the receipt or keeps it as unprinted and emits jobFailed. refreshStatus
 * polls the printer only between jobs.
 */
#include "helpers/counter_printer.h"
#include "helpers/escpos.h"
#include "helpers/invoice.h"
#include "locale/my_localizations.h"
#include "models/payment_database.h"
#include "models/unprinted_receipts.h"
#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCounterPrinter, "tillvoro.printer")

CounterPrinter &CounterPrinter::instance() {
    static CounterPrinter *printer = new CounterPrinter;
    return *printer;
}

ReceiptPrinterSettings CounterPrinter::settings() const { return settings_.value_or(Config::receiptPrinter); }

void CounterPrinter::setSettings(const std::optional<ReceiptPrinterSettings> &settings) {
    settings_ = settings;
    // The earlier state described the old settings, so it is reset to Unknown.
    setState(State::Unknown);
}

QString CounterPrinter::stateKey(State state) {
    switch (state) {
    case State::Unknown: return {};
    case State::Ready: return QStringLiteral("printer_ready");
    case State::Printing: return QStringLiteral("printer_printing");
    case State::PaperOut: return QStringLiteral("printer_paper_out");
    case State::CoverOpen: return QStringLiteral("printer_cover_open");
    case State::Offline: return QStringLiteral("printer_offline");
    case State::NotAnswering: return QStringLiteral("printer_not_answering");
    }
    return {};
}

void CounterPrinter::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

CounterPrinter::State CounterPrinter::stateOf(const PrinterJobResult &r) const {
    // Paper, cover and offline flags count only when the printer answered, and they are checked in
    // that order, so paper out wins over an open cover.
    if (r.status.answered) {
        if (r.status.paperOut) return State::PaperOut;
        if (r.status.coverOpen) return State::CoverOpen;
        if (r.status.offline) return State::Offline;
    }
    // Reached, but it did not say it took the job.
    if (r.timedOut || r.noAnswer) return State::NotAnswering;
    // With no flag and no timeout, a sent job means Ready and an unsent one means Offline.
    return r.sent ? State::Ready : State::Offline;
}

bool CounterPrinter::paidInCash(qint64 sellId) {
    const auto payments = PaymentDatabase().get(sellId, true);
    if (!payments || !payments->is_array()) return false;
    for (const Json &p : *payments) {
        const auto amount = Money::fromJson(jsonMember(p, "amount"));
        // A line with a nonzero is_return is skipped, as is an amount that fails to parse or is
        // not positive. The method match ignores case, so "Cash" counts.
        const bool isReturn = jsonInt(p, "is_return").value_or(0) != 0;
        if (!isReturn && amount && amount->isPositive() && jsonText(p, "method").compare(QLatin1String("cash"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QByteArray> CounterPrinter::receiptBytes(qint64 sellId, const Json &taxId, const ReceiptPrinterSettings &settings,
                                                       QString *error) {
    const auto ticket = InvoiceFormatter().generateTicket(sellId, taxId);
    if (!ticket) {
        if (error) *error = ticket.error;
        return std::nullopt;
    }
    EscPos::RollFormat format;
    format.columns = settings.columns();
    format.qrCode = settings.qrCode;
    // "auto" in any case picks the page from the ticket's language: "tr" gives PC857, and an
    // unlisted language gives PC858.
    format.codePage = settings.codePage.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0
                          ? EscPos::codePageFor(ticket->languageCode)
                          : settings.codePage;
    // A name that is neither "raster" nor a listed page sends the whole receipt as an image, which
    // needs no code page.
    if (format.codePage.compare(QLatin1String("raster"), Qt::CaseInsensitive) != 0 && !EscPos::codePageNamed(format.codePage)) {
        qCWarning(lcCounterPrinter).noquote() << "Unknown code page" << format.codePage << "- the receipt is sent as an image";
        format.codePage = QStringLiteral("raster");
    }
    return EscPos::encodeReceipt(*ticket, format);
}

QCoro::Task<CounterPrinter::JobOutcome> CounterPrinter::printSale(qint64 sellId, const Json &taxIdRef, Drawer drawer) {
    // Copied before the first suspension, because the caller's Json may be gone when the coroutine
    // resumes.
    const Json taxId = taxIdRef;
    QString error;
    const auto bytes = receiptBytes(sellId, taxId, settings(), &error);
    if (!bytes) {
        JobOutcome outcome;
        outcome.error = error;
        outcome.errorKey = QStringLiteral("something_went_wrong");
        qCWarning(lcCounterPrinter).noquote() << "No receipt of sale" << sellId << "-" << error;
        co_return outcome;
    }
    // The kick bytes travel in the same job as the receipt, so the drawer pulse follows the
    // printed receipt.
    const bool kick = drawer == Drawer::IfPaidInCash && paidInCash(sellId);
    JobOutcome outcome = co_await run(sellId, *bytes, kick);
    if (outcome.printed) {
        UnprintedReceipts::forget(sellId);
    } else {
        // The failed sale is kept with its tax id so it can be printed again. jobFailed is emitted
        // whether or not keeping it worked.
        const auto kept = UnprintedReceipts::keep(sellId, taxId, outcome.error);
        if (!kept) qCWarning(lcCounterPrinter).noquote() << "The unprinted receipt of sale" << sellId << "was not kept:" << kept.error;
        emit jobFailed(sellId, outcome.errorKey, outcome.reasonKey);
    }
    co_return outcome;
}

QCoro::Task<CounterPrinter::JobOutcome> CounterPrinter::openDrawer() {
    JobOutcome outcome = co_await run(0, EscPos::initialize(), true);
    // The drawer alone: done when the printer took the pulse.
    outcome.printed = outcome.drawerKicked;
    if (!outcome.printed) {
        outcome.errorKey = QStringLiteral("drawer_not_opened");
        // A reason from a failed send wins. If the send went through but no pulse was taken, the
        // state after the job supplies the reason.
        if (outcome.reasonKey.isEmpty()) outcome.reasonKey = stateKey(state_);
    }
    co_return outcome;
}

QCoro::Task<CounterPrinter::JobOutcome> CounterPrinter::run(qint64 sellId, QByteArray dataRef, bool withDrawer) {
    const QByteArray data = dataRef;
    // Read once, so a setSettings call while this job waits does not change its printer or pulse
    // times.
    const ReceiptPrinterSettings s = settings();
    // The drawer opens only once the printer has taken the receipt.
    const QByteArray drawer = withDrawer ? EscPos::drawerKick(s.drawerPin, s.pulseOnMs, s.pulseOffMs) : QByteArray();
    // Counted before waiting, so busy() is already true for a job still in line.
    ++jobs_;
    // One job at a time, in the order asked.
    while (running_) co_await qCoro(this, &CounterPrinter::jobDone);
    // Every waiter wakes on the same jobDone and rechecks running_. The first to resume takes the
    // printer, and the rest wait again.
    running_ = true;
    setState(State::Printing);
    const PrinterJobResult result = co_await ReceiptPrinterLink::send(s, data, drawer);
    running_ = false;
    --jobs_;
    // Set before jobDone is emitted, so the next job's Printing state comes after this job's
    // result.
    setState(stateOf(result));
    JobOutcome outcome;
    outcome.printed = result.sent;
    outcome.drawerKicked = result.drawerSent;
    outcome.error = result.error;
    if (!result.sent) {
        outcome.errorKey = QStringLiteral("receipt_not_printed");
        // The state just derived, e.g. "printer_paper_out" when the printer answered with no
        // paper.
        outcome.reasonKey = stateKey(state_);
    }
    if (!result.error.isEmpty())
        qCWarning(lcCounterPrinter).noquote() << "Printer job" << (sellId ? QStringLiteral("of sale %1").arg(sellId) : QStringLiteral("(drawer)"))
                                              << (result.sent ? "done, but:" : "not done:") << result.error;
    emit jobDone();
    co_return outcome;
}

QCoro::Task<CounterPrinter::State> CounterPrinter::refreshStatus() {
    // During a job, the job itself sets the state, and a disabled printer is not asked. In both
    // cases the current state is returned as it is.
    if (running_ || !enabled()) co_return state_;
    const PrinterJobResult result = co_await ReceiptPrinterLink::status(settings());
    // A job that started meanwhile says what the printer is doing.
    if (running_) co_return state_;
    // An answering printer that can print becomes Ready, otherwise stateOf picks the reason. A
    // silent printer that is not a network printer keeps its state.
    if (result.status.answered) setState(result.status.canPrint() ? State::Ready : stateOf(result));
    else if (settings().kind == ReceiptPrinterSettings::Kind::Network)
        setState(result.timedOut || result.noAnswer ? State::NotAnswering : State::Offline);
    co_return state_;
}
#include "moc_counter_printer.cpp"
