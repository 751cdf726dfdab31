#pragma once
// Records the messages of one logging category while it lives (they still
// reach the handler installed before it, the log file among them).
#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

class LogLines {
public:
    explicit LogLines(QByteArray category) : category_(std::move(category)) {
        active() = this;
        previous_ = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() {
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    QStringList lines;

private:
    static LogLines *&active() {
        static LogLines *a = nullptr;
        return a;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
        LogLines *self = active();
        if (!self) return;
        if (context.category && self->category_ == context.category) self->lines << text;
        if (self->previous_) self->previous_(type, context, text);
    }
    QByteArray category_;
    QtMessageHandler previous_ = nullptr;
};
