/*
 * Reads one language's flat JSON table from the asset folder into a key-to-text hash. State shared
 * across the process sits in one mutex-guarded Shared: the asset root, the file texts already
 * read, the missing keys already logged and the current table. The delegate turns a locale such as
 * "en_US" into its language code, builds an AppLocalizations and loads it; once setCurrent
 * publishes that table, of() and the free translate functions read from it. Only Shared is locked;
 * a table's own hash is not.
 */
#include "locale/my_localizations.h"
#include "config.h"
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

Q_LOGGING_CATEGORY(lcLocale, "tillvoro.locale")

namespace {
struct Shared {
    QMutex mutex;
    QString root = QStringLiteral(":/assets");
    QHash<QString, QByteArray> cache;   // asset texts already read
    QSet<QString> reported;             // "code/key" already logged as missing
    std::shared_ptr<const AppLocalizations> current;
};
Shared &shared() {
    // Built on the first call and kept for the rest of the process.
    static Shared s;
    return s;
}

QString languageOf(const QString &locale) {
    QString code = locale;
    // "en_US" and "en-US" both give "en"; a locale without "_" or "-" is kept whole.
    const int cut = code.indexOf(QRegularExpression("[_-]"));
    if (cut >= 0) code.truncate(cut);
    return code;
}

QString valueText(const Json &v) {
    if (v.is_string()) return qs(v.get<std::string>());
    // Non-text values keep their JSON form: 12 gives "12", true gives "true", a nested object
    // gives its JSON text.
    return qs(v.dump());
}
}  // namespace

AppLocalizations::AppLocalizations(QString languageCode) : languageCode_(std::move(languageCode)) {}

QString AppLocalizations::assetPath(const QString &languageCode) {
    return assetRoot() + "/i18n/" + languageCode + ".json";
}

bool AppLocalizations::load(QString *error) {
    const QString path = assetPath(languageCode_);
    QByteArray text;
    {
        auto &s = shared();
        QMutexLocker lock(&s.mutex);
        // The cache is checked under the lock but the file is read without it, so two threads may
        // read the same file at once; the later insert replaces the earlier one.
        auto it = s.cache.constFind(path);
        if (it != s.cache.constEnd()) text = *it;
    }
    // A null array means "not cached"; an empty file is cached as a non-null empty array (see
    // below), so it is not read again.
    if (text.isNull()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return false;
        }
        text = file.readAll();
        // An empty file is stored as "" so the cache can tell it from a miss; parseJson then
        // rejects it as not JSON.
        if (text.isNull()) text = QByteArray("");
        auto &s = shared();
        QMutexLocker lock(&s.mutex);
        s.cache.insert(path, text);
    }
    const auto json = parseJson(text);
    if (!json) {
        if (error) *error = QStringLiteral("%1 is not JSON").arg(path);
        return false;
    }
    if (!json->is_object()) {
        if (error) *error = QStringLiteral("%1 does not hold one JSON object").arg(path);
        return false;
    }
    QHash<QString, QString> table;
    table.reserve(int(json->size()));
    for (auto it = json->begin(); it != json->end(); ++it) table.insert(qs(it.key()), valueText(it.value()));
    // Each failure returns above this point, so the old table and loaded_ change only after the
    // whole file has been read.
    table_ = std::move(table);
    loaded_ = true;
    return true;
}

std::optional<QString> AppLocalizations::find(const QString &key) const {
    auto it = table_.constFind(key);
    if (it == table_.constEnd()) return std::nullopt;
    return *it;
}

QString AppLocalizations::translate(const QString &key) const {
    if (auto text = find(key)) return *text;
    auto &s = shared();
    QMutexLocker lock(&s.mutex);
    // For example, a missing key "title" in German is logged once under "de/title" and never again
    // for that language.
    const QString id = languageCode_ + '/' + key;
    if (!s.reported.contains(id)) {
        s.reported.insert(id);
        qCWarning(lcLocale).noquote() << "Missing translation key" << key << "for language" << languageCode_;
    }
    return key;
}

QString AppLocalizations::translate(const QString &key, const QString &fallback) const {
    // Unlike the one-argument form, a missing key here is not logged.
    if (auto text = find(key)) return *text;
    return fallback;
}

const AppLocalizations &AppLocalizations::of() {
    auto table = current();
    if (table) return *table;
    // This table is never loaded, so before setCurrent each key comes back as itself and is logged
    // once as missing for "en".
    static const AppLocalizations empty(QStringLiteral("en"));
    return empty;
}

std::shared_ptr<const AppLocalizations> AppLocalizations::current() {
    auto &s = shared();
    QMutexLocker lock(&s.mutex);
    return s.current;
}

void AppLocalizations::setCurrent(std::shared_ptr<const AppLocalizations> table) {
    auto &s = shared();
    QMutexLocker lock(&s.mutex);
    s.current = std::move(table);
}

void AppLocalizations::setAssetRoot(const QString &root) {
    auto &s = shared();
    QMutexLocker lock(&s.mutex);
    // An empty root restores the built-in assets; clearing the cache makes the next load read the
    // files again, even under an unchanged root.
    s.root = root.isEmpty() ? QStringLiteral(":/assets") : root;
    s.cache.clear();
}

QString AppLocalizations::assetRoot() {
    auto &s = shared();
    QMutexLocker lock(&s.mutex);
    return s.root;
}

bool AppLocalizationsDelegate::isSupported(const QString &locale) {
    // Only the language part is checked, so "de_AT" is supported whenever "de" is offered.
    return Config().languageCodes.contains(languageOf(locale));
}

QString AppLocalizationsDelegate::resolve(const QString &locale) {
    if (isSupported(locale)) return languageOf(locale);
    return Config().languageCodes.first();
}

std::shared_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QString &locale, QString *error) {
    // The table is named by the language code, so "en_US" and "en" read the same file "en.json".
    auto table = std::make_shared<AppLocalizations>(languageOf(locale));
    if (!table->load(error)) return nullptr;
    return table;
}

QLocale AppLocalizations::dateLocale() const {
    static const QHash<QString, QLocale::Language> languages{
        {QStringLiteral("ar"), QLocale::Arabic},     {QStringLiteral("be"), QLocale::Bengali},
        {QStringLiteral("ch"), QLocale::Chinese},    {QStringLiteral("de"), QLocale::German},
        {QStringLiteral("en"), QLocale::English},    {QStringLiteral("es"), QLocale::Spanish},
        {QStringLiteral("fr"), QLocale::French},     {QStringLiteral("id"), QLocale::Indonesian},
        {QStringLiteral("it"), QLocale::Italian},    {QStringLiteral("my"), QLocale::Burmese},
        {QStringLiteral("tr"), QLocale::Turkish},
    };
    // The first two characters pick the language; a code missing from the map falls back to
    // English, and English is given the United States explicitly.
    const QLocale::Language language = languages.value(languageCode_.left(2), QLocale::English);
    if (language == QLocale::English) return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(language);
}
