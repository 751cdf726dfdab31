#include "platform/sound.h"
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

namespace {
// A sound asset copied once out of the resources into a folder of this run:
// the media back end reads files, not the program's resources.
QString extracted(const QString &asset) {
    static QTemporaryDir dir;
    static QHash<QString, QString> done;
    if (auto it = done.constFind(asset); it != done.constEnd()) return *it;
    if (!dir.isValid()) return {};
    QFile source(QStringLiteral(":/assets/") + asset);
    if (!source.exists()) return {};
    const QString target = dir.filePath(QString(asset).replace(QLatin1Char('/'), QLatin1Char('_')));
    if (!QFile::exists(target) && !source.copy(target)) return {};
    done.insert(asset, target);
    return target;
}

// Whether an audio server may answer at all. On Linux the media back end
// lists its outputs through PulseAudio (PipeWire serves its socket too) and
// complains on the log when there is none; without one there is no output.
bool audioServerPresent() {
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/pulse/native"))) return true;
    return QFile::exists(QStringLiteral("/run/pulse/native")) || QFile::exists(QStringLiteral("/var/run/pulse/native"));
#else
    return true;
#endif
}

QAudioDevice defaultOutput() {
    if (!QCoreApplication::instance() || !audioServerPresent()) return {};
    return QMediaDevices::defaultAudioOutput();
}

class MultimediaSoundPlayer : public SoundPlayer {
public:
    bool play(const QString &asset) override {
        const QAudioDevice device = defaultOutput();
        if (device.isNull()) return false;  // no audio device: quietly nothing
        const QString file = SoundPlayer::assetFile(asset);
        if (file.isEmpty()) {
            qWarning().noquote() << "No sound asset" << asset;
            return false;
        }
        Voice &v = voices_[asset];
        if (!v.player) {
            v.player = new QMediaPlayer(QCoreApplication::instance());
            v.output = new QAudioOutput(device, v.player);
            v.player->setAudioOutput(v.output);
            QObject::connect(v.player, &QMediaPlayer::errorOccurred, v.player,
                             [asset](QMediaPlayer::Error, const QString &text) {
                                 qDebug().noquote() << "The sound" << asset << "could not be played:" << text;
                             });
            v.player->setSource(QUrl::fromLocalFile(file));
        } else if (v.output->device() != device) {
            v.output->setDevice(device);
        }
        v.player->setPosition(0);
        v.player->play();
        return true;
    }

private:
    struct Voice {
        QPointer<QMediaPlayer> player;
        QAudioOutput *output = nullptr;
    };
    QHash<QString, Voice> voices_;
};

std::shared_ptr<SoundPlayer> &installedPlayer() {
    static std::shared_ptr<SoundPlayer> p = std::make_shared<MultimediaSoundPlayer>();
    return p;
}
}  // namespace

QString SoundPlayer::assetFile(const QString &asset) { return extracted(asset); }

bool SoundPlayer::hasAudioOutput() { return !defaultOutput().isNull(); }

SoundPlayer &SoundPlayer::instance() { return *installedPlayer(); }

void SoundPlayer::setInstance(std::shared_ptr<SoundPlayer> player) {
    installedPlayer() = player ? std::move(player) : std::make_shared<MultimediaSoundPlayer>();
}
