#include "log_scan.h"
#include "test_backend.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace logscan {

namespace {
bool luhn(const QString &digits) {
    int sum = 0;
    bool twice = false;
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        int d = digits[i].digitValue();
        if (twice && (d *= 2) > 9) d -= 9;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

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
    // One or two blanks or a dash between digits: two blanks are how the
    // purchase checkout groups a card number as it is typed.
    static const QRegularExpression card(QStringLiteral("(?<![0-9A-Za-z])[2-6](?:(?: {1,2}|-)?\\d){12,18}(?![0-9A-Za-z])"));
    QStringList out;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        for (auto m = token.globalMatch(line); m.hasNext();) out << where + "access token " + hint(m.next().captured());
        for (const QString &s : secrets.exact)
            if (!s.isEmpty() && line.contains(s)) out << where + "secret or password " + hint(s);
        for (auto m = card.globalMatch(line); m.hasNext();) {
            QString digits = m.next().captured();
            digits.remove(' ').remove('-');
            if (luhn(digits)) out << where + "card number " + hint(digits);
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
