#pragma once
#include "json.h"
#include "locale/my_localizations.h"
#include <QChar>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QString>
#include <QTextDocument>

// Pieces of text that must keep their own order inside a right-to-left
// screen: numbers, codes and amounts run left to right; names (a Latin
// product name, a branch name with quotes) take the direction of their own
// first letter. Each piece is put in a Unicode isolate, so that neither it
// nor the text around it is reordered by the other. In a left-to-right
// screen the text is returned as it is.
namespace Bidi {
inline bool rightToLeft() { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }

// A number, a code, an amount or a date: left to right (LRI ... PDI).
inline QString ltr(const QString &text) {
    if (text.isEmpty() || !rightToLeft()) return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

// A name in whatever script: the direction of its first strong letter (FSI ... PDI).
inline QString own(const QString &text) {
    if (text.isEmpty() || !rightToLeft()) return text;
    return QChar(0x2068) + text + QChar(0x2069);
}
}  // namespace Bidi

namespace ShownText {
// A status or kind word the server or the program uses ("Ordered",
// "met_contact", "Did not meet contact") in the user's language: its key
// is the word in lower case with "_" for blanks; a word without a key
// is shown as it came.
inline QString word(const QString &raw) {
    QString key = raw.trimmed().toLower();
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return key.isEmpty() ? raw : AppLocalizations::of().translate(key, raw);
}

// A tooltip that shows text from outside (a product name) as it is: Qt reads
// a tooltip that looks like markup as rich text, which could load pictures
// or local files it names, so such a text is escaped into a paragraph.
inline QString toolTip(const QString &text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// A date, or a date and time, as the server sent it ("2026-11-19 10:30:00",
// "19-11-2026"), as the user reads it: in a right-to-left language in that
// language's own short form, isolated so that it keeps its order beside the
// labels; in a left-to-right language as it came. A text that is no date of
// those forms is shown as it came (isolated in a right-to-left language).
inline QString serverDate(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || !Bidi::rightToLeft()) return text;
    static const QStringList withTime{QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                      QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("dd-MM-yyyy HH:mm:ss"),
                                      QStringLiteral("dd-MM-yyyy HH:mm"), QStringLiteral("dd/MM/yyyy HH:mm:ss"),
                                      QStringLiteral("dd/MM/yyyy HH:mm")};
    static const QStringList dateOnly{QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd-MM-yyyy"), QStringLiteral("dd/MM/yyyy")};
    const QLocale locale(AppLocalizations::of().languageCode());
    for (const QString &form : withTime)
        if (const QDateTime d = QDateTime::fromString(t.left(form.size()), form); d.isValid() && t.size() <= form.size() + 8)
            return Bidi::own(locale.toString(d, QLocale::ShortFormat));
    for (const QString &form : dateOnly)
        if (const QDate d = QDate::fromString(t, form); d.isValid()) return Bidi::own(locale.toString(d, QLocale::ShortFormat));
    return Bidi::ltr(text);
}

// A customer choice entry as the cashier reads it: the name, and the mobile
// in brackets when there is one ("Walk-In Customer", "Nora (0701234567)");
// the placeholder entry (id 0) reads "select_customer" in the language.
inline QString customer(const Json &entry) {
    if (jsonInt(entry, "id") == std::optional<qint64>(0)) return translate(QStringLiteral("select_customer"));
    const QString name = jsonText(entry, "name").trimmed();
    const QString mobile = jsonText(entry, "mobile").trimmed();
    if (mobile.isEmpty() || mobile == QLatin1String("-")) return name;
    return name + QStringLiteral(" (") + mobile + QLatin1Char(')');
}
}  // namespace ShownText
