/*
 * Keeps the phase a screen's frame shows (loading, empty, failed or content), its failure and its
 * working words, emitting changed only when one of them really changes. set() backs the setters,
 * while show() applies a whole View at once and also compares the working words. follow() drives
 * the same phase from a PagedLoader's signals, using a failure noted through notePageFailure
 * before the loader's own.
 */
#include "states/load_status.h"
#include "helpers/paged_loader.h"
#include <QDebug>

LoadStatus::LoadStatus(QObject *parent) : QObject(parent) {}

QString LoadStatus::phaseName() const {
    switch (phase_) {
    case Phase::Loading: return QStringLiteral("loading");
    case Phase::Empty: return QStringLiteral("empty");
    case Phase::Failed: return QStringLiteral("failed");
    case Phase::Content: return QStringLiteral("content");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("loading");
}

void LoadStatus::set(Phase phase, std::optional<LoadFailure> failure) {
    // An unchanged phase and failure emit nothing, so repeated calls cause no redraw.
    if (phase_ == phase && failure_ == failure) return;
    phase_ = phase;
    failure_ = std::move(failure);
    emit changed();
}

void LoadStatus::setLoading() { set(Phase::Loading, std::nullopt); }

void LoadStatus::setLoaded(bool empty) {
    // Set even when the phase is unchanged.
    loaded_ = true;
    set(empty ? Phase::Empty : Phase::Content, std::nullopt);
}

void LoadStatus::setFailed(const LoadFailure &failure) {
    qWarning().noquote() << "Load failed:" << failure.logLine();
    set(Phase::Failed, failure);
}

void LoadStatus::show(const View &view) {
    // Marked before the early return, so an identical view still records a load.
    if (view.phase == Phase::Empty || view.phase == Phase::Content) loaded_ = true;
    if (phase_ == view.phase && failure_ == view.failure && working_ == view.working) return;
    // Logs only on entering Failed or on a new failure, not on each repeat.
    if (view.phase == Phase::Failed && view.failure && (phase_ != Phase::Failed || failure_ != view.failure))
        qWarning().noquote() << "Load failed:" << view.failure->logLine();
    phase_ = view.phase;
    failure_ = view.failure;
    working_ = view.working;
    emit changed();
}

void LoadStatus::retry() {
    if (phase_ == Phase::Loading || !retry_) return;
    retry_();
}

void LoadStatus::follow(PagedLoader *loader) {
    connect(loader, &PagedLoader::cleared, this, [this] {
        pageFailure_.reset();
        setLoading();
    });
    connect(loader, &PagedLoader::loadingChanged, this, [this, loader](bool loading) {
        // Later pages loading leave the shown rows in place.
        if (loading && loader->count() == 0) setLoading();
    });
    connect(loader, &PagedLoader::pageRead, this, [this, loader](int) {
        pageFailure_.reset();
        // An empty page with more to come is not the end of an empty list.
        if (loader->count() > 0) setLoaded(false);
        else if (loader->atEnd()) setLoaded(true);
    });
    connect(loader, &PagedLoader::endReached, this, [this, loader] {
        if (loader->count() == 0) setLoaded(true);
    });
    connect(loader, &PagedLoader::failed, this, [this, loader](const QString &error) {
        // A failure after rows arrived keeps the content.
        if (loader->count() > 0) return;
        // Prefers the reader's noted failure, then the loader's, then a broken reply built from
        // the error text.
        setFailed(pageFailure_.value_or(loader->lastFailure().value_or(LoadFailure::brokenReply(error))));
        pageFailure_.reset();
    });
}
#include "moc_load_status.cpp"
