#pragma once
#include <QDialog>
#include <QPointer>

class QVBoxLayout;

// A modal wait box over a dimmed window: a plain white frame whose content
// the owner fills. Neither Escape, the window's close button nor a click
// beside it ends the wait; only finish() closes it (the dialog then deletes
// itself, and the dimming goes with it).
class WaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit WaitDialog(QWidget *parent);
    ~WaitDialog() override;
    // The plain wait: a spinner beside the text (already translated).
    static WaitDialog *withText(QWidget *parent, const QString &text);

    QVBoxLayout *column() const { return column_; }
    // Dims the window, shows the dialog centred on it and returns at once.
    void showOver(QWidget *context);
    void finish();
    void reject() override;

private:
    QVBoxLayout *column_;
    QPointer<QWidget> barrier_;
    bool finishing_ = false;
};
