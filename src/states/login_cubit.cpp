#include "states/login_cubit.h"
#include "apis/customer_api.h"
#include "apis/system.h"
#include "apis/user.h"
#include "config.h"
#include "apis/api_handler/api_error_handler.h"
#include "helpers/helper.h"
#include "apis/session_watch.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "models/variations.h"
#include "platform/memory_trim.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include <QLoggingCategory>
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

QString unreadable() { return translate(QStringLiteral("server_reply_unreadable")); }
QString localDatabaseError() { return translate(QStringLiteral("local_database_error")); }

// The catalogue download of the set-up. The stamp was moved to this sign-in
// before it; when the download fails the earlier stamp (or none) is put back,
// so the next sign-in does not take the old catalogue for a fresh one.
QCoro::Task<Outcome> downloadCatalogue(const std::optional<QString> &lastSyncRef) {
    const std::optional<QString> lastSync = lastSyncRef;  // copied before the first suspension
    Variations variations;
    const Outcome catalogue = co_await variations.refresh();
    if (!catalogue.ok) System().restoreProductLastSync(lastSync);
    co_return catalogue;
}

// The set-up after login for the access token just received. Every database
// call runs on the one connection in the order issued, so the steps that are
// not waited for still take effect in this order.
//
// Nothing stored is deleted before its replacement has arrived: the settings
// download replaces each key when its fetch succeeds, the customer download
// replaces the customers once the whole list is in, and the catalogue is
// replaced once all its pages are in. A failure of anything the counter
// cannot work without ends the set-up with the text to show; the detail is
// in the developer log.
// Step 14, the login catalogue rule: the catalogue downloaded again (and
// the local sales emptied) when it is due.
QCoro::Task<Outcome> catalogueStep(const std::optional<QString> &lastSyncRef, const QDateTime &nowRef) {
    const std::optional<QString> lastSync = lastSyncRef;  // copied before the first suspension
    const QDateTime now = nowRef;
    const std::optional<int> prevUserId = Preferences::getInt(kPrevUserId);
    const std::optional<int> storedUserId = Preferences::getInt(kUserId);
    if (prevUserId && storedUserId && *prevUserId == *storedUserId) {
        if (!LoginCubit::catalogueDue(lastSync, now)) co_return Outcome::success();
        if (!Helper::checkConnectivity()) co_return Outcome::success();
        const Outcome catalogue = co_await downloadCatalogue(lastSync);
        if (!catalogue.ok) co_return catalogue;
        System().insertProductLastSyncDateTimeNow();
        wipeSales();
        co_return Outcome::success();
    }
    wipeSales();
    const Outcome catalogue = co_await downloadCatalogue(lastSync);
    co_return catalogue;
}

QCoro::Task<Outcome> setUp(const QString &accessToken) {
    const QString token = accessToken;  // copied before the first suspension
    if (token.isEmpty()) {
        qWarning().noquote() << "The sign-in reply carries no access token";
        co_return Outcome::failed(unreadable());
    }

    // 1-2. The preferences need no opening; fetch the user with the new token.
    User userApi;
    const User::Result fetched = co_await userApi.get(token);
    if (!fetched.user) {
        const HttpFailure failure = fetched.failure.value_or(HttpFailure{});
        qWarning().noquote() << "The user fetch failed:" << failure.message;
        co_return Outcome::failed(ApiErrorHandler::userMessage(failure));
    }
    const Json user = *fetched.user;
    const std::optional<qint64> id = jsonInt(user, "id");
    if (!id || *id <= 0 || *id > std::numeric_limits<int>::max()) {
        qWarning().noquote() << "The user record from the server has no usable id";
        co_return Outcome::failed(unreadable());
    }
    const int userId = int(*id);

    // 3-5. This user becomes the current one, here and at the next start; the
    // shared connection moves to the user's own file.
    setCurrentUserId(userId);
    Preferences::setInt(kUserId, userId);
    if (!DbProvider().initializeDatabase(userId).isOpen()) {
        qWarning().noquote() << "The local database cannot be opened:" << DbProvider::lastError();
        co_return Outcome::failed(localDatabaseError());
    }

    // 6-7. The last catalogue download.
    const std::optional<QString> lastSync = System().getProductLastSync();
    const QDateTime now = QDateTime::currentDateTime();

    // 8-11. The user record and the token take the place of the earlier ones;
    // the other settings and the customers stay until their replacements arrive.
    if (!System().replaceUserDetails(user) || !System().replaceToken(token)) {
        qWarning().noquote() << "The user record or the token cannot be stored:" << DbProvider::lastError();
        co_return Outcome::failed(localDatabaseError());
    }
    SessionWatch::instance().renewed();

    // 12. The settings download. The customer download that ends it runs
    // beside steps 13 and 14: the catalogue does not wait for the customers'
    // first pages, and the set-up ends once both are done.
    const Outcome settings = co_await SystemApi::storeSettings();
    if (!settings.ok) co_return settings;
    CustomerApi customerApi;
    QCoro::Task<Outcome> customers = customerApi.get();

    // 13-14. The stamp, then the catalogue and the local sales.
    System().insertProductLastSyncDateTimeNow();
    const Outcome catalogue = co_await catalogueStep(lastSync, now);
    const Outcome customersDone = co_await customers;
    if (!customersDone.ok) {
        // The set-up fails as it did before the stamp, which goes back; a
        // catalogue that came whole meanwhile stays.
        System().restoreProductLastSync(lastSync);
        co_return customersDone;
    }
    co_return catalogue;
}
}  // namespace

