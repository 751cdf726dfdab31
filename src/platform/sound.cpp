#include "platform/sound.h"
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QStandardPaths>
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

class MultimediaSoundPlayer : public SoundPlayer {
public:
    bool play(const QString &asset) override {
        if (!QCoreApplication::instance()) return false;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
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

std::shared_ptr<SoundPlayer> &installed() {
    static std::shared_ptr<SoundPlayer> p = std::make_shared<MultimediaSoundPlayer>();
    return p;
}
}  // namespace

QString SoundPlayer::assetFile(const QString &asset) { return extracted(asset); }

bool SoundPlayer::hasAudioOutput() { return !QMediaDevices::defaultAudioOutput().isNull(); }

SoundPlayer &SoundPlayer::instance() { return *installed(); }

void SoundPlayer::setInstance(std::shared_ptr<SoundPlayer> player) {
    installed() = player ? std::move(player) : std::make_shared<MultimediaSoundPlayer>();
}
