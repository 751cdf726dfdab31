/*
 * Runs only the latest action, once the single-shot timer ends without another call restarting it.
 */
#include "helpers/debouncer.h"

Debouncer::Debouncer(int milliseconds, QObject *parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(milliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Taken out before it runs, so an action that calls call() keeps its new action.
        auto action = std::move(action_);
        action_ = nullptr;
        if (action) action();
    });
}

void Debouncer::call(std::function<void()> action) {
    timer_.stop();
    action_ = std::move(action);
    timer_.start();
}

void Debouncer::cancel() {
    timer_.stop();
    action_ = nullptr;
}
#include "moc_debouncer.cpp"
