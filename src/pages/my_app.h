#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AppLanguage;
class Navigator;

// The application root: it holds the language object, the navigator with the
// route table and, once a screen first asks for it, the notifications state
// holder. A change of language loads the new translation table, sets the text
// direction ("ar" right to left) and redraws every screen in place: the
// navigation stack and the screens' state stay as they are.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(AppLanguage *language, QWidget *parent = nullptr);
    ~MyApp() override;

    static MyApp *instance();

    AppLanguage *appLanguage() const { return language_; }
    Navigator *navigator() const { return navigator_; }
    // The language code whose table is in use ("en" for an unsupported stored code).
    const QString &resolvedLanguage() const { return resolved_; }

    // The notifications state holder, made on the first call (owned by the
    // root) and made anew when another user has signed in since.
    QObject *notifications();
    // A logout (the sign-in left alone on the stack): what the root holds of
    // the user (the notifications holder, the cached pictures) goes, so the
    // next user starts from nothing.
    void endSession();
    bool hasNotifications() const { return bool(notifications_); }
    template <class T>
    T *notificationsAs() { return qobject_cast<T *>(notifications()); }
    // How the notifications holder is made (it starts loading on creation);
    // without a factory it is a NotificationsCubit.
    static void setNotificationsFactory(std::function<QObject *(QObject *owner)> factory);

    // Loads the table of the current language and redraws every screen.
    void applyLanguage();

private:
    AppLanguage *language_;
    Navigator *navigator_;
    QPointer<QObject> notifications_;
    std::optional<int> notificationsUser_;  // whose notifications the holder has
    QString resolved_;
};
