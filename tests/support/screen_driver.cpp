#include "screen_driver.h"
#include <QApplication>
#include <QDir>
#include <QImage>
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "pages/routes.h"
#include "states/pos_screen_state.h"
#include "ui/custom_snackbar.h"
#include "ui/image_cache.h"
#include "ui/message_bar.h"
#include "ui/paged_list_view.h"
#include "ui/flip_card.h"
#include "ui/toast.h"
#include "ui/unsettled_write_choice.h"
#include <QAbstractAnimation>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

ScreenDriver::ScreenDriver(const QSize &size) : nav_(std::make_unique<Navigator>()) {
    // A drop-down ignores the release of the click that opened it for a
    // double-click interval; keep that short so a test clicks through quickly.
    QApplication::setDoubleClickInterval(60);
    nav_->setRoutes(Routes::generateRoute());
    // A write no lookup can settle asks the user, as in the program.
    UnsettledWriteChoice::install();
    nav_->resize(size);
    nav_->show();
    if (!QTest::qWaitForWindowExposed(nav_.get())) qWarning("the test window was not exposed");
}

ScreenDriver::~ScreenDriver() {
    // Questions left open go with the window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
    nav_.reset();
    QCoreApplication::processEvents();
}

QWidget *ScreenDriver::window() const { return nav_.get(); }

void ScreenDriver::resize(const QSize &size) {
    nav_->resize(size);
    // The window has its new size, and the layouts it asked for have run.
    if (!QTest::qWaitFor([&] { return nav_->size() == size; }, 2000)) qWarning("the test window kept its size");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

bool ScreenDriver::open(const QString &route, const RouteArgument &argument) {
    if (!nav_->pushNamed(route, argument)) return false;
    QCoreApplication::processEvents();
    return true;
}

PosScreen *ScreenDriver::openPos() {
    nav_->pushPage(new PosScreen);
    QCoreApplication::processEvents();
    return page<PosScreen>();
}

bool ScreenDriver::pickBranch(PosScreen *pos, const QString &name) {
    if (!choose(pos->branchSelector()->choice(), name)) return false;
    return QTest::qWaitFor([&] { return pos->gridState()->rows().size() >= 3 && !pos->gridState()->isLoading(); }, 5000);
}

bool ScreenDriver::tapTile(PosScreen *pos, int tile) { return clickRow(pos->productGrid()->productView(), tile); }

bool ScreenDriver::pickCustomer(PosScreen *pos, const QString &typed) {
    CustomerSelector *selector = pos->customerSelector();
    QLineEdit *field = selector->searchField();
    if (!field->isEnabled()) return false;
    clearField(field);
    QTest::keyClicks(field, typed);
    if (!QTest::qWaitFor([&] { return selector->suggestions()->isVisible() && selector->suggestions()->count() > 0; }, 3000))
        return false;
    const QString wanted = selector->suggestions()->item(0)->text().section(QLatin1Char('\n'), 0, 0);
    QTest::keyClick(field, Qt::Key_Return);
    return jsonText(pos->state()->selectedCustomer(), "name") == wanted;
}

bool ScreenDriver::click(QWidget *widget) {
    if (!widget || !widget->isVisible() || !widget->isEnabled()) return false;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    return true;
}

bool ScreenDriver::clickRow(QAbstractItemView *view, int row) {
    if (!view || !view->isVisible()) return false;
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid()) return false;
    view->scrollTo(index);
    QCoreApplication::processEvents();
    const QRect r = view->visualRect(index);
    if (!r.isValid()) return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    return true;
}

void ScreenDriver::type(QWidget *field, const QString &text) {
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, text);
}

QWidget *ScreenDriver::keyboardTarget() {
    // A modal question on top has the keyboard, as the desktop gives it to
    // the newest window (the offscreen platform activates no window itself).
    QWidget *focused = QApplication::focusWidget();
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !QApplication::activePopupWidget() && (!focused || !modal->isAncestorOf(focused)))
        focused = modal->focusWidget() ? modal->focusWidget() : modal;
    // A question closed: the desktop gives the keyboard back to the window below.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (!focused && top->isVisible() && top->windowType() == Qt::Window) focused = top->focusWidget();
    return focused;
}

bool ScreenDriver::key(int key, Qt::KeyboardModifiers modifiers) {
    QWidget *focused = keyboardTarget();
    if (!focused) return false;
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    return true;
}

bool ScreenDriver::typeKeys(const QString &text) {
    QWidget *focused = keyboardTarget();
    if (!focused) return false;
    QTest::keyClicks(focused, text);
    return true;
}

void ScreenDriver::clearField(QLineEdit *field) {
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
}

void ScreenDriver::press(QWidget *widget, int key) { QTest::keyClick(widget, Qt::Key(key)); }

