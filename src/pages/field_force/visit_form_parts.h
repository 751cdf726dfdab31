#pragma once
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QLabel;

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
QString lineEditStyle();
QString primaryButtonStyle();
}  // namespace VisitFormParts

// The short messages of one press, shown together in one toast, in order.
class ToastBatch : public QObject {
    Q_OBJECT
public:
    explicit ToastBatch(QWidget *context);
    // Adds a message (a translation key); the toast shows once the press is handled.
    void add(const QString &key);
    // An error message: shown alone, red.
    void error(const QString &key);
    // Shows what is pending now (before the form closes).
    void flush();

private:
    QWidget *context_;
    QStringList pending_;
};
