#pragma once
#include "config.h"
#include "json.h"
#include "platform/receipt_printer_link.h"
#include <QCoroTask>
#include <QObject>
#include <optional>

// The counter's thermal receipt printer ([printer] of the settings file):
// a sale's receipt in ESC/POS, the cash drawer on the printer's drawer
// port, and what the printer last said of itself. Jobs run one after the
// other behind the screens (each waits at most the settings' timeout), so
// the counter takes the next sale while a receipt is on its way. A receipt
// that could not be printed is kept (UnprintedReceipts) until it is printed
// again.
class CounterPrinter : public QObject {
    Q_OBJECT
public:
    enum class State { Unknown, Ready, Printing, PaperOut, CoverOpen, Offline, NotAnswering };
    Q_ENUM(State)
    enum class Drawer { Closed, IfPaidInCash };

    static CounterPrinter &instance();

    // The settings in use: Config::receiptPrinter unless a test gave others.
    ReceiptPrinterSettings settings() const;
    void setSettings(const std::optional<ReceiptPrinterSettings> &settings);
    bool enabled() const { return settings().enabled(); }

    State state() const { return state_; }
    // The translation key of a state ("printer_paper_out"; "" for Unknown).
    static QString stateKey(State state);
    // A job is running or waiting.
    bool busy() const { return jobs_ > 0; }

    struct JobOutcome {
        bool printed = false;
        bool drawerKicked = false;  // the printer took the drawer pulse after the receipt
        QString error;              // for the log
        QString errorKey;           // what the cashier reads ("receipt_not_printed")
        QString reasonKey;          // the printer's state as a key ("printer_paper_out")
    };
    // The receipt of a local sale; with IfPaidInCash the drawer opens after
    // it when a payment line of the sale is cash. The receipt is printed
    // once the printer has answered that it took it (a device: once it is
    // written); a receipt not printed is kept, and its drawer stays shut; one
    // printed is no longer kept.
    QCoro::Task<JobOutcome> printSale(qint64 sellId, const Json &taxId, Drawer drawer = Drawer::Closed);
    // The drawer alone (the POS drawer key).
    QCoro::Task<JobOutcome> openDrawer();
    // Asks the printer for its status (network printers).
    QCoro::Task<State> refreshStatus();

    // The receipt's bytes as printSale sends them (without the drawer).
    static std::optional<QByteArray> receiptBytes(qint64 sellId, const Json &taxId, const ReceiptPrinterSettings &settings,
                                                  QString *error = nullptr);
    // Whether the sale was paid (partly) in cash: a payment line "cash" of
    // more than 0 that is no change given back.
    static bool paidInCash(qint64 sellId);

signals:
    void stateChanged(CounterPrinter::State state);
    // A job of a sale ended without printing (the POS shows a notice).
    void jobFailed(qint64 sellId, const QString &errorKey, const QString &reasonKey);
    // A job ended (the next one in line starts).
    void jobDone();

private:
    CounterPrinter() = default;
    QCoro::Task<JobOutcome> run(qint64 sellId, QByteArray data, bool withDrawer);
    void setState(State state);
    State stateOf(const PrinterJobResult &result) const;

    std::optional<ReceiptPrinterSettings> settings_;
    State state_ = State::Unknown;
    int jobs_ = 0;
    bool running_ = false;
};
