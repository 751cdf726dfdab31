/*
 * Builds four overlay dialogs for the home area: a language picker, a warning about unsynced sales
 * with three choices, a wait box with a spinner, and a one-line note editor. Each names its parts
 * for lookup and closes through done with its own result codes; the language and note dialogs use
 * OverlayDialog::dismissed for cancel.
 */
#include "pages/home/home_dialogs.h"
#include "locale/my_localizations.h"
#include "ui/choice_box.h"
#include "ui/app_theme.h"
#include "ui/spinner.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LanguageDialog::LanguageDialog(const Json &languages, const QString &current, QWidget *context)
    : OverlayDialog(context) {
    setObjectName(QStringLiteral("languageDialog"));
    setTitle(translate(QStringLiteral("language")));
    list_ = new ChoiceBox(card());
    list_->setObjectName(QStringLiteral("languageList"));
    list_->setMinimumHeight(44);
    for (const Json &entry : languages)
        list_->addItem(jsonText(entry, "name"), jsonText(entry, "languageCode"));
    // findData gives -1 when the current code is not listed, so the first language is selected
    // instead.
    list_->setCurrentIndex(qMax(0, list_->findData(current)));
    list_->setMaxVisibleItems(qMax(1, list_->count()));  // every language in sight, the last one not cut
    content()->addWidget(list_);
    addAction(translate(QStringLiteral("cancel")), OverlayDialog::dismissed, QStringLiteral("cancelButton"));
    // activated fires only on a user choice; chosen carries the language code, and the dialog
    // closes with the row index as its result.
    connect(list_, &QComboBox::activated, this, [this](int index) {
        const QString code = list_->itemData(index).toString();
        emit chosen(code);
        done(index);
    });
    // Focus given to the dialog goes to the list.
    setFocusProxy(list_);
}

PendingSyncDialog::PendingSyncDialog(QWidget *context) : OverlayDialog(context) {
    setObjectName(QStringLiteral("pendingSyncDialog"));
    setTitle(translate(QStringLiteral("pending_sync")));
    // Text styles come from the light theme whatever theme is in use.
    const ThemeData &t = AppTheme::lightTheme();
    text_ = new QLabel(translate(QStringLiteral("sync_all_sales_before_logout")), card());
    text_->setObjectName(QStringLiteral("pendingSyncText"));
    text_->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, 16, 500, 0.1).applyTo(text_);
    content()->addWidget(text_);
    // Sync is added as the main action; the other two are added as DialogButton::Other.
    addAction(translate(QStringLiteral("sync")), Sync, QStringLiteral("syncButton"));
    addAction(translate(QStringLiteral("logout_without_sync")), LogoutWithoutSync, QStringLiteral("logoutWithoutSyncButton"),
              DialogButton::Other);
    addAction(translate(QStringLiteral("cancel")), Cancel, QStringLiteral("cancelButton"), DialogButton::Other);
    // Focus goes to the sync button when the dialog has one.
    if (QPushButton *b = action(Sync)) setFocusProxy(b);
}

SyncWaitDialog::SyncWaitDialog(QWidget *parent) : WaitDialog(parent) {
    setObjectName(QStringLiteral("syncWaitDialog"));
    const ThemeData &t = AppTheme::lightTheme();
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(20);
    row->addWidget(new Spinner(this, 36));
    text_ = new QLabel(translate(QStringLiteral("sync_in_progress")), this);
    text_->setObjectName(QStringLiteral("syncWaitText"));
    AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, 16, 600, 0.1).applyTo(text_);
    row->addWidget(text_);
    column()->addLayout(row);
}

AttendanceNoteDialog::AttendanceNoteDialog(const QString &titleKey, const QString &note, QWidget *context)
    : OverlayDialog(context) {
    setObjectName(QStringLiteral("attendanceNoteDialog"));
    setTitle(translate(titleKey));
    // The field opens holding the given note.
    field_ = new QLineEdit(note, card());
    field_->setObjectName(QStringLiteral("attendanceNoteField"));
    field_->setPlaceholderText(translate(QStringLiteral("note")));
    field_->setMinimumHeight(42);
    field_->setMinimumWidth(360);
    content()->addWidget(field_);
    addAction(translate(QStringLiteral("cancel")), OverlayDialog::dismissed, QStringLiteral("cancelButton"));
    addAction(translate(QStringLiteral("ok")), Ok, QStringLiteral("okButton"));
    // noteChanged fires on every text change, including ones made in code.
    connect(field_, &QLineEdit::textChanged, this, &AttendanceNoteDialog::noteChanged);
    // Enter in the field closes the dialog with Ok, like the OK button.
    connect(field_, &QLineEdit::returnPressed, this, [this] { done(Ok); });
    setFocusProxy(field_);
}
#include "moc_home_dialogs.cpp"
