#include "helpers/login_cubit.h"
#include "apis/system.h"
#include "apis/user.h"
#include "config.h"
#include "helpers/api_handler/api_error_handler.h"
#include "helpers/other_helpers.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "models/variations.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include <QPointer>
#include <QUrl>

namespace {
const QString kUserId = QStringLiteral("userId");
const QString kPrevUserId = QStringLiteral("prevUserId");

// Empties the sale tables; unsynced sales stay (see SellDatabase). Not
// waited for by the flow: a failure is logged and the set-up goes on.
void wipeSales() {
    const DbResult<bool> r = SellDatabase().deleteSellTables();
    if (!r) qWarning().noquote() << "The sale tables were not emptied:" << r.error;
}

// The set-up after login for the access token just received. Every database
// call runs on the one connection in the order issued, so the steps that are
// not waited for still take effect in this order.
QCoro::Task<Outcome> setUp(const QString &accessToken) {
    const QString token = accessToken;  // copied before the first suspension

    // 1-2. The preferences need no opening; fetch the user with the new token.
    User userApi;
    const User::Result fetched = co_await userApi.get(token);
    if (!fetched.user) {
        const HttpFailure failure = fetched.failure.value_or(HttpFailure{});
        qWarning().noquote() << "The user fetch failed:" << failure.message;
        co_return Outcome::failed(ApiErrorHandler::getMessage(failure));
    }
    const Json user = *fetched.user;
    const std::optional<qint64> id = jsonInt(user, "id");
    if (!id || *id <= 0 || *id > std::numeric_limits<int>::max()) {
        qWarning().noquote() << "The user record from the server has no usable id";
        co_return Outcome::failed(QString());
    }
    const int userId = int(*id);

    // 3-5. This user becomes the current one, here and at the next start; the
    // shared connection moves to the user's own file.
    setCurrentUserId(userId);
    Preferences::setInt(kUserId, userId);
    if (!DbProvider().initializeDatabase(userId).isOpen())
        co_return Outcome::failed(QStringLiteral("The local database cannot be opened: %1").arg(DbProvider::lastError()));

    // 6-7. The last catalogue download, read before the settings are emptied.
    const std::optional<QString> lastSync = System().getProductLastSync();
    const QDateTime now = QDateTime::currentDateTime();

    // 8-11. Fresh settings and customers for this user.
    System().empty();
    Contact().emptyContact();
    if (System().insertUserDetails(user) == 0)
        co_return Outcome::failed(QStringLiteral("The user record cannot be stored: %1").arg(DbProvider::lastError()));
    System().insertToken(token);

    // 12-13. The settings download (with the customer download), then the stamp.
    const Outcome settings = co_await SystemApi::store();
    if (!settings.ok) co_return settings;
    System().insertProductLastSyncDateTimeNow();

    // 14. The catalogue and the local sales.
    const std::optional<int> prevUserId = Preferences::getInt(kPrevUserId);
    const std::optional<int> storedUserId = Preferences::getInt(kUserId);
    if (prevUserId && storedUserId && *prevUserId == *storedUserId) {
        if (!LoginCubit::catalogueDue(lastSync, now)) co_return Outcome::success();
        if (!Helper::checkConnectivity()) co_return Outcome::success();
        Variations variations;
        const Outcome catalogue = co_await variations.refresh();
        if (!catalogue.ok) co_return catalogue;
        System().insertProductLastSyncDateTimeNow();
        wipeSales();
        co_return Outcome::success();
    }
    wipeSales();
    Variations variations;
    const Outcome catalogue = co_await variations.refresh();
    co_return catalogue;
}
}  // namespace

LoginCubit::LoginCubit(QObject *parent) : QObject(parent) {}

LoginCubit::~LoginCubit() = default;

void LoginCubit::emitState(LoginState state) {
    if (closed_) return;
    state_ = std::move(state);
    emit stateChanged();
}

void LoginCubit::setPasswordVisible(bool visible) {
    passwordVisible_ = visible;
    emitState(LoginChangePasswordVisibility{});
}

std::optional<QString> LoginCubit::validateUsername(const QString &text) {
    if (text.isEmpty()) return translate(QStringLiteral("please_enter_username"));
    return std::nullopt;
}

