#pragma once
#include <QLocale>
#include "json.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The translation table of one language: key -> text, read from the asset
// "i18n/<code>.json" (a flat JSON object; non-text values are shown in their
// plain JSON form, so 12 reads "12").
class AppLocalizations {
public:
    explicit AppLocalizations(QString languageCode);

    const QString &languageCode() const { return languageCode_; }
    // The locale whose month and day names and date order the language's
    // dates are written in (the offered codes "be", "ch" and "my" are
    // Bengali, Chinese and Burmese). Amounts keep the en_US number format.
    QLocale dateLocale() const;
    bool isLoaded() const { return loaded_; }
    int size() const { return int(table_.size()); }
    QStringList keys() const { return table_.keys(); }
    bool contains(const QString &key) const { return table_.contains(key); }

    // Reads (again) the file of this language and replaces the table. On a
    // missing file, a file that is not JSON or whose top level is not an
    // object the table stays as it was and the error is returned.
    bool load(QString *error = nullptr);

    // The checked lookup: the text, or nullopt when the table lacks the key.
    std::optional<QString> find(const QString &key) const;
    // The plain lookup: the text, or the key itself when the table lacks it
    // (written to the log once per key and language), so a screen never fails
    // over a missing text.
    QString translate(const QString &key) const;
    // The lookup with a fallback text of the screen's own.
    QString translate(const QString &key, const QString &fallback) const;

    // The table of the current language (an empty English table before the
    // application root has loaded one).
    static const AppLocalizations &of();
    static std::shared_ptr<const AppLocalizations> current();
    static void setCurrent(std::shared_ptr<const AppLocalizations> table);

    // Where the "i18n/" folder lies: the built-in assets (":/assets") unless
    // tests point it elsewhere. Clears the cache of file texts.
    static void setAssetRoot(const QString &root);
    static QString assetRoot();
    static QString assetPath(const QString &languageCode);

private:
    QString languageCode_;
    QHash<QString, QString> table_;
    bool loaded_ = false;
};

// Loads the table of a locale for the application root.
class AppLocalizationsDelegate {
public:
    // Whether the locale's language code ("de", "en_US" -> "en") is offered.
    static bool isSupported(const QString &locale);
    // The offered language a stored locale resolves to: its language code
    // when offered, else the first offered language ("en").
    static QString resolve(const QString &locale);
    // A loaded table for the locale, or nullptr when its file cannot be read
    // (the error says why).
    static std::shared_ptr<AppLocalizations> load(const QString &locale, QString *error = nullptr);
    static bool shouldReload() { return false; }
};

// Short forms for screens: the current language's text of a key.
inline QString translate(const QString &key) { return AppLocalizations::of().translate(key); }
// The checked lookup with the screen's own fallback text.
inline QString safeTranslate(const QString &key, const QString &fallback) {
    return AppLocalizations::of().translate(key, fallback);
}
