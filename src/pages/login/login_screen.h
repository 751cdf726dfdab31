#pragma once
#include "ui/wait_dialog.h"
#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class LoginCubit;
class LottieView;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// The wait dialog of the set-up after login: only the loading animation.
class LoginWaitDialog : public WaitDialog {
    Q_OBJECT
public:
    explicit LoginWaitDialog(QWidget *parent);
    LottieView *animation() const { return animation_; }

private:
    LottieView *animation_;
};

// Route "/login": user name, password, "login" and "register". Its logic
// lives in the LoginCubit it holds (made with the screen, closed with it);
// the screen shows the cubit's states: the wait dialog during the set-up,
// the main layout after it, a red toast for a refused sign-in or a failure.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    // The longest texts the fields take.
    static constexpr int maxUsernameLength = 255;
    static constexpr int maxPasswordLength = 255;

    LoginCubit *cubit() const { return cubit_; }
    // The holder of the login screen that shows the widget (null elsewhere).
    static LoginCubit *cubitOf(const QWidget *widget);

    QLineEdit *usernameField() const { return username_; }
    QLineEdit *passwordField() const { return password_; }
    QLabel *usernameMessage() const { return usernameMessage_; }
    QLabel *passwordMessage() const { return passwordMessage_; }
    QAction *eyeAction() const { return eye_; }
    QPushButton *loginButton() const { return login_; }
    // The spinner the login button shows while the sign-in request runs.
    QWidget *busyIndicator() const { return busySpinner_; }
    QPushButton *registerButton() const { return register_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *noAccountLabel() const { return noAccount_; }
    LottieView *welcomeAnimation() const { return welcome_; }
    QWidget *card() const { return card_; }
    // The wait dialog while it is shown.
    LoginWaitDialog *waitDialog() const { return dialog_; }

    // Closes the wait dialog and replaces this screen with "/layout".
    void navigateToHome();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void buildFields(QVBoxLayout *form);
    void buildButtons(QVBoxLayout *form);
    void retranslate();
    void onState();      // the listener and the builder of the holder's states
    void redraw();
    bool validateForm();  // shows the field messages; true when both pass
    void pressLogin();
    void showLoadingDialogue();
    void closeLoadingDialogue();
    void showBusy(bool busy);  // the login button while a sign-in runs
    void placeBusySpinner();

    LoginCubit *cubit_;
    LottieView *welcome_;
    QLabel *title_;
    QLineEdit *username_;
    QLabel *usernameMessage_;
    QLineEdit *password_;
    QLabel *passwordMessage_;
    QAction *eye_;
    QPushButton *login_;
    QWidget *busySpinner_;
    QLabel *noAccount_;
    QPushButton *register_;
    QWidget *card_;
    QPointer<LoginWaitDialog> dialog_;
    bool focused_ = false;
};
