#pragma once

class QWidget;

// What a screen reader is told of the screens' controls, in one place for
// all of them:
// - a button that shows only an icon is named by its tooltip (and renamed
//   when the tooltip changes);
// - a field without a name of its own is named by its hint, and an icon in
//   a field by its action's text, else by the field;
// - a drop-down without a name of its own is named by its hint;
// - a widget marked as a button (a tile, a card) is read as a push button
//   named by its own texts, with a press action.
// A name set by hand (setAccessibleName) is never replaced.
namespace AccessibleNaming {

// Once per process; every Navigator calls it.
void install();
// The widget acts as a button: Enter (or Space) on it does what a click does.
void markAsButton(QWidget *widget);
// The widget is a dialog drawn inside the window (a card over a dimmed
// layer): read as a dialog, named by its accessible name (its title).
void markAsDialog(QWidget *widget);

}  // namespace AccessibleNaming
