// The server stops taking the cashier's token in the middle of the day (the
// tokens were revoked, or the token expired): the counter goes on selling,
// every screen that reaches the server says to sign in again, the unsynced
// sales stay in the local tables through the logout and the sign-in, and the
// next sync after signing in again sends each of them once.
#include "test_env.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "states/home_state.h"
#include "locale/app_language.h"
#include "states/pos_screen_state.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/sell_database.h"
#include "pages/home/home_dialogs.h"
#include "pages/home/home_screen.h"
#include "pages/home/widgets/item_widget.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "platform/preferences.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/custom_snackbar.h"
#include "pages/my_app.h"
#include "ui/paged_list_view.h"
#include "pages/start_up.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {
const QString kSellPath = QStringLiteral("/connector/api/sell");

// Every notice text shown while it lives (notices leave after 3 seconds).
class NoticeWatch : public QObject {
public:
    NoticeWatch() { qApp->installEventFilter(this); }
    ~NoticeWatch() override { qApp->removeEventFilter(this); }
    QStringList texts;
    bool seen(const QString &text) const { return texts.contains(text); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *body = qobject_cast<SnackbarBody *>(watched)) texts << body->label()->text();
        return false;
    }
};

QList<qint64> unsyncedIds() {
    QList<qint64> out;
    const DbResult<Json> rows = SellDatabase().getNotSyncedSells();
    for (const Json &s : *rows) out << jsonInt(s, "id").value_or(0);
    return out;
}

int saleRows() {
    QSqlQuery q(DbProvider().database());
    return q.exec("SELECT count(*) FROM sell") && q.next() ? q.value(0).toInt() : -1;
}
}  // namespace

class SessionTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;
    std::shared_ptr<RecordingSoundPlayer> sound_;

    Navigator *nav() const { return app_.root->navigator(); }
    Home *home() const {
        auto *layout = qobject_cast<Layout *>(nav()->currentPage());
        return layout ? qobject_cast<Home *>(layout->currentPage()) : nullptr;
    }
    PosScreen *pos() const { return qobject_cast<PosScreen *>(nav()->currentPage()); }
    static bool click(QWidget *w) {
        if (!w || !QTest::qWaitFor([w] { return w->isVisible() && w->isEnabled(); }, 5000)) return false;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        return true;
    }
    bool openPos() {
        if (!home() || !click(home()->menuTile("pos")) || !pos()) return false;
        if (!ScreenDriver::choose(pos()->branchSelector()->choice(), "Main Street Store")) return false;
        return QTest::qWaitFor([&] { return pos()->gridState()->rows().size() >= 3 && !pos()->gridState()->isLoading(); }, 5000);
    }
    // Taps the tiles, presses "cash" and answers "no" to the receipt question.
    bool sell(const QList<int> &tiles) {
        for (int t : tiles)
            if (!ScreenDriver::clickRow(pos()->productGrid()->productView(), t)) return false;
        if (!click(pos()->cashButton())) return false;
        QDialog *question = ScreenDriver::waitForDialog(10000);
        if (!question || !ScreenDriver::answer(QStringLiteral("confirmNo"))) return false;
        return QTest::qWaitFor([&] { return !pos()->state()->isSubmitting() && pos()->state()->uploadsPending() == 0; }, 10000);
    }
    bool syncFromDashboard() {
        if (!click(home()->syncButton())) return false;
        return QTest::qWaitFor([&] { return home() && !home()->homeState()->state().syncing && !home()->syncWaitDialog(); },
                               20000);
    }

