#pragma once
#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QAbstractButton;
class QShortcut;
class QWidget;
class OverlayDialog;

// The keys of a screen: a key that presses a button (its tooltip and
// accessible description name the key), and the list of a screen's keys
// shown on F1 ("keyboard_shortcuts").
namespace KeyHelp {

// One line of the list: the key as the keyboard names it, and what it does
// (already translated).
struct Entry {
    QString keys;
    QString action;
};

// Whether the keys of the screen `scope` may act now: not while a
// question, dialog or sheet is open over it (a modal dialog of the
// application, or a layer over its window such as the key list or a
// question's dimming). Every key of a screen asks this before it acts.
bool screenHasKeyboard(const QWidget *scope);
// A key of the screen: `action` runs when the key is pressed while the
// focus is anywhere inside `scope` and the screen has the keyboard.
QShortcut *shortcut(const QKeySequence &key, QWidget *scope, std::function<void()> action);
// The key presses the button (when it is enabled) as shortcut() says.
QShortcut *bind(QAbstractButton *button, const QKeySequence &key, QWidget *scope);
// "Cash (F9)": the text of a tooltip that names the key.
QString withKey(const QString &label, const QKeySequence &key);
// The key's name as shown ("F9", "Ctrl+F").
QString keyName(const QKeySequence &key);
// Sets the button's tooltip and accessible description to the label with its key.
void describe(QAbstractButton *button, const QString &label, const QKeySequence &key);

// The list over the window of `context` (Escape or "close" closes it).
OverlayDialog *show(QWidget *context, const QList<Entry> &entries);

}  // namespace KeyHelp
