#pragma once
#include "states/customer_cubit.h"
#include "ui/navigator.h"
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

class AppBar;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// The new customer form, a full-window page over the screen that opened it
// (the customer step, the contacts screen). Its text lives in that screen's
// NewCustomerDraft, so it outlives the page; a customer made closes it.
class NewCustomerForm : public QWidget {
    Q_OBJECT
public:
    explicit NewCustomerForm(NewCustomerDraft *draft, QWidget *parent = nullptr);
    QLineEdit *field(const QString &key) const { return fields_.value(key); }
    QLabel *message(const QString &key) const { return messages_.value(key); }
    QPushButton *addButton() const { return add_; }
    AppBar *appBar() const { return bar_; }

private:
    void showInvalid(const QStringList &keys);
    QLineEdit *makeField(const QString &key, bool numbers);

    QPointer<NewCustomerDraft> draft_;
    AppBar *bar_;
    QHash<QString, QLineEdit *> fields_;
    QHash<QString, QLabel *> messages_;
    QPushButton *add_ = nullptr;
};

// The quotation question: "save" or "save_n_print".
class QuotationDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuotationDialog(QWidget *parent);
    QPushButton *saveButton() const { return save_; }
    QPushButton *savePrintButton() const { return savePrint_; }
    QPushButton *cancelButton() const { return cancel_; }

private:
    QPushButton *cancel_;
    QPushButton *save_;
    QPushButton *savePrint_;
};

// Route "/customer": the customer of the stored-cart sale, chosen from the
// local contacts or created on the server, then on to "/checkout" or saved
// as a quotation. Its logic is CustomerCubit's.
class CustomerPage : public QWidget {
    Q_OBJECT
public:
    explicit CustomerPage(const RouteArgument &argument = {}, QWidget *parent = nullptr);
    ~CustomerPage() override;

    CustomerCubit *cubit() const { return cubit_; }
    QLineEdit *searchField() const { return search_; }
    QListWidget *results() const { return results_; }
    QLabel *hint() const { return hint_; }
    QToolButton *addCustomerButton() const { return fab_; }
    QPushButton *quotationButton() const { return quotation_; }
    // The "pay_&_checkout" button (null while no customer is chosen).
    QPushButton *checkoutButton() const;
    QWidget *bottomBar() const { return bottom_; }
    QuotationDialog *quotationDialog() const { return dialog_; }
    NewCustomerForm *openForm();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    QWidget *buildSearchCard();
    QWidget *buildBottomBar();
    void fillResults();
    void pick(int row);
    void openQuotation();
    void placeFab();

    RouteArgument argument_;
    CustomerCubit *cubit_;
    AppBar *bar_;
    QLabel *title_;
    QLineEdit *search_;
    QListWidget *results_;
    QLabel *hint_;
    QWidget *bottom_;
    QPushButton *quotation_;
    QWidget *checkoutHost_;
    QPointer<QWidget> checkoutBar_;
    QString checkoutArguments_;
    QToolButton *fab_;
    QPointer<QuotationDialog> dialog_;
    bool shown_ = false;
};
