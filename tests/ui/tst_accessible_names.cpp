// Every screen as a screen reader reads it: each route of the real route
// table (and the POS screen, which is a page of its own) is opened with the
// test back end's data, and its accessibility tree is walked from the page
// down (widgets and the items of lists, tables and tab bars alike). Every
// control a user can press, type into, pick or move to that is shown must
// have a name; the test names the unnamed ones with their role and path.
#include "app_fixture.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "pages/pos/cart_summary.h"
#include "pages/pos/pos_screen.h"
#include "states/pos_screen_state.h"
#include "pages/routes.h"
#include "ui/navigator.h"
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QTest>

namespace {
// The roles of what a user presses, types into, picks or moves to.
bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface *iface) {
    QObject *o = iface->object();
    QString where = QStringLiteral("item");
    if (o) where = QString::fromLatin1(o->metaObject()->className()) + "/" + o->objectName();
    else if (QAccessibleTableCellInterface *cell = iface->tableCellInterface())
        where = QStringLiteral("cell %1,%2").arg(cell->rowIndex()).arg(cell->columnIndex());
    return where + " (role " + QString::number(int(iface->role())) + ")";
}

// The unnamed controls under an interface, each with the way down to it.
void walk(QAccessibleInterface *iface, const QString &path, QStringList &unnamed, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 40) return;
    const QAccessible::State state = iface->state();
    if (state.invisible || state.offscreen) return;
    const QString here = path.isEmpty() ? describe(iface) : path + " > " + describe(iface);
    // What Tab reaches is a control too, whatever its role (a tile, a card).
    auto *widget = qobject_cast<QWidget *>(iface->object());
    const bool reached = widget && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() &&
                         !qobject_cast<QAbstractScrollArea *>(widget);
    // Qt's calendar draws the corner above its week numbers as a cell of its own, empty.
    QAccessibleTableCellInterface *cell = iface->tableCellInterface();
    const bool calendarCorner = cell && cell->rowIndex() == 0 && cell->columnIndex() == 0 && cell->table() &&
                                cell->table()->object() &&
                                cell->table()->object()->objectName() == QLatin1String("qt_calendar_calendarview");
    if ((interactive(iface->role()) || reached) && !state.disabled && !calendarCorner &&
        iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << here;
    const int count = iface->childCount();
    for (int i = 0; i < count && i < 200; ++i) walk(iface->child(i), here, unnamed, depth + 1);
}

QStringList unnamedIn(QWidget *root) {
    QStringList unnamed;
    walk(QAccessible::queryAccessibleInterface(root), {}, unnamed);
    return unnamed;
}
}  // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;

