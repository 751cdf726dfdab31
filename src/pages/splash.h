#pragma once
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class Spinner;
class SplashBadge;

// The first screen of every run: a short simulated load (a spinner for 2
// seconds), then a welcome with "login" and "register". "login" resumes a
// user stored by an earlier run and opens the main layout, or opens the login
// screen; "register" opens the back end's registration page in the browser.
class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);

    bool isLoading() const { return isLoading_; }
    QPushButton *loginButton() const { return login_; }
    QPushButton *registerButton() const { return register_; }
    QLabel *titleLabel() const { return title_; }
    QWidget *content() const { return content_; }

    // The two button actions.
    void login();
    void registerBusiness();

    static constexpr int simulatedLoadMs = 2000;
    static constexpr int animationMs = 1500;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void retranslate();
    void applySizes();
    void animate(double t);

    bool isLoading_ = true;
    QTimer load_;
    QVariantAnimation controller_;
    Spinner *spinner_;
    QWidget *content_;
    SplashBadge *badge_;
    QLabel *title_;
    QPushButton *login_;
    QPushButton *register_;
    QWidget *buttons_;
    QGraphicsOpacityEffect *titleFade_;
    QGraphicsOpacityEffect *buttonsFade_;
};