std::optional<QString> LoginCubit::validatePassword(const QString &text) {
    if (text.isEmpty()) return translate(QStringLiteral("please_enter_password"));
    return std::nullopt;
}

bool LoginCubit::_checkInternetConnectivity() { return Helper::checkConnectivity(); }

bool LoginCubit::_validateOnData(const std::function<bool()> &validateForm) {
    if (validateForm) return validateForm();
    return !validateUsername(username) && !validatePassword(password);
}

QCoro::Task<Api::LoginResult> LoginCubit::_makeALogin() {
    // Sent exactly as typed: neither text is trimmed.
    const QString user = username, secret = password;
    Api api;
    const Api::LoginResult result = co_await api.login(user, secret);
    co_return result;
}

void LoginCubit::_showLoadingDialogue() { emitState(LoginShowLoadingDialogue{}); }

QCoro::Task<Outcome> LoginCubit::_loadAllData(const Json &signIn) {
    const QString token = signIn.is_object() ? jsonText(signIn, "access_token") : QString();
    const std::optional<int> previousUser = currentUserId();
    const Outcome outcome = co_await setUp(token);
    if (!outcome.ok) {
        // Nobody is signed in after a failed set-up: the next start shows the
        // login again instead of resuming a half-prepared user.
        qWarning().noquote() << "The set-up after login failed:"
                             << (outcome.error.isEmpty() ? QStringLiteral("(no detail)") : outcome.error);
        Preferences::remove(kUserId);
        setCurrentUserId(previousUser);
    }
    co_return outcome;
}

QCoro::Task<> LoginCubit::checkOnLogin(const std::function<bool()> &validateForm) {
    if (busy_ || closed_) co_return;  // one sign-in at a time
    const std::function<bool()> validate = validateForm;
    QPointer<LoginCubit> self(this);

    if (!_checkInternetConnectivity()) {
        emitState(LoginError{translate(QStringLiteral("check_connectivity"))});
        co_return;
    }
    if (!_validateOnData(validate)) co_return;

    busy_ = true;
    const Api::LoginResult login = co_await _makeALogin();
    if (!self || closed_) co_return;
    if (login.failure) {
        // No reply, or a reply that is not JSON: say why, keep the form.
        busy_ = false;
        if (!Helper::checkConnectivity()) emitState(LoginError{translate(QStringLiteral("check_connectivity"))});
        else emitState(LoginError{ApiErrorHandler::getMessage(*login.failure)});
        co_return;
    }
    const Json &result = login.result ? *login.result : Json(nullptr);
    const bool accepted = result.is_object() && result.contains("success") && result["success"].is_boolean() &&
                          result["success"].get<bool>();
    if (!accepted) {
        busy_ = false;
        emitState(LoginFailed{});
        co_return;
    }

    Helper::jobScheduler();
    _showLoadingDialogue();
    const Json signIn = result;
    const Outcome setUpDone = co_await _loadAllData(signIn);
    if (!self || closed_) co_return;
    if (!setUpDone.ok) {
        busy_ = false;
        emitState(LoginError{setUpDone.error.isEmpty() ? translate(QStringLiteral("something_went_wrong"))
                                                       : setUpDone.error});
        co_return;
    }
    // Stays busy: the login screen is replaced by the main layout.
    emitState(LoginSuccessfully{});
}

QCoro::Task<> LoginCubit::registerBusiness() {
    UrlLauncher::launch(QUrl(Config::baseUrl + QStringLiteral("/business/register")));
    co_return;
}

void LoginCubit::close() {
    closed_ = true;
    username.clear();
    password.clear();
}

bool LoginCubit::catalogueDue(const std::optional<QString> &lastSync, const QDateTime &now) {
    if (!lastSync) return true;
    const std::optional<QDateTime> last = System::parseDateTimeText(*lastSync);
    if (!last) {
        qWarning().noquote() << "The recorded catalogue download time is not a date-time; downloading again";
        return true;
    }
    // Whole hours, truncated toward zero: a time in the future gives a
    // negative or zero count and no download.
    const qint64 hours = last->msecsTo(now) / (3600LL * 1000);
    return hours >= catalogueStaleHours;
}
