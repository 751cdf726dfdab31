#pragma once
// A list keeps the reader's place: with the list scrolled half way down, a
// later page added under the rows, and a reload of the list (what the user
// does to read it again), leave the card at the top of the view where it was
// (the same card, at the same height in the view, as tall as before) and
// show each card once. Screen tests of every list of cards call it with the
// list on screen; the cards are widgets with a text() of all they show.
#include "helpers/paged_loader.h"
#include "screen_driver.h"
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <functional>

template <class Card>
struct KeptPlace {
    QAbstractScrollArea *view = nullptr;
    std::function<QList<Card *>()> cards;  // the cards, top to bottom
    // The list's loader, when it is read page by page (null: a list read whole).
    PagedLoader *loader = nullptr;
    std::function<void()> reload;          // what the user does to read the list again
    // A list read whole: true once the reload asked for has been shown.
    std::function<bool()> reloaded;
    int firstRows = 10;                    // shown first (and after the reload)
    int rowsAfter = 0;                     // shown once the later page came (0: no later page)
};

namespace keptplace {
// The card at the top of the view: its place in the list, its text, where it
// stands in the view and how tall it is.
struct Top {
    int row = -1;
    QString text;
    int y = 0;
    int height = 0;
};

template <class Card>
Top topCard(QAbstractScrollArea *view, const QList<Card *> &cards) {
    QWidget *port = view->viewport();
    for (int i = 0; i < cards.size(); ++i) {
        const int y = cards[i]->mapTo(port, QPoint(0, 0)).y();
        if (cards[i]->isVisible() && y + cards[i]->height() > 4) return {i, cards[i]->text(), y, cards[i]->height()};
    }
    return {};
}

inline bool operator==(const Top &a, const Top &b) {
    return a.row == b.row && a.text == b.text && a.y == b.y && a.height == b.height;
}

inline char *toString(const Top &t) {
    return QTest::toString(QStringLiteral("card %1 at y %2, %3 px tall: %4").arg(t.row).arg(t.y).arg(t.height).arg(t.text.section('\n', 0, 1)));
}
}  // namespace keptplace

template <class Card>
void checkPlaceKept(const KeptPlace<Card> &list) {
    using keptplace::topCard;
    QVERIFY(list.view && list.cards && list.reload);
    QScrollBar *bar = list.view->verticalScrollBar();
    auto settled = [&list] { return !list.loader || (list.loader->readsStarted() > 0 && !list.loader->isLoading()); };
    QTRY_COMPARE(list.cards().size(), list.firstRows);
    QTRY_VERIFY(settled());
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const int value = bar->value();
    const keptplace::Top top = topCard(list.view, list.cards());
    QVERIFY(top.row > 0);
    if (list.rowsAfter > 0) {
        auto *items = qobject_cast<QAbstractItemView *>(list.view);
        QVERIFY(items);
        ScreenDriver::scrollToEnd(items);
        QTRY_COMPARE(list.cards().size(), list.rowsAfter);
        QTRY_VERIFY(settled());
        bar->setValue(value);  // back where the reader was
        QCoreApplication::processEvents();
        QCOMPARE(topCard(list.view, list.cards()), top);
    }
    // read again: its first rows, none twice, the same card at the top
    const int generation = list.loader ? list.loader->generation() : 0;
    list.reload();
    if (list.loader)
        QTRY_VERIFY(list.loader->generation() > generation && settled());
    else
        QTRY_VERIFY(list.reloaded());
    QTRY_COMPARE(list.cards().size(), list.firstRows);
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), value);
    QCOMPARE(topCard(list.view, list.cards()), top);
    QSet<QString> seen;
    for (Card *card : list.cards()) seen.insert(card->text());
    QCOMPARE(seen.size(), list.firstRows);
}
