#include "ui/accessible_naming.h"
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {
const char *kButtonLike = "accessibleButton";
const char *kDialogLike = "accessibleDialog";
const char *kAutoName = "accessibleAutoName";  // the name this file gave, so a later one may replace it

// The name the widget would get from its own texts (empty: none to give).
QString ownName(QWidget *w) {
    if (auto *field = qobject_cast<QLineEdit *>(w)) return field->placeholderText();
    if (auto *box = qobject_cast<QComboBox *>(w)) return box->placeholderText();
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (!button->text().isEmpty()) return {};  // the text names it
        if (!button->toolTip().isEmpty()) return button->toolTip();
        auto *tool = qobject_cast<QToolButton *>(w);
        if (tool && tool->defaultAction() && !tool->defaultAction()->text().isEmpty()) return tool->defaultAction()->text();
        // An icon inside a field (a person, a lock, a magnifier) belongs to the field.
        if (auto *field = qobject_cast<QLineEdit *>(w->parentWidget()))
            return field->accessibleName().isEmpty() ? field->placeholderText() : field->accessibleName();
    }
    return {};
}

void name(QWidget *w) {
    const QString given = w->property(kAutoName).toString();
    if (!w->accessibleName().isEmpty() && w->accessibleName() != given) return;  // named by hand
    const QString text = ownName(w);
    if (text == w->accessibleName()) return;
    w->setAccessibleName(text);
    w->setProperty(kAutoName, text);
}

bool namedHere(QObject *o) {
    return qobject_cast<QLineEdit *>(o) || qobject_cast<QComboBox *>(o) || qobject_cast<QAbstractButton *>(o);
}

class Naming : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ToolTipChange:
        case QEvent::FocusIn:
            if (namedHere(watched)) name(static_cast<QWidget *>(watched));
            break;
        case QEvent::LanguageChange:
            // The widget's own handler sets its new texts first.
            if (namedHere(watched))
                QTimer::singleShot(0, watched, [w = QPointer<QWidget>(static_cast<QWidget *>(watched))] {
                    if (w) name(w);
                });
            break;
        default:
            break;
        }
        return false;
    }
};

// A widget that acts as a button, read as one.
class ButtonLike : public QAccessibleWidget {
public:
    explicit ButtonLike(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) return QAccessibleWidget::text(t);
        // Its shown texts, in order (a tile's title, a card's heading and figure).
        QStringList parts;
        for (QLabel *l : widget()->findChildren<QLabel *>())
            if (!l->text().trimmed().isEmpty() && l->isVisibleTo(widget())) parts << l->text().trimmed();
        return parts.join(QStringLiteral(", "));
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object) {
    auto *w = qobject_cast<QWidget *>(object);
    if (w && w->property(kButtonLike).toBool()) return new ButtonLike(w);
    if (w && w->property(kDialogLike).toBool()) return new QAccessibleWidget(w, QAccessible::Dialog);
    return nullptr;
}
}  // namespace

namespace AccessibleNaming {

void install() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    auto *naming = new Naming;
    naming->setParent(qApp);
    qApp->installEventFilter(naming);
    QAccessible::installFactory(factory);
}

void markAsButton(QWidget *widget) { widget->setProperty(kButtonLike, true); }

void markAsDialog(QWidget *widget) { widget->setProperty(kDialogLike, true); }

}  // namespace AccessibleNaming
