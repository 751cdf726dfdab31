#pragma once
#include "apis/api.h"
#include <QList>
#include <QMetaType>
#include <deque>
#include <memory>
#include <optional>

class CustomerChannel;
class ContactStaging;

// One message on a download worker's channel: one page of server contact
// records, or the error that ended the worker.
struct CustomerMessage {
    enum class Kind { Page, Error };
    Kind kind = Kind::Page;
    int worker = 0;
    int page = 0;     // the page sent, or the page that failed
    std::shared_ptr<const Json> rows;  // Page: the page's "data" list (shared: the message is copied on its way)
    QString error;    // Error: the text of the failure, for the log
    QString trace;    // Error: where it happened
    HttpFailure failure;  // Error: the failure itself, for the message shown
};
Q_DECLARE_METATYPE(CustomerMessage)

// How one download is split between background workers.
struct CustomerDownloadPlan {
    struct Range {
        int firstPage = 0;
        int pages = 0;
        bool operator==(const Range &o) const { return firstPage == o.firstPage && pages == o.pages; }
    };
    int lastPage = 0;        // L
    int workers = 0;         // regular workers w
    int pagesPerWorker = 0;  // k
    int leftover = 0;        // r
    int pauseMs = 0;         // D, after every page of every worker
    QList<Range> ranges;     // the regular workers, then the extra worker when r > 0
    // Messages the caller waits for: one per worker started.
    int expectedMessages() const { return int(ranges.size()); }
};

// What a worker starts with. The channel lives in the worker's thread.
struct CustomerWorkerStart {
    int firstPage = 1;
    int pages = 0;
    QString token;            // never logged
    CustomerChannel *channel = nullptr;
    int pauseMs = 0;
    int worker = 0;
    QString address;          // the customer list address (ApiEndPoints::getContact)
};

// The progress of the latest download, for observers and tests.
struct CustomerDownloadStatus {
    CustomerDownloadPlan plan;
    std::optional<int> userId;   // the user whose database it writes
    int arrivals = 0;            // messages handled (pages and errors)
    int pagesWritten = 0;        // pages kept (in the staging copy until the end)
    int errors = 0;
    int arrivalsAtRelease = -1;  // arrivals when the caller stopped waiting
    bool published = false;      // the table was replaced with the whole list
    bool running = false;        // a worker is still running
    bool stopped = false;        // stopped before its end; later pages dropped
};

// The customer download into the local contact table, and customer creation.
//
// The download asks the server for the number of customer pages (page 1,
// whose customers are kept, so it is asked for once), then lets background
// threads (each with its own network access, at most Config::pagesInFlight
// of them and one for a leftover range) fetch the pages after it at about
// 40 pages a minute and send them back as messages. The UI thread
// keeps the pages, one at a time in arrival order, in a staging copy of
// "contact"; the caller goes on after the first page of each worker, and
// once every page has arrived the table is replaced with it in one
// transaction, so the customers of before stay until the new list is whole.
// A download belongs to the database of the user it started for: when the
// signed-in user changes its workers are stopped and its pages dropped.
class CustomerApi : public Api {
public:
    // Completes once as many messages have arrived as workers were started
    // (the first page of each); the later pages keep arriving in the
    // background, and the table is replaced with the whole list when the
    // last one is in. Fails, keeping the stored customers, when the page
    // count cannot be read (no token, no reply, a reply that is not JSON or
    // has no integer "meta"."last_page"), when a worker fails on a page
    // before the release (the other workers stop), or when the signed-in
    // user changes before it. A failure after the release stops the workers
    // and keeps the customers of before; it is logged and shown in
    // lastDownload(). The message is the one to show; the detail goes to the
    // log. A call while the current user's download has not yet released its
    // caller waits for it and gets its outcome; a call after the release
    // stops that download's background part and downloads anew.
    QCoro::Task<Outcome> get();

    // POSTs a new customer (the body map as JSON): the reply as it came
    // (any status), or why none came (no token, no reply). The caller reads
    // what it proves (BackOfficeWrite::newCustomer).
    QCoro::Task<HttpResult> add(const Json &body);
    // The server's customers with the body's first name and mobile (trimmed,
    // as the server keeps them), newest first; nullopt when the server's
    // list could not be read.
    QCoro::Task<std::optional<Json>> findCreated(const Json &body);
    // The server's reason for refusing a new customer that the cashier can
    // act on: the first validation message of the reply's "errors" (empty
    // when there is none; a server failure's "message" is no such reason).
    static QString refusal(const Json &reply);

    // The worker plan for a machine of `processors` logical processors and a
    // last page `lastPage`. No pages: no workers. Otherwise at least one worker.
    static CustomerDownloadPlan plan(int processors, int lastPage);
    // The plan of a download whose page count came with page 1's customers
    // (`firstKept`): the pages after it, for at most `inFlight` regular
    // workers (Config::pagesInFlight) and the processors less one.
    static CustomerDownloadPlan planAfterCount(int lastPage, bool firstKept, int inFlight);

    // The body of one background worker; runs on the worker's own thread.
    static QCoro::Task<> isolateWork(const CustomerWorkerStart &start);

    // Hands the queued messages to the staging copy, oldest first, emptying
    // the queue. Returns the pages kept and the first failure met (a
    // worker's error or a page that could not be written), as the text to show.
    struct Drained {
        int pagesWritten = 0;
        int errors = 0;
        std::optional<QString> failure;
    };
    static Drained _processQueueInOrder(std::deque<CustomerMessage> &queue, ContactStaging &staging);

    // The processor count the plan uses (the machine's, unless set).
    static int processorCount();
    static void setProcessorCount(std::optional<int> processors);
    // Replaces the computed pause after each page (tests make it short).
    static void setPauseMs(std::optional<int> ms);

    // Stops every running download (its workers end, later pages are
    // dropped). With join, waits until their threads have ended.
    static void stopDownloads(bool join = false);
    static bool downloadsRunning();
    static CustomerDownloadStatus lastDownload();
};
