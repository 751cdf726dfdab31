#include "test_registry.h"
#include "test_env.h"
#include <QTest>
#ifdef TILLVORO_GUI_TESTS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <string>
#include <vector>

// usage: <runner> [name] [QtTest options]
int main(int argc, char *argv[]) {
    qputenv("TILLVORO_SETTINGS", QByteArray());  // never read the user's settings file
    TestApp app(argc, argv);
    TestApp::setApplicationName("tillvoro-desk-tests");
    TestEnv::prepareProcess();
    std::vector<char *> args(argv, argv + argc);
    std::string only;
    if (args.size() > 1 && args[1][0] != '-') {
        only = args[1];
        args.erase(args.begin() + 1);
    }
    // Under ctest every entry also writes its log (the developer log lines
    // included) into the folder that the log scan reads after the run.
    const QString logDir = qEnvironmentVariable("TILLVORO_TEST_LOG_DIR");
    bool ownOutput = false;
    for (size_t i = 1; i < args.size(); ++i) ownOutput = ownOutput || std::string(args[i]).rfind("-o", 0) == 0;
    std::vector<std::string> extra;
    if (!logDir.isEmpty() && !only.empty() && !ownOutput) {
        QDir().mkpath(logDir);
        const QString suite = QFileInfo(QString::fromLocal8Bit(argv[0])).baseName().remove("_tests");
        extra = {"-o", (logDir + "/" + suite + "." + QString::fromStdString(only) + ".txt,txt").toStdString(),
                 "-o", "-,txt", "-maxwarnings", "0"};
        for (std::string &e : extra) args.push_back(e.data());
    }
    int failures = 0;
    for (auto &[name, factory] : testreg::registry()) {
        if (!only.empty() && name != only) continue;
        auto test = factory();
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    if (!only.empty() && !testreg::registry().count(only)) {
        std::fprintf(stderr, "no test named %s\n", only.c_str());
        return 2;
    }
    return failures ? 1 : 0;
}
