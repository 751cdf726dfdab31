#include "customer_api.h"
#include "api_end_points.h"
#include "apis/customer_download.h"
#include "helpers/api_handler/api_error_handler.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/system.h"
#include <QCoreApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace {
std::optional<int> g_processors;
std::optional<int> g_pauseMs;
// Downloads and the status of the latest one; touched on the UI thread only.
QList<QPointer<CustomerDownload>> g_downloads;
std::shared_ptr<CustomerDownloadStatus> g_last;

void prune() { g_downloads.removeIf([](const QPointer<CustomerDownload> &d) { return d.isNull(); }); }

QString failureText(const HttpFailure &f) {
    return f.message.isEmpty() ? ApiErrorHandler::getMessage(f) : f.message;
}
}  // namespace

// ---------------------------------------------------------------- the plan

CustomerDownloadPlan CustomerApi::plan(int processors, int lastPage) {
    CustomerDownloadPlan p;
    p.lastPage = qMax(0, lastPage);
    if (p.lastPage == 0) return p;  // nothing to fetch: no workers
    // The smallest of the processors less one, the last page and 4; at least
    // one worker even on a single-processor machine.
    p.workers = qMax(1, qMin(qMin(processors - 1, p.lastPage), 4));
    p.pagesPerWorker = p.lastPage / p.workers;
    p.leftover = p.lastPage - p.workers * p.pagesPerWorker;
    p.pauseMs = 60000 / (40 / p.workers);
    for (int i = 0; i < p.workers; ++i) p.ranges.push_back({i * p.pagesPerWorker + 1, p.pagesPerWorker});
    if (p.leftover > 0) p.ranges.push_back({p.workers * p.pagesPerWorker + 1, p.leftover});
    return p;
}

int CustomerApi::processorCount() { return g_processors.value_or(QThread::idealThreadCount()); }
void CustomerApi::setProcessorCount(std::optional<int> processors) { g_processors = processors; }
void CustomerApi::setPauseMs(std::optional<int> ms) { g_pauseMs = ms; }

// ---------------------------------------------------------------- the worker

void CustomerChannel::requestStop() {
    stop_ = true;
    QMetaObject::invokeMethod(this, &CustomerChannel::abortNow, Qt::QueuedConnection);
}

void CustomerChannel::abortNow() {
    // This thread's network manager serves this worker alone.
    for (QNetworkReply *reply : Http::manager().findChildren<QNetworkReply *>()) reply->abort();
    emit wake();
}

QCoro::Task<> CustomerChannel::pause(int ms) {
    if (stopRequested()) co_return;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &CustomerChannel::wake);
    timer.start(qMax(0, ms));
    co_await qCoro(this, &CustomerChannel::wake);
}

QCoro::Task<> CustomerApi::isolateWork(const CustomerWorkerStart &startRef) {
    const CustomerWorkerStart start = startRef;
    CustomerChannel *channel = start.channel;
    const int last = start.firstPage + start.pages - 1;
    auto errorMessage = [&](int page, const QString &text) {
        CustomerMessage m;
        m.kind = CustomerMessage::Kind::Error;
        m.worker = start.worker;
        m.page = page;
        m.error = text;
        m.trace = QStringLiteral("CustomerApi.isolateWork (worker %1, pages %2-%3) at page %4")
                      .arg(start.worker).arg(start.firstPage).arg(last).arg(page);
        return m;
    };
    int n = start.firstPage;
    try {
        const HeaderList headers = getHeader(start.token);
        for (; n <= last; ++n) {
            if (channel->stopRequested()) break;
            HttpRequest request;
            request.url = QUrl(start.address + "&page=" + QString::number(n));
            request.headers = headers;
            HttpResult result = co_await Http::send(request);
            if (channel->stopRequested()) break;

            QString failure;
            Json rows;
            if (!result.reply) {
                failure = QStringLiteral("Failed to fetch page %1: %2").arg(n).arg(failureText(*result.failure));
            } else if (result.reply->status != 200) {
                failure = QStringLiteral("Failed to fetch page %1: %2").arg(n).arg(result.reply->status);
            } else {
                const auto body = result.reply->json();
                if (!body)
                    failure = QStringLiteral("Failed to read page %1: the reply is not JSON").arg(n);
                else if (!body->is_object() || !body->contains("data") || !(*body)["data"].is_array())
                    failure = QStringLiteral("Failed to read page %1: the reply has no \"data\" list").arg(n);
                else
                    rows = (*body)["data"];
            }
            if (!failure.isEmpty()) {
                emit channel->message(errorMessage(n, failure));
                break;
            }
            CustomerMessage m;
            m.worker = start.worker;
            m.page = n;
            m.rows = std::move(rows);
            emit channel->message(m);
            co_await channel->pause(start.pauseMs);  // also after the last page
        }
    } catch (const std::exception &e) {
        // An unexpected failure still reaches the download as this worker's one error.
        emit channel->message(errorMessage(n, QStringLiteral("Unexpected failure: ") + QString::fromUtf8(e.what())));
    }
    emit channel->finished();
}

