#include "ui/key_help.h"
#include "locale/my_localizations.h"
#include "ui/app_theme.h"
#include "ui/overlay_dialog.h"
#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace KeyHelp {

QShortcut *bind(QAbstractButton *button, const QKeySequence &key, QWidget *scope) {
    auto *shortcut = new QShortcut(key, scope);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisibleTo(button->window())) button->click();
    });
    return shortcut;
}

QString keyName(const QKeySequence &key) { return key.toString(QKeySequence::NativeText); }

QString withKey(const QString &label, const QKeySequence &key) {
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
