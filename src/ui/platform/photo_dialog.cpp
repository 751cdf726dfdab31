/*
 * Builds a photo dialog that shows the camera's frames as a live preview. It ends accepted with a
 * file path: either a photo written by the image capture or an image file picked from disk.
 * Camera, image capture and video sink are joined in one capture session, and each frame from the
 * sink is scaled into the preview label. DesktopPhotoCapture::capture() skips the dialog when no
 * video input exists; otherwise it awaits finished and reads the path before deleting the dialog.
 */
#include "ui/platform/photo_dialog.h"
#include "locale/my_localizations.h"
#include <QApplication>
#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <qcorosignal.h>

namespace {
QString imageFilter() { return QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.bmp)"); }

// Starts in the user's pictures folder; an empty result means the choice was cancelled.
QString pickImageFile(QWidget *parent) {
    return QFileDialog::getOpenFileName(parent, translate(QStringLiteral("choose_file")),
                                        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), imageFilter());
}
}  // namespace

bool PhotoDialog::hasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

PhotoDialog::PhotoDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("photoDialog"));
    setWindowTitle(translate(QStringLiteral("take_photo_of_the_contact_or_visited_place")));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    preview_ = new QLabel(this);
    preview_->setMinimumSize(480, 360);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: #111; color: white;"));
    column->addWidget(preview_, 1);
    auto *buttons = new QHBoxLayout;
    auto *file = new QPushButton(translate(QStringLiteral("choose_file")), this);
    file->setObjectName(QStringLiteral("photoFileButton"));
    auto *cancel = new QPushButton(translate(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("photoCancelButton"));
    take_ = new QPushButton(translate(QStringLiteral("take_photo")), this);
    take_->setObjectName(QStringLiteral("photoTakeButton"));
    take_->setDefault(true);
    buttons->addWidget(file);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(take_);
    column->addLayout(buttons);
    connect(file, &QPushButton::clicked, this, &PhotoDialog::chooseFile);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The rear camera where the machine tells one, else the default one.
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    // The last back-facing device in the list wins; with none, the default input stays.
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        if (d.position() == QCameraDevice::BackFace) device = d;
    camera_ = new QCamera(device, this);
    capture_ = new QImageCapture(this);
    capture_->setFileFormat(QImageCapture::JPEG);
    capture_->setQuality(QImageCapture::VeryHighQuality);
    sink_ = new QVideoSink(this);
    session_ = new QMediaCaptureSession(this);
    session_->setCamera(camera_);
    session_->setImageCapture(capture_);
    session_->setVideoSink(sink_);
    // Each frame is scaled to the label's current size, keeping its aspect ratio. Frames that do
    // not convert to an image are skipped.
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        const QImage image = frame.toImage();
        if (!image.isNull())
            preview_->setPixmap(QPixmap::fromImage(image.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
    // Accepting waits until the file has been written, not just until the shot is taken, so path_
    // names a finished file.
    connect(capture_, &QImageCapture::imageSaved, this, [this](int, const QString &fileName) {
        PhotoCapture::keepPrivate(fileName);
        path_ = fileName;
        accept();
    });
    // The message replaces the preview and the button is enabled again, so the user can retry. The
    // next frame's pixmap replaces the message.
    connect(capture_, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &message) {
        preview_->setText(message);
        take_->setEnabled(true);
    });
    connect(take_, &QPushButton::clicked, this, [this] {
        // Stays disabled until the capture is saved or fails, so a second click cannot start
        // another capture meanwhile.
        take_->setEnabled(false);
        const QString file = QDir(PhotoCapture::cameraFolder())
                                 .filePath(QStringLiteral("visit-%1.jpg").arg(QUuid::createUuid().toString(QUuid::Id128)));
        capture_->captureToFile(file);
    });
    camera_->start();
}

PhotoDialog::~PhotoDialog() {
    // Stops the camera before the QObject children, including the camera itself, are destroyed.
    if (camera_) camera_->stop();
}

void PhotoDialog::chooseFile() {
    const QString file = pickImageFile(this);
    if (file.isEmpty()) return;
    path_ = file;
    accept();
}

QCoro::Task<std::optional<QString>> DesktopPhotoCapture::capture() {
    QWidget *parent = QApplication::activeWindow();
    if (!PhotoDialog::hasCamera()) {
        const QString file = pickImageFile(parent);
        if (file.isEmpty()) co_return std::nullopt;
        co_return file;
    }
    QPointer<PhotoDialog> dialog = new PhotoDialog(parent);
    dialog->open();
    // The QPointer shows whether the dialog was destroyed during the wait; the path is read only
    // if it still exists.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> path;
    if (dialog) {
        // An accepted dialog with an empty path also yields nullopt.
        if (result == QDialog::Accepted && !dialog->path().isEmpty()) path = dialog->path();
        dialog->deleteLater();
    }
    co_return path;
}
#include "moc_photo_dialog.cpp"