private slots:
    void init() { QVERIFY(appfixture::start(app_, ScreenFixture::UserAndCatalogue)); }
    void cleanup() { QVERIFY(appfixture::finish(app_)); }

    // Each route as it opens; the POS screen without a branch, with a sale
    // under way, and with its questions and lists open; the main layout
    // with its drawer open.
    void everyScreenNamed_data() {
        QTest::addColumn<QString>("route");  // "": the POS screen
        QTest::addColumn<QString>("then");   // what is opened over it
        for (const QString &name : Routes::names()) QTest::newRow(qPrintable(name)) << name << "";
        QTest::newRow("/layout drawer") << "/layout" << "menuButton";
        QTest::newRow("POS") << "" << "";
        QTest::newRow("POS with a sale") << "" << "sale";
        QTest::newRow("POS add customer") << "" << "addCustomerButton";
        QTest::newRow("POS date") << "" << "dateButton";
        QTest::newRow("POS keys") << "" << "keyHelpButton";
    }
    void everyScreenNamed() {
        QFETCH(QString, route);
        QFETCH(QString, then);
        Navigator *nav = app_.root->navigator();
        QVERIFY(TestEnv::settle());  // the splash's own start settles
        if (route.isEmpty()) {
            auto *pos = new PosScreen;
            nav->pushPage(pos);
            // With a branch: the tiles, and three lines in the cart.
            if (!then.isEmpty()) {
                QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
                for (int i : {0, 1, 2}) QVERIFY(ScreenDriver::tapTile(pos, i));
                QTRY_COMPARE(pos->state()->cart()->count(), 3);
            }
        } else {
            QVERIFY(nav->pushNamed(route));
        }
        QWidget *page = nav->currentPage();
        QVERIFY(page);
        QVERIFY(TestEnv::settle());
        if (!then.isEmpty() && then != QLatin1String("sale")) {
            QVERIFY(ScreenDriver::click(page->findChild<QWidget *>(then)));
            QVERIFY(TestEnv::settle());
            QVERIFY(ScreenDriver::waitUntilStill(app_.root->window()));
        }
        // The window and whatever shows over it (a question, a picker).
        QStringList unnamed;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible()) unnamed << unnamedIn(top);
        for (const QString &u : unnamed) qInfo().noquote() << "unnamed:" << u;
        QVERIFY2(unnamed.isEmpty(), qPrintable(QString::number(unnamed.size()) + " unnamed:\n" + unnamed.join('\n')));
        // Questions close with the screen.
        if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
    }

    // The controls a user meets first, named by their label or by what they
    // do, with the role of what they are: the sign-in's fields and its
    // password toggle, a dashboard tile, the counter's keys and fields.
    void namedAsTheyAct_data() {
        QTest::addColumn<QString>("route");  // "": the POS screen with a branch and a line
        QTest::addColumn<QString>("control");  // object name, or the object name of a field's action
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("label");  // a drop-down's name is its value; its label is a relation
        const int button = QAccessible::Button, field = QAccessible::EditableText, box = QAccessible::ComboBox;
        QTest::newRow("user name") << "/login" << "usernameField" << "User name" << field << "";
        QTest::newRow("password") << "/login" << "passwordField" << "Password" << field << "";
        QTest::newRow("password toggle") << "/login" << "passwordEye" << "Show password" << button << "";
        QTest::newRow("login") << "/login" << "loginButton" << "Login" << button << "";
        QTest::newRow("tile") << "/layout" << "menuItem_pos" << "POS" << button << "";
        QTest::newRow("menu") << "/layout" << "menuButton" << "Menu" << button << "";
        QTest::newRow("back") << "/products" << "backButton" << "Back" << button << "";
        QTest::newRow("cash") << "" << "cashButton" << "Cash" << button << "";
        QTest::newRow("full screen") << "" << "fullScreenButton" << "Full screen (F11)" << button << "";
        QTest::newRow("keys") << "" << "keyHelpButton" << "Keyboard shortcuts (F1)" << button << "";
        QTest::newRow("search") << "" << "posProductSearch" << "Search products" << field << "";
        QTest::newRow("one more") << "" << "linePlus" << "One more" << button << "";
        QTest::newRow("quantity") << "" << "lineQuantity" << "Quantity" << field << "";
        QTest::newRow("tax") << "" << "taxChoice" << "No tax" << box << "Tax";
        QTest::newRow("discount") << "" << "discountField" << "Discount" << field << "";
    }
    void namedAsTheyAct() {
        QFETCH(QString, route);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, label);
        Navigator *nav = app_.root->navigator();
        QVERIFY(TestEnv::settle());
        if (route.isEmpty()) {
            auto *pos = new PosScreen;
            nav->pushPage(pos);
            QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
            QVERIFY(ScreenDriver::tapTile(pos, 0));
            QTRY_COMPARE(pos->cartSummary()->lineCards().size(), qsizetype(1));
        } else {
            QVERIFY(nav->pushNamed(route));
        }
        QVERIFY(TestEnv::settle());
        QWidget *found = nullptr;
        for (QWidget *w : nav->currentPage()->findChildren<QWidget *>()) {
            auto *tool = qobject_cast<QToolButton *>(w);
            if (w->isVisible() && (w->objectName() == control || (tool && tool->defaultAction() &&
                                                                   tool->defaultAction()->objectName() == control)))
                found = w;
        }
        QVERIFY2(found, qPrintable(control));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(found);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(int(iface->role()), role);
        if (!label.isEmpty()) {
            const auto labels = iface->relations(QAccessible::Label);
            QCOMPARE(labels.size(), qsizetype(1));
            QCOMPARE(labels[0].first->text(QAccessible::Name), label);
        }
    }
};

TILLVORO_TEST(AccessibleNamesTest, "accessible_names")
#include "tst_accessible_names.moc"
