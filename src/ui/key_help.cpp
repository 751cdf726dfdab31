/*
 * Keys of a screen and the list that shows them. shortcut() makes a QShortcut that fires only
 * while the focus is inside the scope, and it asks screenHasKeyboard() at each press, so a modal
 * dialog or a visible ScrimOverlay outside the scope swallows the key. bind() turns the key into a
 * button click, describe() names the key beside a label, and show() lists the Entry rows in an
 * OverlayDialog.
 */
#include "ui/key_help.h"
#include "locale/my_localizations.h"
#include "ui/app_theme.h"
#include "ui/overlay_dialog.h"
#include "ui/scrim_overlay.h"
#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace KeyHelp {

bool screenHasKeyboard(const QWidget *scope) {
    if (!scope) return false;
    // A modal dialog anywhere (a question, the print or save dialog): the
    // desktop may leave the keyboard on the window below it, but the keys
    // of that window wait for the answer.
    if (QApplication::activeModalWidget()) return false;
    // A layer over the window (a sheet, the dimming of a question) that the
    // screen is not part of.
    const QWidget *window = scope->window();
    // Only layers of the scope's own top-level window count. A layer that contains the scope, such
    // as a sheet with its own bound keys, leaves those keys working.
    for (const ScrimOverlay *layer : window->findChildren<ScrimOverlay *>())
        if (layer->isVisible() && !layer->isAncestorOf(scope)) return false;
    return true;
}

QShortcut *shortcut(const QKeySequence &key, QWidget *scope, std::function<void()> action) {
    auto *made = new QShortcut(key, scope);
    made->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(made, &QShortcut::activated, scope, [scope, action = std::move(action)] {
        // The check runs at each press, not when the shortcut is made, so a dialog opened later
        // still blocks the key.
        if (screenHasKeyboard(scope)) action();
    });
    return made;
}

QShortcut *bind(QAbstractButton *button, const QKeySequence &key, QWidget *scope) {
    return shortcut(key, scope, [button = QPointer<QAbstractButton>(button)] {
        // The QPointer reads null once the button is deleted, so the key then does nothing. A
        // disabled button, or one hidden inside its window, is not clicked either.
        if (button && button->isEnabled() && button->isVisibleTo(button->window())) button->click();
    });
}

QString keyName(const QKeySequence &key) { return key.toString(QKeySequence::NativeText); }

QString withKey(const QString &label, const QKeySequence &key) {
    // For example, the label "Cash" with the key F9 gives "Cash (F9)".
    return label + QStringLiteral(" (") + keyName(key) + QLatin1Char(')');
}

void describe(QAbstractButton *button, const QString &label, const QKeySequence &key) {
    button->setToolTip(withKey(label, key));
    button->setAccessibleDescription(withKey(label, key));
}

OverlayDialog *show(QWidget *context, const QList<Entry> &entries) {
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("keyHelpDialog"));
    dialog->setTitle(translate(QStringLiteral("keyboard_shortcuts")));
    const ThemeData &t = AppTheme::lightTheme();
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < entries.size(); ++i) {
        auto *keys = new QLabel(entries[i].keys, dialog->card());
        keys->setObjectName(QStringLiteral("keyHelpKeys"));
        // Plain text, so an entry holding "<" is never read as markup.
        keys->setTextFormat(Qt::PlainText);
        keys->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; color: %1; background: #EEF1F5; border-radius: 6px;"
                                           " padding: 2px 8px; }")
                                .arg(t.primary.name()));
        auto *action = new QLabel(entries[i].action, dialog->card());
        action->setObjectName(QStringLiteral("keyHelpAction"));
        action->setTextFormat(Qt::PlainText);
        action->setWordWrap(true);
        action->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(t.onSurface.name()));
        grid->addWidget(keys, i, 0, Qt::AlignLeading | Qt::AlignTop);
        grid->addWidget(action, i, 1);
    }
    grid->setColumnStretch(1, 1);
    dialog->content()->addLayout(grid);
    dialog->addAction(translate(QStringLiteral("close")), 0, QStringLiteral("keyHelpClose"));
    // Closed, the keyboard is back where it was.
    QObject::connect(dialog, &OverlayDialog::finished, context, [was = QPointer<QWidget>(QApplication::focusWidget())] {
        if (was) was->setFocus(Qt::OtherFocusReason);
    });
    dialog->open();
    return dialog;
}

}  // namespace KeyHelp