bool ScreenDriver::choose(QComboBox *box, const QString &text) {
    // The entry as read: a right-to-left screen wraps names in isolates
    // (U+2066 to U+2069), which are not seen.
    int index = -1;
    for (int i = 0; i < box->count() && index < 0; ++i) {
        QString shown = box->itemText(i);
        shown.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
        if (shown == text) index = i;
    }
    if (index < 0 || !click(box)) return false;
    QAbstractItemView *list = box->view();
    if (!QTest::qWaitFor([&] { return list->isVisible(); }, 2000)) return false;
    // Walk the open list with the arrow keys to the entry and press Enter
    // (a click into a list that is still sliding open can be lost), once
    // the list's window is on screen.
    if (!QTest::qWaitForWindowExposed(list->window())) return false;
    const QModelIndex target = list->model()->index(index, box->modelColumn(), list->rootIndex());
    for (int guard = 0; list->currentIndex() != target && guard < 2 * box->count() + 2; ++guard)
        QTest::keyClick(list, list->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
    if (list->currentIndex() != target) return false;
    QTest::keyClick(list, Qt::Key_Return);
    return QTest::qWaitFor([&] { return !list->isVisible(); }, 2000);
}

void ScreenDriver::scrollToEnd(QAbstractItemView *view) {
    QScrollBar *bar = view->verticalScrollBar();
    // As a hand on the wheel: from a little above the end down to it.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum()) bar->setValue(bar->maximum() - 1);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
}

void ScreenDriver::wheel(QWidget *widget, int notches) {
    const QPoint at = widget->rect().center();
    const QPoint step(0, notches > 0 ? -120 : 120);
    for (int i = 0; i < qAbs(notches); ++i) {
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), step, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        QCoreApplication::processEvents();
    }
}

QDialog *ScreenDriver::waitForDialog(int timeoutMs) {
    QDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

bool ScreenDriver::answer(const QString &buttonName) {
    QDialog *dialog = waitForDialog();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog)) return false;
    QPointer<QDialog> open(dialog);
    if (!click(dialog->findChild<QPushButton *>(buttonName))) return false;
    return QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000);
}

QString ScreenDriver::toast() { return Toast::current() ? Toast::current()->text() : QString(); }

MessageBar *ScreenDriver::messageBar() {
    for (QWidget *window : QApplication::topLevelWidgets())
        for (MessageBar *bar : window->findChildren<MessageBar *>())
            if (bar->isVisible()) return bar;
    return nullptr;
}

QString ScreenDriver::messageBarText() {
    MessageBar *bar = messageBar();
    return bar ? bar->text() : QString();
}

namespace {
// An animation that ends by itself (not a spinner's endless turn) running
// on something shown: the widget it belongs to, or its nearest widget
// ancestor (an effect's, a delegate's), is visible.
bool endingAnimationShown(const QAbstractAnimation *animation) {
    if (animation->state() != QAbstractAnimation::Running || animation->loopCount() < 0) return false;
    for (const QObject *o = animation->parent(); o; o = o->parent())
        if (const auto *w = qobject_cast<const QWidget *>(o)) return w->isVisible();
    return true;
}
}  // namespace

bool ScreenDriver::waitUntilStill(QWidget *window, int timeoutMs) {
    // What the last step queued (layouts that place a scroll area's page) is done first.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    return QTest::qWaitFor(
        [window] {
            for (FlipCard *card : window->findChildren<FlipCard *>())
                if (card->isVisible() && card->isTurning()) return false;
            for (AnimatedSnackbar *notice : window->findChildren<AnimatedSnackbar *>())
                if (notice->isVisible() && (notice->isDismissing() || notice->slide() != 0.0)) return false;
            for (const QAbstractAnimation *animation : window->findChildren<QAbstractAnimation *>())
                if (endingAnimationShown(animation)) return false;
            return true;
        },
        timeoutMs);
}

bool ScreenDriver::waitUntilClear(QWidget *window, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    const bool clear = QTest::qWaitFor(
        [] { return CustomSnackbarManager::snackbars().isEmpty() && ImageCache::instance().loadingCount() == 0; },
        timeoutMs);
    return clear && waitUntilStill(window, qMax(1, timeoutMs - int(waited.elapsed())));
}

bool ScreenDriver::screenshot(QWidget *widget, const QString &name) {
    const QImage image = widget->grab().toImage();
    if (image.isNull()) return false;
    const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return true;
    QDir().mkpath(dir);
    return image.save(dir + "/" + name + ".png");
}

bool ScreenDriver::shoot(const QString &name) const {
    QWidget *w = window();
    // Unlike waitUntilClear, a notice on the screen stays in the picture.
    const bool loaded = QTest::qWaitFor([] { return ImageCache::instance().loadingCount() == 0; }, 10000);
    return loaded && waitUntilStill(w) && screenshot(w, name);
}

void ScreenDriver::languageRows() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}
