#include "customer_api.h"
#include "api_end_points.h"
#include "config.h"
#include "apis/customer_download.h"
#include "apis/api_handler/api_error_handler.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/system.h"
#include "platform/memory_trim.h"
#include <QCoreApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QSet>
#include <QUrlQuery>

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

CustomerDownloadPlan CustomerApi::planAfterCount(int lastPage, bool firstKept, int inFlight) {
    const int kept = firstKept ? 1 : 0;
    CustomerDownloadPlan p = plan(qMin(processorCount(), qBound(1, inFlight, 8) + 1), lastPage - kept);
    for (CustomerDownloadPlan::Range &range : p.ranges) range.firstPage += kept;
    p.lastPage = lastPage;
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
    if (pauseTimer_) pauseTimer_->start(0);  // cut the pause short
}

QCoro::Task<> CustomerChannel::pause(int ms) {
    if (stopRequested()) co_return;
    // The pause waits for its own timer, which goes with it: a timeout that is
    // still queued when the pause ends is dropped with the timer (awaiting a
    // signal of the long-lived channel could be resumed a second time).
    QTimer timer;
    timer.setSingleShot(true);
    pauseTimer_ = &timer;
    timer.start(qMax(0, ms));
    co_await qCoro(&timer, &QTimer::timeout);
    pauseTimer_ = nullptr;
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
            // The page's reply and rows go before the pause: a worker holds no
            // page while it waits.
            {
                HttpRequest request;
                request.url = QUrl(start.address + "&page=" + QString::number(n));
                request.headers = headers;
                HttpResult result = co_await Http::send(request);
                if (channel->stopRequested()) break;

                QString failure;
                HttpFailure cause;
                Json rows;
                if (!result.reply) {
                    cause = result.failure.value_or(HttpFailure{});
                    failure = QStringLiteral("Failed to fetch page %1: %2").arg(n).arg(failureText(cause));
                } else if (result.reply->status != 200) {
                    cause = HttpFailure{HttpFailure::Kind::BadResponse, {}, result.reply};
                    failure = QStringLiteral("Failed to fetch page %1: %2").arg(n).arg(result.reply->status);
                } else {
                    auto body = Contact::parsePage(result.reply->jsonText());
                    QString problem;
                    if (!body) problem = QStringLiteral("the reply is not JSON");
                    else if (!body->is_object() || !body->contains("data") || !(*body)["data"].is_array())
                        problem = QStringLiteral("the reply has no \"data\" list");
                    else
                        rows = std::move((*body)["data"]);
                    if (!problem.isEmpty()) failure = QStringLiteral("Failed to read page %1: %2").arg(n).arg(problem);
                    cause = HttpFailure{HttpFailure::Kind::Format, problem, result.reply};
                }
                if (!failure.isEmpty()) {
                    CustomerMessage m = errorMessage(n, failure);
                    m.failure = cause;
                    emit channel->message(m);
                    break;
                }
                CustomerMessage m;
                m.worker = start.worker;
                m.page = n;
                m.rows = std::make_shared<const Json>(std::move(rows));
                emit channel->message(m);
            }
            co_await channel->pause(start.pauseMs);  // also after the last page
        }
    } catch (const std::exception &e) {
        // An unexpected failure still reaches the download as this worker's one error.
        CustomerMessage m = errorMessage(n, QStringLiteral("Unexpected failure: ") + QString::fromUtf8(e.what()));
        m.failure = HttpFailure{HttpFailure::Kind::Unexpected, m.error, std::nullopt};
        emit channel->message(m);
    }
    emit channel->finished();
}

// ---------------------------------------------------------------- the download

CustomerDownload::CustomerDownload(const CustomerDownloadPlan &plan, const QString &token, const QString &address,
                                   std::optional<int> userId, std::unique_ptr<ContactStaging> staging, QObject *parent)
    : QObject(parent), plan_(plan), token_(token), address_(address), staging_(std::move(staging)),
      gate_(std::make_shared<CustomerGate>()), status_(std::make_shared<CustomerDownloadStatus>()) {
    qRegisterMetaType<CustomerMessage>();
    status_->plan = plan;
    status_->userId = userId;
}

