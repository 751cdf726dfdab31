#pragma once
// The start of a screen test of the selling screens (the POS screen, the
// stored-cart road): a clean client with a fixture user signed in and the
// catalogue stored, receipts and sounds recorded instead of printed and
// played; and the language of a row, with its text direction.
#include "test_env.h"
#include "platform_doubles.h"
#include "locale/my_localizations.h"
#include "platform/connectivity.h"
#include <QGuiApplication>
#include <memory>

class CounterFixture {
public:
    std::shared_ptr<RecordingPrintService> printer;
    std::shared_ptr<RecordingSoundPlayer> sound;

    // In init(): false when the sign-in or the catalogue failed.
    bool start() {
        TestEnv::reset();
        if (!TestEnv::signInWithCatalogue()) return false;
        sound = std::make_shared<RecordingSoundPlayer>();
        SoundPlayer::setInstance(sound);
        printer = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer);
        return true;
    }
    // In cleanup(): the real services back, online again.
    void stop() {
        SoundPlayer::setInstance(nullptr);
        PrintService::setInstance(nullptr);
        Connectivity::setForced(true);
    }
};

// The screens in a language ("en", "ar", ...) and its direction while it
// lives; English, left to right, afterwards.
class ShownLanguage {
public:
    explicit ShownLanguage(const QString &code) {
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load(code));
        QGuiApplication::setLayoutDirection(code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    }
    ~ShownLanguage() {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load(QStringLiteral("en")));
    }
    ShownLanguage(const ShownLanguage &) = delete;
    ShownLanguage &operator=(const ShownLanguage &) = delete;
};
