#pragma once
#include "states/add_purchase_cubit.h"
#include <QWidget>

class AppBar;
class CustomDropDownButton;
class CustomTextField;
class FailedView;
class ScreenFrame;
class QPushButton;

// Route "/add_purchases": the header of a new purchase (supplier, date,
// location, status, shipping charge, discount type and amount). "next"
// checks the three required choices and opens the product picker with the
// header; the form stays as it was while the picker is open.
class AddPurchasesScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddPurchasesScreen(QWidget *parent = nullptr);
    ~AddPurchasesScreen() override;

    AddPurchaseCubit *cubit() const { return cubit_; }
    AppBar *appBar() const { return bar_; }
    CustomDropDownButton *supplier() const { return supplier_; }
    CustomDropDownButton *location() const { return location_; }
    CustomDropDownButton *status() const { return status_; }
    CustomDropDownButton *discountType() const { return discountType_; }
    CustomTextField *purchaseDate() const { return date_; }
    CustomTextField *shippingCharges() const { return shipping_; }
    CustomTextField *discountAmount() const { return discount_; }
    QPushButton *nextButton() const { return next_; }
    FailedView *failedView() const;
    ScreenFrame *frame() const { return frame_; }
    // "loading", "form" or "failed".
    QString shownPage() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void onState();
    void openDatePopup();
    void next();
    void retranslate();

    AddPurchaseCubit *cubit_;
    AppBar *bar_;
    ScreenFrame *frame_;
    QWidget *form_;
    CustomDropDownButton *supplier_, *location_, *status_, *discountType_;
    CustomTextField *date_, *shipping_, *discount_;
    QPushButton *next_;
};
