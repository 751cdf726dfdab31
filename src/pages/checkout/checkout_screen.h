#pragma once
#include "states/checkout_cubit.h"
#include "ui/navigator.h"
#include <QFrame>
#include <QList>
#include <QWidget>

class AppBar;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ScreenFrame;
class QToolButton;
class QVBoxLayout;

// A small totals tile: a muted bold title and under it the value, one blank
// and the suffix, in the given colour (cut with an ellipsis when too long).
class BlockItem : public QFrame {
    Q_OBJECT
public:
    explicit BlockItem(QWidget *parent = nullptr);
    void set(const QString &title, const QString &value, const QString &suffix, const QColor &color);
    QString valueText() const { return full_; }
    QColor valueColor() const { return color_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QLabel *title_;
    QLabel *value_;
    QColor color_;
    QString full_;
};

// One card of the payment box: amount, method, account, note, and the
// delete button on every card but the first.
struct PaymentCard {
    QFrame *card = nullptr;
    QLineEdit *amount = nullptr;
    QComboBox *method = nullptr;
    QComboBox *account = nullptr;
    QLineEdit *note = nullptr;
    QToolButton *remove = nullptr;  // null on the first card
};

// Route "/checkout": splits the amount payable over payment lines, takes
// shipping, notes, the date and the receipt layout, then saves, prints and
// leaves for the next screen with the whole stack replaced. Its logic lives
// in the CheckoutCubit it holds; the screen draws the published state and
// forwards input.
class CheckoutScreen : public QWidget {
    Q_OBJECT
public:
    explicit CheckoutScreen(const RouteArgument &argument = {}, QWidget *parent = nullptr);
    ~CheckoutScreen() override;

    CheckoutCubit *cubit() const { return cubit_; }
    ScreenFrame *frame() const { return frame_; }

    // The parts a cashier uses (tests and the screenshot run find them here).
    AppBar *appBar() const { return bar_; }
    bool loadingShown() const;
    QDateTimeEdit *dateField() const { return date_; }
    const QList<PaymentCard> &paymentCards() const { return cards_; }
    QPushButton *addPaymentButton() const { return addPayment_; }
    QLineEdit *shippingChargesField() const { return shippingCharges_; }
    QLineEdit *shippingDetailsField() const { return shippingDetails_; }
    // Total payable, total paying, change return, balance.
    BlockItem *tile(int index) const { return tiles_.value(index); }
    QLineEdit *sellNoteField() const { return sellNote_; }
    QLineEdit *staffNoteField() const { return staffNote_; }
    QRadioButton *mobileLayoutOption() const { return mobile_; }
    QRadioButton *webLayoutOption() const { return web_; }
    QCheckBox *printInvoiceBox() const { return print_; }
    QPushButton *finishButton() const { return finish_; }

    // The earliest day the date field offers: 366 days before today.
    static constexpr int oldestDayBack = 366;

    // Totals beside the payments from this width on, under them below it.
    static constexpr int wideFrom = 1000;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void buildForm();
    void buildDate(const CheckoutState &s);
    void buildPayments();
    void buildShipping(const CheckoutState &s);
    void buildTotals();
    void buildInvoiceType(const CheckoutState &s);
    void buildFinish();
    void rebuildPayments();
    void render();
    void finish();
    void leave(const QString &route);

    CheckoutCubit *cubit_;
    CheckoutState shown_;
    bool formBuilt_ = false;
    AppBar *bar_ = nullptr;
    ScreenFrame *frame_ = nullptr;
    QWidget *form_ = nullptr;
    QBoxLayout *columns_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    QVBoxLayout *side_ = nullptr;
    QDateTimeEdit *date_ = nullptr;
    QVBoxLayout *paymentBox_ = nullptr;
    QList<PaymentCard> cards_;
    QPushButton *addPayment_ = nullptr;
    QLineEdit *shippingCharges_ = nullptr;
    QLineEdit *shippingDetails_ = nullptr;
    QList<BlockItem *> tiles_;
    QLineEdit *sellNote_ = nullptr;
    QLineEdit *staffNote_ = nullptr;
    QRadioButton *mobile_ = nullptr;
    QRadioButton *web_ = nullptr;
    QCheckBox *print_ = nullptr;
    QPushButton *finish_ = nullptr;
    bool asking_ = false;
};
