#pragma once
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <deque>
#include <optional>

// The uploads of the sales saved at the counter, behind the screen: one at
// a time, in the order the sales were saved, so the cashier can go on with
// the next customer while a slow server answers. A sale's turn starts with
// the connectivity check; offline it is not sent and stays unsynced for the
// next sync. A job belongs to the user whose database saved the sale: when
// another user has signed in by its turn, it is dropped (the sale waits in
// its own user's file).
class SaleUploadQueue : public QObject {
    Q_OBJECT
public:
    static SaleUploadQueue &instance();

    void enqueue(qint64 sellId);
    // Queued or being sent.
    bool isPending(qint64 sellId) const;
    int pendingCount() const { return int(queue_.size()) + (running_ ? 1 : 0); }
    // Completes once that sale's upload has an answer (at once when it is not
    // pending), or after timeoutMs; true when it is no longer pending.
    QCoro::Task<bool> waitFor(qint64 sellId, int timeoutMs);
    // Completes when nothing is pending (tests, sign-out).
    QCoro::Task<> waitUntilIdle();
    // Drops the queued jobs (the one being sent runs to its end).
    void clear();

signals:
    // A sale's turn ended. sent: a request went out; uploaded: the server
    // took it (is_synced 1); error: why it was not (empty when offline).
    void finished(qint64 sellId, bool sent, bool uploaded, const QString &error);
    // What the upload has to tell the cashier about that sale beyond how it
    // went (the server's total differs from the till's, with both figures;
    // its number is taken; ...): SellUploadReport::noticeText, before finished.
    void told(qint64 sellId, const QString &text);
    void idle();

private:
    struct Job {
        qint64 sellId = 0;
        std::optional<int> userId;
    };
    explicit SaleUploadQueue(QObject *parent = nullptr);
    QCoro::Task<> run();

    std::deque<Job> queue_;
    std::optional<qint64> running_;
    bool draining_ = false;
};
