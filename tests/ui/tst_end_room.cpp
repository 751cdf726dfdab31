// The room under the last card of the lists with a floating button: with the
// list scrolled to its end, the button covers neither the last contact
// card's "Add follow-up" nor the last purchase's total, in a window low
// enough that the cards fill it, left to right and right to left.
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "pages/contacts/contacts.h"
#include "pages/purchases/purchases_screen.h"
#include "states/contacts_state.h"
#include "ui/paged_list_view.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {
// A widget's rectangle in its window.
QRect inWindow(const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// The card widget that sits lowest in its list.
template <class Card>
Card *lowest(const QList<Card *> &cards) {
    Card *out = nullptr;
    for (Card *c : cards)
        if (!out || inWindow(c).bottom() > inWindow(out).bottom()) out = c;
    return out;
}
}  // namespace

class EndRoomTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(ScreenFixture::start()); }
    void cleanup() { ScreenFixture::finish(); }

    void lastCardUncovered_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("rightToLeft");
        for (const bool rtl : {false, true}) {
            QTest::addRow("leads %s", rtl ? "rtl" : "ltr") << "/leads" << rtl;
            QTest::addRow("purchases %s", rtl ? "rtl" : "ltr") << "/purchases" << rtl;
        }
    }
    void lastCardUncovered() {
        QFETCH(QString, route);
        QFETCH(bool, rightToLeft);
        if (rightToLeft) QApplication::setLayoutDirection(Qt::RightToLeft);
        ScreenDriver d(QSize(900, 420));
        QVERIFY(d.open(route));
        QWidget *target = nullptr;
        QWidget *button = nullptr;
        QWidget *viewport = nullptr;
        if (route == QLatin1String("/leads")) {
            auto *c = d.page<Contacts>();
            QVERIFY(c);
            PagedListView *list = c->list(0);
            PagedLoader *loader = c->state()->list(0);
            // Every page read (23 leads, ten a page), then at the end.
            QTRY_VERIFY_WITH_TIMEOUT(loader->readsStarted() > 0 && !loader->isLoading(), 5000);
            for (int i = 0; i < 5 && !loader->atEnd(); ++i) {
                ScreenDriver::scrollToEnd(list);
                QTRY_VERIFY_WITH_TIMEOUT(!loader->isLoading(), 5000);
            }
            QVERIFY(loader->atEnd());
            QTRY_COMPARE(c->cards(0).size(), 23);
            // The view lays the last cards out after they arrive, so its end
            // can move down once more after the first scroll to it.
            QScrollBar *bar = list->verticalScrollBar();
            QTRY_VERIFY_WITH_TIMEOUT((ScreenDriver::scrollToEnd(list), bar->value() == bar->maximum()), 5000);
            QVERIFY(list->verticalScrollBar()->maximum() > 0);  // the cards fill more than the window
            ContactCard *last = lowest(c->cards(0));
            QVERIFY(last);
            target = last->addFollowUpButton();
            button = c->addCustomerButton();
            viewport = list->viewport();
        } else {
            auto *p = d.page<PurchasesScreen>();
            QVERIFY(p);
            QTRY_COMPARE(p->shownPage(), QString("list"));
            QTRY_COMPARE(p->cards().size(), 3);
            auto *scroll = p->findChild<QScrollArea *>(QStringLiteral("purchaseList"));
            QVERIFY(scroll);
            QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);  // the cards fill more than the window
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            PurchaseWidget *last = lowest(p->cards());
            QVERIFY(last);
            target = last->total();
            button = p->addButton();
            viewport = scroll->viewport();
        }
        QApplication::processEvents();
        QVERIFY(button->isVisible());
        QVERIFY(target->isVisible());
        const QRect shown = inWindow(target);
        QVERIFY2(inWindow(viewport).contains(shown), "the last card's part is not wholly shown at the end");
        QVERIFY2(!inWindow(button).intersects(shown),
                 qPrintable(QStringLiteral("the floating button %1 covers %2")
                                .arg(QString("%1,%2 %3x%4").arg(inWindow(button).x()).arg(inWindow(button).y())
                                         .arg(button->width()).arg(button->height()),
                                     QString("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width())
                                         .arg(shown.height()))));
    }
};

TILLVORO_TEST(EndRoomTest, "end_room")
#include "tst_end_room.moc"