CustomerDownload::~CustomerDownload() {
    stop(StopReason::Requested);  // nothing when every worker has ended
    // A stop request is an event, which a worker no longer gets once the
    // application is going away (it would wait in its pause for good): then
    // the workers' event loops end as well, a worker at work after its step.
    if (QCoreApplication::closingDown())
        for (Worker &w : workers_)
            if (w.thread) w.thread->quit();
    join();
    for (Worker &w : workers_) {  // every worker has ended: join() returns only then
        delete w.channel;
        delete w.thread;
    }
    status_->running = false;
    staging_.reset();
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

void CustomerDownload::halt() {
    stopped_ = true;
    if (!status_->published) status_->stopped = true;  // after publishing only the last pauses are cut
    queue_.clear();
    staging_.reset();  // the customers of before stay
    if (userWatch_) userWatch_->stop();
    for (Worker &w : workers_)
        if (!w.ended) w.channel->requestStop();
}

void CustomerDownload::stop(StopReason reason) {
    if (stopped_ || !running()) return;
    halt();
    if (reason == StopReason::UserChanged) {
        qInfo().noquote() << "Customer download stopped: the signed-in user changed; its pages are dropped";
        gate_->open(Outcome::failed(QStringLiteral("The customer download was stopped: the signed-in user changed")));
    } else if (reason == StopReason::Replaced) {
        qInfo().noquote() << "Customer download stopped: a new download replaces it; the customers of before stay";
    } else {
        gate_->open(Outcome::failed(QStringLiteral("The customer download was stopped")));
    }
}

void CustomerDownload::fail(const QString &message) {
    if (stopped_) return;
    halt();
    if (gate_->isOpen()) {
        // The caller already went on: nothing to tell it, the table keeps the
        // customers of before until the next download.
        qWarning().noquote() << "Customer download failed after the caller went on:" << message
                             << "- the customers of before stay";
        return;
    }
    status_->arrivalsAtRelease = status_->arrivals;
    gate_->open(Outcome::failed(message));
}

void CustomerDownload::join() {
    for (Worker &w : workers_) {
        if (!w.thread || !w.thread->isRunning()) continue;
        // A stopped worker ends at its next step: its request is aborted, and
        // a page it is reading (at most the reply limit) is read to its end.
        // Nothing it uses may go before it does, so this waits it out.
        if (w.thread->wait(QDeadlineTimer(5000))) continue;
        qWarning().noquote() << "A customer download worker is still at work after its stop; waiting for it";
        w.thread->wait();
    }
}

void CustomerDownload::onMessage(const CustomerMessage &m) {
    if (stopped_ || !staging_) return;  // a stopped or finished download drops what still arrives
    if (currentUserId() != status_->userId) {
        stop(StopReason::UserChanged);
        return;
    }
    // Messages are handled one at a time on this thread, in arrival order:
    // each is queued, the queue drained into the staging copy, then counted.
    queue_.push_back(m);
    const CustomerApi::Drained drained = CustomerApi::_processQueueInOrder(queue_, *staging_);
    status_->pagesWritten += drained.pagesWritten;
    status_->errors += drained.errors;
    ++status_->arrivals;
    if (drained.pagesWritten) MemoryTrim::soon();  // the pages' trees, made on the workers' threads, are freed
    if (drained.failure) {
        fail(*drained.failure);
        return;
    }
    if (status_->pagesWritten == plan_.lastPage) {
        // Every page is in: the table takes the whole list at once.
        const Outcome published = staging_->publish();
        staging_.reset();
        if (!published.ok) {
            qWarning().noquote() << "The customers could not be replaced:" << published.error;
            ++status_->errors;
            fail(translate(QStringLiteral("local_database_error")));
            return;
        }
        status_->published = true;
    }
    // The caller waits for as many messages as workers were started (the
    // first page of each); the later pages are kept in the background.
    if (!gate_->isOpen() && status_->arrivals >= plan_.expectedMessages()) {
        status_->arrivalsAtRelease = status_->arrivals;
        gate_->open(Outcome::success());
    }
}

void CustomerDownload::onWorkerEnded(int worker) {
    workers_[size_t(worker)].ended = true;
    if (running()) return;
    status_->running = false;
    if (userWatch_) userWatch_->stop();
    // The pages were read and freed on the workers' threads: hand the free
    // pages of every allocator arena back, so a signed-in counter stays small.
    MemoryTrim::now();
    if (!gate_->isOpen()) {
        // Every worker sends at least one message unless stopped, so this is
        // reached only when messages went missing.
        gate_->open(Outcome::failed(QStringLiteral("The customer download ended before all its workers reported")));
    }
    emit ended();
    deleteLater();
}

CustomerApi::Drained CustomerApi::_processQueueInOrder(std::deque<CustomerMessage> &queue, ContactStaging &staging) {
    Drained d;
    while (!queue.empty()) {
        const CustomerMessage m = std::move(queue.front());
        queue.pop_front();
        if (m.kind == CustomerMessage::Kind::Error) {
            // The worker's own text only: no headers, no token.
            qWarning().noquote() << "Customer download worker" << m.worker << "failed:" << m.error << "-" << m.trace;
            ++d.errors;
            if (!d.failure) d.failure = ApiErrorHandler::userMessage(m.failure);
            continue;
        }
        const Outcome written = staging.add(m.rows ? *m.rows : Json::array());
        if (written.ok) {
            ++d.pagesWritten;
        } else {
            qWarning().noquote() << "Customer page" << m.page << "was not stored:" << written.error;
            if (!d.failure) d.failure = translate(QStringLiteral("local_database_error"));
        }
    }
    return d;
}

// ---------------------------------------------------------------- the caller's side

namespace {
Outcome pageCountFailed(const QString &detail, const QString &shown) {
    qWarning().noquote() << "Error in CustomerApi.get:" << detail;
    return Outcome::failed(shown);
}

// The current user's download that has not yet ended, if any.
QPointer<CustomerDownload> runningFor(std::optional<int> user) {
    prune();
    for (const QPointer<CustomerDownload> &d : std::as_const(g_downloads))
        if (d->userId() == user && !d->gate()->isOpen()) return d;
    return {};
}
}  // namespace

QCoro::Task<Outcome> CustomerApi::get() {
    const std::optional<int> user = currentUserId();
    if (const QPointer<CustomerDownload> running = runningFor(user)) {
        // One download per user at a time: wait for it and share its outcome.
        const std::shared_ptr<CustomerGate> gate = running->gate();
        co_await qCoro(gate.get(), &CustomerGate::opened);
        co_return gate->outcome();
    }
    const std::optional<QString> token = System().getToken();
    if (!token)
        co_return pageCountFailed(QStringLiteral("no access token is stored"),
                                  ApiErrorHandler::getMessage(HttpFailure{HttpFailure::Kind::Unexpected, {}, std::nullopt}));
    const QString address = ApiEndPoints::getContact();
    const QUrl url(address);
    const HttpRequest request{"GET", url, forOrigin(url, getHeader(*token)), {}};
    HttpResult result = co_await Http::send(request);
    if (!result.reply)
        co_return pageCountFailed(result.failure->message, ApiErrorHandler::userMessage(*result.failure));
    const int status = result.reply->status;
    if (!result.reply->ok())
        co_return pageCountFailed(QStringLiteral("Status %1").arg(status),
                                  ApiErrorHandler::getMessage(HttpFailure{HttpFailure::Kind::BadResponse, {}, result.reply}));
    auto body = Contact::parsePage(result.reply->jsonText());
    const QString unreadable = translate(QStringLiteral("server_reply_unreadable"));
    if (!body) co_return pageCountFailed(QStringLiteral("the reply is not JSON, status %1").arg(status), unreadable);
    const Json *lastPage = nullptr;
    if (body->is_object() && body->contains("meta") && (*body)["meta"].is_object() && (*body)["meta"].contains("last_page"))
        lastPage = &(*body)["meta"]["last_page"];
    if (!lastPage || !lastPage->is_number_integer() || lastPage->get<qint64>() < 0 || lastPage->get<qint64>() > 1000000)
        co_return pageCountFailed(QStringLiteral("the reply has no page count, status %1").arg(status), unreadable);

    // The count's reply is page 1 itself: its customers are kept, and the
    // workers fetch the pages after it (a reply without a "data" list leaves
    // page 1 to them too). At most Config::pagesInFlight workers, one more
    // for a leftover range.
    const int last = int(lastPage->get<qint64>());
    Json firstRows;
    if (last > 0 && body->contains("data") && (*body)["data"].is_array()) firstRows = std::move((*body)["data"]);
    const int kept = firstRows.is_array() ? 1 : 0;
    CustomerDownloadPlan p = planAfterCount(last, kept, Config::pagesInFlight);
    if (g_pauseMs) p.pauseMs = *g_pauseMs;
    if (currentUserId() != user)
        co_return Outcome::failed(QStringLiteral("The customer download was stopped: the signed-in user changed"));

    // Downloads of other users end here (their workers stop). This user's
    // download whose caller went on while its later pages still come is
    // replaced: it shares the one staging copy, and the newer list must not
    // be overwritten by the older one when that publishes last.
    prune();
    for (const QPointer<CustomerDownload> &d : std::as_const(g_downloads)) {
        if (d->userId() != user) d->stop(CustomerDownload::StopReason::UserChanged);
        else if (d->gate()->isOpen()) d->stop(CustomerDownload::StopReason::Replaced);
    }

    if (p.ranges.isEmpty() && !kept) {
        // No page to fetch: nothing arrives, so nothing is replaced.
        auto s = std::make_shared<CustomerDownloadStatus>();
        s->plan = p;
        s->userId = user;
        s->arrivalsAtRelease = 0;
        g_last = s;
        co_return Outcome::success();
    }
    auto staging = std::make_unique<ContactStaging>(DbProvider().database());
    QString stagingError;
    if (!staging->create(&stagingError))
        co_return pageCountFailed(QStringLiteral("the customers cannot be staged: ") + stagingError,
                                  translate(QStringLiteral("local_database_error")));
    if (kept) {
        const Outcome written = staging->add(firstRows);
        firstRows = Json();
        if (!written.ok)
            co_return pageCountFailed(QStringLiteral("customer page 1 was not stored: ") + written.error,
                                      translate(QStringLiteral("local_database_error")));
        if (p.ranges.isEmpty()) {
            // The one page is in: the table takes it at once.
            auto s = std::make_shared<CustomerDownloadStatus>();
            s->plan = p;
            s->userId = user;
            s->pagesWritten = 1;
            s->arrivalsAtRelease = 0;
            g_last = s;
            const Outcome published = staging->publish();
            if (!published.ok)
                co_return pageCountFailed(QStringLiteral("the customers could not be replaced: ") + published.error,
                                          translate(QStringLiteral("local_database_error")));
            s->published = true;
            co_return Outcome::success();
        }
    }
    // The workers need events (their stop call, their pause's timer), which
    // Qt no longer delivers once the application object is being destroyed:
    // the downloads are stopped and joined when its event loop ends, not left
    // to its destructor.
    static const bool stopsAtQuit = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { stopDownloads(true); });
        return true;
    }();
    (void)stopsAtQuit;
    auto *download = new CustomerDownload(p, *token, address, user, std::move(staging), QCoreApplication::instance());
    g_downloads.push_back(download);
    g_last = download->status();
    g_last->pagesWritten = kept;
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

