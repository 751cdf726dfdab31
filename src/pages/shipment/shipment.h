#pragma once
#include "states/shipment_state.h"
#include "ui/overlay_dialog.h"
#include <QFrame>
#include <QPointer>
#include <QWidget>

class AppBar;
class ChoiceBox;
class LoadMoreRow;
class PagedListView;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ScreenFrame;

// One shipment as a card: invoice number, customer, date, phone (a call
// link), who received it, the status badge (opens the status dialog) and
// the shipping address.
class ShipmentCard : public QFrame {
    Q_OBJECT
public:
    explicit ShipmentCard(const Json &row, QWidget *parent = nullptr);
    QPushButton *badge() const { return badge_; }
    QPushButton *phone() const { return phone_; }
    QLabel *deliveredTo() const { return delivered_; }
    QString text() const;  // every text shown, top to bottom (tests read it)

signals:
    void badgePressed();
    void phonePressed();

private:
    QList<QLabel *> lines_;
    QPushButton *badge_;
    QPushButton *phone_ = nullptr;
    QLabel *delivered_ = nullptr;
};

// The status dialog of one shipment: its details and address, the status
// menu and the delivered-to field; "save" sends and stays open until the
// server confirms, "cancel" (or a click beside it) closes it unsent.
class ShipmentStatusDialog : public OverlayDialog {
    Q_OBJECT
public:
    enum Result { Cancelled = 0, Saved = 1 };
    ShipmentStatusDialog(ShipmentState *state, const Json &row, QWidget *context);
    ChoiceBox *statusChoice() const { return status_; }
    QLineEdit *deliveredField() const { return delivered_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *cancelButton() const { return cancel_; }
    QLabel *formError() const { return error_; }
    // The status being edited.
    const QString &dialogStatus() const { return dialogStatus_; }

private:
    QCoro::Task<> submit();

    ShipmentState *state_;
    qint64 saleId_;
    QString dialogStatus_;
    ChoiceBox *status_;
    QLineEdit *delivered_;
    QLabel *error_;
    QPushButton *save_;
    QPushButton *cancel_;
};

// Route "/shipment": the back end's sales of one shipping status from a
// chosen date, with a status update per sale. Its logic lives in the
// ShipmentState it holds (made and closed with the screen).
class Shipment : public QWidget {
    Q_OBJECT
public:
    explicit Shipment(QWidget *parent = nullptr);
    ~Shipment() override;

    ShipmentState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    ChoiceBox *statusChoice() const { return status_; }
    QPushButton *dateButton() const { return date_; }
    PagedListView *list() const { return list_; }
    ScreenFrame *frame() const { return frame_; }
    // Under the list: a spinner while a page comes, "retry" after one failed.
    LoadMoreRow *endRow() const { return endRow_; }
    QList<ShipmentCard *> cards() const;
    // The status dialog shown (null when none is).
    ShipmentStatusDialog *statusDialog() const { return dialog_; }
    // The date picker shown (null when none is).
    OverlayDialog *datePicker() const { return picker_; }

    // Opens the status dialog of a row (what its badge does).
    void shippingDialog(int row);

    static constexpr int cardHeight = 178;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void renderFilter();
    void addCards(int first, int count);
    void openDatePicker();

    ShipmentState *state_;
    AppBar *bar_;
    ChoiceBox *status_;
    QPushButton *date_;
    PagedListView *list_;
    ScreenFrame *frame_;
    LoadMoreRow *endRow_;
    QPointer<ShipmentStatusDialog> dialog_;
    QPointer<OverlayDialog> picker_;
    bool started_ = false;
};
