#include "pages/my_app.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "ui/navigator.h"
#include "pages/routes.h"
#include "states/notifications_cubit.h"
#include "models/database.h"
#include "ui/image_cache.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcApp, "tillvoro.app")

namespace {
MyApp *g_instance = nullptr;

// The pickers write weekday and month names in the user's language: every
// calendar gets the language's locale as it is made (the program's default
// locale stays en_US for amounts and dates written as figures).
class PickerLanguage : public QObject {
public:
    static PickerLanguage &instance() {
        static PickerLanguage *p = [] {
            auto *made = new PickerLanguage;
            made->setParent(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *p;
    }
    void setLocale(const QLocale &locale) {
        locale_ = locale;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *c = qobject_cast<QCalendarWidget *>(top)) c->setLocale(locale_);
            for (QCalendarWidget *c : top->findChildren<QCalendarWidget *>()) c->setLocale(locale_);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Polish)
            if (auto *c = qobject_cast<QCalendarWidget *>(watched); c && c->locale() != locale_) c->setLocale(locale_);
        return false;
    }

private:
    QLocale locale_ = QLocale(QLocale::English, QLocale::UnitedStates);
};
std::function<QObject *(QObject *)> &notificationsFactory() {
    static std::function<QObject *(QObject *)> f;
    return f;
}

}  // namespace

MyApp::MyApp(AppLanguage *language, QWidget *parent) : QWidget(parent), language_(language) {
    g_instance = this;
    setObjectName(QStringLiteral("myApp"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(this);
    column->addWidget(navigator_);
    navigator_->setRoutes(Routes::generateRoute());
    // A logout leaves the sign-in alone on the stack: nothing of the user who
    // left stays for the next one.
    connect(navigator_, &Navigator::routeChanged, this, [this](const QString &name) {
        if (name == QLatin1String("/login") && navigator_->routeNames() == QStringList{name}) endSession();
    });
    // Screens find the notifications holder through the holder's own lookup.
    NotificationsCubit::setSharedLookup([this] { return notificationsAs<NotificationsCubit>(); });
    applyLanguage();
    connect(language_, &AppLanguage::changed, this, &MyApp::applyLanguage);
    navigator_->pushNamed(QStringLiteral("/splash"));
}

MyApp::~MyApp() {
    if (g_instance == this) {
        g_instance = nullptr;
        NotificationsCubit::setSharedLookup({});
    }
    delete notifications_;
}

MyApp *MyApp::instance() { return g_instance; }

QObject *MyApp::notifications() {
    if (notifications_ && notificationsUser_ != currentUserId()) endSession();
    if (!notifications_) {
        notificationsUser_ = currentUserId();
        notifications_ = notificationsFactory() ? notificationsFactory()(this) : NotificationsCubit::create(this);
    }
    return notifications_;
}

void MyApp::endSession() {
    // Gone at once for every lookup; the screens hold it by QPointer.
    if (QObject *old = notifications_.data()) {
        notifications_.clear();
        old->setParent(nullptr);
        old->deleteLater();
    }
    notificationsUser_.reset();
    ImageCache::instance().clear();
}

void MyApp::setNotificationsFactory(std::function<QObject *(QObject *)> factory) {
    notificationsFactory() = std::move(factory);
}

void MyApp::applyLanguage() {
    const QString wanted = AppLocalizationsDelegate::resolve(language_->appLocale());
    QString error;
    auto table = AppLocalizationsDelegate::load(wanted, &error);
    if (!table) {
        qCWarning(lcApp).noquote() << "translations of" << wanted << "unavailable:" << error;
        table = AppLocalizationsDelegate::load(QStringLiteral("en"), &error);
    }
    if (!table) {
        qCWarning(lcApp).noquote() << "no translations at all:" << error;
        return;
    }
    const bool changed = table->languageCode() != resolved_;
    resolved_ = table->languageCode();
    AppLocalizations::setCurrent(std::move(table));
    if (!changed) return;
    AppLanguage::installToolkitTexts(resolved_);
    PickerLanguage::instance().setLocale(AppLanguage::toolkitLocale(resolved_));
    QApplication::setLayoutDirection(AppLanguage::isRightToLeft(resolved_) ? Qt::RightToLeft : Qt::LeftToRight);
    // Every screen, the hidden ones on the stack included, draws its texts again.
    QEvent event(QEvent::LanguageChange);
    for (QWidget *w : QApplication::topLevelWidgets()) QCoreApplication::sendEvent(w, &event);
}
#include "moc_my_app.cpp"
