#pragma once
#include <QString>

// Text from the server that may hold HTML markup, made safe to show as Qt
// rich text: the tags b, strong, i, em, u, br, p and small are kept (without
// any attribute); every other tag goes and its text stays, except script and
// style, whose content goes too; links become their text; entities are read
// and every character that is not markup is escaped, so nothing the server
// sends can load, link or run anything.
namespace SafeRichText {
QString fromHtml(const QString &html);
// The text alone, without any tag (entities read).
QString plainText(const QString &html);
}  // namespace SafeRichText