Q_LOGGING_CATEGORY(lcLogin, "tillvoro.login")

namespace {
// What went wrong with a sign-in, for the log: the status or the kind of
// failure, never the server's words or what the user typed.
QString loggedFailure(const Api::LoginResult &login) {
    if (login.failure) {
        const HttpFailure &failure = *login.failure;
        if (failure.reply) return QStringLiteral("status %1").arg(failure.reply->status);
        return QStringLiteral("no reply (kind %1%2%3)")
            .arg(int(failure.kind))
            .arg(failure.message.isEmpty() ? QString() : QStringLiteral(": "), failure.message);
    }
    if (login.reply) return QStringLiteral("status %1").arg(login.reply->status);
    return QStringLiteral("no reply");
}
}  // namespace

LoginCubit::LoginCubit(QObject *parent) : StateHolder(parent, Opens::Ready) {}

LoginCubit::~LoginCubit() = default;

void LoginCubit::emitState(LoginState state) {
    if (isClosed()) return;
    state_ = std::move(state);
    publish();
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
    // The downloads leave tens of megabytes of freed page buffers with the
    // allocator; hand them back so a signed-in counter stays small.
    MemoryTrim::now();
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

void LoginCubit::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    if (!isClosed()) emit busyChanged(busy);
}

std::optional<QString> LoginCubit::loginFailureText(const Api::LoginResult &login) {
    if (login.failure) {
        const HttpFailure &failure = *login.failure;
        // A refusal is a refusal whatever its body.
        if (failure.reply && failure.reply->status == 401) return std::nullopt;
        if (!failure.reply && !Helper::checkConnectivity()) return translate(QStringLiteral("check_connectivity"));
        if (failure.reply && !failure.reply->ok()) {
            return ApiErrorHandler::getMessage(HttpFailure{HttpFailure::Kind::BadResponse, {}, failure.reply});
        }
        return ApiErrorHandler::userMessage(failure);
    }
    const Json &result = login.result ? *login.result : Json(nullptr);
    if (result.is_object()) return std::nullopt;  // accepted or refused: the caller tells which
    // Another status than 200 or 401: its own message, not a refusal.
    if (!login.reply) return translate(QStringLiteral("something_went_wrong"));
    return ApiErrorHandler::getMessage(HttpFailure{HttpFailure::Kind::BadResponse, {}, login.reply});
}

QCoro::Task<> LoginCubit::checkOnLogin(const std::function<bool()> &validateForm) {
    if (busy_ || isClosed()) co_return;  // one sign-in at a time
    const std::function<bool()> validate = validateForm;
    QPointer<LoginCubit> self(this);

    if (!_checkInternetConnectivity()) {
        qCWarning(lcLogin) << "Sign-in not tried: no network connection";
        emitState(LoginError{translate(QStringLiteral("check_connectivity"))});
        co_return;
    }
    if (!_validateOnData(validate)) co_return;
    if (!Config::isConfigured()) {
        // Without a server address and client secret no sign-in can succeed:
        // say so, and where the settings file goes, instead of asking the server.
        qCWarning(lcLogin).noquote() << "Sign-in not tried: no server is configured; settings file:" << Config::settingsFile();
        // The path runs left to right inside a right-to-left text too.
        const QString path = QChar(0x2066) + Config::settingsFile() + QChar(0x2069);
        emitState(LoginError{translate(QStringLiteral("server_not_configured")).arg(path)});
        co_return;
    }

    setBusy(true);
    const Api::LoginResult login = co_await _makeALogin();
    if (!self || isClosed()) co_return;
    if (const std::optional<QString> failure = loginFailureText(login)) {
        // No usable reply: say why, keep the form.
        qCWarning(lcLogin).noquote() << "Sign-in failed:" << loggedFailure(login);
        setBusy(false);
        emitState(LoginError{*failure});
        co_return;
    }
    const Json &result = login.result ? *login.result : Json(nullptr);
    const bool accepted = result.is_object() && result.contains("success") && result["success"].is_boolean() &&
                          result["success"].get<bool>();
    if (!accepted) {
        qCWarning(lcLogin).noquote() << "Sign-in refused by the server:" << loggedFailure(login);
        setBusy(false);
        emitState(LoginFailed{});
        co_return;
    }

    Helper::jobScheduler();
    const Json signIn = result;
    // The set-up runs up to its first request (the user record), then the
    // wait dialog is put up while that request is on its way.
    QCoro::Task<Outcome> setUp = _loadAllData(signIn);
    _showLoadingDialogue();
    const Outcome setUpDone = co_await setUp;
    if (!self || isClosed()) co_return;
    if (!setUpDone.ok) {
        qCWarning(lcLogin) << "Sign-in accepted, but the set-up after it failed";
        setBusy(false);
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
    StateHolder::close();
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
#include "moc_login_cubit.cpp"
