#pragma once
#include "apis/api.h"

// Fetches one page of the server's variation list (the sellable catalogue).
class VariationsApi : public Api {
public:
    // The address of the first page.
    QString firstPage() const;

    struct PageResult {
        // The reply's JSON text (UTF-8), for CataloguePageReader; set when
        // outcome.ok.
        QByteArray json;
        Outcome outcome;
    };
    // GET of one page with the bearer headers. A transport failure or a
    // failing status fails; the body is read by the caller.
    QCoro::Task<PageResult> get(const QString &address);
};
