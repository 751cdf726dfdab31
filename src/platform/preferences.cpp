/*
 * Reads and writes preferences in an INI file through QSettings, opening a new QSettings for every
 * call so each read sees the file as it stands and each write is synced at once. The path is a
 * function-local static that the first open fills with the per-user config location while it is
 * still empty; setFile changes it for every later call.
 */
#include "preferences.h"
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString &path() {
    static QString p;
    return p;
}
QSettings open() {
    if (path().isEmpty())
        path() = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/preferences.ini";
    return QSettings(path(), QSettings::IniFormat);
}
}  // namespace

void Preferences::setFile(const QString &p) { path() = p; }
// Calls open() first so that an unset path is filled with the default before it is returned.
QString Preferences::file() { open(); return path(); }

std::optional<QString> Preferences::getString(const QString &key) {
    QSettings s = open();
    if (!s.contains(key)) return std::nullopt;
    return s.value(key).toString();
}
void Preferences::setString(const QString &key, const QString &value) {
    QSettings s = open();
    s.setValue(key, value);
    s.sync();
}
std::optional<int> Preferences::getInt(const QString &key) {
    QSettings s = open();
    if (!s.contains(key)) return std::nullopt;
    bool ok = false;
    int v = s.value(key).toInt(&ok);
    // A stored value that is not integer text reads as absent, not as 0.
    if (!ok) return std::nullopt;
    return v;
}
void Preferences::setInt(const QString &key, int value) {
    QSettings s = open();
    s.setValue(key, value);
    s.sync();
}
void Preferences::remove(const QString &key) {
    QSettings s = open();
    s.remove(key);
    s.sync();
}
void Preferences::clear() {
    QSettings s = open();
    s.clear();
    s.sync();
}

// A kept value is used only when it is exactly eight lower-case hexadecimal digits; anything else
// (absent, upper-case, wrong length) is replaced and stored.
QString Preferences::installationId() {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}$"));
    const QString key = QStringLiteral("installationId");
    const QString kept = getString(key).value_or(QString());
    if (form.match(kept).hasMatch()) return kept;
    // Field width 8, base 16, '0' fill: a generated 0xAB becomes "000000ab", so every result has
    // the kept form.
    const QString made = QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
    setString(key, made);
    return made;
}
