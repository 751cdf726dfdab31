#pragma once
#include <QString>
#include <memory>

// Plays the short sounds of the counter ("audios/success.mp3" after a sale,
// "audios/error.mp3" when it failed). The application has no audio output
// of its own yet: the stand-in installed by default only notes the request
// in the developer log. Tests install a recording double.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing an asset (a path under the assets); does not wait.
    // False when it cannot be played.
    virtual bool play(const QString &asset) = 0;

    static SoundPlayer &instance();
    static void setInstance(std::shared_ptr<SoundPlayer> player);
};
