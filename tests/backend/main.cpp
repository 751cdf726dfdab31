// tillvoro-test-backend: the local back end for tests and the demo run.
//   tillvoro-test-backend [--port N] [--client-secret S] [--fixtures DIR]
//                         [--variations N] [--customers N]
#include "test_backend.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Local retail back end with fixture data");
    parser.addHelpOption();
    QCommandLineOption portOpt("port", "Port to listen on (0: any free port).", "N", "8080");
    QCommandLineOption secretOpt("client-secret", "OAuth client secret to accept.", "S");
    QCommandLineOption fixturesOpt("fixtures", "Folder of fixture files (default: built in).", "DIR");
    QCommandLineOption variationsOpt("variations",
                                     "Serve a catalogue of N variations made from the fixture's records, "
                                     "in pages of the size the client asks for.", "N");
    QCommandLineOption customersOpt("customers", "Serve N generated customers besides the fixture's contacts.", "N");
    parser.addOptions({portOpt, secretOpt, fixturesOpt, variationsOpt, customersOpt});
    parser.process(app);

    backend::TestBackend::Options options;
    if (parser.isSet(secretOpt)) options.clientSecret = parser.value(secretOpt);
    if (parser.isSet(fixturesOpt)) options.fixtureDir = parser.value(fixturesOpt);
    backend::TestBackend server(options);
    auto count = [&](const QCommandLineOption &o) {
        bool ok = false;
        const int n = parser.value(o).toInt(&ok);
        if (!ok || n < 0) {
            std::fprintf(stderr, "--%s wants a count, not \"%s\"\n", qPrintable(o.names().first()),
                         qPrintable(parser.value(o)));
            std::exit(1);
        }
        return n;
    };
    if (parser.isSet(variationsOpt)) {
        const int n = count(variationsOpt);
        server.data("variations") = backend::Json{{"data", backend::scaledCatalogue(server.data("variations"), n)}};
    }
    if (parser.isSet(customersOpt)) server.data("customers")["generated"] = count(customersOpt);
    const quint16 port = server.start(quint16(parser.value(portOpt).toUInt()));
    if (!port) {
        std::fprintf(stderr, "cannot listen on port %s\n", qPrintable(parser.value(portOpt)));
        return 1;
    }
    std::printf("tillvoro-test-backend listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