// ---------------------------------------------------------------- the download

CustomerDownload::CustomerDownload(const CustomerDownloadPlan &plan, const QString &token, const QString &address,
                                   std::optional<int> userId, QObject *parent)
    : QObject(parent), plan_(plan), token_(token), address_(address),
      gate_(std::make_shared<CustomerGate>()), status_(std::make_shared<CustomerDownloadStatus>()) {
    qRegisterMetaType<CustomerMessage>();
    status_->plan = plan;
    status_->userId = userId;
}

CustomerDownload::~CustomerDownload() {
    stop(StopReason::Requested);  // nothing when every worker has ended
    join();
    for (Worker &w : workers_) {
        if (w.thread && w.thread->isRunning()) continue;  // could not be joined: left to the process
        delete w.channel;
        delete w.thread;
    }
    status_->running = false;
    gate_->open(Outcome::failed(QStringLiteral("The customer download was stopped")));
}

void CustomerDownload::start() {
    status_->running = !plan_.ranges.isEmpty();
    // The workers may be pausing for seconds: watch for a change of user
    // between messages too, so they stop without waiting for their next page.
    userWatch_ = new QTimer(this);
    userWatch_->setInterval(250);
    connect(userWatch_, &QTimer::timeout, this, [this] {
        if (currentUserId() != status_->userId) stop(StopReason::UserChanged);
    });
    userWatch_->start();
    // One thread per worker, started one after another.
    for (int i = 0; i < plan_.ranges.size(); ++i) {
        Worker w;
        w.thread = new QThread;
        w.thread->setObjectName(QStringLiteral("customers-%1").arg(i));
        w.channel = new CustomerChannel;
        w.channel->moveToThread(w.thread);
        CustomerWorkerStart s;
        s.firstPage = plan_.ranges[i].firstPage;
        s.pages = plan_.ranges[i].pages;
        s.token = token_;
        s.channel = w.channel;
        s.pauseMs = plan_.pauseMs;
        s.worker = i;
        s.address = address_;
        connect(w.channel, &CustomerChannel::message, this, &CustomerDownload::onMessage, Qt::QueuedConnection);
        connect(w.channel, &CustomerChannel::finished, w.thread, &QThread::quit, Qt::DirectConnection);
        connect(w.thread, &QThread::started, w.channel, [s] { auto task = CustomerApi::isolateWork(s); });
        // Queued behind the worker's last message, so every message is handled first.
        connect(w.thread, &QThread::finished, this, [this, i] { onWorkerEnded(i); }, Qt::QueuedConnection);
        workers_.push_back(w);
        w.thread->start();
    }
    token_.clear();
}

bool CustomerDownload::running() const {
    for (const Worker &w : workers_)
        if (!w.ended) return true;
    return false;
}

void CustomerDownload::stop(StopReason reason) {
    if (stopped_ || !running()) return;
    stopped_ = true;
    status_->stopped = true;
    queue_.clear();
    if (userWatch_) userWatch_->stop();
    for (Worker &w : workers_) w.channel->requestStop();
    if (reason == StopReason::UserChanged) {
        qInfo().noquote() << "Customer download stopped: the signed-in user changed; its remaining pages are dropped";
        gate_->open(Outcome::failed(QStringLiteral("The customer download was stopped: the signed-in user changed")));
    } else {
        // Another download (or the caller) takes over; the waiting caller goes on.
        gate_->open(Outcome::success());
    }
}

void CustomerDownload::join() {
    for (Worker &w : workers_) {
        if (!w.thread || !w.thread->isRunning()) continue;
        if (!w.thread->wait(QDeadlineTimer(15000)))
            qWarning().noquote() << "A customer download worker did not stop in time";
    }
}

void CustomerDownload::onMessage(const CustomerMessage &m) {
    if (stopped_) return;  // a stopped download drops what still arrives
    if (currentUserId() != status_->userId) {
        stop(StopReason::UserChanged);
        return;
    }
    // Messages are handled one at a time on this thread, in arrival order:
    // each is queued, the queue drained into the table, then counted.
    queue_.push_back(m);
    const CustomerApi::Drained drained = CustomerApi::_processQueueInOrder(queue_);
    status_->pagesWritten += drained.pagesWritten;
    status_->errors += drained.errors;
    ++status_->arrivals;
    if (status_->arrivals == plan_.expectedMessages() && !gate_->isOpen()) {
        status_->arrivalsAtRelease = status_->arrivals;
        gate_->open(Outcome::success());
    }
}

void CustomerDownload::onWorkerEnded(int worker) {
    workers_[size_t(worker)].ended = true;
    if (running()) return;
    status_->running = false;
    if (userWatch_) userWatch_->stop();
    if (!gate_->isOpen()) {
        // Every worker sends at least one message unless stopped, so this is
        // reached only when messages went missing.
        gate_->open(Outcome::failed(QStringLiteral("The customer download ended before all its workers reported")));
    }
    emit ended();
    deleteLater();
}