private slots:
    void initTestCase() { StartUp::installPlatformServices(); }
    void init() {
        // No notice of the last row's window is left in the queue.
        for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
        QVERIFY(TestEnv::start(TestEnv::UserAndCatalogue));
        TestEnv::backend().data("customers")["generated"] = 0;
        Preferences::setInt("userId", *currentUserId());
        sound_ = std::make_shared<RecordingSoundPlayer>();
        SoundPlayer::setInstance(sound_);
        PrintService::setInstance(std::make_shared<RecordingPrintService>());
        app_ = StartUp::run(false);
        app_.root->resize(1280, 800);
        app_.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.root.get()));
        QVERIFY(nav()->pushReplacementNamed("/layout"));
        QTRY_VERIFY(home() && home()->homeState()->state().summaryReady);
    }
    void cleanup() {
        app_.root.reset();
        app_.language.reset();
        SoundPlayer::setInstance(nullptr);
        AppLocalizations::setCurrent(nullptr);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void refusedMidWork_data() {
        QTest::addColumn<bool>("revoked");  // else the token has expired: the server answers 401 to it
        QTest::newRow("tokens revoked") << true;
        QTest::newRow("token expired") << false;
    }
    void refusedMidWork() {
        QFETCH(bool, revoked);
        auto &b = TestEnv::backend();
        NoticeWatch notices;
        const QString signInAgain = translate("session_expired");
        QVERIFY(signInAgain != "session_expired");

        QVERIFY(openPos());
        QVERIFY(sell({0}));
        QCOMPARE(b.saleCount(), 1);
        QVERIFY(unsyncedIds().isEmpty());
        QVERIFY(!notices.seen(signInAgain));

        if (revoked) {
            b.revokeTokens();
        } else {
            backend::Override expired;
            expired.status = 401;
            expired.body = backend::Override::Body::Json;
            expired.json = Json{{"message", "Unauthenticated."}};
            b.setOverride("*", "/connector/api/sell", expired);
        }
        // The counter goes on: two more sales, each saved, neither accepted.
        QVERIFY(sell({1}));
        QTRY_VERIFY(notices.seen(signInAgain));
        QVERIFY(sell({2, 0}));
        QCOMPARE(saleRows(), 3);
        const QList<qint64> waiting = unsyncedIds();
        QCOMPARE(waiting.size(), 2);
        QCOMPARE(b.saleCount(), 1);
        // What is in the cart stays in the cart while the notice shows.
        QVERIFY(ScreenDriver::clickRow(pos()->productGrid()->productView(), 1));
        QTRY_COMPARE(pos()->state()->cart()->count(), 1);
        QVERIFY(pos());

        // Back on the dashboard the manual sync is refused too; nothing is lost.
        QVERIFY(click(pos()->findChild<AppBar *>()->backButton()));
        QTRY_VERIFY(home());
        // The notice of the POS screen has gone (one shows while it is up).
        QTRY_VERIFY_WITH_TIMEOUT(CustomSnackbarManager::snackbars().isEmpty(), 8000);
        notices.texts.clear();
        QVERIFY(syncFromDashboard());
        QTRY_VERIFY(notices.seen(signInAgain));
        QCOMPARE(unsyncedIds(), waiting);
        QCOMPARE(saleRows(), 3);

        // Log out (the unsynced sales stay) and sign in again.
        QVERIFY(click(home()->logoutButton()));
        QTRY_VERIFY(home()->pendingSyncDialog());
        QVERIFY(click(home()->pendingSyncDialog()->action(PendingSyncDialog::LogoutWithoutSync)));
        QTRY_COMPARE(nav()->routeNames(), QStringList{"/login"});
        b.clearOverrides();  // the new token is good
        auto *login = qobject_cast<LoginScreen *>(nav()->currentPage());
        QVERIFY(login);
        QTest::keyClicks(login->usernameField(), "demo");
        QTest::keyClicks(login->passwordField(), "demo1234");
        QVERIFY(click(login->loginButton()));
        QTRY_VERIFY_WITH_TIMEOUT(nav()->currentRouteName() == "/layout", 30000);
        QTRY_VERIFY(home() && home()->homeState()->state().summaryReady);
        QCOMPARE(unsyncedIds(), waiting);

        // The next sync sends each waiting sale once.
        b.clearLog();
        notices.texts.clear();
        QVERIFY(syncFromDashboard());
        QVERIFY(!notices.seen(signInAgain));
        QVERIFY(unsyncedIds().isEmpty());
        QCOMPARE(b.count("POST", kSellPath), 2);
        QCOMPARE(b.saleCount(), 3);
        QSet<qint64> serverIds;
        const DbResult<Json> sales = SellDatabase().getSells();
        for (const Json &s : *sales) serverIds << jsonInt(s, "transaction_id").value_or(0);
        QCOMPARE(serverIds.size(), 3);
        QVERIFY(!serverIds.contains(0));
    }
};

TILLVORO_TEST(SessionTest, "session")
#include "tst_session.moc"
