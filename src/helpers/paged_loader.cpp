#include "helpers/paged_loader.h"
#include "apis/api.h"
#include <QDebug>
#include <QUrl>

bool PagedLoader::Request::stale() const {
    return !loader || loader->closed_ || loader->generation_ != generation;
}

PagedLoader::Page PagedLoader::Page::of(Json rows, Json next) {
    Page p;
    p.rows = rows.is_array() ? std::move(rows) : Json::array();
    p.next = std::move(next);
    return p;
}

std::optional<bool> PagedLoader::Page::moreByMeta(const Json &meta) {
    const Json current = jsonMember(meta, "current_page");
    const Json last = jsonMember(meta, "last_page");
    if (!current.is_number_integer() || !last.is_number_integer()) return std::nullopt;
    return current.get<qint64>() != last.get<qint64>();
}

PagedLoader::Page PagedLoader::Page::failed(QString error) {
    Page p;
    p.ok = false;
    p.error = std::move(error);
    return p;
}

PagedLoader::Page PagedLoader::Page::failed(const LoadFailure &failure) {
    Page p = failed(failure.logLine());
    p.failure = failure;
    return p;
}

namespace {
int g_retryPauseMs = -1;
}

int PagedLoader::retryPauseMs() { return g_retryPauseMs >= 0 ? g_retryPauseMs : 5000; }
void PagedLoader::setRetryPauseMs(int ms) { g_retryPauseMs = ms; }

PagedLoader::PagedLoader(int pageSize, Reader reader, QObject *parent)
    : QObject(parent), pageSize_(pageSize), reader_(std::move(reader)), retryTimer_(new QTimer(this)) {
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (failed_) retry();
    });
}

PagedLoader *PagedLoader::numbered(int pageSize, Reader reader, QObject *parent) {
    return new PagedLoader(qMax(1, pageSize), std::move(reader), parent);
}

PagedLoader *PagedLoader::linked(Reader reader, QObject *parent) { return new PagedLoader(0, std::move(reader), parent); }

void PagedLoader::restart(const QString &firstAddress) {
    ++generation_;
    started_ = true;
    atEnd_ = false;
    nextPage_ = 1;
    nextAddress_ = firstAddress;
    readsStarted_ = 0;
    failed_ = false;
    retriedByItself_ = false;
    retryTimer_->stop();
}

void PagedLoader::reload(const QString &firstAddress) {
    if (closed_) return;
    replacing_ = false;
    restart(firstAddress);
    const bool hadRows = !rows_.empty();
    // The read of the earlier generation still under way is dropped when it
    // completes. While the views hear of the change, none starts a read of
    // its own (a scroll range that shrank asks for more): the first page is
    // read once, below.
    const int generation = generation_;
    reloading_ = true;
    // The views hear before the rows go (an item model begins its reset)
    // and as soon as they are gone, before any other change is told.
    if (hadRows) emit clearing();
    rows_ = Json::array();
    if (hadRows) emit cleared();
    setLoading(false);
    reloading_ = false;
    // A view may have started the list again meanwhile: that reload read it.
    if (generation_ == generation && !closed_) read();
}

void PagedLoader::refresh(const QString &firstAddress) {
    if (closed_) return;
    if (rows_.empty()) {
        reload(firstAddress);
        return;
    }
    restart(firstAddress);
    replacing_ = true;
    const int generation = generation_;
    setLoading(false);
    if (generation_ == generation && !closed_) read();
}

void PagedLoader::loadMore() {
    if (closed_ || !started_ || loading_ || atEnd_ || reloading_) return;
    read();
}

void PagedLoader::scrolled(int value, int maximum) {
    // A failed page waits for retry() (or the one read after a pause):
    // neither the view's own checks nor the wheel at the end ask again.
    if (failed_) return;
    if (maximum <= 0 || value >= maximum) loadMore();
}

void PagedLoader::retry() {
    if (closed_ || !started_ || loading_ || atEnd_ || reloading_) return;
    retryTimer_->stop();
    read();
}

void PagedLoader::close() {
    closed_ = true;
    replacing_ = false;
    retryTimer_->stop();
    ++generation_;
    setLoading(false);
}

void PagedLoader::removeAt(int index) {
    if (index < 0 || index >= count()) return;
    rows_.erase(rows_.begin() + index);
    emit removed(index);
}

void PagedLoader::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    emit loadingChanged(loading);
}

QCoro::Task<> PagedLoader::read() {
    QPointer<PagedLoader> self(this);
    Request request;
    request.page = nextPage_;
    request.address = nextAddress_;
    request.generation = generation_;
    request.loader = this;
    ++readsStarted_;
    failed_ = false;
    lastFailure_.reset();
    setLoading(true);
    Page page = co_await reader_(request);
    if (!self || request.stale()) co_return;  // another filter, or the screen closed
    if (replacing_) {
        // The rows of the earlier filter give way to this read's page.
        replacing_ = false;
        if (!rows_.empty()) {
            rows_ = Json::array();
            emit cleared();
            if (!self || request.stale()) co_return;
        }
    }
    if (!page.ok) {
        // Marked before the views hear of it, so their end checks read nothing.
        failed_ = true;
        if (!retriedByItself_) {
            retriedByItself_ = true;
            retryTimer_->start(retryPauseMs());
        }
        lastFailure_ = page.failure;
        setLoading(false);
        emit failed(page.error);
        co_return;
    }
    retriedByItself_ = false;
    const int first = count();
    for (Json &row : page.rows) rows_.push_back(std::move(row));
    const int added = count() - first;
    if (pageSize_ > 0) {
        ++nextPage_;
        atEnd_ = page.more ? !*page.more : added < pageSize_;
    } else {
        const bool more = page.next.is_string() && !page.next.get<std::string>().empty();
        nextAddress_ = more ? qs(page.next.get<std::string>()) : QString();
        atEnd_ = !more;
    }
    if (added > 0) emit appended(first, added);
    if (!self || request.stale()) co_return;
    // The read ends once its rows and the end are in place: a view that
    // hears of it and asks for more (a scroll range that shrank) reads the
    // next page, never this one again.
    setLoading(false);
    emit pageRead(added);
    if (self && atEnd_ && request.generation == generation_) emit endReached();
}

QCoro::Task<PagedLoader::Page> PagedLoader::readServerPage(const Request &requestRef, const QString &firstRef,
                                                           const QString &whatRef) {
    const Request request = requestRef;
    const QString first = firstRef, what = whatRef;
    Api::ListPage read = co_await Api::readListPage(request.address, QUrl(first));
    if (request.stale()) co_return Page::failed(QStringLiteral("dropped"));
    if (!read.records || !read.linked) {
        qWarning().noquote() << "Failed to load" << what << ":" << (read.object ? QStringLiteral("no data list or links") : read.why);
        Page failed = Page::failed(read.why.isEmpty() ? QStringLiteral("failed") : read.why);
        failed.failure = read.failure;
        co_return failed;
    }
    co_return Page::of(std::move(*read.records), std::move(read.next));
}
#include "moc_paged_loader.cpp"
