#pragma once
#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>

// What a notice tells, for the one rule between notices: the notice that the
// session ended already says that what was saved on this computer is sent
// after the next sign-in, so it stands for the notices of work the server
// did not take ("saved here, not sent"). When it comes, those leave the
// queue; while it is up, they are not queued. One session notice at a time.
enum class NoticeTopic {
    Plain,
    SessionEnded,  // the server refused the session: sign in again
    KeptHere,      // saved on this computer, not on the server yet: the next sync sends it
};

// What a screen can do about a notice: a button on the message bar (its
// text already translated, an object name for the accessibility tree and
// the tests, and what a press runs).
struct NoticeAction {
    QString text;
    QString name;
    std::function<void()> run;
};

// One message a state holder gives its screen (StateHolder::message): its
// kind, its text (already translated, or the server's own words), what the
// user can do about it, and where it is shown: a toast that goes by itself,
// the stacked notices in the window's corner, or the frame's message bar,
// which stays until it is closed or one of its actions is pressed (a reload
// or a save that failed).
//
//   tell(Notice::error(text).onBar().withAction(translate("retry"), "retry", [this] { load(); }));
struct Notice {
    enum class Kind { Info, Success, Warning, Error };
    enum class Place { Toast, Corner, Bar };

    Kind kind = Kind::Info;
    QString text;
    QList<NoticeAction> actions;
    Place place = Place::Toast;
    NoticeTopic topic = NoticeTopic::Plain;  // for the corner's rule between notices

    static Notice info(const QString &text) { return {Kind::Info, text, {}, Place::Toast, NoticeTopic::Plain}; }
    static Notice success(const QString &text) { return {Kind::Success, text, {}, Place::Toast, NoticeTopic::Plain}; }
    static Notice warning(const QString &text) { return {Kind::Warning, text, {}, Place::Toast, NoticeTopic::Plain}; }
    static Notice error(const QString &text) { return {Kind::Error, text, {}, Place::Toast, NoticeTopic::Plain}; }
    // An error when isError holds, else a plain notice.
    static Notice of(const QString &text, bool isError) { return isError ? error(text) : info(text); }

    Notice inCorner() const { return placed(Place::Corner); }
    Notice onBar() const { return placed(Place::Bar); }
    Notice about(NoticeTopic t) const {
        Notice n = *this;
        n.topic = t;
        return n;
    }
    Notice withAction(const QString &actionText, const QString &name, std::function<void()> run) const {
        Notice n = *this;
        n.actions.append({actionText, name, std::move(run)});
        return n;
    }

    bool isError() const { return kind == Kind::Error; }
    // "info", "success", "warning" or "error".
    QString kindName() const;

private:
    Notice placed(Place p) const {
        Notice n = *this;
        n.place = p;
        return n;
    }
};
Q_DECLARE_METATYPE(Notice)
