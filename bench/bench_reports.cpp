// The back office's downloads against the test back end in this process:
//   bench_reports [lines] [runs]   (default 5000 30)
// (1) the product stock report of that many lines, from the request to the
//     report lines in hand (ProductStockReportService), median of the runs,
//     beside its request alone (the same GET, the body read, nothing
//     decoded); the two take turns;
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

namespace {
// A GET of the configured server with the stored token; the body's size.
qsizetype bareGet(const QString &path) {
    const QString token = System().getToken().value_or(QString());
    HttpRequest request;
    request.url = QUrl(Config::baseUrl + ApiEndPoints::apiUrl() + path);
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
    const HttpResult r = QCoro::waitFor(Http::send(request));
    return r.reply ? r.reply->body.size() : -1;
}
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int lines = argc > 1 ? QString(argv[1]).toInt() : 5000;
    const int runs = argc > 2 ? QString(argv[2]).toInt() : 30;
    TestEnv::prepareProcess();
    if (TestEnv::signInDirect().isEmpty()) {
        std::fprintf(stderr, "cannot sign in at the test back end\n");
        return 1;
    }
    backend::TestBackend &server = TestEnv::backend();

    // (1) the stock report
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
