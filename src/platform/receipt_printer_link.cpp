#include "platform/receipt_printer_link.h"
#include <QCoroNetwork>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QRunnable>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

namespace {

using std::chrono::milliseconds;

QString statusText(const PrinterStatus &s) {
    QStringList why;
    if (s.offline) why << QStringLiteral("offline");
    if (s.coverOpen) why << QStringLiteral("cover open");
    if (s.paperOut) why << QStringLiteral("paper out");
    return why.join(QStringLiteral(", "));
}

// The three status queries (printer, offline cause, paper); each is answered
// with one byte.
QByteArray statusQueries() { return PrinterStatus::query(1) + PrinterStatus::query(2) + PrinterStatus::query(4); }
constexpr int kAnswerBytes = 3;
// What the socket holds of the printer's bytes before they are read.
constexpr qint64 kReadBuffer = 16 * 1024;

bool connected(const QTcpSocket &socket) { return socket.state() == QAbstractSocket::ConnectedState; }

// What the printer sends back. It is read as it comes; only the answer that
// is looked for (three bytes from where the answer to the last queries
// begins) is kept, and everything else, however much, is passed over.
class Answers {
public:
    explicit Answers(QTcpSocket &socket) : socket_(socket) {}
    void read() {
        char buffer[4096];
        qint64 n;
        while ((n = socket_.read(buffer, sizeof buffer)) > 0) {
            for (qint64 i = 0; i < n && answer_.size() < kAnswerBytes; ++i)
                if (total_ + i >= from_) answer_.append(buffer[i]);
            total_ += n;
        }
    }
    // The next queries' answer: after the last one's place, and after all
    // that has come so far.
    void expectNext() {
        read();
        from_ = std::max(from_ + kAnswerBytes, total_);
        answer_.clear();
    }
    bool complete() const { return answer_.size() >= kAnswerBytes; }
    const QByteArray &answer() const { return answer_; }

private:
    QTcpSocket &socket_;
    qint64 total_ = 0;  // bytes the printer has sent so far
    qint64 from_ = 0;   // where the answer looked for begins
    QByteArray answer_;
};

// Until the socket has news (bytes to read, bytes written, a change of
// state, an error) or the time is up.
QCoro::Task<void> socketNews(QTcpSocket &socket, milliseconds limit) {
    QTimer wake;
    wake.setSingleShot(true);
    const auto poke = [&wake] { wake.start(0); };
    QObject::connect(&socket, &QIODevice::readyRead, &wake, poke);
    QObject::connect(&socket, &QIODevice::bytesWritten, &wake, poke);
    QObject::connect(&socket, &QAbstractSocket::stateChanged, &wake, poke);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &wake, poke);
    wake.start(int(std::clamp<qint64>(limit.count(), 1, std::numeric_limits<int>::max())));
    co_await qCoro(wake).waitForTimeout();
}

enum class Taken { Yes, Refused, Closed, TimedOut, NoStatus };

// Sends the bytes with the status queries after them and waits, until the
// job's deadline, for the printer's answer to those queries: a printer
// answers a query once it has received what came before it, so the answer
// says the bytes reached it. Yes when it answers that it can print.
QCoro::Task<Taken> sendAndConfirm(QTcpSocket &socket, Answers &answers, QByteArray bytes, const QElapsedTimer &clock,
                                  int timeoutMs, PrinterStatus &status) {
    answers.expectNext();
    socket.write(bytes + statusQueries());
    for (;;) {
        answers.read();
        if (answers.complete()) {
            const PrinterStatus said = PrinterStatus::of(answers.answer());
            if (!said.answered) co_return Taken::NoStatus;
            status = said;
            co_return said.canPrint() ? Taken::Yes : Taken::Refused;
        }
        if (!connected(socket)) co_return Taken::Closed;
        if (clock.elapsed() >= timeoutMs) co_return Taken::TimedOut;
        co_await socketNews(socket, milliseconds(std::max<qint64>(1, timeoutMs - clock.elapsed())));
    }
}

