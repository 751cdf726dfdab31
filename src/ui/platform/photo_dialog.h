#pragma once
#include "platform/photo_capture.h"
#include <QDialog>
#include <QImage>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoSink;

// The camera's live picture with "take photo", or an image file instead:
// on a machine with a camera the rear one (else the default one) is used
// and the photo is written with its metadata into the temporary folder;
// "choose_file" picks an image file in its place.
class PhotoDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoDialog(QWidget *parent = nullptr);
    ~PhotoDialog() override;
    // The file taken or picked (valid once the dialog was accepted).
    QString path() const { return path_; }
    // Whether the machine offers a camera at all.
    static bool hasCamera();

private:
    void chooseFile();

    QLabel *preview_;
    QPushButton *take_;
    QCamera *camera_ = nullptr;
    QImageCapture *capture_ = nullptr;
    QMediaCaptureSession *session_ = nullptr;
    QVideoSink *sink_ = nullptr;
    QString path_;
};

// The desktop photo capture: the dialog above when a camera is there, else
// straight to the image file choice.
class DesktopPhotoCapture : public PhotoCapture {
public:
    QCoro::Task<std::optional<QString>> capture() override;
};
