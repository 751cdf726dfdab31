#pragma once
#include <QCoroTask>
#include <QObject>

class QDialog;

// Waits for a dialog opened with open(): its result code, or
// QDialog::Rejected when the dialog is deleted unanswered (its window went
// away). The wait resumes from the event loop, by which time a dialog deleted
// on close may be gone: read what you need from it in a slot on its
// finished() or accepted() signal, not after the wait.
QCoro::Task<int> dialogResult(QDialog *dialog);

// Relays the end of a dialog once (a dialog answered and then deleted must
// not end a wait twice).
class DialogEnd : public QObject {
    Q_OBJECT
public:
    void finish(int result) {
        if (finished_) return;
        finished_ = true;
        emit done(result);
    }
signals:
    void done(int result);

private:
    bool finished_ = false;
};
