#pragma once
#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;

// A yes/no question over the window: a title, a text, and the buttons "no"
// and "yes" (texts already translated). Escape, the window's close button or
// the window going away close it without an answer.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &no, const QString &yes);
    QPushButton *noButton() const { return no_; }
    QPushButton *yesButton() const { return yes_; }

    // Shows the question and waits: true for "yes", false for "no", nullopt
    // when it was closed in another way.
    static QCoro::Task<std::optional<bool>> ask(QWidget *parent, const QString &title, const QString &text,
                                                const QString &no, const QString &yes);

private:
    QPushButton *no_;
    QPushButton *yes_;
};

// Relays the end of a dialog, also when the dialog is deleted unanswered.
// Says done once: the dialog's end and its destruction may both report, and
// a waiter that has already been released must not hear a second report.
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
