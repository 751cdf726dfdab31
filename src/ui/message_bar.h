#pragma once
#include "states/notice.h"
#include <QFrame>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

// An inline message bar at the top of a screen, for what should not pass
// by like a toast (a reload or a save that failed): the notice's kind (its
// colour and icon), its text, a button for each of its actions ("Retry")
// and a close button. It stays until it is closed or an action is pressed;
// then the keyboard focus goes back where the user was when it came.
class MessageBar : public QFrame {
    Q_OBJECT
public:
    explicit MessageBar(QWidget *parent = nullptr);

    // Shows the notice in place of the one shown.
    void showNotice(const Notice &notice);
    // Takes the bar away (the focus goes back).
    void dismiss();

    QString text() const;
    Notice::Kind kind() const { return notice_.kind; }
    // The action buttons, in the notice's order.
    QList<QPushButton *> actionButtons() const { return buttons_; }
    QToolButton *closeButton() const { return close_; }

signals:
    // The bar went away (closed, or an action pressed).
    void dismissed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    Notice notice_;
    QLabel *icon_;
    QLabel *text_;
    QHBoxLayout *actions_;
    QList<QPushButton *> buttons_;
    QToolButton *close_;
    QPointer<QWidget> focusBefore_;
};

// Shows a holder's notice on the window of the context widget: a toast
// (red for an error, errorFontSize), the stacked corner notices, or the
// message bar of the screen frame the context is in (a toast where it is in none).
void showNotice(QWidget *context, const Notice &notice, double errorFontSize = 18);
