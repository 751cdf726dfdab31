/*
 * Finds chains of digit groups joined by runs of separators, checks each chain's digits for any
 * 13-to-19-digit stretch that passes the Luhn check, and reports the chain's positions; mask()
 * then puts "***" over each span.
 */
#include "log_mask.h"

namespace {
// Combining marks are not separators, so a mark after a digit ends the chain.
bool isSeparatorChar(QChar c) { return !c.isLetterOrNumber() && !c.isMark(); }

// True when some 13 to 19 consecutive digits of `digits` pass the check.
bool holdsCardNumber(const QString &digits) {
    // Every window of 13 to 19 digits at every start is tried, so a card number hidden inside a
    // longer run of digits is still found.
    for (qsizetype start = 0; start + 13 <= digits.size(); ++start)
        for (qsizetype len = 13; len <= 19 && start + len <= digits.size(); ++len)
            if (LogMask::passesLuhn(digits.mid(start, len))) return true;
    return false;
}
}  // namespace

namespace LogMask {

bool passesLuhn(const QString &digits) {
    if (digits.isEmpty()) return false;
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].digitValue();
        if (d < 0 || d > 9) return false;
        // Every second digit from the right is doubled, and 9 is taken off results above 9: 8
        // gives 16, then 7.
        if (twice && (d *= 2) > 9) d -= 9;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

QList<QPair<qsizetype, qsizetype>> spans(const QString &text) {
    QList<QPair<qsizetype, qsizetype>> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!text[i].isDigit()) {
            ++i;
            continue;
        }
        // A chain: digit groups with nothing but separators between them.
        const qsizetype start = i;
        qsizetype end = i;
        QString digits;
        qsizetype j = i;
        while (j < n) {
            if (text[j].isDigit()) {
                // digitValue makes digits of other scripts into ASCII, so Arabic-Indic digits are
                // checked like "0" to "9".
                digits += QChar(u'0' + text[j].digitValue());
                end = ++j;
                continue;
            }
            qsizetype k = j;
            while (k < n && isSeparatorChar(text[k])) ++k;
            // A run that reaches the end of the text or a non-digit ends the chain; end stays
            // after the last digit, so trailing separators are never masked.
            if (k == j || k >= n || !text[k].isDigit()) break;
            j = k;
        }
        if (holdsCardNumber(digits)) out << qMakePair(start, end);
        i = qMax(end, i + 1);
    }
    return out;
}

QString mask(const QString &text) {
    QString out;
    qsizetype from = 0;
    for (const auto &[start, end] : spans(text)) {
        // Spans come in increasing order and never overlap, so from only moves forward.
        out += text.mid(from, start - from);
        out += QStringLiteral("***");
        from = end;
    }
    return out + text.mid(from);
}

}  // namespace LogMask
