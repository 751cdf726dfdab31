#pragma once
// A later page of a server list that keeps failing: the list asks for it
// once as the user scrolls to the end, once more by itself after a pause
// (never in a loop, nor at each turn of the wheel at the end), and its
// LoadMoreRow then offers "Retry", which
// reads the page once the server answers again. Screen tests of every paged
// list call it with the list on screen and its first page shown.
#include "test_env.h"
#include "test_backend.h"
#include "screen_driver.h"
#include "helpers/paged_loader.h"
#include "ui/load_more_row.h"
#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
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
    // The pause before the one read made by itself, short for the check.
    constexpr int pauseMs = 200;
    PagedLoader::setRetryPauseMs(pauseMs);
    const auto pauseBack = qScopeGuard([] { PagedLoader::setRetryPauseMs(-1); });
    ScreenDriver::scrollToEnd(list.view);
    QTRY_COMPARE(laterPages(), 1);
    QTRY_COMPARE(laterPages(), 2);  // the one read by itself, after the pause
    QVERIFY(TestEnv::settle());
    // The view's own checks of its end (a layout, a resize) read nothing now.
    QWidget *window = list.view->window();
    const QSize size = window->size();
    window->resize(size + QSize(0, 40));
    QTRY_COMPARE(window->size(), size + QSize(0, 40));
    window->resize(size);
    QTRY_COMPARE(window->size(), size);
    QVERIFY(TestEnv::settle());
    // Nor does a pause passing again: only time shows that (the one timed
    // pause here, a few of the retry pauses).
    QTest::qWait(3 * pauseMs);
    QVERIFY(TestEnv::settle());
    // Nor the wheel: a hand that turns it at the end of the list, up a
    // little and down to the end again, notch after notch.
    QScrollBar *bar = list.view->verticalScrollBar();
    for (int turn = 0; turn < 5; ++turn) {
        ScreenDriver::wheel(list.view->viewport(), -2);
        ScreenDriver::wheel(list.view->viewport(), 6);
    }
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(TestEnv::settle());
    const int asked = laterPages();
    QVERIFY2(asked == 2, qPrintable(QStringLiteral("page 2 was asked for %1 times").arg(asked)));
    QPushButton *retry = list.row->retryButton();
    QTRY_VERIFY(retry->isVisible());
    QCOMPARE(retry->text(), QString("Retry"));
    QCOMPARE(list.shown(), list.firstRows);
    TestEnv::backend().clearOverrides();
    QVERIFY(ScreenDriver::click(retry));
    QTRY_COMPARE(list.shown(), list.rowsAfter);
    QCOMPARE(laterPages(), asked + 1);
}
