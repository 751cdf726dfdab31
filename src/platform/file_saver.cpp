/*
 * Writes bytes into the downloads folder through QSaveFile. Saved gets the path on success, or an
 * error text from the first failing step. The content type is ignored.
 */
#include "platform/file_saver.h"
#include "platform/documents.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

FileSaver::Saved FileSaver::saveToDownloads(const QString &fileName, const QByteArray &bytes, const QString &contentType) {
    Q_UNUSED(contentType);
    Saved out;
    const QString folder = Documents::downloadsPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        out.error = QStringLiteral("no Downloads folder (%1)").arg(folder);
        return out;
    }
    // Rejecting separators keeps the file directly in the folder, so "a/b.csv" fails instead of
    // writing into a subfolder.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))) {
        out.error = QStringLiteral("not a file name: %1").arg(fileName);
        return out;
    }
    const QString path = QDir(folder).filePath(fileName);
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        out.error = file.errorString();
        return out;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        out.error = file.errorString();
        return out;
    }
    if (!QFileInfo::exists(path)) {
        out.error = QStringLiteral("%1 is not there after writing").arg(path);
        return out;
    }
    out.ok = true;
    out.path = path;
    return out;
}
