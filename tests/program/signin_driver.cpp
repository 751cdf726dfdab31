// A Qt plugin that signs in with the client program from inside it, as a
// cashier would: the welcome screen's "Login", the user name and password
// typed, "Login" pressed. Qt loads it into an unchanged build of the program
// (an installed one too) when QT_PLUGIN_PATH holds its folder's parent and
// QT_QPA_GENERIC_PLUGINS=tillvorosignin. It prints "signin: layout shown" and
// ends the program with 0 once the main layout shows, or "signin: failed at
// <step>" with what the screen says and ends it with 3.
//
// It links only Qt: the program's own libraries are already in the process,
// and a second copy of them would hold its own state.
#include <QApplication>
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {
QWidget *shown(const char *name, QWidget *inside = nullptr) {
    const QList<QWidget *> roots = inside ? QList<QWidget *>{inside} : QApplication::topLevelWidgets();
    for (QWidget *root : roots) {
        if (root->objectName() == QLatin1String(name) && root->isVisible()) return root;
        for (QWidget *w : root->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
    }
    return nullptr;
}

bool clickable(QWidget *w) { return w && w->isVisible() && w->isEnabled(); }

class SigninDriver : public QObject {
public:
    explicit SigninDriver(QString user, QString password) : user_(std::move(user)), password_(std::move(password)) {
        clock_.start();
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(100);
    }

private:
    void step() {
        if (clock_.elapsed() > 90000) return fail();
        if (stage_ == 0) {
            QWidget *splash = shown("splash");
            QWidget *login = splash ? shown("loginButton", splash) : nullptr;
            if (!clickable(login)) return;
            QTest::mouseClick(login, Qt::LeftButton, {}, login->rect().center());
            stage_ = 1;
        } else if (stage_ == 1) {
            QWidget *screen = shown("loginScreen");
            auto *user = screen ? qobject_cast<QLineEdit *>(shown("usernameField", screen)) : nullptr;
            auto *password = screen ? qobject_cast<QLineEdit *>(shown("passwordField", screen)) : nullptr;
            QWidget *login = screen ? shown("loginButton", screen) : nullptr;
            if (!user || !password || !clickable(login)) return;
            for (auto [field, text] : {std::pair{user, user_}, std::pair{password, password_}}) {
                field->setFocus(Qt::MouseFocusReason);
                QTest::keyClicks(field, text);
            }
            QTest::mouseClick(login, Qt::LeftButton, {}, login->rect().center());
            stage_ = 2;
        } else if (stage_ == 2) {
            if (!shown("layout")) return;
            std::fprintf(stderr, "signin: layout shown\n");
            std::fflush(stderr);
            tick_.stop();
            QCoreApplication::exit(0);
        }
    }

    void fail() {
        static const char *stages[] = {"the welcome screen", "the login form", "the main layout"};
        std::fprintf(stderr, "signin: failed at %s\n", stages[stage_]);
        for (QWidget *root : QApplication::topLevelWidgets())
            for (QLabel *label : root->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    std::fprintf(stderr, "signin: the screen says \"%s\"\n", qPrintable(label->text()));
        std::fflush(stderr);
        tick_.stop();
        QCoreApplication::exit(3);
    }

    QString user_;
    QString password_;
    QTimer tick_;
    QElapsedTimer clock_;
    int stage_ = 0;
};
}  // namespace

class SigninDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "signin_driver.json")
public:
    // The text after the key names the user: "tillvorosignin:user:password"
    // (the demo user of the test back end when left out).
    QObject *create(const QString &key, const QString &argument) override {
        if (key.compare(QLatin1String("tillvorosignin"), Qt::CaseInsensitive) != 0) return nullptr;
        const QStringList parts = argument.split(QLatin1Char(':'));
        return new SigninDriver(parts.value(0).isEmpty() ? QStringLiteral("demo") : parts.value(0),
                                parts.size() > 1 ? parts.mid(1).join(QLatin1Char(':')) : QStringLiteral("demo1234"));
    }
};

#include "signin_driver.moc"