// Why the printer did not take the bytes, in the result; what says why.
void notTaken(PrinterJobResult &r, Taken taken, const QString &what, int timeoutMs) {
    switch (taken) {
    case Taken::Yes: return;
    case Taken::Refused:
        r.error = QStringLiteral("the printer took %1 but cannot print: %2").arg(what, statusText(r.status));
        return;
    case Taken::Closed:
        r.noAnswer = true;
        r.error = QStringLiteral("the printer closed the connection without answering that it took %1").arg(what);
        return;
    case Taken::TimedOut:
        r.timedOut = true;
        r.error = QStringLiteral("the printer did not answer within %1 ms that it took %2").arg(timeoutMs).arg(what);
        return;
    case Taken::NoStatus:
        r.noAnswer = true;
        r.error = QStringLiteral("the printer's answer after %1 is no status").arg(what);
        return;
    }
}

QCoro::Task<PrinterJobResult> networkJob(const ReceiptPrinterSettings settings, const QByteArray data,
                                         const QByteArray drawer, bool print) {
    PrinterJobResult r;
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return milliseconds(std::max<qint64>(1, settings.timeoutMs - clock.elapsed())); };
    QTcpSocket socket;
    socket.setReadBufferSize(kReadBuffer);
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
    Answers answers(socket);
    socket.write(statusQueries());
    QElapsedTimer wait;
    wait.start();
    const int statusWait = ReceiptPrinterLink::statusWaitMs(settings);
    answers.read();
    while (!answers.complete() && wait.elapsed() < statusWait && connected(socket)) {
        co_await socketNews(socket, milliseconds(std::max<qint64>(1, statusWait - wait.elapsed())));
        answers.read();
    }
    r.status = PrinterStatus::of(answers.answer());
    if (!connected(socket)) {
        r.error = QStringLiteral("the printer closed the connection");
        co_return r;
    }
    if (!print) {
        r.sent = r.status.answered;
        if (!r.sent) {
            r.noAnswer = true;
            r.error = QStringLiteral("the printer does not answer the status command");
        }
        socket.abort();
        co_return r;
    }
    if (r.status.answered && !r.status.canPrint()) {
        r.error = QStringLiteral("the printer cannot print: %1").arg(statusText(r.status));
        socket.disconnectFromHost();
        co_return r;
    }
    // Written is not taken: only the printer's answer after the bytes says
    // it has them. Without it the job is not done, and the drawer is not
    // pulsed into a connection that takes nothing.
    const Taken job = co_await sendAndConfirm(socket, answers, data, clock, settings.timeoutMs, r.status);
    notTaken(r, job, QStringLiteral("the bytes"), settings.timeoutMs);
    r.sent = job == Taken::Yes;
    if (r.sent && !drawer.isEmpty()) {
        const Taken pulse = co_await sendAndConfirm(socket, answers, drawer, clock, settings.timeoutMs, r.status);
        notTaken(r, pulse, QStringLiteral("the drawer pulse"), settings.timeoutMs);
        r.drawerSent = pulse == Taken::Yes;
    }
    if (!r.error.isEmpty() && job != Taken::Refused) {
        socket.abort();
        co_return r;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        const bool closed = co_await qCoro(socket).waitForDisconnected(left());
        if (!closed) socket.abort();
    }
    co_return r;
}

