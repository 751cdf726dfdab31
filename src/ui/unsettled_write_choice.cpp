#include "ui/unsettled_write_choice.h"
#include "locale/my_localizations.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_wait.h"
#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPushButton>
#include <QWidget>

namespace {
QPointer<ConfirmDialog> g_openWriteChoice;

// The window the question goes over: the active one, else the first shown.
QWidget *hostWindow() {
    if (QWidget *w = QApplication::activeWindow()) return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog *>(w)) return w;
    return nullptr;
}
}  // namespace

void UnsettledWriteChoice::install() { BackOfficeWrite::setChooser(&UnsettledWriteChoice::ask); }

ConfirmDialog *UnsettledWriteChoice::current() { return g_openWriteChoice.data(); }

QString UnsettledWriteChoice::text(const BackOfficeWrite::Unsettled &unsettled) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(unsettled.sentAt);
    // The time isolated, so a right-to-left text keeps its digits in order.
    const QString when = QChar(0x2066) + at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QChar(0x2069);
    return translate(QStringLiteral("write_unsettled_text")).arg(when) + QStringLiteral("\n\n") +
           translate(unsettled.listAbsent ? QStringLiteral("write_unsettled_no_list") : QStringLiteral("write_unsettled_no_answer")) +
           QStringLiteral("\n\n") + translate(QStringLiteral("write_unsettled_later"));
}

QCoro::Task<std::optional<BackOfficeWrite::Choice>> UnsettledWriteChoice::ask(BackOfficeWrite::Unsettled unsettled) {
    if (g_openWriteChoice) co_return std::nullopt;  // one question at a time
    auto *dialog = new ConfirmDialog(hostWindow(), translate(QStringLiteral("write_unsettled_title")), text(unsettled),
                                     translate(QStringLiteral("write_drop")), translate(QStringLiteral("write_send_again")));
    dialog->setObjectName(QStringLiteral("unsettledWriteChoice"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Either answer may lose or double a record: neither is the default, and
    // the keyboard rests on the question itself, so Enter chooses nothing and
    // Escape only puts the question off (it is asked again at the next check).
    for (QPushButton *b : {dialog->yesButton(), dialog->noButton()}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    dialog->setFocusPolicy(Qt::StrongFocus);
    dialog->setFocus(Qt::OtherFocusReason);
    g_openWriteChoice = dialog;
    // Which button ended it, read as it is pressed (the dialog may be gone
    // when the wait resumes).
    auto chosen = std::make_shared<std::optional<BackOfficeWrite::Choice>>();
    QObject::connect(dialog->yesButton(), &QPushButton::clicked, dialog, [chosen] { *chosen = BackOfficeWrite::Choice::SendAgain; });
    QObject::connect(dialog->noButton(), &QPushButton::clicked, dialog, [chosen] { *chosen = BackOfficeWrite::Choice::Drop; });
    dialog->open();
    co_await dialogResult(dialog);
    co_return *chosen;
}
