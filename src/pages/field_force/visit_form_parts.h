#pragma once
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class AppBar;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class ScreenFrame;
class ToastBatch;
class VisitFormHolder;

// Pieces the two visit forms share.
namespace VisitFormParts {
// A text input of two to six lines: it grows with its text up to six.
QPlainTextEdit *textArea(const char *name, QWidget *parent);
// A bold heading, a field label and the red check message under an input.
QLabel *heading(const QString &text, QWidget *parent);
QLabel *label(const QString &text, QWidget *parent);
QLabel *checkMessage(const char *name, QWidget *parent);
// The message of one check: shown with its translated text, or hidden.
void showCheck(QLabel *message, const QString &key);
// A one-line input and the form's send button in the theme's shapes.
void styleField(QLineEdit *edit);
void styleSubmit(QPushButton *button);
// Two radio buttons in one row (object names and texts given); the row.
QHBoxLayout *radioPair(QRadioButton *&first, const char *firstName, const QString &firstText, QRadioButton *&second,
                       const char *secondName, const QString &secondText, QWidget *parent);
}  // namespace VisitFormParts

// The page of the two visit forms: the app bar, the form's column in the
// middle of a scrolling page in the screen frame (its working page in the
// form's place while a send is under way, its message bar for a send that
// failed). The holder's messages are shown (those of one press together);
// when the server took the visit the form closes.
class VisitFormPage : public QWidget {
    Q_OBJECT
public:
    AppBar *appBar() const { return bar_; }
    bool isShowingLoader() const;
    ScreenFrame *frame() const { return frame_; }

protected:
    VisitFormPage(VisitFormHolder *holder, const QString &title, const char *name, QWidget *parent);
    QWidget *content() const { return content_; }
    QVBoxLayout *form() const { return form_; }
    // Ends the column and puts the page together (after the last field).
    void finishForm();

private:
    ToastBatch *toasts_;
    VisitFormHolder *holder_;
    AppBar *bar_;
    ScreenFrame *frame_ = nullptr;
    QWidget *content_;
    QVBoxLayout *form_;
};

// The short messages of one press, shown together in one toast, in order.
class ToastBatch : public QObject {
    Q_OBJECT
public:
    explicit ToastBatch(QWidget *context);
    // Adds a holder's message: a plain one joins the toast shown once the
    // press is handled; an error is shown alone, red (a failed send on the
    // frame's message bar).
    void add(const Notice &notice);
    // Shows what is pending now (before the form closes).
    void flush();

private:
    QWidget *context_;
    QStringList pending_;
};
