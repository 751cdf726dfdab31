#pragma once
#include "states/load_status.h"
#include <QPointer>
#include <QWidget>

class MessageBar;
class QLabel;
class QPushButton;
class QStackedLayout;

// The failed view every screen shows when its data could not be had: an
// icon, "could not be loaded", the reason in the user's words (a broken
// reply, a refusal with the server's status and words, a time-out, no
// connection, not signed in) and "retry", which takes the keyboard focus.
class FailedView : public QWidget {
    Q_OBJECT
public:
    explicit FailedView(QWidget *parent = nullptr);
    void showFailure(const LoadFailure &failure);
    QLabel *titleLabel() const { return title_; }
    QLabel *reasonLabel() const { return reason_; }
    QLabel *detailLabel() const { return detail_; }
    QPushButton *retryButton() const { return retry_; }
    // Everything the view says, top to bottom (tests read it).
    QString text() const;

signals:
    void retryPressed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    std::optional<LoadFailure> failure_;
    QLabel *title_;
    QLabel *reason_;
    QLabel *detail_;
    QPushButton *retry_;
};

// The body of a screen: a spinner while its holder loads, the empty-state
// view (NoDataView unless the screen gives its own), the failed view with
// "retry", or the screen's content; it follows the holder's LoadStatus.
// A prompt, while one is set, stands in place of all of them: the screen
// has nothing to load until the user does something first (choose a
// branch), or was opened without what it works on. While the status is
// working (a save, a send) a spinner with its words stands in place of the
// content. Above the pages, the message bar tells of a reload or a save
// that failed until it is closed or its action pressed (showNotice() in
// ui/message_bar.h puts a holder's bar notices there).
//
//   frame_ = new ScreenFrame(state_->status(), content, this);
//   column->addWidget(frame_, 1);
//   frame_->setPrompt(translate("pos_choose_branch"), QStringLiteral("location"));
class ScreenFrame : public QWidget {
    Q_OBJECT
public:
    ScreenFrame(LoadStatus *status, QWidget *content, QWidget *parent = nullptr);

    // Another status to follow (a tab of the screen).
    void setStatus(LoadStatus *status);
    LoadStatus *status() const { return status_; }
    // The empty-state view to show in place of NoDataView (the frame owns it).
    void setEmptyView(QWidget *view);
    // The content in place of the one given (the frame owns it; the old one is deleted).
    void setContent(QWidget *content);

    // Shows the text (with an icon of the set above it, when named) in place
    // of what the status says; an empty text takes the prompt away.
    void setPrompt(const QString &text, const QString &icon = {});
    QString prompt() const;

    QWidget *content() const { return content_; }
    QWidget *emptyView() const { return empty_; }
    QWidget *loadingView() const { return loading_; }
    QWidget *workingView() const { return working_; }
    QLabel *workingLabel() const { return workingText_; }
    MessageBar *messageBar() const { return bar_; }
    // The frame a widget is in, else the outermost shown frame inside it (null when none).
    static ScreenFrame *around(QWidget *widget);
    FailedView *failedView() const { return failed_; }
    QLabel *promptLabel() const { return promptText_; }
    // "loading", "empty", "failed", "content", "working" or "prompt".
    QString shownPage() const;

signals:
    // The page shown changed (after the frame switched).
    void shownPageChanged();

private:
    void follow();

    QPointer<LoadStatus> status_;
    QStackedLayout *pages_;
    MessageBar *bar_;
    QWidget *loading_;
    QWidget *working_;
    QLabel *workingText_;
    QWidget *empty_;
    FailedView *failed_;
    QWidget *content_;
    QWidget *prompt_;
    QLabel *promptIcon_;
    QLabel *promptText_;
    QMetaObject::Connection watch_;
    QPointer<QWidget> focusBeforeWork_;
};
