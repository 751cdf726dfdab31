// The back office's downloads against the test back end in this process:
//   bench_reports [lines] [runs]   (default 5000 30)
// (1) the product stock report of that many lines, from the request to the
//     report lines in hand (ProductStockReportService), median of the runs,
//     beside its request alone (the same GET, the body read, nothing
//     decoded); the two take turns;
//     and its reply's decoding alone (the reply's text into the lines)
//     beside the same text read into the same lines by the parser alone,
//     warm (taking turns, median) and as the first reading in a new process
//     (each in a process of its own, taking turns, median); and the whole
//     report as a new process's first after its sign-in, beside its request
//     alone as such a process's first;
// (2) the first page of the server sales list, of the shipments, of the
//     purchases and the stock report again (GET on a connection already open,
//     the reply read), median,
//     with the back end answering at once (TCP_NODELAY) beside the same with
//     the kernel's small-segment delay left on, taking turns.
#include "bench_support.h"
#include "test_env.h"
#include "api_end_points.h"
#include "config.h"
#include "apis/product_stock_report.h"
#include "models/system.h"
#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <simdjson.h>

namespace {
// A GET of the configured server with the stored token; the body.
QByteArray bareBody(const QString &path) {
    const QString token = System().getToken().value_or(QString());
    HttpRequest request;
    request.url = QUrl(Config::baseUrl + ApiEndPoints::apiUrl() + path);
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
    const HttpResult r = QCoro::waitFor(Http::send(request));
    return r.reply ? r.reply->body : QByteArray();
}
// The same; the body's size.
qsizetype bareGet(const QString &path) {
    const QByteArray body = bareBody(path);
    return body.isNull() ? -1 : body.size();
}

using Lines = std::optional<QList<ProductStockReportModel>>;

// The stock report's text read into the same lines with the parser alone,
// as its documentation shows: the tree parsed, each line's members looked
// up by key, each text made by QString::fromUtf8, a member of the wrong kind
// failing the whole report.
Lines parserAlone(const QByteArray &text) {
    namespace dom = simdjson::dom;
    dom::parser parser;
    dom::element body;
    dom::array data;
    if (parser.parse(text.constData(), size_t(text.size())).get(body) || body["data"].get(data)) return std::nullopt;
    QList<ProductStockReportModel> lines;
    lines.reserve(qsizetype(data.size()));
    for (const dom::element e : data) {
        dom::object object;
        if (e.get(object)) return std::nullopt;
        ProductStockReportModel &line = lines.emplace_back();
        bool ok = true;
        ProductStockReportModel::fields(line, [&](const char *key, auto &field) {
            dom::element v;
            if (object[key].get(v) || v.is_null()) return;
            if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::optional<QString>>) {
                std::string_view s;
                if (v.get(s)) ok = false;
                else field = QString::fromUtf8(s.data(), qsizetype(s.size()));
            } else {
                int64_t n = 0;
                if (v.get(n)) ok = false;
                else field = n;
            }
        });
        if (!ok) return std::nullopt;
    }
    return lines;
}

// The back end's stock report made that many lines long.
void fillReport(backend::TestBackend &server, int lines) {
    backend::Json &report = server.data("product_stock_report");
    const backend::Json fixture = report;
    report = backend::Json::array();
    for (int i = 0; i < lines; ++i) {
        backend::Json line = fixture[size_t(i) % fixture.size()];
        line["product"] = line["product"].get<std::string>() + " " + std::to_string(i);
        line["sku"] = line["sku"].get<std::string>() + "-" + std::to_string(i);
        line["product_id"] = 100 + i;
        report.push_back(std::move(line));
    }
}

// The figures of processes of this program started one after another, the
// two kinds taking turns: the median of each.
std::pair<double, double> inNewProcesses(int processes, const QStringList &first, const QStringList &second, bool *read) {
    std::vector<double> a, b;
    for (int i = 0; i < processes; ++i)
        for (const bool one : {i % 2 == 0, i % 2 != 0}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), one ? first : second);
            const double ms = child.waitForFinished(120000) ? child.readAllStandardOutput().trimmed().toDouble() : -1;
            *read = *read && ms >= 0;
            (one ? a : b).push_back(ms);
        }
    return {bench::statsOf(a).median, bench::statsOf(b).median};
}

