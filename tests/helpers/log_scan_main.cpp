// tillvoro-log-scan DIR: runs after every other test (a ctest fixture
// clean-up) and fails when a log the test runs wrote gives a secret away.
#include "log_scan.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: tillvoro-log-scan DIR\n");
        return 2;
    }
    int files = 0;
    const QStringList hits = logscan::scanFolder(args[1], logscan::fixtureSecrets(), &files);
    for (const QString &h : hits) std::printf("%s\n", qPrintable(h));
    std::printf("%d log files scanned, %d findings\n", files, int(hits.size()));
    return hits.isEmpty() ? 0 : 1;
}
