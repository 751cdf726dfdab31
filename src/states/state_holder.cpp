/*
 * Implements the base holder. A holder that opens Ready has its status set loaded at once, and
 * publish() refreshes the status from loadView() before signalling.
 */
#include "states/state_holder.h"

StateHolder::StateHolder(QObject *parent, Opens opens) : QObject(parent), status_(new LoadStatus(this)) {
    qRegisterMetaType<Notice>();
    if (opens == Opens::Ready) status_->setLoaded();
}

QString StateHolder::stateName() const { return status_->phaseName(); }

void StateHolder::publish() {
    if (closed_) return;
    // A nullopt view leaves the status as it was.
    if (const std::optional<LoadStatus::View> view = loadView()) status_->show(*view);
    emit stateChanged();
}
void StateHolder::tell(const Notice &notice) { emit message(notice); }
#include "moc_state_holder.cpp"
