#pragma once
#include "apis/api.h"
#include "json.h"
#include "states/state_holder.h"
#include <QDateTime>
#include <QObject>
#include <QCoroTask>
#include <functional>
#include <optional>
#include <variant>

// The situations of the login screen. None carries data except LoginError,
// the text of a failure that is not a refused sign-in.
struct LoginInitial {};
struct LoginShowLoadingDialogue {};
struct LoginSuccessfully {};
struct LoginFailed {};  // the server refused the user name or password
struct LoginChangePasswordVisibility {};
// No connection, no usable reply from the server, or a set-up after login
// that could not finish; `message` is the text to show, already translated.
struct LoginError {
    QString message;
};
using LoginState = std::variant<LoginInitial, LoginShowLoadingDialogue, LoginSuccessfully, LoginFailed,
                                LoginChangePasswordVisibility, LoginError>;

// The state holder of the login screen: the two texts, the password
// visibility, the sign-in and the set-up after login. Every change publishes
// a new state (stateChanged), so the same kind twice reaches listeners twice.
//
// A press of "login" while a sign-in or its set-up runs is ignored. When the
// set-up fails, the holder publishes LoginError, takes "userId" back out of
// the preferences and returns to the user that was current before, so the
// login screen stays usable.
class LoginCubit : public StateHolder {
    Q_OBJECT
public:
    explicit LoginCubit(QObject *parent = nullptr);
    ~LoginCubit() override;

    const LoginState &state() const { return state_; }
    // The name of the alternative state() holds ("LoginInitial", ...).
    QString stateName() const override {
        return alternativeName(state_, {"LoginInitial", "LoginShowLoadingDialogue", "LoginSuccessfully", "LoginFailed", "LoginChangePasswordVisibility", "LoginError"});
    }
    template <class T>
    bool is() const { return std::holds_alternative<T>(state_); }

    // The texts of the two fields, exactly as typed.
    QString username;
    QString password;

    bool passwordVisible() const { return passwordVisible_; }
    // Stores the flag and publishes LoginChangePasswordVisibility.
    void setPasswordVisible(bool visible);

    // The field checks: the message for an empty text, nothing otherwise.
    static std::optional<QString> validateUsername(const QString &text);
    static std::optional<QString> validatePassword(const QString &text);

    // The login button. validateForm validates the form as the screen shows
    // it (showing the field messages) and tells whether it passed; without
    // one the two texts are checked here.
    QCoro::Task<> checkOnLogin(const std::function<bool()> &validateForm = {});
    // The register button: the back end's registration page in the browser.
    QCoro::Task<> registerBusiness();
    // Whether a sign-in (with its set-up) is under way: from the token
    // request until the set-up has ended (busyChanged tells).
    bool isBusy() const { return busy_; }
    // Ends the holder: later work publishes nothing.
    void close() override;

    // The catalogue rule of a same-user sign-in: whole hours (truncated
    // toward zero) from the last catalogue download to now; a download is due
    // when no time is recorded or at least 11 hours have passed.
    static constexpr int catalogueStaleHours = 11;
    static bool catalogueDue(const std::optional<QString> &lastSync, const QDateTime &now);

    // The text for a sign-in that gave no usable answer (nothing when the
    // server accepted or refused the credentials): only a 401 is a refusal;
    // any other status shows its mapped message, a reply that cannot be read
    // a translated text (its detail goes to the developer log).
    static std::optional<QString> loginFailureText(const Api::LoginResult &login);

signals:
    void busyChanged(bool busy);

private:
    void emitState(LoginState state);
    void setBusy(bool busy);
    bool _checkInternetConnectivity();
    bool _validateOnData(const std::function<bool()> &validateForm);
    QCoro::Task<Api::LoginResult> _makeALogin();
    void _showLoadingDialogue();
    // The set-up after login for the accepted sign-in; a failure names its reason.
    QCoro::Task<Outcome> _loadAllData(const Json &signIn);

    LoginState state_ = LoginInitial{};
    bool passwordVisible_ = false;
    bool busy_ = false;
};
