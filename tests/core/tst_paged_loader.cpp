// The one paged list loader: numbered and linked pages, one read at a time,
// the end of the list, pages of an earlier filter dropped, failed reads
// asked again, nothing touched after close or deletion, and the scroll rule
// (including a view without any scroll range).
#include "test_registry.h"
#include "helpers/paged_loader.h"
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>

namespace {
// A scripted reader: records what was asked, waits if told to, answers.
// Shared with the reads it starts, which may outlive the test function.
struct Script {
    std::function<PagedLoader::Page(const PagedLoader::Request &)> answer;
    int delayMs = 0;
    bool checksStale = true;  // a reader that does not look still has its page dropped
    QList<PagedLoader::Request> asked;
    int staleSeen = 0;
};

QCoro::Task<PagedLoader::Page> scriptedRead(std::shared_ptr<Script> script, const PagedLoader::Request &request) {
    const PagedLoader::Request req = request;
    script->asked.append(req);
    if (script->delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(script->delayMs));
    if (req.stale()) ++script->staleSeen;
    if (req.stale() && script->checksStale) {
        co_return PagedLoader::Page{};
    }
    co_return script->answer(req);
}

// n rows {"page": p, "row": i, "tag": tag}.
Json rowsOf(int page, int n, int tag = 0) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i) rows.push_back(Json{{"page", page}, {"row", i}, {"tag", tag}});
    return rows;
}

PagedLoader *numbered(const std::shared_ptr<Script> &s, QObject *parent = nullptr) {
    return PagedLoader::numbered(10, [s](const PagedLoader::Request &r) { return scriptedRead(s, r); }, parent);
}
PagedLoader *linked(const std::shared_ptr<Script> &s, QObject *parent = nullptr) {
    return PagedLoader::linked([s](const PagedLoader::Request &r) { return scriptedRead(s, r); }, parent);
}
}  // namespace

