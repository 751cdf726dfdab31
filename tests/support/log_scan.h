#pragma once
// The scan of the test runs' developer logs for secrets: the access tokens
// the test back end hands out, the OAuth client secret, the fixture users'
// passwords and card numbers.
#include <QString>
#include <QStringList>

namespace logscan {

struct Secrets {
    QStringList exact;  // texts that must never appear (client secret, passwords)
};

// The secrets of the test back end's fixtures.
Secrets fixtureSecrets();

// What in the text gives a secret away, one finding per hit ("line 12:
// card number 4111…"); empty when nothing does. Card numbers by the scan's
// own rule, not the client's: any 13 to 19 digits with at most four
// characters other than letters and digits between any two of them (line
// breaks included), passing the Luhn check.
QStringList findings(const QString &text, const Secrets &secrets);

// Every file of the folder, scanned; the findings name the file. Fails
// (a finding) when the folder holds no log at all.
QStringList scanFolder(const QString &folder, const Secrets &secrets, int *files = nullptr);

}  // namespace logscan
