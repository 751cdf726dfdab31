#pragma once
// Drives the real screens the way a cashier does: a window with the
// application's navigator and route table, mouse clicks on what is shown,
// typed text and keys, choices picked from drop-downs, questions answered by
// their buttons, and the messages shown read back. Screen tests make one per
// test (after TestEnv::reset and a sign-in), push a route and go on from there.
#include "ui/navigator.h"
#include <QSize>
#include <QString>
#include <memory>

class MessageBar;

class QAbstractItemView;
class QComboBox;
class QDialog;
class QLineEdit;
class PosScreen;
class QPushButton;
class QWidget;

class ScreenDriver {
public:
    explicit ScreenDriver(const QSize &size = {1280, 800});
    ~ScreenDriver();
    ScreenDriver(const ScreenDriver &) = delete;
    ScreenDriver &operator=(const ScreenDriver &) = delete;

    Navigator *navigator() const { return nav_.get(); }
    QWidget *window() const;
    void resize(const QSize &size);

    // Opens a route as the first page (false when it is no route).
    bool open(const QString &route, const RouteArgument &argument = {});
    // The page on top, as T (null when it is another kind).
    template <class T>
    T *page() const { return qobject_cast<T *>(nav_->currentPage()); }
    QString route() const { return nav_->currentRouteName(); }

    // A left click in the middle of a widget (it must be visible and enabled).
    static bool click(QWidget *widget);
    // Clicks a row of a list or grid (scrolled into view first).
    static bool clickRow(QAbstractItemView *view, int row);
    // Focuses a field and types into it (the text already there stays).
    static void type(QWidget *field, const QString &text);
    // Empties a line edit as a user would (select all, delete).
    static void clearField(QLineEdit *field);
    static void press(QWidget *widget, int key);
    // The keyboard alone: the key, or the text, goes to whatever has the
    // focus now (the list of an open drop-down included); false when
    // nothing has it.
    static bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static bool typeKeys(const QString &text);
    // Where a key goes now: the focused widget, that of a modal question on
    // top, or, once a question closed, that of the window below.
    static QWidget *keyboardTarget();
    // Opens a drop-down with the mouse and picks the entry that reads that
    // text (the isolates of a right-to-left screen left out).
    static bool choose(QComboBox *box, const QString &text);
    // Scrolls a list one screen further down (as the wheel or the scroll bar would).
    static void scrollToEnd(QAbstractItemView *view);
    // Turns the mouse wheel over a widget (a scrolled view's viewport, a
    // drop-down) by that many notches: positive down, negative up.
    static void wheel(QWidget *widget, int notches);

    // The shown dialog (a modal question, the scan dialog), waited for.
    static QDialog *waitForDialog(int timeoutMs = 3000);
    // Clicks the button of that object name in the shown dialog.
    static bool answer(const QString &buttonName);
    // The text of the toast on screen ("" when none).
    static QString toast();
    // The message bar shown on a window (null when none), and its text ("" when none).
    static MessageBar *messageBar();
    static QString messageBarText();
    // Waits until nothing on the window moves any more (no card turning, no
    // notice sliding, no animation that ends by itself running on a shown
    // widget: a drawer sliding, a body fading in), for a picture; false when
    // something still moves. Endless turns (spinners) do not count.
    static bool waitUntilStill(QWidget *window, int timeoutMs = 2000);
    // Waits until no notice shows and no picture is still loading, then
    // until nothing moves: the screen as it stays, for a picture; false
    // when that does not come in time (a notice shows for 3 s).
    static bool waitUntilClear(QWidget *window, int timeoutMs = 10000);
    // A picture of the widget as <name>.png in $TILLVORO_SCREENSHOT_DIR (only
    // the grab when it is not set); false when nothing could be grabbed or saved.
    static bool screenshot(QWidget *widget, const QString &name);
    // The window's picture as screenshot() saves it, once its pictures are
    // loaded and nothing on it moves (a notice may show).
    bool shoot(const QString &name) const;

    // The POS screen as the first page.
    PosScreen *openPos();
    // Picks a branch on the POS screen and waits for its first tiles.
    static bool pickBranch(PosScreen *pos, const QString &name);
    // Taps a product tile of the POS screen's grid.
    static bool tapTile(PosScreen *pos, int tile);
    // Types into the POS screen's customer search and picks the first
    // customer it suggests (Enter); true once the sale is that customer's.
    static bool pickCustomer(PosScreen *pos, const QString &typed);

    // The rows "en" and "ar" of a column "language" (a _data function's
    // table), for pictures in both directions.
    static void languageRows();

private:
    std::unique_ptr<Navigator> nav_;
};
