// The products screen over a large catalogue: 20,000 variations and 10,000
// local sale lines. Prints how long a page takes to reach the list through
// the state holder (the catalogue query, the pricing, the cart product maps)
// from page 1 to page 50, and how long the screen takes to lay out a new
// page and to draw the list with 10 and with 500 rows, beside the bare
// catalogue query of the same pages.
//   bench_products [variations] [sale lines]   (default 20000 10000)
#include "bench_support.h"
#include "test_env.h"
#include "states/products_cubit.h"
#include "locale/my_localizations.h"
#include "models/system.h"
#include "models/variations.h"
#include "pages/products/product_views.h"
#include "pages/products/products.h"
#include "ui/paged_list_view.h"
#include "ui/app_theme.h"
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

namespace {
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Lets the list lay out what was appended.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}
}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 20000;
    const int lines = argc > 2 ? QString(argv[2]).toInt() : 10000;
    TestEnv::prepareProcess();
    auto &b = TestEnv::backend();
    b.data("variations") = Json{{"max_per_page", 3000}, {"data", backend::scaledCatalogue(b.data("variations"), count)}};
    if (!TestEnv::signInWithCatalogue()) {
        std::fprintf(stderr, "cannot prepare the catalogue at the test back end\n");
        return 1;
    }
    bench::addLocalSales((lines + 2) / 3, count);
    std::printf("catalogue: %d variations, %d local sale lines\n", Variations().checkProductTable(), (lines + 2) / 3 * 3);

    // The bare query, for comparison.
    Variations v;
    VariationFilter inStock;
    inStock.inStock = true;
    for (int page : {1, 10, 25, 50})
        std::printf("  catalogue query, page %2d, in stock:            %7.2f ms\n", page,
                    bench::averageMs(10, [&] { v.get(1, page, {}, inStock); }));

    // The state holder: from the branch chosen to its first page, then page after page.
    {
        ProductsCubit cubit;
        cubit.initState();
        QElapsedTimer t;
        t.start();
        cubit.changeLocation(1);
        while (cubit.rows().empty() && t.elapsed() < 10000) QCoreApplication::processEvents();
        std::printf("  holder: branch chosen to first page:          %7.2f ms\n", msSince(t));
        double sum = 0, worst = 0;
        for (int page = 2; page <= 50; ++page) {
            QElapsedTimer p;
            p.start();
            cubit.products()->loadMore();
            while (cubit.products()->isLoading()) QCoreApplication::processEvents();
            const double ms = msSince(p);
            sum += ms;
            worst = qMax(worst, ms);
            if (page == 2 || page == 10 || page == 25 || page == 50)
                std::printf("  holder: page %2d appended:                     %7.2f ms\n", page, ms);
        }
        std::printf("  holder: pages 2-50, average %.2f ms, slowest %.2f ms (%zu rows)\n", sum / 49, worst,
                    cubit.rows().size());
    }

    // The screen: laying out a new page and drawing the list.
    AppTheme::apply(app);  // theme, fonts and texts as the application has them
    AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
    Products screen;
    screen.resize(1280, 800);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen)) return 1;
    screen.cubit()->changeLocation(1);
    settle();
    PagedListView *list = screen.productView();
    auto draw = [&](const char *what) {
        std::printf("  screen: %-38s %7.2f ms\n", what, bench::averageMs(10, [&] { list->viewport()->grab(); }));
    };
    draw("draw the list, 10 rows:");
    for (int page = 2; page <= 49; ++page) {
        screen.cubit()->products()->loadMore();
        settle();
    }
    QElapsedTimer t;
    t.start();
    screen.cubit()->products()->loadMore();  // page 50
    settle();
    std::printf("  screen: page 50 read, inserted, laid out:      %7.2f ms (%d rows)\n", msSince(t),
                list->model()->rowCount());
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    settle();
    draw("draw the list, 500 rows, half way:");
    screen.cubit()->toggleView();
    settle();
    draw("draw the grid, 500 rows:");
    return 0;
}
