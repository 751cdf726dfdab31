#pragma once
#include "apis/api.h"

// Fetches one page of the server's variation list (the sellable catalogue).
class VariationsApi : public Api {
public:
    // The address of the first page.
    QString firstPage() const;

    struct PageResult {
        // {"nextLink": the server's links.next (text, or null on the last page),
        //  "products": the page's "data" list in order}; set when outcome.ok.
        Json page;
        Outcome outcome;
    };
    // GET of one page with the bearer headers. A transport failure, a failing
    // status, a body that is not JSON or a reply without a "data" list fails.
    QCoro::Task<PageResult> get(const QString &address);
};
