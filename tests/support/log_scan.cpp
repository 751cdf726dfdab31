#include "log_scan.h"
#include "test_backend.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace logscan {

namespace {
// Shows where a secret was without repeating it whole.
QString hint(const QString &secret) { return secret.left(4) + QStringLiteral("…"); }
}  // namespace

Secrets fixtureSecrets() {
    Secrets s;
    backend::TestBackend server;  // not started: only its fixtures and options are read
    s.exact << server.options().clientSecret;
    for (const auto &u : server.data("users"))
        if (u.contains("password") && u["password"].is_string())
            s.exact << QString::fromStdString(u["password"].get<std::string>());
    return s;
}

// The scan's own card rule, written apart from the client's masker so that a
// gap in one is not hidden by the same gap in the other: any 13 to 19 digits
// in a row, whatever stands between them as long as it is at most four
// characters that are neither letters nor digits (blanks, tabs, no-break
// spaces, any dash, dots, commas, colons, plus signs, slashes, underscores,
// line breaks, the quotes and comma between two fields), that pass the Luhn
// check. Returns (first digit, last digit)
// positions.
namespace {
bool luhnValid(const QList<int> &digits, qsizetype from, qsizetype count) {
    int sum = 0;
    for (qsizetype k = 0; k < count; ++k) {
        int d = digits[from + count - 1 - k];
        if (k % 2 == 1) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

QList<QPair<qsizetype, qsizetype>> cardRuns(const QString &text) {
    QList<QPair<qsizetype, qsizetype>> out;
    QList<int> digits;
    QList<qsizetype> where;
    auto flush = [&] {
        for (qsizetype from = 0; from + 13 <= digits.size(); ++from)
            for (qsizetype count = 19; count >= 13; --count)
                if (from + count <= digits.size() && luhnValid(digits, from, count)) {
                    out << qMakePair(where[from], where[from + count - 1]);
                    from += count - 1;
                    break;
                }
        digits.clear();
        where.clear();
    };
    qsizetype gap = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int value = c.digitValue();
        if (value >= 0 && value <= 9) {
            digits << value;
            where << i;
            gap = 0;
        } else if (c.isLetter() || ++gap > 4) {
            flush();
            gap = c.isLetter() ? 0 : gap;
        }
    }
    flush();
    return out;
}
}  // namespace

QStringList findings(const QString &text, const Secrets &secrets) {
    static const QRegularExpression token(backend::TestBackend::tokenPattern());

    QStringList out;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        for (auto m = token.globalMatch(line); m.hasNext();) out << where + "access token " + hint(m.next().captured());
        for (const QString &s : secrets.exact)
            if (!s.isEmpty() && line.contains(s)) out << where + "secret or password " + hint(s);
    }
    // Card numbers over the whole text: a number broken over lines counts.
    // The client's own invoice numbers (user, date, time, installation, local
    // id) are long digit runs by design: they are blanked first, in place.
    static const QRegularExpression invoiceNo(QStringLiteral("\\d+_\\d{8}T\\d{6}(?:_[0-9A-Za-z]+)+"));
    QString scanned = text;
    for (auto m = invoiceNo.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        for (qsizetype k = hit.capturedStart(); k < hit.capturedEnd(); ++k) scanned[k] = u'x';
    }
    for (const auto &[first, last] : cardRuns(scanned)) {
        const int lineNo = int(QStringView(text).left(first).count(u'\n')) + 1;
        QString digits;
        for (qsizetype k = first; k <= last; ++k)
            if (text[k].isDigit()) digits += text[k];
        out << QStringLiteral("line %1: card number ").arg(lineNo) + hint(digits);
    }
    return out;
}

QStringList scanFolder(const QString &folder, const Secrets &secrets, int *files) {
    QStringList out;
    const QFileInfoList logs = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    if (files) *files = int(logs.size());
    if (logs.isEmpty()) return {QStringLiteral("no logs in %1: the test runs wrote none").arg(folder)};
    for (const QFileInfo &info : logs) {
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly)) {
            out << info.fileName() + ": cannot be read";
            continue;
        }
        for (const QString &hit : findings(QString::fromUtf8(f.readAll()), secrets)) out << info.fileName() + " " + hit;
    }
    return out;
}

}  // namespace logscan