namespace {
QString trimmedText(const Json &body, const char *key) { return jsonText(body, key).trimmed(); }
}  // namespace

QCoro::Task<std::optional<Json>> CustomerApi::findCreated(const Json &bodyRef) {
    const Json body = bodyRef;
    const std::optional<QString> token = System().getToken();
    if (!token) co_return std::nullopt;
    const QString firstName = trimmedText(body, "first_name"), mobile = trimmedText(body, "mobile");
    QUrl url(ApiEndPoints::contact());
    // Every byte but the unreserved ones encoded: a "+" of the mobile would
    // reach a web server as a space.
    url.setQuery(QStringLiteral("type=customer&mobile_num=") + QString::fromLatin1(QUrl::toPercentEncoding(mobile)) +
                 QStringLiteral("&per_page=50"));
    Json found = Json::array();
    // The customers with that mobile fit a few pages.
    for (int page = 0; page < 10 && url.isValid(); ++page) {
        HttpRequest request;
        request.url = url;
        request.headers = forOrigin(url, getHeader(*token));
        const HttpResult result = co_await Http::send(request);
        std::optional<Json> reply;
        if (result.reply && result.reply->ok()) reply = result.reply->json();
        if (!reply || !jsonMember(*reply, "data").is_array()) {
            qWarning().noquote() << "Error in CustomerApi.add: the customers with the mobile could not be read,"
                                 << (result.reply ? QStringLiteral("status %1").arg(result.reply->status)
                                                  : result.failure->message);
            co_return std::nullopt;
        }
        for (const Json &c : (*reply)["data"])
            if (trimmedText(c, "mobile") == mobile && trimmedText(c, "first_name") == firstName) found.push_back(c);
        const Json next = jsonMember(jsonMember(*reply, "links"), "next");
        if (!next.is_string()) break;
        url = pageAddress(qs(next.get<std::string>()), url);
    }
    // Several: the newest first, the one a lost reply would have named.
    std::stable_sort(found.begin(), found.end(), [](const Json &a, const Json &b) {
        return jsonInt(a, "id").value_or(0) > jsonInt(b, "id").value_or(0);
    });
    co_return found;
}