// Reads the text once, one way, timed (ms); -1 when not every line reads.
double decodeOnce(const QByteArray &text, bool ours, int lines) {
    Lines read;  // let go of after the clock, as a screen keeps its lines
    const double ms = bench::timedMs([&] { read = ours ? ProductStockReportService::readLines(text) : parserAlone(text); });
    return read && read->size() == lines ? ms : -1;
}
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 5 && QByteArray(argv[1]) == "--decode-once") {
        // a new process's first reading: bench_reports --decode-once ours|alone FILE LINES
        QFile f(QString::fromLocal8Bit(argv[3]));
        if (!f.open(QIODevice::ReadOnly)) return 1;
        const QByteArray text = f.readAll();
        std::printf("%.3f\n", decodeOnce(text, QByteArray(argv[2]) == "ours", QString(argv[4]).toInt()));
        return 0;
    }
    // a new process's first report, after the sign-in: bench_reports --first-report service|alone LINES
    const bool firstReport = argc == 4 && QByteArray(argv[1]) == "--first-report";
    const int lines = firstReport ? QString(argv[3]).toInt() : argc > 1 ? QString(argv[1]).toInt() : 5000;
    const int runs = argc > 2 && !firstReport ? QString(argv[2]).toInt() : 30;
    TestEnv::prepareProcess();
    if (TestEnv::signInDirect().isEmpty()) {
        std::fprintf(stderr, "cannot sign in at the test back end\n");
        return 1;
    }
    backend::TestBackend &server = TestEnv::backend();
    if (firstReport) {
        fillReport(server, lines);
        double ms = -1;
        if (QByteArray(argv[2]) == "service") {
            ProductStockReportService::Result result;
            ms = bench::timedMs([&] { result = QCoro::waitFor(ProductStockReportService().getProductStockReport()); });
            if (!result.lines || result.lines->size() != lines) ms = -1;
        } else {
            qsizetype size = 0;
            ms = bench::timedMs([&] { size = bareGet("/product-stock-report"); });
            if (size <= 0) ms = -1;
        }
        std::printf("%.3f\n", ms);
        return 0;
    }

    // (1) the stock report
    fillReport(server, lines);
    std::vector<double> service, alone;
    qsizetype bytes = 0;
    bool whole = true;
    bareGet("/product-stock-report");  // the connection open
    for (int i = 0; i < runs; ++i) {
        auto serviceRun = [&] {
            ProductStockReportService::Result result;  // let go of after the clock, as a screen keeps its lines
            service.push_back(bench::timedMs([&] {
                ProductStockReportService api;
                result = QCoro::waitFor(api.getProductStockReport());
            }));
            whole = whole && result.lines && result.lines->size() == lines;
        };
        auto aloneRun = [&] { alone.push_back(bench::timedMs([&] { bytes = bareGet("/product-stock-report"); })); };
        if (i % 2) {
            serviceRun();
            aloneRun();
        } else {
            aloneRun();
            serviceRun();
        }
    }
    const double s = bench::statsOf(service).median, a = bench::statsOf(alone).median;
    std::printf("== back office, the test back end in this process ==\n");
    std::printf("stock report, %d lines (%.1f MB): %.1f ms to the lines in hand   its request alone %.1f ms   %.2fx "
                "(target at most 1.2x)%s\n",
                lines, double(bytes) / 1e6, s, a, s / a, whole ? "" : "   (NOT every line read)");
    bench::row("stock report", lines, QStringLiteral("%1 ms").arg(s, 0, 'f', 1),
               QStringLiteral("its request alone %1 ms").arg(a, 0, 'f', 1), s / a);

    {
        // The decoding alone, warm: taking turns with the parser alone.
        const QByteArray text = bareBody("/product-stock-report");
        std::vector<double> ours, plain;
        bool read = true;
        for (int i = 0; i < runs; ++i)
            for (const bool first : {i % 2 == 0, i % 2 != 0}) {
                const double ms = decodeOnce(text, first, lines);
                read = read && ms >= 0;
                (first ? ours : plain).push_back(ms);
            }
        const double o = bench::statsOf(ours).median, p = bench::statsOf(plain).median;
        std::printf("stock report decoded, warm: %.2f ms   the parser alone into the same lines %.2f ms   %.2fx "
                    "(target at most 1.2x)%s\n",
                    o, p, o / p, read ? "" : "   (NOT every line read)");
        bench::row("stock report decoded, warm", lines, QStringLiteral("%1 ms").arg(o, 0, 'f', 2),
                   QStringLiteral("the parser alone %1 ms").arg(p, 0, 'f', 2), o / p);
        // The first reading in a new process, each in a process of its own.
        const QString file = TestEnv::dir() + "/stock-report.json";
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return 1;
        f.close();
        const int processes = std::max(5, runs / 3);
        const auto [on, pn] = inNewProcesses(processes, {"--decode-once", "ours", file, QString::number(lines)},
                                             {"--decode-once", "alone", file, QString::number(lines)}, &read);
        QFile::remove(file);
        std::printf("stock report decoded, first in a new process: %.2f ms   the parser alone %.2f ms   %.2fx "
                    "(target at most 1.2x; %d processes each)%s\n",
                    on, pn, on / pn, processes, read ? "" : "   (NOT every line read)");
        bench::row("stock report decoded, new process", lines, QStringLiteral("%1 ms").arg(on, 0, 'f', 2),
                   QStringLiteral("the parser alone %1 ms").arg(pn, 0, 'f', 2), on / pn);
        // The whole report as a new process's first, after its sign-in,
        // beside its request alone as that process's first.
        const auto [sn, an] = inNewProcesses(processes, {"--first-report", "service", QString::number(lines)},
                                             {"--first-report", "alone", QString::number(lines)}, &read);
        std::printf("stock report, first in a new process (after its sign-in): %.1f ms   its request alone %.1f ms   "
                    "%.2fx%s\n",
                    sn, an, sn / an, read ? "" : "   (NOT every line read)");
        bench::row("stock report, first in a new process", lines, QStringLiteral("%1 ms").arg(sn, 0, 'f', 1),
                   QStringLiteral("its request alone %1 ms").arg(an, 0, 'f', 1), sn / an);
    }

    // (2) first pages on a reused connection
    struct Page {
        const char *name;
        QString path;
    };
    const QList<Page> pages{{"sales list", "/sell?page=1&per_page=10&order_by_date=desc"},
                            {"shipments", "/sell/?start_date=2020-01-01&shipping_status=ordered"},
                            {"purchases", "/purchases?page=1"},
                            {"stock report (a long answer)", "/product-stock-report"}};
    for (const Page &p : pages) {
        std::vector<double> now, nagle;
        qsizetype size = 0;
        for (int i = 0; i < runs; ++i) {
            for (const bool noDelay : {i % 2 == 0, i % 2 != 0}) {
                server.setNoDelay(noDelay);
                bareGet(p.path);  // the connection open and used
                (noDelay ? now : nagle).push_back(bench::timedMs([&] { size = bareGet(p.path); }));
            }
        }
        server.setNoDelay(true);
        const double n = bench::statsOf(now).median, g = bench::statsOf(nagle).median;
        std::printf("%s, first page (%lld bytes): %.1f ms answered at once   %.1f ms with the small-segment delay "
                    "on (as before)   %.2fx\n",
                    p.name, static_cast<long long>(size), n, g, n / g);
        bench::row(qPrintable(QStringLiteral("back office first page: %1").arg(p.name)), int(size),
                   QStringLiteral("%1 ms").arg(n, 0, 'f', 1),
                   QStringLiteral("small-segment delay on %1 ms").arg(g, 0, 'f', 1), n / g);
    }
    return 0;
}
