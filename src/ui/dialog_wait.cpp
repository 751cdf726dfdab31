#include "ui/dialog_wait.h"
#include <QCoroSignal>
#include <QDialog>

QCoro::Task<int> dialogResult(QDialog *dialog) {
    // Deleted later: the wait resumes from the event loop (QCoro queues it).
    auto *relay = new DialogEnd;
    QObject::connect(dialog, &QDialog::finished, relay, &DialogEnd::finish);
    QObject::connect(dialog, &QObject::destroyed, relay, [relay] { relay->finish(QDialog::Rejected); });
    const int result = co_await qCoro(relay, &DialogEnd::done);
    relay->deleteLater();
    co_return result;
}
#include "moc_dialog_wait.cpp"
