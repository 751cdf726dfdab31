// The application frame as a cashier meets it: start-up, the splash, its
// "login" with and without a stored user, and a language change that keeps
// everything where it was.
#include "pages/expenses/expense.h"
#include "ui/app_bar.h"
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "config.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "pages/splash.h"
#include "platform/documents.h"
#include "platform/preferences.h"
#include "ui/app_hooks.h"
#include "pages/my_app.h"
#include "ui/navigator.h"
#include "pages/report/report_screen.h"
#include "ui/app_bar.h"
#include "pages/start_up.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>


class AppFrameTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;
    int periodicJobs_ = 0;

    Navigator *navigator() const { return app_.root->navigator(); }
    Splash *splash() const { return qobject_cast<Splash *>(navigator()->currentPage()); }

    void start() {
        app_ = StartUp::run(true);
        QVERIFY(QTest::qWaitForWindowExposed(app_.root.get()));
        QCOMPARE(navigator()->routeNames(), QStringList{"/splash"});
        QVERIFY(splash());
    }
    void waitOutSplash() {
        QTRY_VERIFY_WITH_TIMEOUT(!splash()->isLoading(), 5000);
        QTRY_VERIFY(splash()->loginButton()->isVisible());
    }
    void pressLogin() {
        QTest::mouseClick(splash()->loginButton(), Qt::LeftButton);
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody, {}));
        periodicJobs_ = 0;
        AppHooks::startPeriodicJob = [this] { ++periodicJobs_; };
    }
    void cleanup() {
        app_.root.reset();
        app_.language.reset();
        AppHooks::startPeriodicJob = [] {};
        ScreenFixture::finish();
    }

    // First start: English, "en" stored, nothing opened or fetched.
    void startUpTouchesNothing() {
        start();
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("en"));
        QCOMPARE(app_.root->resolvedLanguage(), QString("en"));
        // while loading only the spinner shows and "login" cannot be pressed
        QVERIFY(splash()->isLoading());
        QVERIFY(!splash()->loginButton()->isVisible());
        splash()->login();
        QCOMPARE(navigator()->routeNames(), QStringList{"/splash"});
        waitOutSplash();
        QCOMPARE(splash()->titleLabel()->text(), QString("Welcome"));
        QCOMPARE(splash()->loginButton()->text().trimmed(), QString("Login"));
        QCOMPARE(splash()->registerButton()->text().trimmed(), QString("Register"));
        QVERIFY(TestEnv::backend().log().isEmpty());
        QVERIFY(QDir(Documents::path()).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(QFileInfo(Documents::path()).absolutePath()).entryList({"DudEder*"}).isEmpty());
        QCOMPARE(currentUserId(), std::nullopt);
        QCOMPARE(periodicJobs_, 0);
        QVERIFY(!app_.root->hasNotifications());
    }

    // "login": without a stored user the login screen, with one the main layout.
    void loginPress_data() {
        QTest::addColumn<std::optional<int>>("storedUser");
        QTest::addColumn<QString>("route");
        QTest::newRow("no stored user") << std::optional<int>() << "/login";
        QTest::newRow("stored user 7") << std::optional<int>(7) << "/layout";
    }
    void loginPress() {
        QFETCH(std::optional<int>, storedUser);
        QFETCH(QString, route);
        if (storedUser) Preferences::setInt("userId", *storedUser);
        start();
        waitOutSplash();
        pressLogin();
        QCOMPARE(navigator()->routeNames(), QStringList{route});
        QCOMPARE(currentUserId(), storedUser);
        QCOMPARE(periodicJobs_, storedUser ? 1 : 0);
        if (storedUser) {
            auto *layout = qobject_cast<Layout *>(navigator()->currentPage());
            QVERIFY(layout);
            QCOMPARE(layout->currentIndex(), 0);
        } else {
            auto *page = qobject_cast<LoginScreen *>(navigator()->currentPage());
            QVERIFY(page);
            QCOMPARE(page->loginButton()->text(), QString("Login"));
            QVERIFY(page->usernameField()->text().isEmpty());
        }
        // nothing but the preference was read: no request, no database
        QVERIFY(TestEnv::backend().log().isEmpty());
        QCOMPARE(Preferences::getString("prevUserId"), std::nullopt);
    }

    // "register" opens the back end's registration page and stays.
    void registerOpensBrowser() {
        UrlRecorder recorder;
        start();
        waitOutSplash();
        QTest::mouseClick(splash()->registerButton(), Qt::LeftButton);
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(Config::baseUrl + "/business/register")});
        QCOMPARE(navigator()->routeNames(), QStringList{"/splash"});
    }

    // A stored "ar": the splash speaks Arabic, right to left.
    void storedArabic() {
        Preferences::setString("language_code", "ar");
        start();
        waitOutSplash();
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QVERIFY(splash()->isRightToLeft());
        QCOMPARE(splash()->titleLabel()->text(), QString::fromUtf8("مرحبًا بك"));
        QCOMPARE(splash()->loginButton()->text().trimmed(), QString::fromUtf8("تسجيل الدخول"));
        // the login button stands on the right in right-to-left order
        QVERIFY(splash()->loginButton()->mapTo(splash(), QPoint()).x() >
                splash()->registerButton()->mapTo(splash(), QPoint()).x());
    }

    // An unsupported stored code shows English and stays stored as it was.
    void unsupportedStoredCode() {
        Preferences::setString("language_code", "xx");
        start();
        QCOMPARE(app_.root->resolvedLanguage(), QString("en"));
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("xx"));
        waitOutSplash();
        QCOMPARE(splash()->titleLabel()->text(), QString("Welcome"));
    }

    // Changing to "ar" redraws every screen in place: same stack, same
    // screens (with their state), Arabic texts, mirrored layout.
    void languageChangeKeepsStack() {
        Preferences::setInt("userId", 1);
        start();
        waitOutSplash();
        pressLogin();
        auto *layout = qobject_cast<Layout *>(navigator()->currentPage());
        QVERIFY(layout);
        QTest::mouseClick(layout->tabBar()->item(2), Qt::LeftButton);  // the sales tab
        QCOMPARE(layout->currentIndex(), 2);
        QVERIFY(navigator()->pushNamed("/expense"));
        QVERIFY(navigator()->pushNamed("/ReportScreen"));
        const QStringList names = navigator()->routeNames();
        QList<QWidget *> pages;
        for (int i = 0; i < navigator()->depth(); ++i) pages << navigator()->pageAt(i);
        auto *expense = qobject_cast<Expense *>(pages[1]);
        QVERIFY(expense);
        QCOMPARE(expense->appBar()->title(), QString("Expenses"));
        QCOMPARE(layout->tabBar()->item(0)->text(), QString("Home"));
        QVERIFY(layout->tabBar()->item(0)->mapTo(layout, QPoint()).x() <
                layout->tabBar()->item(2)->mapTo(layout, QPoint()).x());

        app_.language->changeLanguage("ar", "ar");

        QCOMPARE(navigator()->routeNames(), names);
        for (int i = 0; i < pages.size(); ++i) QCOMPARE(navigator()->pageAt(i), pages[i]);
        QCOMPARE(layout->currentIndex(), 2);  // the screen kept its state
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("ar"));
        QCOMPARE(Preferences::getString("countryCode"), std::optional<QString>(""));
        QCOMPARE(expense->appBar()->title(), QString::fromUtf8("المصروفات"));
        // the reports hub retitles in place, its heading too
        auto *hub = qobject_cast<ReportScreen *>(navigator()->currentPage());
        QVERIFY(hub);
        QCOMPARE(hub->appBar()->title(), QString::fromUtf8("التقارير"));
        QCOMPARE(hub->profitLossCard()->title(), translate("profit_and_loss"));
        QCOMPARE(layout->tabBar()->item(0)->text(), QString::fromUtf8("الرئيسية"));
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QVERIFY(layout->isRightToLeft());
        QVERIFY(layout->tabBar()->item(0)->mapTo(layout, QPoint()).x() >
                layout->tabBar()->item(2)->mapTo(layout, QPoint()).x());

        // back to English: left to right again, still the same stack
        app_.language->changeLanguage("en", "en");
        QCOMPARE(navigator()->routeNames(), names);
        QCOMPARE(expense->appBar()->title(), QString("Expenses"));
        QCOMPARE(hub->appBar()->title(), QString("Reports"));
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
    }

    // The notifications holder is made on the first lookup only.
    void notificationsHolderIsLazy() {
        int made = 0;
        MyApp::setNotificationsFactory([&made](QObject *owner) {
            ++made;
            return new QObject(owner);
        });
        start();
        QCOMPARE(made, 0);
        QObject *first = app_.root->notifications();
        QVERIFY(first);
        QCOMPARE(app_.root->notifications(), first);
        QCOMPARE(made, 1);
        app_.language->changeLanguage("de", "de");
        QCOMPARE(app_.root->notifications(), first);  // survives a language change
        MyApp::setNotificationsFactory({});
    }
};

TILLVORO_TEST(AppFrameTest, "app_frame")
#include "tst_app_frame.moc"
