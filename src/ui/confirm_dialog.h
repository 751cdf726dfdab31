#pragma once
#include <QCoroTask>
#include <QDialog>
#include <QMargins>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;

// Dresses a question window as a dialog of the application: the one
// dialog card of the theme (white, framed all round, round corners where
// the desktop shows them; no title bar of the system's own), and while it
// shows, the window below it dimmed; a click on the dimmed window beside it
// closes it unanswered, as Escape does. The keyboard stays where it was in
// the window below. The dialogs drawn inside the window (OverlayDialog)
// wear the same card, title and buttons.
void dressAsDialog(QDialog *dialog);
// The parts every dialog shares: the margins of its card, its title, and
// its buttons: the main one filled, a delete's filled in the danger
// colour, the others (cancel, no, close) outlined.
enum class DialogButton { Main, Danger, Other };
inline QMargins dialogMargins() { return {24, 22, 24, 18}; }
void styleDialogTitle(QLabel *title);
void styleDialogButton(QPushButton *button, DialogButton kind);

// A yes/no question over the window: a title, a text, and the buttons "no"
// and "yes" (texts already translated), dressed as a dialog. Enter presses
// the button with the focus ("yes" when it opens), Escape, the window's close
// button or the window going away close it without an answer.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &no, const QString &yes);
    QPushButton *noButton() const { return no_; }
    QPushButton *yesButton() const { return yes_; }
    // The question of a delete: a red alert icon heads it and the confirming
    // button ("yes", "ok") is red.
    void setDestructive();
    bool isDestructive() const { return destructive_; }
    QLabel *alertIcon() const { return alert_; }

    // Shows the question and waits: true for "yes", false for "no", nullopt
    // when it was closed in another way.
    static QCoro::Task<std::optional<bool>> ask(QWidget *parent, const QString &title, const QString &text,
                                                const QString &no, const QString &yes);
    // The same for a delete (setDestructive).
    static QCoro::Task<std::optional<bool>> askDelete(QWidget *parent, const QString &title, const QString &text,
                                                      const QString &no, const QString &yes);

private:
    QPushButton *no_;
    QPushButton *yes_;
    QLabel *alert_ = nullptr;
    bool destructive_ = false;
};