CustomerApi::Drained CustomerApi::_processQueueInOrder(std::deque<CustomerMessage> &queue) {
    Drained d;
    while (!queue.empty()) {
        const CustomerMessage m = std::move(queue.front());
        queue.pop_front();
        if (m.kind == CustomerMessage::Kind::Error) {
            // The worker's own text only: no headers, no token.
            qWarning().noquote() << "Customer download worker" << m.worker << "failed:" << m.error << "-" << m.trace;
            ++d.errors;
            continue;
        }
        const Outcome written = Contact().insertContact(m.rows);
        if (written.ok) ++d.pagesWritten;
        else qWarning().noquote() << "Customer page" << m.page << "was not stored:" << written.error;
    }
    return d;
}

// ---------------------------------------------------------------- the caller's side

QCoro::Task<Outcome> CustomerApi::get() {
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "Error in CustomerApi.get: no access token is stored";
        co_return Outcome::failed(QStringLiteral("Failed to load customers: no access token is stored"));
    }
    const QString address = ApiEndPoints::getContact();
    const QUrl url(address);
    const HttpRequest request{"GET", url, forOrigin(url, getHeader(*token)), {}};
    HttpResult result = co_await Http::send(request);
    if (!result.reply) {
        qWarning().noquote() << "Error in CustomerApi.get:" << result.failure->message;
        co_return Outcome::failed(QStringLiteral("Failed to load customers: ") + ApiErrorHandler::getMessage(*result.failure));
    }
    const int status = result.reply->status;
    const auto body = result.reply->json();
    if (!body) {
        qWarning().noquote() << "Error in CustomerApi.get: the reply is not JSON, status" << status;
        co_return Outcome::failed(QStringLiteral("Failed to load customers: the server's reply is not JSON (status %1)").arg(status));
    }
    const Json *lastPage = nullptr;
    if (body->is_object() && body->contains("meta") && (*body)["meta"].is_object() && (*body)["meta"].contains("last_page"))
        lastPage = &(*body)["meta"]["last_page"];
    if (!lastPage || !lastPage->is_number_integer() || lastPage->get<qint64>() < 0 || lastPage->get<qint64>() > 1000000) {
        qWarning().noquote() << "Error in CustomerApi.get: the reply has no page count, status" << status;
        co_return Outcome::failed(QStringLiteral("Failed to load customers: the server's reply has no page count (status %1)").arg(status));
    }

    CustomerDownloadPlan p = plan(processorCount(), int(lastPage->get<qint64>()));
    if (g_pauseMs) p.pauseMs = *g_pauseMs;
    const std::optional<int> user = currentUserId();

    // A new download replaces the ones still running.
    prune();
    for (const QPointer<CustomerDownload> &d : std::as_const(g_downloads))
        d->stop(d->userId() == user ? CustomerDownload::StopReason::Superseded : CustomerDownload::StopReason::UserChanged);

    if (p.ranges.isEmpty()) {
        auto s = std::make_shared<CustomerDownloadStatus>();
        s->plan = p;
        s->userId = user;
        s->arrivalsAtRelease = 0;
        g_last = s;
        co_return Outcome::success();
    }
    auto *download = new CustomerDownload(p, *token, address, user, QCoreApplication::instance());
    g_downloads.push_back(download);
    g_last = download->status();
    const std::shared_ptr<CustomerGate> gate = download->gate();
    download->start();
    if (!gate->isOpen()) co_await qCoro(gate.get(), &CustomerGate::opened);
    co_return gate->outcome();
}

void CustomerApi::stopDownloads(bool join) {
    prune();
    const auto downloads = g_downloads;
    for (const QPointer<CustomerDownload> &d : downloads)
        if (d) d->stop(CustomerDownload::StopReason::Requested);
    if (!join) return;
    for (const QPointer<CustomerDownload> &d : downloads)
        if (d) delete d.data();  // joins its threads
    prune();
}

bool CustomerApi::downloadsRunning() {
    prune();
    for (const QPointer<CustomerDownload> &d : std::as_const(g_downloads))
        if (d->running()) return true;
    return false;
}

CustomerDownloadStatus CustomerApi::lastDownload() {
    if (!g_last) return {};
    CustomerDownloadStatus s = *g_last;
    return s;
}

// ---------------------------------------------------------------- customer creation

QCoro::Task<Json> CustomerApi::add(const Json &bodyRef) {
    const Json body = bodyRef;
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "Error in CustomerApi.add: no access token is stored";
        co_return Json(nullptr);
    }
    const QUrl url(ApiEndPoints::addContact());
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = forOrigin(url, getHeader(*token));
    request.body = QByteArray::fromStdString(body.dump());
    HttpResult result = co_await Http::send(request);
    if (!result.reply) {
        qWarning().noquote() << "Error in CustomerApi.add:" << result.failure->message;
        co_return Json(nullptr);
    }
    auto reply = result.reply->json();
    if (!reply) {
        qWarning().noquote() << "Error in CustomerApi.add: the reply is not JSON, status" << result.reply->status;
        co_return Json(nullptr);
    }
    co_return *reply;
}