// A device's jobs run one after the other on a thread of the device's own,
// never on the shared pool: a device whose open or write blocks (a printer
// switched off) holds its own thread and nothing else. The pools are never
// deleted, as a thread a device holds may outlive the rest of the program.
QThreadPool &devicePool(const QString &path) {
    static QMutex mutex;
    static QHash<QString, QThreadPool *> pools;
    QMutexLocker lock(&mutex);
    QThreadPool *&pool = pools[path];
    if (!pool) {
        pool = new QThreadPool;
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

// One device job's bytes; given up (emptied) when its time is over, so that
// a job that outlives its time never writes later.
struct DeviceWrite {
    QMutex mutex;
    QByteArray data;
    bool givenUp = false;
    bool open() {
        QMutexLocker lock(&mutex);
        return !givenUp;
    }
};

class DeviceTask : public QRunnable {
public:
    DeviceTask(std::shared_ptr<DeviceWrite> job, QString path, QPromise<QString> promise)
        : job_(std::move(job)), path_(std::move(path)), promise_(std::move(promise)) {}
    void run() override {
        promise_.start();
        promise_.addResult(write());
        promise_.finish();
    }

private:
    QString write() {
        const QString givenUp = QStringLiteral("the job was given up");
        if (!job_->open()) return givenUp;
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return QStringLiteral("the printer device %1 cannot be opened (%2)").arg(path_, file.errorString());
        QByteArray data;
        {
            QMutexLocker lock(&job_->mutex);
            if (job_->givenUp) return givenUp;
            data = job_->data;
        }
        constexpr qint64 kChunk = 4096;
        qint64 done = 0;
        while (done < data.size()) {
            if (!job_->open()) return givenUp;
            const qint64 n = file.write(data.constData() + done, std::min(kChunk, data.size() - done));
            if (n <= 0) return QStringLiteral("the printer device %1 took no more bytes (%2)").arg(path_, file.errorString());
            done += n;
        }
        return QString();
    }

    std::shared_ptr<DeviceWrite> job_;
    QString path_;
    QPromise<QString> promise_;
};

QCoro::Task<PrinterJobResult> deviceJob(const ReceiptPrinterSettings settings, const QByteArray data) {
    PrinterJobResult r;
    const QString path = settings.device;
    auto job = std::make_shared<DeviceWrite>();
    job->data = data;
    QPromise<QString> promise;
    QFutureWatcher<QString> watcher;
    watcher.setFuture(promise.future());
    devicePool(path).start(new DeviceTask(job, path, std::move(promise)));
    if (!watcher.isFinished()) {
        const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, milliseconds(settings.timeoutMs));
        if (!finished && !watcher.isFinished()) {
            // For good: it writes nothing once it gets the device.
            {
                QMutexLocker lock(&job->mutex);
                job->givenUp = true;
                job->data.clear();
            }
            r.timedOut = true;
            r.error = QStringLiteral("the printer device %1 took no bytes within %2 ms").arg(path).arg(settings.timeoutMs);
            co_return r;
        }
    }
    r.error = watcher.future().resultCount() > 0 ? watcher.result() : QStringLiteral("the printer device job ended without a result");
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

QCoro::Task<PrinterJobResult> ReceiptPrinterLink::send(const ReceiptPrinterSettings &settings, const QByteArray &data,
                                                        const QByteArray &drawer) {
    const ReceiptPrinterSettings s = settings;
    const QByteArray bytes = data;
    const QByteArray pulse = drawer;
    switch (s.kind) {
    case ReceiptPrinterSettings::Kind::Network: co_return co_await networkJob(s, bytes, pulse, true);
    case ReceiptPrinterSettings::Kind::Device: {
        // Written is taken: the drawer bytes go last, only after the receipt's.
        PrinterJobResult r = co_await deviceJob(s, bytes + pulse);
        r.drawerSent = r.sent && !pulse.isEmpty();
        co_return r;
    }
    case ReceiptPrinterSettings::Kind::None: break;
    }
    PrinterJobResult r;
    r.error = QStringLiteral("no receipt printer is set up");
    co_return r;
}

QCoro::Task<PrinterJobResult> ReceiptPrinterLink::status(const ReceiptPrinterSettings &settings) {
    const ReceiptPrinterSettings s = settings;
    if (s.kind == ReceiptPrinterSettings::Kind::Network) co_return co_await networkJob(s, {}, {}, false);
    PrinterJobResult r;
    r.error = QStringLiteral("this printer gives no status");
    co_return r;
}
