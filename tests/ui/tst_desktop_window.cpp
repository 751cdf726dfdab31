// The client window on the desktop: its place kept from one start to the
// next (inside the screens present), a second start of the program handing
// over to the running client, which raises its window, and Qt's own texts
// (dialog buttons) in the chosen language where Qt has a translation.
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "test_programs.h"
#include "pages/my_app.h"
#include "pages/start_up.h"
#include "locale/app_language.h"
#include "platform/app_log.h"
#include "platform/instance_lock.h"
#include <QApplication>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include "config.h"
#include "pages/home/home_dialogs.h"
#include "ui/platform/window_service.h"
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include "platform/preferences.h"
#include <QPushButton>
#include <QProcess>
#include <QScreen>
#include <QTest>

class DesktopWindowTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;

    QWidget *start() {
        app_ = StartUp::run(true);
        if (!QTest::qWaitForWindowExposed(app_.root.get())) return nullptr;
        return app_.root.get();
    }
    void stop() {
        app_.root.reset();
        app_.language.reset();
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody, {}));
        QFile::remove(AppLog::stateFolder() + "/window-place");
    }
    void cleanup() {
        stop();
        QFile::remove(AppLog::stateFolder() + "/window-place");
        ScreenFixture::finish();
    }

    // Closed at one place, the window opens there at the next start; a place
    // off the screen comes back inside the screen. (The offscreen screen is
    // 800 x 800, its windows' frames 2 wide; the window at least 360 x 480.)
    void placeKept_data() {
        QTest::addColumn<QRect>("left");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QRect>("opened");
        QTest::newRow("moved and sized") << QRect(40, 30, 500, 520) << false << QRect(40, 30, 500, 520);
        QTest::newRow("maximised") << QRect(40, 30, 500, 520) << true << QRect(2, 2, 796, 796);
        QTest::newRow("off the screen") << QRect(3000, 2000, 500, 520) << false << QRect(300, 280, 500, 520);
    }
    void placeKept() {
        QFETCH(QRect, left);
        QFETCH(bool, maximised);
        QFETCH(QRect, opened);
        QWidget *window = start();
        QVERIFY(window);
        window->setGeometry(left);
        QTRY_COMPARE(window->geometry(), left);
        if (maximised) {
            window->showMaximized();
            QTRY_VERIFY(window->isMaximized());
        }
        QVERIFY(StartUp::keepWindowPlace(*window));
        stop();

        window = start();
        QVERIFY(window);
        QTRY_COMPARE(window->isMaximized(), maximised);
        QTRY_COMPARE(window->geometry(), opened);
    }

    // The window carries the program's icon (here the one inside the
    // program: the test's desktop theme has not the installed one).
    void windowIcon() {
        QWidget *window = start();
        QVERIFY(window);
        const QImage icon = window->windowIcon().pixmap(64, 64).toImage();
        QCOMPARE(icon.size(), QSize(64, 64));
        QCOMPARE(icon.pixelColor(10, 32), QColor("#2f4664"));  // the card's blue
        QCOMPARE(icon.pixelColor(1, 1).alpha(), 0);           // outside its rounded corner
    }

    // Nothing kept (a first start) or a damaged file: the default size.
    void placeUnreadable() {
        QDir().mkpath(AppLog::stateFolder());
        QFile file(AppLog::stateFolder() + "/window-place");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a place\n");
        file.close();
        QWidget *window = start();
        QVERIFY(window);
        QVERIFY(!window->isMaximized());
        QCOMPARE(window->size(), QSize(736, 736));  // 1280 x 800 bounded by 92 % of the 800 x 800 screen
    }

    // The program started while this client holds the user's lock: it asks
    // this one to raise its minimised window, and leaves with 0.
    void secondStartRaisesTheFirst() {
        const QString home = TestEnv::dir() + "/home";
        QDir().mkpath(home + "/Documents");
        InstanceLock held(home + "/DocumentsDudEder.lock");
        QVERIFY(held.tryLock());
        QWidget *window = start();
        QVERIFY(window);
        QByteArray token;
        QVERIFY(held.answerSecondStarts([window, &token](const QByteArray &given) {
            token = given;
            StartUp::raiseWindow(*window, given);
        }));
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        QWidget other;  // the window the cashier turned to
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.remove("XDG_DOCUMENTS_DIR");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_STATE_HOME", home + "/.local/state");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_ACTIVATION_TOKEN", "menu-launch-1234_TIME5678");  // as the desktop's launcher gives it
        second.setProcessEnvironment(env);
        second.start(TILLVORO_DESK_BINARY, {});
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QCOMPARE(token, QByteArray("menu-launch-1234_TIME5678"));
        // The second start's log tells it handed over; it opened no window of its own.
        QFile log(home + "/.local/state/tillvoro-desk/tillvoro-desk.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray said = log.readAll();
        QVERIFY2(said.contains("handed over to the running client"), said.constData());
    }

    // The box of a second start whose running client does not answer comes
    // before any window of the program: in the stored language, Qt's own
    // button included, and laid out in the language's direction.
    void refusalBoxInTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("ar") << "ar" << QString::fromUtf8("\xd8\xad\xd8\xb3\xd9\x86\xd9\x8b\xd8\xa7") << true;
        QTest::newRow("de") << "de" << "OK" << false;
        QTest::newRow("en") << "en" << "OK" << false;
    }
    void refusalBoxInTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, ok);
        QFETCH(bool, rightToLeft);
        Preferences::setString("language_code", language);
        std::unique_ptr<QMessageBox> box = StartUp::refusalBox();
        const QString shownOk = box->button(QMessageBox::Ok)->text().remove('&');
        const bool shownRtl = box->layoutDirection() == Qt::RightToLeft;
        const QString text = box->text();
        box.reset();
        AppLanguage::installToolkitTexts("en");
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(shownOk, ok);
        QCOMPARE(shownRtl, rightToLeft);
        QVERIFY(!text.isEmpty());
        if (language != QLatin1String("en")) QVERIFY(text != QString("Tillvoro Desk is already running for this user."));
    }

    // The language list names each language in its own words, and shows
    // every entry whole when it opens.
    void languageList() {
        QWidget *window = start();
        QVERIFY(window);
        auto *dialog = new LanguageDialog(Config().languages, "en", window);
        dialog->open();
        QComboBox *list = dialog->list();
        QStringList names;
        for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
        QVERIFY2(names.contains("Deutsch") && names.contains(QString::fromUtf8("Espa\xc3\xb1ol")), qPrintable(names.join(", ")));
        list->showPopup();
        QAbstractItemView *view = list->view();
        QTRY_VERIFY(view->isVisible());
        const QRect last = view->visualRect(list->model()->index(list->count() - 1, 0));
        QVERIFY2(view->viewport()->rect().contains(last), qPrintable(QStringLiteral("last entry %1,%2 %3x%4 in %5 high")
                                                                         .arg(last.x()).arg(last.y()).arg(last.width())
                                                                         .arg(last.height()).arg(view->viewport()->height())));
        list->hidePopup();
        dialog->done(OverlayDialog::dismissed);
    }

    // The startup notification's "remove" that a handed-over start's id
    // completes: the message as the desktop reads it, quoted where its
    // value needs it, cut into the 20-byte pieces of X client messages.
    void startupRemoveMessage() {
        QCOMPARE(WindowService::startupRemoveMessage("menu-launch-1234_TIME5678"),
                 QByteArray("remove: ID=menu-launch-1234_TIME5678"));
        QCOMPARE(WindowService::startupRemoveMessage("a \"b\\c"), QByteArray("remove: ID=\"a \\\"b\\\\c\""));
        const QList<QByteArray> pieces = WindowService::startupMessagePieces("remove: ID=menu-launch-1234_TIME5678");
        QCOMPARE(pieces.size(), 2);  // 36 bytes and the closing zero
        for (const QByteArray &p : pieces) QCOMPARE(p.size(), 20);
        QCOMPARE(pieces[0], QByteArray("remove: ID=menu-laun"));
        QCOMPARE(pieces[1], QByteArray("ch-1234_TIME5678\0\0\0\0", 20));
        QCOMPARE(WindowService::startupMessagePieces(QByteArray(19, 'x')).size(), 1);  // 19 and the zero fit in one
        // Offscreen there is no X server to tell: nothing is sent.
        QWidget window;
        QVERIFY(!WindowService::completeStartup(&window, "menu-launch-1234_TIME5678"));
    }

    // A picker's calendar names its weekdays and months in the language.
    void pickersInTheLanguage() {
        QWidget *window = start();
        QVERIFY(window);
        app_.language->changeLanguage("ar");
        QCalendarWidget calendar(window);
        calendar.show();
        const QLocale shown = calendar.locale();
        const QString header = calendar.locale().standaloneMonthName(12);
        app_.language->changeLanguage("de");
        const QLocale german = calendar.locale();
        app_.language->changeLanguage("en");
        QCOMPARE(shown.language(), QLocale::Arabic);
        QCOMPARE(header, QLocale(QLocale::Arabic).standaloneMonthName(12));
        QVERIFY(header != QLocale(QLocale::English).standaloneMonthName(12));
        QCOMPARE(german.language(), QLocale::German);  // a calendar shown follows a change
        QCOMPARE(calendar.locale().language(), QLocale::English);
    }

    // The language chosen at run time: Qt's buttons follow where Qt has the
    // language (Indonesian it has not: English).
    void toolkitTexts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("save");
        QTest::newRow("de") << "de" << "Abbrechen" << "Speichern";
        QTest::newRow("fr") << "fr" << "Annuler" << "Enregistrer";
        QTest::newRow("ar") << "ar" << "ألغِ" << "احفظ";
        QTest::newRow("ch") << "ch" << "取消" << "保存";
        QTest::newRow("id") << "id" << "Cancel" << "Save";
    }
    void toolkitTexts() {
        QFETCH(QString, language);
        QFETCH(QString, cancel);
        QFETCH(QString, save);
        QVERIFY(start());
        app_.language->changeLanguage(language);
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        const QString shownCancel = box.button(QDialogButtonBox::Cancel)->text().remove('&');
        const QString shownSave = box.button(QDialogButtonBox::Save)->text().remove('&');
        app_.language->changeLanguage("en");
        QCOMPARE(shownCancel, cancel);
        QCOMPARE(shownSave, save);
        QDialogButtonBox english(QDialogButtonBox::Cancel);
        QCOMPARE(english.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Cancel"));
    }
};

TILLVORO_TEST(DesktopWindowTest, "desktop_window")
#include "tst_desktop_window.moc"
