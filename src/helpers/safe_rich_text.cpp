/*
 * Turns server HTML into Qt rich text or plain text using one tokenizer, walk, which splits the
 * input into text runs and tags and passes each piece to a callback. Text runs have their entities
 * read by readEntities. fromHtml escapes the text again and writes back only the kept tags,
 * without attributes; plainText keeps the text and turns each opening br into a newline.
 */
#include "helpers/safe_rich_text.h"
#include <QRegularExpression>
#include <QSet>

namespace {
const QSet<QString> &keptTags() {
    static const QSet<QString> tags{QStringLiteral("b"),      QStringLiteral("strong"), QStringLiteral("i"),
                                    QStringLiteral("em"),     QStringLiteral("u"),      QStringLiteral("br"),
                                    QStringLiteral("p"),      QStringLiteral("small")};
    return tags;
}

// The text between tags with its entities read.
QString readEntities(const QString &text) {
    // Only references with a closing semicolon match: decimal up to 7 digits, hex up to 6, or a
    // name of 2 to 8 letters.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    QString out;
    qsizetype at = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        QString replaced;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                          : name.mid(1).toUInt(&ok, 10);
            // A code point of zero, above 0x10FFFF or in the surrogate range leaves replaced null,
            // so the reference stays as written: "&#65;" becomes "A", while "&#xD800;" stays.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = char32_t(code);
                replaced = QString::fromUcs4(&c, 1);
            }
        } else {
            static const QHash<QString, QString> named{
                {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
                {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
                {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
            };
            // An unlisted name such as "&copy;" also yields a null string and is kept literally.
            replaced = named.value(name);
        }
        out += replaced.isNull() ? m.captured(0) : replaced;
        at = m.capturedEnd();
    }
    out += text.mid(at);
    return out;
}

template <class Emit>
void walk(const QString &html, Emit emitPiece) {
    // A tag: "<", an optional "/", a name starting with a letter, anything but ">" up to ">".
    static const QRegularExpression tag(QStringLiteral("<\\s*(/?)\\s*([a-zA-Z][a-zA-Z0-9]*)\\b[^<>]*>|<!--.*?-->"),
                                        QRegularExpression::DotMatchesEverythingOption);
    qsizetype at = 0;
    QString dropping;  // inside script or style: everything up to its end tag goes
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text before each tag is emitted only while outside script and style.
        if (dropping.isEmpty()) emitPiece(readEntities(html.mid(at, m.capturedStart() - at)), QString(), false);
        at = m.capturedEnd();
        const QString name = m.captured(2).toLower();
        const bool closing = !m.captured(1).isEmpty();
        if (name.isEmpty()) continue;  // a comment
        if (!dropping.isEmpty()) {
            if (closing && name == dropping) dropping.clear();
            continue;
        }
        // Content goes until a closing tag of the same name; without one, everything to the end of
        // the input goes, trailing text included.
        if (!closing && (name == QLatin1String("script") || name == QLatin1String("style"))) {
            dropping = name;
            continue;
        }
        emitPiece(QString(), name, closing);
    }
    if (dropping.isEmpty()) emitPiece(readEntities(html.mid(at)), QString(), false);
}
}  // namespace

namespace SafeRichText {

QString fromHtml(const QString &html) {
    QString out;
    walk(html, [&out](const QString &text, const QString &tagName, bool closing) {
        if (tagName.isEmpty()) {
            // Escaping after readEntities means an input "&lt;b&gt;" shows as text, not as a tag.
            out += text.toHtmlEscaped();
            return;
        }
        if (!keptTags().contains(tagName)) return;
        if (tagName == QLatin1String("br")) {
            // A closing </br> is ignored, and an opening one is written as plain <br>.
            if (!closing) out += QStringLiteral("<br>");
            return;
        }
        // Attributes are never copied: "<p class=x>" comes out as "<p>".
        out += closing ? QStringLiteral("</") + tagName + QLatin1Char('>') : QLatin1Char('<') + tagName + QLatin1Char('>');
    });
    return out;
}

QString plainText(const QString &html) {
    QString out;
    walk(html, [&out](const QString &text, const QString &tagName, bool closing) {
        if (tagName.isEmpty()) out += text;
        else if (tagName == QLatin1String("br") && !closing) out += QLatin1Char('\n');
    });
    return out;
}

}  // namespace SafeRichText
