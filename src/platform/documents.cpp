/*
 * Resolves folder paths, letting one override replace the documents folder and place the downloads
 * folder beside it. The temporary folder ignores the override.
 */
#include "documents.h"
#include <QStandardPaths>

namespace {
QString &overridePath() {
    static QString p;
    return p;
}
}  // namespace

QString Documents::path() {
    if (!overridePath().isEmpty()) return overridePath();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
void Documents::setOverride(const QString &p) { overridePath() = p; }
QString Documents::temporaryPath() { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); }
QString Documents::downloadsPath() {
    // For example, an override of /tmp/t gives /tmp/t_downloads, a sibling rather than a
    // subfolder.
    if (!overridePath().isEmpty()) return overridePath() + "_downloads";
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}
