#pragma once
#include <QList>
#include <QPair>
#include <QString>

// Card numbers kept out of the developer log. Server texts (reply bodies,
// messages, fields) are never written there; what the log must keep (the
// client's own messages, paths, transport errors) goes through mask() first.
//
// The rule: digit groups joined by separators (any run of characters that
// are neither letters nor digits: blanks, tabs, no-break spaces, dashes of
// any kind, dots, commas, colons, plus signs, slashes, underscores, line
// breaks, quotes) form a chain; a chain holding a stretch of 13 to 19
// consecutive digits (whatever groups they fall in) that passes the Luhn
// check is replaced by "***", separators included.
namespace LogMask {
QString mask(const QString &text);
// Where mask() hides a card number: (start, end) positions in the text.
QList<QPair<qsizetype, qsizetype>> spans(const QString &text);
bool passesLuhn(const QString &digits);
}  // namespace LogMask
