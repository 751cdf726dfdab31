#pragma once
#include "states/expense_state.h"
#include <QHash>
#include <QPointer>
#include <QWidget>

class AppBar;
class ChoiceBox;
class QLabel;
class ScreenFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Route "/expense": the add-expense form. On the left the expense details
// (branch, tax, category, sub-category, amount, note), on the right the
// payment (amount, method, account) and the summary with Submit; Clear Form
// in the app bar. Its logic is ExpenseState's (made with the page, ended
// with it); every text has an English fallback.
class Expense : public QWidget {
    Q_OBJECT
public:
    explicit Expense(QWidget *parent = nullptr);
    ~Expense() override;

    ExpenseState *state() const { return state_; }
    ScreenFrame *frame() const { return frame_; }
    AppBar *appBar() const { return bar_; }
    QToolButton *clearButton() const { return clear_; }
    ChoiceBox *choice(ExpenseState::Field field) const { return choices_.value(int(field)); }
    QLineEdit *expenseAmountField() const { return expenseAmount_; }
    QLineEdit *paymentAmountField() const { return paymentAmount_; }
    QPlainTextEdit *noteField() const { return note_; }
    QPushButton *submitButton() const { return submit_; }
    // The message under a field ("location", "category", "expense_amount",
    // "payment_amount", "payment_method"); empty when none shows.
    QString message(const QString &field) const;
    // The summary as shown: {label, value}.
    QList<QPair<QString, QString>> summaryLines() const;
    // Whether the form is shown (not the progress indicator).
    bool formShown() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    QWidget *buildDetails(QWidget *content);
    QVBoxLayout *buildPaymentColumn(QWidget *content);
    QWidget *amountRow(QWidget *parent, QLineEdit *edit);
    void retranslate();
    void redraw();
    QWidget *fieldBlock(QWidget *parent, const QString &icon, const QString &labelKey, QWidget *input,
                        const QString &messageKey = {});
    ChoiceBox *makeChoice(ExpenseState::Field field, QWidget *parent);
    QLineEdit *makeAmount(QWidget *parent);
    void submit();

    ExpenseState *state_;
    AppBar *bar_;
    QToolButton *clear_;
    ScreenFrame *frame_;
    QHash<int, ChoiceBox *> choices_;
    QHash<int, QString> shownEntries_;  // the entries each choice holds (to rebuild only on change)
    QLineEdit *expenseAmount_ = nullptr;
    QLineEdit *paymentAmount_ = nullptr;
    QPlainTextEdit *note_ = nullptr;
    QPushButton *submit_ = nullptr;
    QHash<QString, QLabel *> labels_;    // label key -> label
    QHash<QString, QLabel *> messages_;  // field key -> message line
    QHash<QString, QWidget *> inputs_;   // field key -> its input (takes the focus)
    bool focused_ = false;
    QList<QLabel *> prefixes_;
    QLabel *expenseTitle_ = nullptr;
    QLabel *paymentTitle_ = nullptr;
    QLabel *summaryTitle_ = nullptr;
    QVBoxLayout *summaryRows_ = nullptr;
};
