#pragma once
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// Taking a photo: the application installs the desktop one (the camera when
// the machine has one, else an image file the user picks); tests install a
// double that hands over a file path. Until one is installed every request
// gives nothing and a log line.
class PhotoCapture {
public:
    virtual ~PhotoCapture() = default;
    // The path of the image file taken or picked, or nullopt when the user
    // cancelled or nothing could take a photo.
    virtual QCoro::Task<std::optional<QString>> capture() = 0;

    static PhotoCapture &instance();
    static void setInstance(std::shared_ptr<PhotoCapture> capture);
    // One capture through the installed stand-in, kept alive while it runs.
    static QCoro::Task<std::optional<QString>> takePhoto();

    // Where the camera's photos go: a folder of the user's own (mode 0700)
    // in the per-user runtime folder, made on the first call.
    static QString cameraFolder();
    // A photo just taken: readable by its owner only (0600).
    static void keepPrivate(const QString &path);
    // Removes a photo the camera took once it is done with; a file the user
    // picked elsewhere stays where it is.
    static void discard(const QString &path);
};
