#pragma once
#include "ui/confirm_dialog.h"
#include "ui/scrim_overlay.h"

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

// A dialog drawn inside the window: a dimmed layer over the whole window with
// a card in its middle holding a title, the owner's content and a row of
// action buttons. Escape or a click on the dimmed layer beside the card
// closes it with the result dismissed; an action closes it with its own
// result. It deletes itself after finished() has been sent.
class OverlayDialog : public ScrimOverlay {
    Q_OBJECT
public:
    static constexpr int dismissed = -1;

    explicit OverlayDialog(QWidget *context);

    QWidget *card() const { return card_; }
    QLabel *titleLabel() const { return title_; }
    void setTitle(const QString &title);
    // Where the owner puts the dialog's content (between title and actions).
    QVBoxLayout *content() const { return content_; }
    // A button in the action row; a click closes the dialog with `result`.
    // Drawn as every dialog's buttons are: the main one filled, the others
    // (cancel, close) outlined; an action with the result dismissed is one
    // of the others unless told.
    QPushButton *addAction(const QString &text, int result, const QString &objectName);
    QPushButton *addAction(const QString &text, int result, const QString &objectName, DialogButton kind);
    QPushButton *action(int result) const;

    // Covers the window and shows the card; focus goes to the card.
    void open();
    void done(int result);
    bool isOpen() const { return open_; }

signals:
    void finished(int result);

protected:
    void dismiss() override { done(dismissed); }

private:
    QWidget *card_;
    QLabel *title_;
    QVBoxLayout *content_;
    QHBoxLayout *actions_;
    QList<QPair<int, QPushButton *>> buttons_;
    bool open_ = false;
};
