// The login screen driven like a cashier: typing, pressing "login" and
// reaching the main layout against the test back end, then what the set-up
// left on disk; refused and failing sign-ins that leave a usable form; a
// double press that signs in once.
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "config.h"
#include "helpers/cron_job.h"
#include "states/login_cubit.h"
#include "helpers/helper.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/system.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "pages/splash.h"
#include "platform/connectivity.h"
#include "platform/documents.h"
#include "platform/preferences.h"
#include "platform/token_protection.h"
#include "ui/app_hooks.h"
#include "ui/lottie_view.h"
#include "pages/my_app.h"
#include "ui/navigator.h"
#include "pages/routes.h"
#include "pages/start_up.h"
#include "ui/toast.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>


namespace {
const QString kLoginApi = QStringLiteral("/connector/api");

int cronJobs() { return int(QCoreApplication::instance()->findChildren<CronJob *>().size()); }

// Notes how many periodic jobs run when the wait dialog first shows.
class DialogWatch : public QObject {
public:
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    int jobsAtShow = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && jobsAtShow < 0 && qobject_cast<LoginWaitDialog *>(watched))
            jobsAtShow = cronJobs();
        return false;
    }
};

// Rows of the user's file read through a connection of the test's own.
struct FileCheck {
    QStringList tables;
    int version = -1;
    QMap<QString, QStringList> values;  // key -> values, oldest first
};
FileCheck readFile(const QString &path) {
    FileCheck out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "login-file-check");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name");
            while (q.next()) out.tables << q.value(0).toString();
            q.exec("PRAGMA user_version");
            if (q.next()) out.version = q.value(0).toInt();
            q.exec("SELECT key, value FROM system ORDER BY id");
            while (q.next()) out.values[q.value(0).toString()] << q.value(1).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("login-file-check");
    return out;
}
}  // namespace

class LoginScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Navigator> nav_;

    LoginScreen *screen() const { return qobject_cast<LoginScreen *>(nav_->currentPage()); }
    void openLogin() {
        nav_ = std::make_unique<Navigator>();
        nav_->setRoutes(Routes::generateRoute());
        nav_->resize(1000, 760);
        nav_->show();
        QVERIFY(QTest::qWaitForWindowExposed(nav_.get()));
        QVERIFY(nav_->pushNamed("/login"));
        QVERIFY(screen());
        QTRY_VERIFY(screen()->usernameField()->hasFocus());  // focused when the screen opens
    }
    void type(const QString &user, const QString &password) {
        LoginScreen *s = screen();
        s->usernameField()->selectAll();
        QTest::keyClick(s->usernameField(), Qt::Key_Delete);
        QTest::keyClicks(s->usernameField(), user);
        s->passwordField()->selectAll();
        QTest::keyClick(s->passwordField(), Qt::Key_Delete);
        QTest::keyClicks(s->passwordField(), password);
    }
    void pressLogin() { QTest::mouseClick(screen()->loginButton(), Qt::LeftButton); }
    QString toastText() const { return Toast::current() ? Toast::current()->text() : QString(); }
    void reachLayout() {
        QTRY_VERIFY_WITH_TIMEOUT(nav_->currentRouteName() == "/layout", 20000);
        QCOMPARE(nav_->routeNames(), QStringList{"/layout"});  // the login screen is gone
        QVERIFY(qobject_cast<Layout *>(nav_->currentPage()));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(QApplication::topLevelWidgets().size() > 0);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<LoginWaitDialog *>(w) || !w->isVisible(), "the wait dialog is still shown");
    }
    // Waits until the sign-in that the press started has ended on the login screen.
    void waitForLoginIdle() {
        QTRY_VERIFY_WITH_TIMEOUT(screen() && !screen()->cubit()->isBusy(), 20000);
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody));
    }
    void cleanup() {
        nav_.reset();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        ScreenFixture::finish();
    }

    // Typing demo / demo1234 and pressing "login" reaches the main layout;
    // the user's file, the settings, the protected token and the preferences
    // are in place. Rows: a first sign-in and the same user coming back just
    // before and just after 11 hours since the last catalogue download.
    void signInReachesLayout_data() {
        QTest::addColumn<std::optional<int>>("prevUserId");
        QTest::addColumn<std::optional<int>>("stampAgoSecs");
        QTest::addColumn<bool>("catalogue");
        QTest::newRow("first sign-in") << std::optional<int>() << std::optional<int>() << true;
        QTest::newRow("same user after 10 h 59 min") << std::optional<int>(1) << std::optional<int>(11 * 3600 - 60) << false;
        QTest::newRow("same user after 11 h") << std::optional<int>(1) << std::optional<int>(11 * 3600) << true;
    }
    void signInReachesLayout() {
        QFETCH(std::optional<int>, prevUserId);
        QFETCH(std::optional<int>, stampAgoSecs);
        QFETCH(bool, catalogue);
        auto &b = TestEnv::backend();
        if (stampAgoSecs) {
            setCurrentUserId(1);
            System().insert("product_last_sync",
                            System::dateTimeText(QDateTime::currentDateTime().addSecs(-*stampAgoSecs)));
            setCurrentUserId(std::nullopt);
        }
        if (prevUserId) Preferences::setInt("prevUserId", *prevUserId);
        // The settings download answers a little late, so the wait dialog can be seen.
        backend::Override late;
        late.delayMs = 300;
        b.setOverride("GET", kLoginApi + "/business-details", late);

        openLogin();
        DialogWatch watch;
        const int jobsBefore = cronJobs();
        type("demo", "demo1234");
        const QDateTime before = QDateTime::currentDateTime();
        pressLogin();

        // The wait dialog covers the form during the set-up, with the loading animation.
        QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->waitDialog() && screen()->waitDialog()->isVisible(), 10000);
        QVERIFY(screen()->waitDialog()->isModal());
        QCOMPARE(screen()->waitDialog()->animation()->path(), QString(":/assets/lottie/loading.json"));
        QVERIFY(screen()->waitDialog()->animation()->isValid());
        QCOMPARE(screen()->waitDialog()->animation()->size(), QSize(200, 200));
        QTest::keyClick(screen()->waitDialog(), Qt::Key_Escape);  // not dismissible
        QVERIFY(!screen() || !screen()->waitDialog() || screen()->waitDialog()->isVisible());
        reachLayout();
        // the periodic job started before the dialog was shown
        QCOMPARE(watch.jobsAtShow, jobsBefore + 1);

        // one sign-in, sent as typed
        const auto posts = b.requests("POST", "/oauth/token");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].form.value("username"), QString("demo"));
        QCOMPARE(posts[0].form.value("password"), QString("demo1234"));
        QCOMPARE(b.count("GET", kLoginApi + "/variation") > 0, catalogue);

        // The user's file beside the documents folder: eight tables (and the
        // marks of sale creates under way, the back-office writes, the tables made from the catalogue
        // for its query and its search index, the receipts the receipt printer could
        // not print), version 6.
        const QString path = Documents::path() + "DudEder1.db";
        QCOMPARE(DbProvider::filePath(1), path);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(Documents::path()).absolutePath());
        const FileCheck file = readFile(path);
        QCOMPARE(file.tables, (QStringList{"backoffice_write_forms", "backoffice_writes", "contact", "installation_identity", "product_locations", "sell", "sell_create_pending", "sell_delete_pending", "sell_lines",
                                           "sell_payments", "sell_send_pending", "sell_send_refused", "sell_synced_after_download", "system", "unprinted_receipts",
                                           "variations", "variations_location_details", "variations_order_parts",
                                           "variations_pairs", "variations_search", "variations_search_config",
                                           "variations_search_data", "variations_search_idx",
                                           "variations_stock", "variations_stock_parts", "variations_stock_state"}));
        QCOMPARE(file.version, 7);

        // The settings: the user record as the server sent it, every
        // settings key of the download, one stamp of this sign-in.
        QCOMPARE(file.values.value("loggedInUser").size(), 1);
        QCOMPARE(parseJson(file.values["loggedInUser"][0]).value_or(Json()), b.data("users")[0]["user"]);
        for (const char *key : {"business", "location", "payment_method", "tax", "payment_accounts", "brand",
                                "taxonomy", "payment_methods"})
            QVERIFY2(file.values.contains(key), key);
        QCOMPARE(file.values.value("product_last_sync").size(), 1);
        const auto stamp = System::parseDateTimeText(file.values["product_last_sync"][0]);
        QVERIFY(stamp && *stamp >= before.addMSecs(-1));
        QVERIFY(file.values.value("brand").size() == 1);

        // The token: stored protected, never in the clear; it is the one the server issued.
        const QByteArray bearer = b.requests("GET", kLoginApi + "/business-details").value(0).header("Authorization");
        QVERIFY(bearer.startsWith("Bearer "));
        const QString token = QString::fromLatin1(bearer.mid(7));
        QCOMPARE(file.values.value("token").size(), 1);
        const QString stored = file.values["token"][0];
        QVERIFY(!stored.contains(token));
        QVERIFY(TokenProtection::isProtected(stored));
        QCOMPARE(TokenProtection::unprotect(stored), std::optional<QString>(token));
        QCOMPARE(System().getToken(), std::optional<QString>(token));

        // The preferences: this user resumes at the next start.
        QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));
        QCOMPARE(Preferences::getInt("prevUserId"), prevUserId);
        QCOMPARE(currentUserId(), std::optional<int>(1));
    }

    // Both fields empty: both messages at once, nothing sent; a message
    // stays while typing and goes at the next press.
    void validationOnPress() {
        openLogin();
        pressLogin();
        QVERIFY(screen()->usernameMessage()->isVisible());
        QCOMPARE(screen()->usernameMessage()->text(), QString("Please enter your user name"));
        QVERIFY(screen()->passwordMessage()->isVisible());
        QCOMPARE(screen()->passwordMessage()->text(), QString("Please enter your password"));
        QTest::keyClicks(screen()->usernameField(), "demo");
        QVERIFY(screen()->usernameMessage()->isVisible());  // validated only on the press
        pressLogin();
        QVERIFY(!screen()->usernameMessage()->isVisible());
        QVERIFY(screen()->passwordMessage()->isVisible());
        QVERIFY(TestEnv::settle());
        QVERIFY(TestEnv::backend().log().isEmpty());
        QCOMPARE(nav_->currentRouteName(), QString("/login"));
    }

    // A refused password (typed with a leading blank, sent with it): the red
    // toast, the same screen with its texts; the next press signs in.
    void refusedThenAccepted() {
        auto &b = TestEnv::backend();
        openLogin();
        type("demo", " demo1234");
        pressLogin();
        QTRY_COMPARE(toastText(), QString("Invalid user name or password"));
        waitForLoginIdle();
        QCOMPARE(b.requests("POST", "/oauth/token").value(0).form.value("password"), QString(" demo1234"));
        QCOMPARE(nav_->currentRouteName(), QString("/login"));
        QCOMPARE(screen()->usernameField()->text(), QString("demo"));
        QCOMPARE(screen()->passwordField()->text(), QString(" demo1234"));
        QVERIFY(!screen()->waitDialog());
        QCOMPARE(Preferences::getInt("userId"), std::nullopt);
        type("demo", "demo1234");
        QTest::keyClick(screen()->passwordField(), Qt::Key_Return);  // Enter signs in too
        reachLayout();
        QCOMPARE(b.count("POST", "/oauth/token"), 2);
    }

    // A set-up that fails (the user fetch, the customer download, the
    // catalogue) closes the wait dialog, shows why, takes "userId" back and
    // leaves a login screen that signs in at the next press.
    void failedSetUpReturnsToLogin_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("message");
        QTest::newRow("user fetch 500") << kLoginApi + "/user/loggedin" << 500 << false << "Internal Server Error";
        QTest::newRow("user fetch dropped") << kLoginApi + "/user/loggedin" << 0 << true
                                            << "Connection to API server failed due to internet connection";
        QTest::newRow("customer pages 500") << kLoginApi + "/contactapi" << 500 << false << "Internal Server Error";
        QTest::newRow("business 500") << kLoginApi + "/business-details" << 500 << false << "Internal Server Error";
        QTest::newRow("catalogue 503") << kLoginApi + "/variation" << 503 << false << "Service Unavailable";
    }
    void failedSetUpReturnsToLogin() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, message);
        auto &b = TestEnv::backend();
        backend::Override fault;
        fault.status = status;
        fault.drop = drop;
        fault.body = backend::Override::Body::Json;
        fault.json = Json{{"message", "down"}};
        b.setOverride("GET", path, fault);

        openLogin();
        type("demo", "demo1234");
        pressLogin();
        waitForLoginIdle();
        QCOMPARE(nav_->currentRouteName(), QString("/login"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!screen()->waitDialog());
        QCOMPARE(toastText(), message);
        QCOMPARE(Preferences::getInt("userId"), std::nullopt);
        QCOMPARE(currentUserId(), std::nullopt);
        QCOMPARE(screen()->usernameField()->text(), QString("demo"));
        QVERIFY(screen()->loginButton()->isEnabled());

        b.clearOverrides();
        pressLogin();
        reachLayout();
        QCOMPARE(b.count("POST", "/oauth/token"), 2);
        QCOMPARE(Preferences::getInt("userId"), std::optional<int>(1));
    }

    // No connection, or a server that does not answer: the reason as a toast,
    // nothing else changes.
    void noUsableReply_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("offline") << "offline" << "Please check your internet connection";
        QTest::newRow("refused port") << "refused port" << "Connection to API server failed due to internet connection";
    }
    void noUsableReply() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        auto &b = TestEnv::backend();
        if (fault == "offline") Connectivity::setForced(false);
        else Config::set("http://127.0.0.1:1", b.options().clientId, b.options().clientSecret);
        openLogin();
        type("demo", "demo1234");
        pressLogin();
        QTRY_COMPARE(toastText(), message);
        waitForLoginIdle();
        QCOMPARE(nav_->currentRouteName(), QString("/login"));
        QVERIFY(!screen()->waitDialog());
        QVERIFY(b.log().isEmpty());
        QCOMPARE(screen()->passwordField()->text(), QString("demo1234"));
    }

    // While the token request runs the login button shows that it is busy and
    // takes no press; a refusal gives it back.
    void loginButtonBusyUntilTheReply() {
        auto &b = TestEnv::backend();
        backend::Override late;
        late.delayMs = 600;
        late.status = 401;
        late.body = backend::Override::Body::Json;
        late.json = Json{{"error", "invalid_grant"}};
        b.setOverride("POST", "/oauth/token", late);
        openLogin();
        type("demo", "demo1234");
        QVERIFY(!screen()->busyIndicator()->isVisible());
        pressLogin();
        QVERIFY(!screen()->loginButton()->isEnabled());
        QCOMPARE(screen()->loginButton()->text(), QString("Signing in…"));
        QVERIFY(screen()->busyIndicator()->isVisible());
        QVERIFY(screen()->loginButton()->rect().contains(screen()->busyIndicator()->geometry()));
        pressLogin();  // disabled: nothing happens
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QString("Invalid user name or password"), 10000);
        QVERIFY(screen()->loginButton()->isEnabled());
        QCOMPARE(screen()->loginButton()->text(), QString("Login"));
        QVERIFY(!screen()->busyIndicator()->isVisible());
        QCOMPARE(b.count("POST", "/oauth/token"), 1);
    }

    // The fields take at most their limits: a 40,000-character paste ends at
    // the limit and what is sent is what the field shows.
    void fieldLimits() {
        openLogin();
        const QString huge(40000, QChar('x'));
        for (QLineEdit *field : {screen()->usernameField(), screen()->passwordField()}) {
            QApplication::clipboard()->setText(huge);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClicks(field, "yz");  // typing on at the limit adds nothing
        }
        QCOMPARE(screen()->usernameField()->text().size(), LoginScreen::maxUsernameLength);
        QCOMPARE(screen()->passwordField()->text().size(), LoginScreen::maxPasswordLength);
        QCOMPARE(screen()->cubit()->username, screen()->usernameField()->text());
        pressLogin();
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QString("Invalid user name or password"), 10000);
        const auto posts = TestEnv::backend().requests("POST", "/oauth/token");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].form.value("username"), QString(LoginScreen::maxUsernameLength, QChar('x')));
        QCOMPARE(posts[0].form.value("password").size(), LoginScreen::maxPasswordLength);
    }

    // A toast hides no control of the login screen, in a low window too.
    void toastHidesNoControl_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1000 x 760") << QSize(1000, 760);
        QTest::newRow("1280 x 800") << QSize(1280, 800);
        QTest::newRow("800 x 600") << QSize(800, 600);
        QTest::newRow("480 x 640") << QSize(480, 640);
    }
    void toastHidesNoControl() {
        QFETCH(QSize, window);
        openLogin();
        nav_->resize(window);
        QTRY_COMPARE(nav_->size(), window);
        type("demo", "wrong");
        pressLogin();
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QString("Invalid user name or password"), 10000);
        QWidget *toast = Toast::current();
        const QRect placed(toast->mapTo(nav_.get(), QPoint(0, 0)), toast->size());
        QVERIFY(nav_->rect().contains(placed));
        for (QWidget *control : QList<QWidget *>{screen()->usernameField(), screen()->passwordField(),
                                                 screen()->loginButton(), screen()->registerButton()}) {
            const QRect seen = control->visibleRegion().boundingRect();
            if (seen.isEmpty()) continue;  // scrolled out of view
            const QRect at(control->mapTo(nav_.get(), seen.topLeft()), seen.size());
            QVERIFY2(!placed.intersects(at), qPrintable(control->objectName()));
        }
    }

    // Pressing "login" twice (and Enter) while the first sign-in runs signs in once.
    void doublePressSignsInOnce() {
        auto &b = TestEnv::backend();
        backend::Override late;
        late.delayMs = 300;
        b.setOverride("POST", "/oauth/token", late);
        openLogin();
        type("demo", "demo1234");
        pressLogin();
        pressLogin();
        QTest::keyClick(screen()->passwordField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->waitDialog(), 10000);
        reachLayout();
        QCOMPARE(b.count("POST", "/oauth/token"), 1);
        QCOMPARE(b.count("GET", kLoginApi + "/business-details"), 1);
        QVERIFY(b.count("GET", kLoginApi + "/variation") > 0);
        const FileCheck file = readFile(DbProvider::filePath(1));
        QCOMPARE(file.values.value("loggedInUser").size(), 1);
        QCOMPARE(file.values.value("token").size(), 1);
        QCOMPARE(file.values.value("business").size(), 1);
    }

    // The eye shows and hides the password; "register" opens the back end's
    // registration page and leaves the screen as it was.
    void eyeAndRegister() {
        openLogin();
        type("demo", "secret");
        QCOMPARE(screen()->passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(screen()->eyeAction()->toolTip(), QString("Show password"));
        QToolButton *eye = nullptr;
        for (QObject *o : screen()->eyeAction()->associatedObjects())
            if (auto *button = qobject_cast<QToolButton *>(o)) eye = button;
        QVERIFY(eye);
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(screen()->passwordField()->echoMode(), QLineEdit::Normal);
        QCOMPARE(screen()->eyeAction()->toolTip(), QString("Hide password"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(screen()->passwordField()->echoMode(), QLineEdit::Password);

        UrlRecorder recorder;
        QTest::mouseClick(screen()->registerButton(), Qt::LeftButton);
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(Config::baseUrl + "/business/register")});
        QCOMPARE(nav_->routeNames(), QStringList{"/login"});
        QCOMPARE(screen()->passwordField()->text(), QString("secret"));
        QVERIFY(TestEnv::backend().log().isEmpty());
        // the form as it is drawn
        QCOMPARE(screen()->titleLabel()->text(), QString("Tillvoro Desk"));
        QCOMPARE(screen()->usernameField()->placeholderText(), QString("User name"));
        QCOMPARE(screen()->passwordField()->placeholderText(), QString("Password"));
        // The hint at the theme's hint size while a field is empty, the typed text at its own.
        const int typed = screen()->usernameField()->font().pixelSize();
        QVERIFY(typed != 15);
        screen()->usernameField()->clear();
        QCOMPARE(screen()->usernameField()->font().pixelSize(), 15);
        QTest::keyClicks(screen()->usernameField(), "d");
        QCOMPARE(screen()->usernameField()->font().pixelSize(), typed);
        QCOMPARE(screen()->noAccountLabel()->text(), QString("Don't have an account?"));
        QCOMPARE(screen()->registerButton()->text(), QString("Register"));
        QVERIFY(screen()->welcomeAnimation()->isValid());
        QCOMPARE(screen()->welcomeAnimation()->height(), 120);
        QCOMPARE(screen()->card()->width(), 600);  // at most 600 wide, here the window allows it
        QCOMPARE(screen()->loginButton()->cursor().shape(), Qt::PointingHandCursor);
    }

    // The program's start-up puts the real work behind the frame's hooks:
    // each periodic-job start adds a job, the main layout's load sets the
    // business precisions from the stored business.
    void startUpHooks() {
        StartUp::connectHooks();
        setCurrentUserId(1);
        System().insert("business", R"([{"currency_precision":3,"quantity_precision":0}])");
        const int jobs = cronJobs();
        AppHooks::startPeriodicJob();
        QCOMPARE(cronJobs(), jobs + 1);
        AppHooks::loadBusinessPrecisions();
        QCOMPARE(Helper::currencyPrecisionSetting, 3);
        QCOMPARE(Helper::quantityPrecisionSetting, 0);
        Helper::currencyPrecisionSetting = Helper::quantityPrecisionSetting = 2;
        AppHooks::startPeriodicJob = [] {};
        AppHooks::loadBusinessPrecisions = [] {};
        AppHooks::syncCallLogs = [] {};
    }

    // The whole road of a new user: start-up, the splash's "login", the form,
    // the set-up and the main layout.
    void fromStartUp() {
        StartUp::Application app = StartUp::run(true);
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        Navigator *nav = app.root->navigator();
        auto *splash = qobject_cast<Splash *>(nav->currentPage());
        QVERIFY(splash);
        QTRY_VERIFY_WITH_TIMEOUT(splash->loginButton()->isVisible(), 5000);
        QTest::mouseClick(splash->loginButton(), Qt::LeftButton);
        auto *login = qobject_cast<LoginScreen *>(nav->currentPage());
        QVERIFY(login);
        QCOMPARE(nav->routeNames(), QStringList{"/login"});
        QTest::keyClicks(login->usernameField(), "demo");
        QTest::keyClicks(login->passwordField(), "demo1234");
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(nav->currentRouteName() == "/layout", 20000);
        QCOMPARE(nav->routeNames(), QStringList{"/layout"});
        QTRY_VERIFY(!QApplication::activeModalWidget());
        app.root.reset();
        app.language.reset();
    }
};

TILLVORO_TEST(LoginScreenTest, "login_screen")
#include "tst_login_screen.moc"
