#pragma once
// The machinery behind CustomerApi::get: the worker channel (lives in a
// worker thread), the release gate of the caller and the running download
// (lives in the UI thread).
#include "apis/customer_api.h"
#include "models/contact_model.h"
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

// A worker's message port. Signals cross to the UI thread queued; the stop
// request is the one call made from outside the worker's thread.
class CustomerChannel : public QObject {
    Q_OBJECT
public:
    bool stopRequested() const { return stop_.load(); }
    // Any thread: ends the worker soon. Its request in flight is aborted and
    // its pause cut short.
    void requestStop();
    // Worker thread: waits `ms`, or less when a stop is requested.
    QCoro::Task<> pause(int ms);

signals:
    void message(const CustomerMessage &m);
    void finished();

private:
    void abortNow();
    std::atomic<bool> stop_{false};
    QTimer *pauseTimer_ = nullptr;  // the running pause's timer (worker thread only)
};

// Opened once, with the outcome the waiting caller receives.
class CustomerGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return open_; }
    const Outcome &outcome() const { return outcome_; }
    void open(const Outcome &o) {
        if (open_) return;
        open_ = true;
        outcome_ = o;
        emit opened();
    }
signals:
    void opened();

private:
    bool open_ = false;
    Outcome outcome_;
};

class CustomerDownload : public QObject {
    Q_OBJECT
public:
    enum class StopReason { UserChanged, Requested, Replaced };

    CustomerDownload(const CustomerDownloadPlan &plan, const QString &token, const QString &address,
                     std::optional<int> userId, std::unique_ptr<ContactStaging> staging, QObject *parent = nullptr);
    // Stops and joins the workers that still run.
    ~CustomerDownload() override;

    void start();
    void stop(StopReason reason);
    // Blocks until every worker thread has ended (a stopped worker ends at
    // its next step), however long that takes.
    void join();

    std::optional<int> userId() const { return status_->userId; }
    bool running() const;
    std::shared_ptr<CustomerGate> gate() const { return gate_; }
    std::shared_ptr<CustomerDownloadStatus> status() const { return status_; }

signals:
    void ended();  // every worker has ended

private:
    void onMessage(const CustomerMessage &m);
    void onWorkerEnded(int worker);
    // Ends the download before its last page: workers stopped, staging
    // dropped; a caller still waiting gets the message.
    void fail(const QString &message);
    void halt();

    struct Worker {
        QThread *thread = nullptr;
        CustomerChannel *channel = nullptr;
        bool ended = false;
    };
    CustomerDownloadPlan plan_;
    QString token_;
    QString address_;
    std::vector<Worker> workers_;
    std::deque<CustomerMessage> queue_;
    std::unique_ptr<ContactStaging> staging_;  // until the table is replaced or the download fails
    std::shared_ptr<CustomerGate> gate_;
    std::shared_ptr<CustomerDownloadStatus> status_;
    QTimer *userWatch_ = nullptr;
    bool stopped_ = false;
};
