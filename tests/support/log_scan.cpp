#include "log_scan.h"
#include "apis/sell_api.h"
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
        // Card numbers as the client's log masks them (13 to 19 digits with
        // up to two blanks, dots, dashes or slashes between groups, passing
        // the Luhn check) that start as card numbers do (2 to 6), with no
        // letter or digit around.
        for (const auto &[start, end] : SellApi::cardNumberSpans(line)) {
            const QChar before = start > 0 ? line[start - 1] : QChar(' ');
            const QChar after = end < line.size() ? line[end] : QChar(' ');
            if (line[start] < '2' || line[start] > '6' || before.isLetterOrNumber() || after.isLetterOrNumber()) continue;
            QString digits = line.mid(start, end - start);
            digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
            out << where + "card number " + hint(digits);
        }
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
