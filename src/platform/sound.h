#pragma once
#include <QString>
#include <memory>

// Plays the short sounds of the counter ("audios/success.mp3" after a sale,
// "audios/error.mp3" when it failed). The player installed by default plays
// the asset through Qt Multimedia on the default audio output; without an
// audio device (or a media back end) it quietly plays nothing. Tests install
// a recording double.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing an asset (a path under the assets); does not wait.
    // False when it cannot be played (no audio device, no such asset).
    virtual bool play(const QString &asset) = 0;

    static SoundPlayer &instance();
    static void setInstance(std::shared_ptr<SoundPlayer> player);

    // Whether the machine has an audio output to play on.
    static bool hasAudioOutput();
    // The file an asset is played from: copied once out of the program's
    // resources into a folder of this run ("" when there is no such asset).
    static QString assetFile(const QString &asset);
};
