/*
 * A process-wide queue that uploads saved sales one at a time through Sell::createApiSell. enqueue
 * adds a job tagged with the current user and starts the drain coroutine when none is running. run
 * pops jobs in order, marks the one in flight in running_, and emits told, finished and, once the
 * queue is empty, idle. waitFor and waitUntilIdle resume on those signals and check isPending and
 * pendingCount again.
 */
#include "helpers/sale_upload_queue.h"
#include "helpers/helper.h"
#include "models/database.h"
#include "models/sell.h"
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>

SaleUploadQueue::SaleUploadQueue(QObject *parent) : QObject(parent) {}

SaleUploadQueue &SaleUploadQueue::instance() {
    static SaleUploadQueue *queue = new SaleUploadQueue;  // lives as long as the process
    return *queue;
}

void SaleUploadQueue::enqueue(qint64 sellId) {
    // A sale already queued or in flight is not queued again.
    if (isPending(sellId)) return;
    queue_.push_back(Job{sellId, currentUserId()});
    if (!draining_) run();
}

bool SaleUploadQueue::isPending(qint64 sellId) const {
    if (running_ == sellId) return true;
    for (const Job &j : queue_)
        if (j.sellId == sellId) return true;
    return false;
}

void SaleUploadQueue::clear() { queue_.clear(); }

QCoro::Task<> SaleUploadQueue::run() {
    draining_ = true;
    while (!queue_.empty()) {
        const Job job = queue_.front();
        queue_.pop_front();
        if (job.userId != currentUserId()) continue;  // signed out since: the sale waits for its user's next sync
        running_ = job.sellId;
        bool sent = false, uploaded = false;
        QString error, toTell;
        if (Helper::checkConnectivity()) {
            sent = true;
            const SellUploadReport report = co_await Sell().createApiSell(job.sellId);
            uploaded = report.uploaded.contains(job.sellId) || report.alreadySynced.contains(job.sellId);
            // The first non-empty cause wins, in this order: database error, failed, damaged,
            // refused. A report that is not ok but has none of these gives an empty error.
            if (!report.ok())
                error = !report.databaseError.isEmpty() ? report.databaseError
                        : !report.failed.isEmpty()      ? report.failed.first().error
                        : !report.damaged.isEmpty()     ? report.damaged.first().error
                        : !report.refused.isEmpty()     ? report.refused.first().error
                                                        : QString();
            else if (!uploaded && report.inProgress.contains(job.sellId))
                error.clear();  // another upload of it (a sync) is under way and answers for it
            toTell = report.noticeText();
        }
        // running_ is cleared before the signals, so a finished handler, and waitFor after it,
        // sees the sale as no longer pending.
        running_.reset();
        if (!toTell.isEmpty()) emit told(job.sellId, toTell);
        emit finished(job.sellId, sent, uploaded, error);
    }
    draining_ = false;
    emit idle();
}

QCoro::Task<bool> SaleUploadQueue::waitFor(qint64 sellId, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (isPending(sellId)) {
        // The remaining time is computed again after every wake-up, because another sale's
        // finished also wakes this loop.
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0) break;
        // a job ended (maybe this one), or the time is up
        co_await qCoro(this, &SaleUploadQueue::finished, std::chrono::milliseconds(left));
    }
    co_return !isPending(sellId);
}

QCoro::Task<> SaleUploadQueue::waitUntilIdle() {
    while (pendingCount() > 0) co_await qCoro(this, &SaleUploadQueue::idle);
}
#include "moc_sale_upload_queue.cpp"