class PagedLoaderTest : public QObject {
    Q_OBJECT

private slots:
    // Pages of ten rows: a shorter page is the last; after it nothing is read.
    void numberedPages_data() {
        QTest::addColumn<QList<int>>("sizes");  // rows of page 1, 2, ...
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("rows");
        QTest::newRow("short last page") << QList<int>{10, 10, 5} << 3 << 25;
        QTest::newRow("full pages, then an empty one") << QList<int>{10, 10, 0} << 3 << 20;
        QTest::newRow("empty list") << QList<int>{0} << 1 << 0;
        QTest::newRow("one short page") << QList<int>{3} << 1 << 3;
    }
    void numberedPages() {
        QFETCH(QList<int>, sizes);
        QFETCH(int, reads);
        QFETCH(int, rows);
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.answer = [&](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, sizes.value(r.page - 1))); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        QSignalSpy end(loader.get(), &PagedLoader::endReached);
        loader->loadMore();
        QCOMPARE(s.asked.size(), 0);  // not started yet
        loader->reload();
        for (int i = 0; i < 10; ++i) loader->loadMore();  // more than there are pages
        QCOMPARE(s.asked.size(), reads);
        for (int i = 0; i < s.asked.size(); ++i) QCOMPARE(s.asked[i].page, i + 1);
        QCOMPARE(loader->count(), rows);
        QVERIFY(loader->atEnd());
        QCOMPARE(end.count(), 1);
        // A reload starts from page 1 again.
        loader->reload();
        QCOMPARE(s.asked.last().page, 1);
    }

    // Server pages that tell their end in "meta": the reply decides, not the
    // page's length (a page may hold fewer rows than asked and still have
    // more after it, or be full and be the last).
    void metaPages_data() {
        QTest::addColumn<QList<int>>("sizes");       // rows of page 1, 2, ...
        QTest::addColumn<QList<int>>("lastPages");   // meta "last_page" of each reply (-1: no meta)
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("rows");
        QTest::newRow("three pages") << QList<int>{10, 10, 4} << QList<int>{3, 3, 3} << 3 << 24;
        QTest::newRow("one full page, the last") << QList<int>{10} << QList<int>{1} << 1 << 10;
        QTest::newRow("short pages that have more") << QList<int>{7, 2, 10} << QList<int>{3, 3, 3} << 3 << 19;
        QTest::newRow("no meta: a short page is the last") << QList<int>{10, 3} << QList<int>{-1, -1} << 2 << 13;
    }
    void metaPages() {
        QFETCH(QList<int>, sizes);
        QFETCH(QList<int>, lastPages);
        QFETCH(int, reads);
        QFETCH(int, rows);
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.answer = [&](const PagedLoader::Request &r) {
            PagedLoader::Page page = PagedLoader::Page::of(rowsOf(r.page, sizes.value(r.page - 1)));
            const int last = lastPages.value(r.page - 1, -1);
            const Json meta = last < 0 ? Json(nullptr) : Json{{"current_page", r.page}, {"last_page", last}};
            page.more = PagedLoader::Page::moreByMeta(meta);
            return page;
        };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        QSignalSpy read(loader.get(), &PagedLoader::pageRead);
        loader->reload();
        for (int i = 0; i < 10; ++i) loader->loadMore();
        QCOMPARE(s.asked.size(), reads);
        QCOMPARE(read.count(), reads);
        QCOMPARE(loader->count(), rows);
        QVERIFY(loader->atEnd());
        QCOMPARE(PagedLoader::Page::moreByMeta(Json{{"current_page", 2}, {"last_page", "3"}}), std::nullopt);
    }

    // One read at a time: asking again while a page is read does nothing.
    void oneReadInFlight() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.delayMs = 40;
        s.answer = [](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, 10)); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        loader->reload();
        loader->loadMore();
        loader->scrolled(0, 0);
        loader->loadMore();
        QVERIFY(loader->isLoading());
        QCOMPARE(s.asked.size(), 1);
        QTRY_COMPARE(loader->count(), 10);
        QVERIFY(!loader->isLoading());
        loader->loadMore();
        QCOMPARE(s.asked.size(), 2);
        QCOMPARE(s.asked.last().page, 2);
        QTRY_COMPARE(loader->count(), 20);
    }

    // A view that asks for more while it hears of a reload or of a page's
    // end (a scroll range that shrank) starts no second read of the same
    // page: each page is asked for once and its rows come once.
    void viewAsksWhileItHears() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.delayMs = 20;
        s.answer = [](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, r.page == 1 ? 10 : 4)); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        PagedLoader *l = loader.get();
        connect(l, &PagedLoader::loadingChanged, l, [l] { l->scrolled(0, 0); });
        connect(l, &PagedLoader::cleared, l, [l] { l->loadMore(); });
        loader->reload();
        QTRY_VERIFY(loader->atEnd());  // page 2 was asked for by the view once page 1 had come
        QCOMPARE(loader->count(), 14);
        loader->reload();
        QTRY_VERIFY(loader->atEnd());
        QCOMPARE(loader->count(), 14);
        QList<int> pages;
        for (const PagedLoader::Request &r : s.asked) pages << r.page;
        QCOMPARE(pages, (QList<int>{1, 2, 1, 2}));
    }

    // A new filter while a page of the old one is read: the old page never
    // reaches the list, even when it completes after the new one.
    void reloadDropsEarlierPages() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.delayMs = 60;
        s.checksStale = false;  // the loader drops the page on its own
        s.answer = [](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, 10, r.generation)); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        QSignalSpy cleared(loader.get(), &PagedLoader::cleared);
        loader->reload();
        QCOMPARE(s.asked.size(), 1);
        QVERIFY(loader->isLoading());  // the old filter's page is on its way
        s.delayMs = 5;  // the new filter's page comes back first
        loader->reload();
        QCOMPARE(s.asked.size(), 2);
        QVERIFY(s.asked.first().stale());
        QVERIFY(!s.asked.last().stale());
        QTRY_COMPARE(loader->count(), 10);
        QTRY_COMPARE(s.staleSeen, 1);  // the old page has come back, and was handed over
        QCOMPARE(loader->count(), 10);
        for (const Json &row : loader->rows()) QCOMPARE(row["tag"].get<int>(), loader->generation());
        QCOMPARE(cleared.count(), 0);  // nothing was shown yet to clear
        // A reload with rows shown clears them first.
        loader->reload();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(loader->count(), 0);
    }

    // A failed read adds nothing and moves nothing on: the same page is asked again.
    void failedReadAsksAgain() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        bool fail = true;
        s.answer = [&](const PagedLoader::Request &r) {
            if (r.page == 2 && fail) return PagedLoader::Page::failed(QStringLiteral("database locked"));
            return PagedLoader::Page::of(rowsOf(r.page, 10));
        };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        QSignalSpy failed(loader.get(), &PagedLoader::failed);
        loader->reload();
        loader->loadMore();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QString("database locked"));
        QCOMPARE(loader->count(), 10);
        QCOMPARE(loader->nextPage(), 2);
        QVERIFY(!loader->isLoading());
        QVERIFY(!loader->atEnd());
        fail = false;
        loader->loadMore();
        QCOMPARE(s.asked.last().page, 2);
        QCOMPARE(loader->count(), 20);
    }

    // After a failed page, scrolling at the end (each notch of the wheel)
    // asks for nothing; retry() asks once.
    void failedPageWaitsForRetry() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.answer = [&](const PagedLoader::Request &r) {
            if (r.page == 2) return PagedLoader::Page::failed(QStringLiteral("server error"));
            return PagedLoader::Page::of(rowsOf(r.page, 10));
        };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        loader->reload();
        loader->scrolled(480, 480);
        QCOMPARE(s.asked.size(), 2);
        QVERIFY(loader->hasFailed());
        for (int notch = 0; notch < 30; ++notch) loader->scrolled(notch % 2 ? 480 : 456, 480);
        loader->scrolled(0, 0);
        QCOMPARE(s.asked.size(), 2);
        loader->retry();
        QCOMPARE(s.asked.size(), 3);
        QCOMPARE(s.asked.last().page, 2);
    }

    // Server lists: each page names the next; a null, empty or absent "next" ends the list.
    void linkedPages_data() {
        QTest::addColumn<QString>("lastNextJson");  // "next" of the last page, as JSON
        QTest::newRow("null") << "null";
        QTest::newRow("empty text") << "\"\"";
        QTest::newRow("not a text") << "3";
    }
    void linkedPages() {
        QFETCH(QString, lastNextJson);
        const Json lastNext = *parseJson(lastNextJson);
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.answer = [&](const PagedLoader::Request &r) {
            if (r.address.endsWith("page=1")) return PagedLoader::Page::of(rowsOf(1, 3), "http://server/sell?page=2");
            if (r.address.endsWith("page=2")) return PagedLoader::Page::of(rowsOf(2, 3), "http://server/sell?page=3");
            return PagedLoader::Page::of(rowsOf(3, 2), lastNext);
        };
        std::unique_ptr<PagedLoader> loader(linked(script));
        loader->reload(QStringLiteral("http://server/sell?page=1"));
        for (int i = 0; i < 6; ++i) loader->loadMore();
        QCOMPARE(s.asked.size(), 3);
        QCOMPARE(s.asked[1].address, QString("http://server/sell?page=2"));
        QCOMPARE(s.asked[2].address, QString("http://server/sell?page=3"));
        QCOMPARE(loader->count(), 8);
        QVERIFY(loader->atEnd());
        // A new filter is a new first address.
        loader->reload(QStringLiteral("http://server/sell?location_id=2&page=1"));
        QCOMPARE(s.asked.last().address, QString("http://server/sell?location_id=2&page=1"));
    }

    // A read that completes after close() or after the loader is gone (the
    // screen closed) touches nothing.
    void closedOrDeleted() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.delayMs = 30;
        s.answer = [](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, 10)); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        QSignalSpy appended(loader.get(), &PagedLoader::appended);
        loader->reload();
        loader->close();
        QTRY_COMPARE(s.staleSeen, 1);  // the read has come back, and was handed over
        QCOMPARE(appended.count(), 0);
        QCOMPARE(loader->count(), 0);
        loader->reload();
        loader->loadMore();
        QCOMPARE(s.asked.size(), 1);  // a closed list reads nothing more

        auto *owner = new QObject;
        PagedLoader *orphan = numbered(script, owner);
        orphan->reload();
        delete owner;  // the screen goes while its page is read
        QTRY_COMPARE(s.staleSeen, 2);
    }

    // At the end of the scroll range the next page is read; a view with no
    // range at all (ten rows in a tall window) reads it too.
    void scrollRule_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("reads");
        QTest::newRow("no scroll range") << 0 << 0 << true;
        QTest::newRow("at the end") << 480 << 480 << true;
        QTest::newRow("half way") << 240 << 480 << false;
        QTest::newRow("at the top") << 0 << 480 << false;
    }
    void scrollRule() {
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(bool, reads);
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.answer = [](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, 10)); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        loader->scrolled(value, maximum);
        QCOMPARE(s.asked.size(), 0);  // nothing before the list starts
        loader->reload();
        loader->scrolled(value, maximum);
        QCOMPARE(s.asked.size(), reads ? 2 : 1);
    }

    void removeAt() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.answer = [](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, 3)); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        QSignalSpy removed(loader.get(), &PagedLoader::removed);
        loader->reload();
        loader->removeAt(1);
        loader->removeAt(7);  // no such row
        QCOMPARE(removed.count(), 1);
        QCOMPARE(loader->count(), 2);
        QCOMPARE(loader->rowAt(1)["row"].get<int>(), 2);
    }

    // A reload tells its views before the rows go (clearing: the rows still
    // there) and as soon as they are gone (cleared), before any other word
    // of the reload (the loading that ends), so a view never finds rows
    // gone that it was not told of.
    void reloadTellsBeforeTheRowsGo() {
        auto script = std::make_shared<Script>();
        Script &s = *script;
        s.delayMs = 20;
        s.answer = [](const PagedLoader::Request &r) { return PagedLoader::Page::of(rowsOf(r.page, 10)); };
        std::unique_ptr<PagedLoader> loader(numbered(script));
        PagedLoader *l = loader.get();
        loader->reload();
        QTRY_COMPARE(loader->count(), 10);
        loader->loadMore();  // page 2 under way while the list is read again
        QVERIFY(loader->isLoading());
        QStringList heard;
        QObject listener;  // goes before what it writes to
        connect(l, &PagedLoader::clearing, &listener, [l, &heard] { heard << QString("clearing, %1 rows").arg(l->count()); });
        connect(l, &PagedLoader::cleared, &listener, [l, &heard] { heard << QString("cleared, %1 rows").arg(l->count()); });
        connect(l, &PagedLoader::loadingChanged, &listener, [&heard](bool loading) { heard << QString("loading %1").arg(loading); });
        loader->reload();
        QCOMPARE(heard, (QStringList{"clearing, 10 rows", "cleared, 0 rows", "loading 0", "loading 1"}));
        QTRY_COMPARE(loader->count(), 10);
    }
};

TILLVORO_TEST(PagedLoaderTest, "paged_loader")
#include "tst_paged_loader.moc"
