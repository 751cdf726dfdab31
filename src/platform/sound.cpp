#include "platform/sound.h"
#include <QDebug>

namespace {
class LoggingSoundPlayer : public SoundPlayer {
public:
    bool play(const QString &asset) override {
        qDebug().noquote() << "sound:" << asset;
        return true;
    }
};

std::shared_ptr<SoundPlayer> &installed() {
    static std::shared_ptr<SoundPlayer> p = std::make_shared<LoggingSoundPlayer>();
    return p;
}
}  // namespace

SoundPlayer &SoundPlayer::instance() { return *installed(); }

void SoundPlayer::setInstance(std::shared_ptr<SoundPlayer> player) {
    installed() = player ? std::move(player) : std::make_shared<LoggingSoundPlayer>();
}
