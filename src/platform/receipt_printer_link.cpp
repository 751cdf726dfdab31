#include "platform/receipt_printer_link.h"
#include <QCoroNetwork>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QTcpSocket>
#include <QtConcurrent>
#include <chrono>
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace {

using std::chrono::milliseconds;

QString statusText(const PrinterStatus &s) {
    QStringList why;
    if (s.offline) why << QStringLiteral("offline");
    if (s.coverOpen) why << QStringLiteral("cover open");
    if (s.paperOut) why << QStringLiteral("paper out");
    return why.join(QStringLiteral(", "));
}

// Bytes the printer has not yet taken (sent but not acknowledged, or not
// sent at all) in the system's send queue of the socket; 0 where the
// system does not say.
qint64 notTaken(const QTcpSocket &socket) {
#ifdef Q_OS_LINUX
    int queued = 0;
    if (ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &queued) == 0) return queued;
#else
    Q_UNUSED(socket);
#endif
    return 0;
}

QCoro::Task<PrinterJobResult> networkJob(const ReceiptPrinterSettings settings, const QByteArray data, bool print) {
    PrinterJobResult r;
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return milliseconds(std::max<qint64>(1, settings.timeoutMs - clock.elapsed())); };
    QTcpSocket socket;
    // Connected, refused (at once) or no answer (at the timeout).
    socket.connectToHost(settings.host, settings.port);
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState &&
           clock.elapsed() < settings.timeoutMs)
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left());
    if (socket.state() != QAbstractSocket::ConnectedState) {
        r.timedOut = clock.elapsed() >= settings.timeoutMs;
        r.error = QStringLiteral("no connection to the printer at %1:%2 (%3)")
                      .arg(settings.host)
                      .arg(settings.port)
                      .arg(r.timedOut ? QStringLiteral("no answer") : socket.errorString());
        socket.abort();
        co_return r;
    }
    // The real-time status, where the printer answers it.
    socket.write(PrinterStatus::query(1) + PrinterStatus::query(2) + PrinterStatus::query(4));
    QByteArray answers;
    QElapsedTimer wait;
    wait.start();
    const int statusWait = ReceiptPrinterLink::statusWaitMs(settings);
    while (answers.size() < 3 && wait.elapsed() < statusWait && socket.state() == QAbstractSocket::ConnectedState) {
        const bool ready = co_await qCoro(socket).waitForReadyRead(milliseconds(std::max<qint64>(1, statusWait - wait.elapsed())));
        answers += socket.readAll();
        if (!ready) break;
    }
    r.status = PrinterStatus::of(answers.left(3));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        r.error = QStringLiteral("the printer closed the connection");
        co_return r;
    }
    if (!print) {
        r.sent = r.status.answered;
        if (!r.sent) r.error = QStringLiteral("the printer does not answer the status command");
        socket.abort();
        co_return r;
    }
    if (r.status.answered && !r.status.canPrint()) {
        r.error = QStringLiteral("the printer cannot print: %1").arg(statusText(r.status));
        socket.disconnectFromHost();
        co_return r;
    }
    socket.write(data);
    while (socket.bytesToWrite() > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            r.error = QStringLiteral("the printer closed the connection");
            co_return r;
        }
        if (clock.elapsed() >= settings.timeoutMs) {
            r.timedOut = true;
            r.error = QStringLiteral("the printer took no more bytes within %1 ms").arg(settings.timeoutMs);
            socket.abort();
            co_return r;
        }
        co_await qCoro(socket).waitForBytesWritten(left());
    }
    // Written is not taken: the job is done once the printer has taken
    // every byte, within the job's time; a printer that holds the
    // connection and reads no more leaves the receipt unprinted.
    while (notTaken(socket) > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            r.error = QStringLiteral("the printer closed the connection");
            co_return r;
        }
        if (clock.elapsed() >= settings.timeoutMs) {
            r.timedOut = true;
            r.error = QStringLiteral("the printer did not take %1 of %2 bytes within %3 ms")
                          .arg(notTaken(socket))
                          .arg(data.size())
                          .arg(settings.timeoutMs);
            socket.abort();
            co_return r;
        }
        // a look every 20 ms, at once when the connection changes
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, std::min(milliseconds(20), left()));
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        const bool closed = co_await qCoro(socket).waitForDisconnected(left());
        if (!closed) socket.abort();
    }
    r.sent = true;
    co_return r;
}

QCoro::Task<PrinterJobResult> deviceJob(const ReceiptPrinterSettings settings, const QByteArray data) {
    PrinterJobResult r;
    const QString path = settings.device;
    // On a worker: a printer that is off can hold a write to its device.
    QFutureWatcher<QString> watcher;
    watcher.setFuture(QtConcurrent::run([path, data]() -> QString {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return QStringLiteral("the printer device %1 cannot be opened (%2)").arg(path, file.errorString());
        qint64 done = 0;
        while (done < data.size()) {
            const qint64 n = file.write(data.constData() + done, data.size() - done);
            if (n <= 0) return QStringLiteral("the printer device %1 took no more bytes (%2)").arg(path, file.errorString());
            done += n;
        }
        return QString();
    }));
    if (!watcher.isFinished()) {
        const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, milliseconds(settings.timeoutMs));
        if (!finished && !watcher.isFinished()) {
            r.timedOut = true;
            r.error = QStringLiteral("the printer device %1 took no bytes within %2 ms").arg(path).arg(settings.timeoutMs);
            co_return r;
        }
    }
    r.error = watcher.result();
    r.sent = r.error.isEmpty();
    co_return r;
}

}  // namespace

PrinterStatus PrinterStatus::of(const QByteArray &answers) {
    PrinterStatus s;
    if (answers.size() < 3) return s;
    const auto printer = uchar(answers[0]), cause = uchar(answers[1]), paper = uchar(answers[2]);
    // Each answer has bit 4 set and bits 0 and 7 clear.
    for (uchar b : {printer, cause, paper})
        if ((b & 0x91) != 0x10) return s;
    s.answered = true;
    s.offline = printer & 0x08;
    s.coverOpen = cause & 0x04;
    s.paperOut = (paper & 0x60) || (cause & 0x20);
    s.paperNearEnd = paper & 0x0C;
    return s;
}

QByteArray PrinterStatus::query(int n) {
    QByteArray q;
    q.append(char(0x10)).append(char(0x04)).append(char(n));
    return q;
}

QCoro::Task<PrinterJobResult> ReceiptPrinterLink::send(const ReceiptPrinterSettings &settings, const QByteArray &data) {
    const ReceiptPrinterSettings s = settings;
    const QByteArray bytes = data;
    switch (s.kind) {
    case ReceiptPrinterSettings::Kind::Network: co_return co_await networkJob(s, bytes, true);
    case ReceiptPrinterSettings::Kind::Device: co_return co_await deviceJob(s, bytes);
    case ReceiptPrinterSettings::Kind::None: break;
    }
    PrinterJobResult r;
    r.error = QStringLiteral("no receipt printer is set up");
    co_return r;
}

QCoro::Task<PrinterJobResult> ReceiptPrinterLink::status(const ReceiptPrinterSettings &settings) {
    const ReceiptPrinterSettings s = settings;
    if (s.kind == ReceiptPrinterSettings::Kind::Network) co_return co_await networkJob(s, {}, false);
    PrinterJobResult r;
    r.error = QStringLiteral("this printer gives no status");
    co_return r;
}
