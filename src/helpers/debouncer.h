#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

// Runs an action once, a fixed delay (1 second) after the last call; every
// call drops the action still waiting. Lives on the thread that uses it.
class Debouncer : public QObject {
    Q_OBJECT
public:
    explicit Debouncer(int milliseconds = 1000, QObject *parent = nullptr);

    void call(std::function<void()> action);
    void cancel();
    bool isPending() const { return timer_.isActive(); }
    int delay() const { return timer_.interval(); }

private:
    QTimer timer_;
    std::function<void()> action_;
};