QCoro::Task<HttpResult> CustomerApi::add(const Json &bodyRef) {
    const Json body = bodyRef;
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "Error in CustomerApi.add: no access token is stored";
        HttpResult none;
        none.failure = HttpFailure{HttpFailure::Kind::Unexpected, QStringLiteral("no access token is stored"), std::nullopt};
        co_return none;
    }
    const QUrl url(ApiEndPoints::addContact());
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = forOrigin(url, getHeader(*token));
    request.body = QByteArray::fromStdString(body.dump());
    HttpResult result = co_await Http::send(request);
    if (!result.reply) qWarning().noquote() << "Error in CustomerApi.add:" << result.failure->message;
    else if (!result.reply->json()) qWarning().noquote() << "Error in CustomerApi.add: the reply is not JSON, status" << result.reply->status;
    co_return result;
}

QString CustomerApi::refusal(const Json &reply) {
    const Json errors = jsonMember(reply, "errors");
    if (!errors.is_object()) return {};
    for (const auto &[field, messages] : errors.items()) {
        if (messages.is_array() && !messages.empty() && messages[0].is_string()) return qs(messages[0].get<std::string>());
        if (messages.is_string()) return qs(messages.get<std::string>());
    }
    return {};
}
#include "moc_customer_download.cpp"
