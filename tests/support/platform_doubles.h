#pragma once
// Test doubles of the platform stand-ins: they record what the program asked
// for and answer as the test scripted.
#include "platform/barcode_scanner.h"
#include "platform/photo_capture.h"
#include "platform/position.h"
#include "platform/print_service.h"
#include "platform/public_ip.h"
#include "platform/sound.h"
#include "platform/url_launcher.h"
#include <QFile>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <deque>

class RecordingPrintService : public PrintService {
public:
    struct Job {
        QString kind;  // "print" or "share"
        QString html;  // the document printed
        QString name;  // the job name
        QString filePath;  // the PDF shared
        QByteArray pdf;    // its bytes as they were when shared
    };
    QList<Job> jobs;
    bool answer = true;

    QCoro::Task<bool> printHtml(const QString &html, const QString &jobName) override {
        jobs.append(Job{QStringLiteral("print"), html, jobName, {}, {}});
        co_return answer;
    }
    QCoro::Task<bool> sharePdf(const QString &filePath) override {
        QFile f(filePath);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        jobs.append(Job{QStringLiteral("share"), {}, {}, filePath, bytes});
        co_return answer;
    }
};

// Notes every sound the program starts.
class RecordingSoundPlayer : public SoundPlayer {
public:
    QStringList played;
    bool play(const QString &asset) override {
        played << asset;
        return true;
    }
};

class ScriptedBarcodeScanner : public BarcodeScanner {
public:
    std::deque<std::optional<QString>> answers;  // nullopt: the user cancelled
    int scans = 0;
    QCoro::Task<std::optional<QString>> scan() override {
        ++scans;
        std::optional<QString> a;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        co_return a;
    }
};

// Records every address handed to the URL launcher while it lives.
class UrlRecorder {
public:
    explicit UrlRecorder(bool answer = true) {
        UrlLauncher::setHandler([this, answer](const QUrl &url) {
            urls.append(url);
            return answer;
        });
    }
    ~UrlRecorder() { UrlLauncher::setHandler({}); }
    UrlRecorder(const UrlRecorder &) = delete;
    UrlRecorder &operator=(const UrlRecorder &) = delete;
    QList<QUrl> urls;
};

// Answers position requests as scripted (one answer per request, then the
// standing answer) and counts them.
class RecordingPositionSource : public PositionSource {
public:
    std::deque<std::optional<GeoPosition>> answers;
    std::optional<GeoPosition> otherwise;
    int asked = 0;
    QCoro::Task<std::optional<GeoPosition>> currentPosition() override {
        ++asked;
        std::optional<GeoPosition> a = otherwise;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        co_return a;
    }
};

// Answers public IP lookups as scripted and counts them.
class ScriptedIpLookup : public PublicIpLookup {
public:
    std::deque<std::optional<QString>> answers;
    std::optional<QString> otherwise = QStringLiteral("203.0.113.7");
    int asked = 0;
    QCoro::Task<std::optional<QString>> lookup() override {
        ++asked;
        std::optional<QString> a = otherwise;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        co_return a;
    }
};

// Hands over the scripted photo files: a path, or nullopt for a capture the
// user cancelled; nothing scripted is a cancel too.
class ScriptedPhotoCapture : public PhotoCapture {
public:
    std::deque<std::optional<QString>> answers;
    int captures = 0;
    QCoro::Task<std::optional<QString>> capture() override {
        ++captures;
        std::optional<QString> a;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        co_return a;
    }
};
