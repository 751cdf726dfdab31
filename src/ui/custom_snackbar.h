#pragma once
#include "states/notice.h"
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;
class QVBoxLayout;

enum class SnackbarAnimationType { slide };


// One queued notice.
struct SnackbarData {
    quint64 key = 0;
    QString message;
    SnackbarAnimationType animation = SnackbarAnimationType::slide;
    int displayMs = 3000;
    bool isError = false;
    NoticeTopic topic = NoticeTopic::Plain;
    Notice::Kind kind = Notice::Kind::Success;  // an error when isError
};

class SnackbarColumn;

// Short notices at the top right corner of the window (top left in a
// right-to-left window), stacked oldest on top, moved down as far as needed
// to cover no field or button, drawn as every notice of the program is: the
// colours and icon of their kind from the theme (success, error, warning,
// information). Each slides in from its edge, and slides out again 3
// seconds later or when its close button is clicked.
class CustomSnackbarManager {
public:
    // Queues a notice (the text is already translated) and shows it on the
    // window of the given widget, or on the window already showing notices;
    // its topic may make it replace others or be left out (NoticeTopic).
    static void show(QWidget *context, const QString &message, bool isError = false,
                     NoticeTopic topic = NoticeTopic::Plain);
    // The same for a holder's notice: its text, kind and topic.
    static void show(QWidget *context, const Notice &notice);
    // A copy of the queue, oldest first.
    static QList<SnackbarData> snackbars();
    // The column showing the queue (null while the queue is empty).
    static QWidget *overlay();
    // Removes every notice with that key.
    static void removeSnackbar(quint64 key);

    static constexpr int displayMs = 3000;
    static constexpr int slideInMs = 300;
    static constexpr int slideOutMs = 200;
};

// The box of one notice: message and close button.
class SnackbarBody : public QWidget {
    Q_OBJECT
public:
    SnackbarBody(const QString &message, Notice::Kind kind, QWidget *parent = nullptr);
    QLabel *label() const { return label_; }
    QLabel *icon() const { return icon_; }
    QToolButton *closeButton() const { return close_; }
    bool isError() const { return kind_ == Notice::Kind::Error; }
    Notice::Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *icon_;
    QLabel *label_;
    QToolButton *close_;
    Notice::Kind kind_;
};

// One notice with its slide animation and its timer.
class AnimatedSnackbar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal slide READ slide WRITE setSlide)
public:
    AnimatedSnackbar(const SnackbarData &data, QWidget *parent = nullptr);
    quint64 key() const { return key_; }
    SnackbarBody *body() const { return body_; }
    qreal slide() const { return slide_; }
    void setSlide(qreal v);
    // Slides out, then leaves the queue (the close button does this at once).
    void dismiss();
    bool isDismissing() const { return dismissing_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void measure();
    void placeBody();

    quint64 key_;
    QSize bodySize_;
    SnackbarBody *body_;
    QPropertyAnimation *animation_;
    QTimer *timer_;
    qreal slide_ = 1.0;  // 1: a whole notice width to the right of its place
    bool dismissing_ = false;
};

class SnackbarColumn : public QWidget {
    Q_OBJECT
public:
    explicit SnackbarColumn(QWidget *window);
    void rebuild();
    QList<AnimatedSnackbar *> notices() const;
    void reposition();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *column_;
    QList<QPointer<AnimatedSnackbar>> shown_;
};
