// tillvoro-test-backend: the local back end for tests and the demo run.
//   tillvoro-test-backend [--port N] [--client-secret S] [--fixtures DIR]
//                         [--variations N] [--customers N] [--trace] [--page-delay MIN-MAX]
#include "test_backend.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrlQuery>
#include <cstdio>
#include <cstdlib>

namespace {
// A generated catalogue is large: its pages, in the size the client asks for,
// are made once here and then sent as they stand, so serving a page costs
// this process little beside the client's work. A request of another page
// size gets the route's own answer.
void replayCatalogue(backend::TestBackend &server) {
    const char *const path = "/connector/api/variation";
    // Only requests whose per_page is exactly this size match the overrides below. Any other size
    // falls through to the route.
    const int perPage = 3000;
    const backend::Json &items = server.data("variations")["data"];
    // Ceiling division: 7,500 items give (7500 + 2999) / 3000 = 3 pages, and the last one holds
    // 1,500.
    const int pages = int((items.size() + size_t(perPage) - 1) / size_t(perPage));
    const std::string base = server.baseUrl().toStdString();
    for (int p = pages; p >= 1; --p) {  // the key without a page matches last
        backend::Request req;
        req.path = path;
        // Built as the client's request for page p, so page() sees that page number and size.
        req.queryItems = QUrlQuery(QStringLiteral("per_page=%1&not_for_selling=0&page=%2").arg(perPage).arg(p));
        std::string text = backend::TestBackend::page(items, req, server.baseUrl(), perPage).dump();
        // "{base}" at the start of a text stands for this server's address, as the route expands it.
        for (size_t at = 0; (at = text.find("\"{base}", at)) != std::string::npos; at += base.size() + 1)
            text.replace(at + 1, 6, base);
        backend::Override o;
        // The override answers with these bytes as they stand, so no JSON work happens per
        // request.
        o.body = backend::Override::Body::Bytes;
        o.bytes = QByteArray::fromStdString(text);
        // The key for page 1 has no page item; page 2 gets
        // "/connector/api/variation?per_page=3000&page=2".
        server.setOverride("GET", QStringLiteral("%1?per_page=%2%3").arg(path).arg(perPage)
                                      .arg(p == 1 ? QString() : QStringLiteral("&page=%1").arg(p)), o);
    }
}
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Local retail back end with fixture data");
    parser.addHelpOption();
    // The default is 8080. The value is read with toUInt at start, and text that does not parse
    // reads as 0, like "0".
    QCommandLineOption portOpt("port", "Port to listen on (0: any free port).", "N", "8080");
    QCommandLineOption secretOpt("client-secret", "OAuth client secret to accept.", "S");
    QCommandLineOption fixturesOpt("fixtures", "Folder of fixture files (default: built in).", "DIR");
    QCommandLineOption variationsOpt("variations",
                                     "Serve a catalogue of N variations made from the fixture's records, "
                                     "in pages of the size the client asks for (3,000: made once at start and replayed).", "N");
    QCommandLineOption customersOpt("customers", "Serve N generated customers besides the fixture's contacts.", "N");
    QCommandLineOption traceOpt("trace", "Write a line to stdout for every request answered, with the monotonic "
                                         "clock's nanoseconds at its arrival and at its answer.");
    QCommandLineOption pageDelayOpt("page-delay", "Answer every page of the catalogue and of the customer list "
                                                  "after MIN to MAX ms (a fixed spread over the page numbers): a back "
                                                  "end that is slow per page.", "MIN-MAX");
    QCommandLineOption nagleOpt("nagle", "Leave the kernel's small-segment delay on (no TCP_NODELAY): an answer "
                                         "longer than one segment then waits for the client's delayed "
                                         "acknowledgement on a reused connection (a benchmark's comparison).");
    parser.addOptions({portOpt, secretOpt, fixturesOpt, variationsOpt, customersOpt, traceOpt, pageDelayOpt, nagleOpt});
    parser.process(app);

    backend::TestBackend::Options options;
    if (parser.isSet(secretOpt)) options.clientSecret = parser.value(secretOpt);
    if (parser.isSet(fixturesOpt)) options.fixtureDir = parser.value(fixturesOpt);
    options.traceRequests = parser.isSet(traceOpt);
    // TCP_NODELAY is on unless --nagle is given.
    options.noDelay = !parser.isSet(nagleOpt);
    // The options are fixed here. The fixture data can still be changed through data() after the
    // server is made.
    backend::TestBackend server(options);
    // Rejects text that is not a number and negative values: "--customers abc" or "--customers -3"
    // prints a message and ends the process with status 1.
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
        // The variations fixture becomes only {"data": [...]}. Its max_per_page and link_base are
        // dropped, so the route pages by the size the client asks for.
        server.data("variations") = backend::Json{{"data", backend::scaledCatalogue(server.data("variations"), n)}};
    }
    if (parser.isSet(customersOpt)) server.data("customers")["generated"] = count(customersOpt);
    if (parser.isSet(pageDelayOpt)) {
        const QStringList range = parser.value(pageDelayOpt).split('-');
        bool okMin = false, okMax = false;
        // "50-200" gives lo 50 and hi 200, and "100" gives 100 for both. "200-50", "1-2-3" and
        // "-5" are refused; in "-5" the empty first part does not parse.
        const int lo = range.value(0).toInt(&okMin), hi = range.size() > 1 ? range[1].toInt(&okMax) : lo;
        if (!okMin || (range.size() > 1 && !okMax) || range.size() > 2 || lo < 0 || hi < lo) {
            std::fprintf(stderr, "--page-delay wants MIN-MAX in ms, not \"%s\"\n", qPrintable(parser.value(pageDelayOpt)));
            return 1;
        }
        // The same spread applies to the catalogue and to the contact list.
        for (const char *path : {"/connector/api/variation", "/connector/api/contactapi"})
            server.setPageDelay(QString::fromLatin1(path), lo, hi);
    }
    // start() returns the port it listens on, which matters when 0 asked for any free port.
    const quint16 port = server.start(quint16(parser.value(portOpt).toUInt()));
    if (!port) {
        std::fprintf(stderr, "cannot listen on port %s\n", qPrintable(parser.value(portOpt)));
        return 1;
    }
    // Made only after start(): the links and the expanded "{base}" texts need the address with its
    // real port.
    if (parser.isSet(variationsOpt)) replayCatalogue(server);
    std::printf("tillvoro-test-backend listening on %s\n", qPrintable(server.baseUrl()));
    // Flushed so a process reading a piped stdout sees the address before exec() starts the event
    // loop.
    std::fflush(stdout);
    return app.exec();
}
