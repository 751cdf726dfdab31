#include "cron_job.h"

namespace {
constexpr qint64 kLongestWaitMs = 60 * 1000;
}

CronJob::CronJob(int everyMinutes, std::function<void()> task, Clock clock, QObject *parent)
    : QObject(parent), everyMinutes_(qMax(1, everyMinutes)), task_(std::move(task)), clock_(std::move(clock)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CronJob::onTimeout);
}

QString CronJob::schedule() const { return QStringLiteral("*/%1 * * * *").arg(everyMinutes_); }

QDateTime CronJob::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

QDateTime CronJob::nextRunAfter(const QDateTime &now, int everyMinutes) {
    everyMinutes = qMax(1, everyMinutes);
    const QTime t = now.time();
    QDateTime next(now.date(), QTime(t.hour(), t.minute()), now.timeSpec());
    // Minutes of an hour that match, at most 60 steps away.
    for (int i = 0; i <= 60; ++i) {
        next = next.addSecs(60);
        if (next.time().minute() % everyMinutes == 0) break;
    }
    return next;
}

void CronJob::start() {
    next_ = nextRunAfter(now(), everyMinutes_);
    arm();
}

void CronJob::arm() {
    const QDateTime current = now();
    // A clock set back by more than one interval: take the next matching minute from here.
    if (current.msecsTo(next_) > qint64(everyMinutes_) * 60 * 1000 + kLongestWaitMs)
        next_ = nextRunAfter(current, everyMinutes_);
    const qint64 wait = qBound<qint64>(0, current.msecsTo(next_), kLongestWaitMs);
    timer_.start(int(wait));
}

void CronJob::onTimeout() {
    const QDateTime current = now();
    if (current < next_) {  // woke early, or only came to look at the clock
        arm();
        return;
    }
    const QDateTime due = next_;
    next_ = nextRunAfter(current, everyMinutes_);  // a missed minute runs once, not once per minute missed
    ++runs_;
    emit fired(due);
    if (task_) task_();
    arm();
}
#include "moc_cron_job.cpp"
