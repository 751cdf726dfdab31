#pragma once
// A later page of a server list that keeps failing: the list asks for it
// once as the user scrolls to the end, at most once more by itself within
// 10 s (never in a loop), and its LoadMoreRow then offers "Retry", which
// reads the page once the server answers again. Screen tests of every paged
// list call it with the list on screen and its first page shown.
#include "test_env.h"
#include "test_backend.h"
#include "screen_driver.h"
#include "ui/load_more_row.h"
#include <QAbstractItemView>
#include <QPushButton>
#include <QTest>
#include <functional>

struct FailingLaterPage {
    QString path;                 // the list's path at the back end ("/connector/api/crm/leads")
    QAbstractItemView *view = nullptr;
    LoadMoreRow *row = nullptr;
    std::function<int()> shown;   // the rows on screen
    int firstRows = 10;           // shown before the later page
    int rowsAfter = 20;           // shown once the later page came
};

inline void checkFailingLaterPage(const FailingLaterPage &list) {
    QVERIFY(list.view && list.row);
    QTRY_COMPARE(list.shown(), list.firstRows);
    backend::Override failing;
    failing.status = 500;
    failing.body = backend::Override::Body::Json;
    failing.json = Json{{"message", "Server Error"}};
    TestEnv::backend().setOverride("GET", list.path + "?page=2", failing);
    const QString path = list.path;
    auto laterPages = [path] {
        int n = 0;
        for (const backend::Request &r : TestEnv::backend().requests("GET", path)) n += r.queryItems.queryItemValue("page") == "2";
        return n;
    };
    ScreenDriver::scrollToEnd(list.view);
    QTRY_COMPARE(laterPages(), 1);
    // What a loop would do is only seen over time: the count after 10 s.
    QTest::qWait(10000);
    const int asked = laterPages();
    QVERIFY2(asked <= 2, qPrintable(QStringLiteral("page 2 was asked for %1 times in 10 s").arg(asked)));
    QPushButton *retry = list.row->retryButton();
    QTRY_VERIFY(retry->isVisible());
    QCOMPARE(retry->text(), QString("Retry"));
    QCOMPARE(list.shown(), list.firstRows);
    TestEnv::backend().clearOverrides();
    QVERIFY(ScreenDriver::click(retry));
    QTRY_COMPARE(list.shown(), list.rowsAfter);
    QCOMPARE(laterPages(), asked + 1);
}
