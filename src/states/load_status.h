#pragma once
#include "apis/api_handler/load_failure.h"
#include <QObject>
#include <functional>
#include <optional>

class PagedLoader;

// What a screen shows of the data its holder loads: every state holder of a
// screen has one (status()), and the screen's ScreenFrame (ui/screen_frame.h)
// follows it: a spinner while loading, the empty-state view, the shared
// failed view with its reason and "retry", or the screen's own content;
// and, while the user's work is under way, a spinner with its words.
//
//   status_ = new LoadStatus(this);
//   status_->setRetry([this] { load(); });
//   status_->setLoading();  ...  status_->setLoaded(rows.empty());   // or setFailed(LoadFailure::of(result))
//
// A holder whose content is already shown and whose reload fails may keep
// the content (setLoaded) and tell the user in a notice instead.
class LoadStatus : public QObject {
    Q_OBJECT
public:
    enum class Phase { Loading, Empty, Failed, Content };

    explicit LoadStatus(QObject *parent = nullptr);

    Phase phase() const { return phase_; }
    bool is(Phase p) const { return phase_ == p; }
    // "loading", "empty", "failed" or "content".
    QString phaseName() const;
    // Set while failed.
    const std::optional<LoadFailure> &failure() const { return failure_; }
    // A content was shown since the screen opened (a reload that fails may keep it).
    bool hasLoaded() const { return loaded_; }

    void setLoading();
    void setLoaded(bool empty = false);
    void setFailed(const LoadFailure &failure);

    // All the frame shows in one piece: what a holder with one typed state
    // derives from it (StateHolder::loadView).
    struct View {
        Phase phase = Phase::Content;
        std::optional<LoadFailure> failure;
        QString working;  // the words while the user's work is under way

        static View loading() { return {Phase::Loading, std::nullopt, {}}; }
        static View loaded(bool empty = false) { return {empty ? Phase::Empty : Phase::Content, std::nullopt, {}}; }
        static View failed(const LoadFailure &failure) { return {Phase::Failed, failure, {}}; }
        View workingOn(const QString &words) const {
            View v = *this;
            v.working = words;
            return v;
        }
    };
    void show(const View &view);

    // The screen is at work on what the user asked (saving, sending): the
    // frame shows a spinner with these words (already translated) in place
    // of the content.
    bool isWorking() const { return !working_.isEmpty(); }
    const QString &working() const { return working_; }

    // What "retry" runs (the holder's load). retry() does nothing while loading.
    void setRetry(std::function<void()> retry) { retry_ = std::move(retry); }
    void retry();

    // Follows a paged list: loading while its first page is read, then
    // content or empty; a first page that fails shows the reason the reader
    // gave through notePageFailure (a broken reply when it gave none). Later
    // pages that fail leave the rows shown (the list tells those itself).
    void follow(PagedLoader *loader);
    void notePageFailure(const LoadFailure &failure) { pageFailure_ = failure; }

signals:
    void changed();

private:
    void set(Phase phase, std::optional<LoadFailure> failure);

    Phase phase_ = Phase::Loading;
    std::optional<LoadFailure> failure_;
    std::optional<LoadFailure> pageFailure_;
    std::function<void()> retry_;
    QString working_;
    bool loaded_ = false;
};
