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
    // The printer took the bytes: a network printer answered the status
    // command sent after them; a device file took every byte.
    bool sent = false;
    bool drawerSent = false;  // the drawer pulse went after them, taken the same way
    QString error;            // why not, for the log
    // What the printer said of itself: its answer after the bytes, else its
    // answer before them (network printers that answer the status command).
    PrinterStatus status;
    bool timedOut = false;
    // Reached, but no answer that it took the bytes (silent, or it reset the
    // connection, or it answered something that is no status).
    bool noAnswer = false;
};

// The connection to the counter's receipt printer. A job never blocks the
// caller's thread: the network road is asynchronous, the device file is
// written on a thread of its own for each device; every job ends within the
// settings' timeoutMs. The device path is only ever opened as a file for
// writing. What a printer sends back is read as it comes and only a few
// bytes of it are kept, however much it sends.
class ReceiptPrinterLink {
public:
    // Network printers: the status is asked for first, and the bytes are not
    // sent when the printer says it cannot print (offline, cover open, paper
    // out); a printer that does not answer it within a short wait is sent
    // the bytes all the same. After the bytes the status is asked for again:
    // only its answer, within the job's time, says the printer took them.
    // The drawer bytes go only after that answer, and are asked after the
    // same way. A device is written the bytes, then the drawer bytes.
    static QCoro::Task<PrinterJobResult> send(const ReceiptPrinterSettings &settings, const QByteArray &data,
                                              const QByteArray &drawer = {});
    // The status alone (network printers; a device answers not answered).
    static QCoro::Task<PrinterJobResult> status(const ReceiptPrinterSettings &settings);
    // How long the status answer is waited for.
    static int statusWaitMs(const ReceiptPrinterSettings &settings) { return qMin(settings.statusWaitMs, settings.timeoutMs); }
};
