/*
 * Keeps one installed photo capture in a function-local shared pointer, falling back to a
 * NoCapture that logs and gives nothing. takePhoto copies that pointer, so the capture it started
 * stays alive across its wait even if setInstance replaces it meanwhile; the folder helpers keep
 * camera files readable by their owner only.
 */
#include "platform/photo_capture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcPhoto, "tillvoro.photo")

namespace {
class NoCapture : public PhotoCapture {
public:
    QCoro::Task<std::optional<QString>> capture() override {
        qCWarning(lcPhoto) << "no photo capture installed";
        co_return std::nullopt;
    }
};
std::shared_ptr<PhotoCapture> &installedCapture() {
    static std::shared_ptr<PhotoCapture> c;
    return c;
}
}  // namespace

PhotoCapture &PhotoCapture::instance() {
    static NoCapture none;
    if (installedCapture()) return *installedCapture();
    return none;
}

void PhotoCapture::setInstance(std::shared_ptr<PhotoCapture> capture) { installedCapture() = std::move(capture); }

QCoro::Task<std::optional<QString>> PhotoCapture::takePhoto() {
    std::shared_ptr<PhotoCapture> keep = installedCapture();
    PhotoCapture &source = keep ? *keep : instance();
    std::optional<QString> path = co_await source.capture();
    co_return path;
}

QString PhotoCapture::cameraFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/tillvoro-photos");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void PhotoCapture::keepPrivate(const QString &path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void PhotoCapture::discard(const QString &path) {
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    // Only a file whose own folder is the camera folder is removed; one in a subfolder of it or
    // elsewhere stays. cameraFolder() also makes the folder when it is missing.
    if (file.absolutePath() == QFileInfo(cameraFolder()).absoluteFilePath()) QFile::remove(file.absoluteFilePath());
}
