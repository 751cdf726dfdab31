// tillvoro-test-backend: the local back end for tests and the demo run.
//   tillvoro-test-backend [--port N] [--client-secret S] [--fixtures DIR]
#include "test_backend.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Local retail back end with fixture data");
    parser.addHelpOption();
    QCommandLineOption portOpt("port", "Port to listen on (0: any free port).", "N", "8080");
    QCommandLineOption secretOpt("client-secret", "OAuth client secret to accept.", "S");
    QCommandLineOption fixturesOpt("fixtures", "Folder of fixture files (default: built in).", "DIR");
    parser.addOptions({portOpt, secretOpt, fixturesOpt});
    parser.process(app);

    backend::TestBackend::Options options;
    if (parser.isSet(secretOpt)) options.clientSecret = parser.value(secretOpt);
    if (parser.isSet(fixturesOpt)) options.fixtureDir = parser.value(fixturesOpt);
    backend::TestBackend server(options);
    const quint16 port = server.start(quint16(parser.value(portOpt).toUInt()));
    if (!port) {
        std::fprintf(stderr, "cannot listen on port %s\n", qPrintable(parser.value(portOpt)));
        return 1;
    }
    std::printf("tillvoro-test-backend listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
