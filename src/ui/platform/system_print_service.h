#pragma once
#include "platform/print_service.h"

// The desktop print service: the system print dialog lays the document out on
// the paper and margins chosen there; sharing a PDF offers to save a copy of
// it (in the Downloads folder by default).
class SystemPrintService : public PrintService {
public:
    QCoro::Task<bool> printHtml(const QString &html, const QString &jobName) override;
    QCoro::Task<bool> sharePdf(const QString &filePath) override;
};
