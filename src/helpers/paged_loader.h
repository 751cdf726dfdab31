#pragma once
#include "apis/api_handler/load_failure.h"
#include "json.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

// One list that is read page by page: the list a screen shows and appends to
// as the user scrolls. Every paged list of the program uses it, whether its
// pages are numbered (the local catalogue: ten rows a page, a shorter page is
// the last; or server pages whose "meta" tells whether more follow, Page::more)
// or name the next page (server lists: "links"."next", null on the last page).
//
//   * One read of the list at a time: loadMore() while a read runs does nothing.
//   * A generation number: reload() (a new filter, branch or user) starts a
//     new generation; a read of an earlier generation that completes later is
//     dropped, so an old filter's rows never mix into the new list.
//   * The end is known: after the last page nothing more is read.
//   * A failed read appends nothing and moves nothing on: the next read asks
//     for the same page again. It is asked for again only when the user asks
//     (retry(): the retry row at the end of the list) or once by itself
//     after a pause (retryPauseMs()); scrolling (the wheel at the end, a
//     layout, a resize) reads nothing after a failure, so a failing server
//     is never asked in a loop.
//   * A read that completes after close(), or after the loader is gone
//     (the screen closed), touches nothing.
//   * scrolled() takes the view's scroll position: at the end, and also when
//     the view has no scroll range at all (a tall window that ten rows do not
//     fill), the next page is read, so later pages stay reachable.
//
// The reader does the actual read. It gets the Request by reference and must
// copy it before its first co_await; after each co_await it checks
// request.stale() and, when true, returns at once without touching its
// screen (the loader drops whatever it returns).
//
//   loader_ = PagedLoader::numbered(10, [this](const PagedLoader::Request &r) { return readPage(r); }, this);
//   loader_->reload();                       // page 1 of the current filter
//   connect(bar, &QScrollBar::valueChanged, ...  loader_->scrolled(bar->value(), bar->maximum()));
class PagedLoader : public QObject {
    Q_OBJECT
public:
    struct Request {
        int page = 1;         // numbered lists: the page to read, counted from 1
        QString address;      // linked lists: the address of the page to read
        int generation = 0;
        QPointer<const PagedLoader> loader;
        // True once the list was reloaded, closed or destroyed after this read
        // began: its result will be dropped.
        bool stale() const;
    };
    struct Page {
        bool ok = true;
        QString error;               // why the read failed (ok false)
        // The failure in the user's terms, when the reader knows it (a
        // server page always does).
        std::optional<LoadFailure> failure;
        Json rows = Json::array();
        Json next;                   // linked lists: the next page's address; null on the last page
        // Numbered lists whose reply tells its end: whether another page
        // follows. Unset: a page with fewer rows than a page holds is the last.
        std::optional<bool> more;
        static Page of(Json rows, Json next = nullptr);
        // Whether a page's "meta" says more follow (its "current_page" and
        // "last_page" differ); nullopt when it does not hold both numbers.
        static std::optional<bool> moreByMeta(const Json &meta);
        static Page failed(QString error);
        static Page failed(const LoadFailure &failure);
    };
    using Reader = std::function<QCoro::Task<Page>(const Request &)>;

    // One page of a server list that names the next page: a GET of the
    // request's address (a "next" link resolved by Api::pageAddress against
    // the list's first address) with the list headers ("content-Type" and
    // the bearer token, which goes only to the configured server). The page
    // holds the reply's "data" rows and "links"."next"; it failed when no
    // reply came, the status was an error, or the body had no "data" list
    // or no "links" map (the reason is logged, beside `what`).
    static QCoro::Task<Page> readServerPage(const Request &request, const QString &firstAddress, const QString &what);

    // Pages of pageSize rows; a page with fewer rows is the last.
    static PagedLoader *numbered(int pageSize, Reader reader, QObject *parent = nullptr);
    // Pages that name the next page; the first address is given to reload().
    static PagedLoader *linked(Reader reader, QObject *parent = nullptr);

    // Starts the list again: a new generation, no rows, the first page read
    // (for a linked list, the page at firstAddress).
    void reload(const QString &firstAddress = {});
    // Starts the list again as reload() does, but the rows stay until the
    // first page of the new read is in: then they give way to it at once
    // (cleared, then appended). A list that is being searched keeps showing
    // what it showed while the query runs. A first page that fails takes
    // the old rows away too (they belong to the earlier filter).
    void refresh(const QString &firstAddress = {});
    // A refresh whose first page is not in yet: the rows are the earlier ones.
    bool isRefreshing() const { return replacing_; }
    // Reads the next page, unless a read runs, the end is reached, the list
    // was never started or it is closed.
    void loadMore();
    // The view's scroll position: at the end (value >= maximum), or without
    // any scroll range (maximum <= 0), the next page is read. After a failed
    // read nothing is read here, however often the view is scrolled.
    void scrolled(int value, int maximum);
    // The user asks for the page that failed (or the next one) again.
    void retry();
    // The last read failed, and nothing has been read since.
    bool hasFailed() const { return failed_; }
    // Why the last read failed, when its reader said (kept until the next read).
    const std::optional<LoadFailure> &lastFailure() const { return lastFailure_; }
    // The pause after a failed read before the one read made by itself
    // (5 s; tests may shorten it, -1: back to the default).
    static int retryPauseMs();
    static void setRetryPauseMs(int ms);
    // Ends the list for good: the read under way is dropped, none follows.
    void close();

    const Json &rows() const { return rows_; }
    int count() const { return int(rows_.size()); }
    const Json &rowAt(int index) const { return rows_.at(size_t(index)); }
    // Takes one row out (a deleted sale); the rows after it move up.
    void removeAt(int index);

    bool isStarted() const { return started_; }
    bool isLoading() const { return loading_; }
    bool atEnd() const { return atEnd_; }
    bool isClosed() const { return closed_; }
    int generation() const { return generation_; }
    // Numbered lists: the page the next read asks for (1 after a reload).
    int nextPage() const { return nextPage_; }
    // Linked lists: the address the next read asks for.
    const QString &nextAddress() const { return nextAddress_; }
    // Reads started in this generation (failed and running ones included).
    int readsStarted() const { return readsStarted_; }

signals:
    void clearing();                      // reload() is about to empty the rows
    void cleared();                       // reload() emptied the rows
    void appended(int first, int count);  // rows [first, first + count) were added
    void removed(int index);
    void loadingChanged(bool loading);
    void failed(const QString &error);    // a read failed; the same page is read next time
    void pageRead(int added);             // a page was read, its rows (maybe none) appended
    void endReached();                    // the last page has been read

private:
    PagedLoader(int pageSize, Reader reader, QObject *parent);
    QCoro::Task<> read();
    // A new generation from the first page (the rows are the caller's).
    void restart(const QString &firstAddress);
    void setLoading(bool loading);

    const int pageSize_;  // 0: a linked list
    Reader reader_;
    Json rows_ = Json::array();
    bool started_ = false;
    bool loading_ = false;
    bool reloading_ = false;
    bool replacing_ = false;  // refresh(): the rows shown give way to the first page when it is in
    bool atEnd_ = false;
    std::optional<LoadFailure> lastFailure_;
    bool closed_ = false;
    int generation_ = 0;
    int nextPage_ = 1;
    QString nextAddress_;
    int readsStarted_ = 0;
    bool failed_ = false;
    bool retriedByItself_ = false;  // the one read after a pause was made since the last page came
    QTimer *retryTimer_ = nullptr;
};
