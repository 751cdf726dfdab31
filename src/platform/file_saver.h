#pragma once
#include <QByteArray>
#include <QString>

// Saves a file the user asked for into their Downloads folder (a temporary
// folder in tests, by the documents override).
class FileSaver {
public:
    struct Saved {
        bool ok = false;
        QString path;   // where it was written
        QString error;  // why not
    };
    // Writes the bytes as they stand to Downloads/<fileName>. A missing
    // Downloads folder, a failed write or a file that is not there afterwards
    // fails. The content type is what a sharing service would announce.
    static Saved saveToDownloads(const QString &fileName, const QByteArray &bytes, const QString &contentType);
};
