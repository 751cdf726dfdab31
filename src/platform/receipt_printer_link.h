#pragma once
#include "config.h"
#include <QByteArray>
#include <QCoroTask>
#include <QString>

// What a receipt printer's answers to the real-time status command
// (DLE EOT 1, 2 and 4) say.
struct PrinterStatus {
    bool answered = false;   // an answer came to every query
    bool offline = false;
    bool coverOpen = false;
    bool paperOut = false;
    bool paperNearEnd = false;
    bool canPrint() const { return !offline && !coverOpen && !paperOut; }
    // The three answer bytes (printer, offline cause, paper) in that order;
    // not answered when any is missing or not a status byte.
    static PrinterStatus of(const QByteArray &answers);
    // DLE EOT n.
    static QByteArray query(int n);
};

// One job for the receipt printer: the bytes, sent over the network
// (TCP, the printer's raw port) or written to a local device file.
struct PrinterJobResult {
    bool sent = false;
    QString error;        // why not, for the log
    PrinterStatus status;  // network printers that answer the status command
    bool timedOut = false;
};

// The connection to the counter's receipt printer. A job never blocks the
// caller's thread: the network road is asynchronous, the device file is
// written on a worker thread; every step waits at most the settings'
// timeoutMs. The device path is only ever opened as a file for writing.
class ReceiptPrinterLink {
public:
    // Before the bytes (network printers): the status is asked for and the
    // bytes are not sent when the printer says it cannot print (offline,
    // cover open, paper out). A printer that does not answer the status
    // command within a short wait is sent the bytes all the same.
    static QCoro::Task<PrinterJobResult> send(const ReceiptPrinterSettings &settings, const QByteArray &data);
    // The status alone (network printers; a device answers not answered).
    static QCoro::Task<PrinterJobResult> status(const ReceiptPrinterSettings &settings);
    // How long the status answer is waited for.
    static int statusWaitMs(const ReceiptPrinterSettings &settings) { return qMin(settings.statusWaitMs, settings.timeoutMs); }
};
