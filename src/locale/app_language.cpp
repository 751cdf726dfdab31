#include "locale/app_language.h"
#include "config.h"
#include "platform/preferences.h"

AppLanguage::AppLanguage(QObject *parent) : QObject(parent), appLocale_(Config().defaultLanguage) {}

void AppLanguage::fetchLocale() {
    const auto stored = Preferences::getString(QStringLiteral("language_code"));
    if (!stored) {
        appLocale_ = Config().defaultLanguage;
        Preferences::setString(QStringLiteral("language_code"), appLocale_);
        return;
    }
    appLocale_ = *stored;
}

void AppLanguage::changeLanguage(const QString &locale, const QString &code) {
    if (locale == appLocale_) return;
    appLocale_ = locale;
    Preferences::setString(QStringLiteral("language_code"), code);
    Preferences::setString(QStringLiteral("countryCode"), QString());
    emit changed();
}

bool AppLanguage::isRightToLeft(const QString &languageCode) {
    return languageCode == QLatin1String("ar") || languageCode.startsWith(QLatin1String("ar_"));
}
#include "moc_app_language.cpp"
