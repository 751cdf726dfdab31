#pragma once
#include "apis/api.h"
#include "apis/catalogue_page.h"

// Fetches one page of the server's variation list (the sellable catalogue).
class VariationsApi : public Api {
public:
    // The address of the first page.
    QString firstPage() const;

    struct PageResult {
        // The page's "data" records in order, decoded into rows, and the
        // server's links.next (none on the last page); set when outcome.ok.
        CataloguePage page;
        Outcome outcome;
    };
    // GET of one page with the bearer headers. A transport failure, a failing
    // status, a body that is not JSON or a reply without a "data" list fails.
    QCoro::Task<PageResult> get(const QString &address);
};
