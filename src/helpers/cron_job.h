#pragma once
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

// A cron-style job with the schedule "*/N * * * *": it runs its task at every
// local clock minute divisible by N (minute 0, N, 2N, ... of each hour), not N
// minutes after it started. The timer waits at most a minute at a time and
// looks at the clock again, so a clock that is set or a machine that sleeps
// puts the job back on the clock's minutes. The clock is injectable for tests.
class CronJob : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    CronJob(int everyMinutes, std::function<void()> task, Clock clock = {}, QObject *parent = nullptr);

    void start();
    bool isActive() const { return timer_.isActive(); }
    int everyMinutes() const { return everyMinutes_; }
    QString schedule() const;
    QDateTime nextRun() const { return next_; }
    int runs() const { return runs_; }

    // The first clock minute strictly after `now` whose minute is divisible by N.
    static QDateTime nextRunAfter(const QDateTime &now, int everyMinutes);

signals:
    void fired(const QDateTime &scheduledAt);

private:
    QDateTime now() const;
    void arm();
    void onTimeout();

    int everyMinutes_;
    std::function<void()> task_;
    Clock clock_;
    QTimer timer_;
    QDateTime next_;
    int runs_ = 0;
};
