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
#include <QMetaMethod>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {
// Pictures for a person to look at: the test functions named "screenshots"
// or "...Screenshots" (ctest runs them as entries of their own, label
// "screenshots").
bool isScreenshotFunction(const QByteArray &name) {
    return name == "screenshots" || name.endsWith("Screenshots");
}

// The test functions of a test object, with or without its screenshot ones.
std::vector<std::string> testFunctions(const QObject &test, bool screenshots) {
    static const QList<QByteArray> fixtures = {"initTestCase", "cleanupTestCase", "init", "cleanup"};
    std::vector<std::string> out;
    const QMetaObject *meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Private || m.parameterCount() != 0)
            continue;
        const QByteArray name = m.name();
        if (fixtures.contains(name) || name.endsWith("_data")) continue;
        if (isScreenshotFunction(name) == screenshots) out.push_back(name.toStdString());
    }
    return out;
}
}  // namespace

// usage: <runner> [name] [-screenshots | -no-screenshots] [QtTest options]
//   -screenshots: only the screenshot functions of the test; -no-screenshots: all but them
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
    std::optional<bool> screenshots;
    if (args.size() > 1 && (std::string(args[1]) == "-screenshots" || std::string(args[1]) == "-no-screenshots")) {
        screenshots = std::string(args[1]) == "-screenshots";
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
        const QString part = screenshots.value_or(false) ? QStringLiteral(".screenshots") : QString();
        extra = {"-o", (logDir + "/" + suite + "." + QString::fromStdString(only) + part + ".txt,txt").toStdString(),
                 "-o", "-,txt", "-maxwarnings", "0"};
        for (std::string &e : extra) args.push_back(e.data());
    }
    int failures = 0;
    for (auto &[name, factory] : testreg::registry()) {
        if (!only.empty() && name != only) continue;
        auto test = factory();
        std::vector<char *> run = args;
        std::vector<std::string> functions;
        if (screenshots) {
            functions = testFunctions(*test, *screenshots);
            if (functions.empty()) continue;
            for (std::string &f : functions) run.push_back(f.data());
        }
        failures += QTest::qExec(test.get(), int(run.size()), run.data());
    }
    if (!only.empty() && !testreg::registry().count(only)) {
        std::fprintf(stderr, "no test named %s\n", only.c_str());
        return 2;
    }
    return failures ? 1 : 0;
}
