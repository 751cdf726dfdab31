/*
 * Keeps the current language code in appLocale_, restored from the "language_code" preference by
 * fetchLocale and replaced by changeLanguage, which also writes the preferences and emits
 * changed(). The static helpers work apart from any object: they turn this program's codes into
 * Qt's translation file names and QLocale values, and installToolkitTexts keeps at most one Qt
 * translator installed through a function-local pointer.
 */
#include "locale/app_language.h"
#include "config.h"
#include "platform/preferences.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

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
    // A repeated choice returns here, so it neither rewrites the preferences nor emits changed().
    if (locale == appLocale_) return;
    appLocale_ = locale;
    // The preference gets code while appLocale_ gets locale, so the next start restores code even
    // when the two differ.
    Preferences::setString(QStringLiteral("language_code"), code);
    Preferences::setString(QStringLiteral("countryCode"), QString());
    emit changed();
}

bool AppLanguage::isRightToLeft(const QString &languageCode) {
    // "ar" and any "ar_" form such as "ar_SA" count as right to left; a code that merely begins
    // with "ar", such as "arx", does not.
    return languageCode == QLatin1String("ar") || languageCode.startsWith(QLatin1String("ar_"));
}
#include "moc_app_language.cpp"

void AppLanguage::installToolkitTexts(const QString &code) {
    // The translator installed last lives here; it is removed and deleted before any new one, so
    // translators never stack and choosing "en" leaves none.
    static QTranslator *translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    if (code == QLatin1String("en")) return;
    // For example "be" loads "qtbase_bn", "ch" loads "qtbase_zh_CN" and "de" loads "qtbase_de".
    const QString qtCode = code == QLatin1String("be") ? QStringLiteral("bn")
                           : code == QLatin1String("ch") ? QStringLiteral("zh_CN")
                                                          : code;
    auto *t = new QTranslator;
    if (t->load(QStringLiteral("qtbase_") + qtCode, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        translator = t;
        QCoreApplication::installTranslator(t);
    } else {
        // Without a translation file nothing is installed and Qt keeps its built-in texts.
        delete t;
    }
}

QLocale AppLanguage::toolkitLocale(const QString &code) {
    if (code == QLatin1String("be")) return QLocale(QLocale::Bengali, QLocale::Bangladesh);
    if (code == QLatin1String("ch")) return QLocale(QLocale::Chinese, QLocale::China);
    if (code == QLatin1String("my")) return QLocale(QLocale::Burmese, QLocale::Myanmar);
    if (code == QLatin1String("en")) return QLocale(QLocale::English, QLocale::UnitedStates);
    // Any other code is handed to QLocale's own parsing of the name.
    return QLocale(code);
}
