#pragma once
#include "json.h"
#include "ui/overlay_dialog.h"
#include "ui/wait_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class Spinner;

// The language dialog: a bordered drop-down of the offered languages (each
// shown by its own name) preset to the current one, and "cancel". Choosing a
// language sends chosen() and closes the dialog.
class LanguageDialog : public OverlayDialog {
    Q_OBJECT
public:
    LanguageDialog(const Json &languages, const QString &current, QWidget *context);
    QComboBox *list() const { return list_; }

signals:
    void chosen(const QString &languageCode);

private:
    QComboBox *list_;
};

// Asked at logout while sales wait for upload: "sync", "logout_without_sync"
// or "cancel" (Escape and a click beside the card count as cancel).
class PendingSyncDialog : public OverlayDialog {
    Q_OBJECT
public:
    enum Choice { Cancel = 0, Sync = 1, LogoutWithoutSync = 2 };
    explicit PendingSyncDialog(QWidget *context);
    QLabel *text() const { return text_; }

private:
    QLabel *text_;
};

// The wait dialog of the manual sync: a spinner and "sync_in_progress".
class SyncWaitDialog : public WaitDialog {
    Q_OBJECT
public:
    explicit SyncWaitDialog(QWidget *parent);
    QLabel *text() const { return text_; }

private:
    QLabel *text_;
};

// The note asked before a clock-in or clock-out: a field bound to the note
// (focused), "ok" (or Enter) to go on and "cancel" (the note keeps its text).
class AttendanceNoteDialog : public OverlayDialog {
    Q_OBJECT
public:
    enum Choice { Ok = 1 };
    AttendanceNoteDialog(const QString &titleKey, const QString &note, QWidget *context);
    QLineEdit *field() const { return field_; }

signals:
    void noteChanged(const QString &note);

private:
    QLineEdit *field_;
};
