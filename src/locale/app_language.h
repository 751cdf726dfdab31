#pragma once
#include <QLocale>
#include <QObject>
#include <QString>

// The chosen language of the application, restored from and saved to the
// preference "language_code". One object exists per process; the application
// root listens to it and redraws every screen when it changes.
class AppLanguage : public QObject {
    Q_OBJECT
public:
    explicit AppLanguage(QObject *parent = nullptr);

    // The current locale: a language code without country ("en", "ar", ...).
    const QString &appLocale() const { return appLocale_; }

    // Reads "language_code"; on the very first start stores the default "en".
    // Listeners are not told.
    void fetchLocale();
    // Makes the locale current, stores "language_code" = code and
    // "countryCode" = "", then tells the listeners. Nothing happens when the
    // locale is already the current one.
    void changeLanguage(const QString &locale, const QString &code);
    void changeLanguage(const QString &code) { changeLanguage(code, code); }

    // Text direction of a language: right to left for "ar" only.
    static bool isRightToLeft(const QString &languageCode);
    // Qt's own texts of standard dialogs and controls ("OK", "Cancel", the
    // date pickers' names) in the language, in place of those installed
    // before; English needs none. "be" and "ch" stand for Bengali and
    // Chinese in this program's language list.
    static void installToolkitTexts(const QString &languageCode);
    // The locale of the language for what Qt writes in words (the pickers'
    // weekday and month names): "be" is Bengali, "ch" Chinese.
    static QLocale toolkitLocale(const QString &languageCode);

signals:
    void changed();

private:
    QString appLocale_;
};
