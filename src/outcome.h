#pragma once
#include <QString>

// The outcome of a step that may fail with a message for the user or the log.
struct Outcome {
    bool ok = true;
    QString error;
    static Outcome success() { return {}; }
    static Outcome failed(QString message) { return Outcome{false, std::move(message)}; }
};
