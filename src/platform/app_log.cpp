/*
 * Installs a Qt message handler that writes each message, masked, as one timestamped line to a
 * size-rotated log file and then passes it on to the handler it replaced. All state lives in one
 * LogFile, guarded by its mutex. install() sets the limits, opens the file and hooks the handler
 * the first time it is called; uninstall() restores the previous handler and closes the file.
 */
#include "app_log.h"
#include "log_mask.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>

namespace {
struct LogFile {
    QMutex mutex;
    QFile file;
    qint64 maxBytes = 0;
    int keepFiles = 0;
    // This is the handler that was active before install(). Every message is chained to it, and
    // uninstall() puts it back.
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

LogFile &log() {
    static LogFile l;
    return l;
}

const char *levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    // Covers values outside the five known message types.
    return "message";
}

// The category, or for Qt's default one the folder of src/ the message came
// from (known when the program is built with QT_MESSAGELOGCONTEXT).
QByteArray categoryOf(const QMessageLogContext &context) {
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray("default");
    // A named category, or a message without file context, keeps its category as is.
    if (category != "default" || !context.file) return category;
    const QByteArray file(context.file);
    const qsizetype src = file.lastIndexOf("src/");
    if (src < 0) return category;
    const QByteArray inside = file.mid(src + 4);
    const qsizetype slash = inside.indexOf('/');
    // Worked example: ".../src/apis/client.cpp" gives the prefix plus "apis", while "src/main.cpp"
    // has no folder after src/ and gives the prefix plus "main".
    return "tillvoro." + (slash > 0 ? inside.left(slash) : QByteArray("main"));
}

bool openFile(LogFile &l) {
    l.file.setFileName(AppLog::filePath());
    if (!l.file.open(QIODevice::Append | QIODevice::Text)) return false;
    l.file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// tillvoro-desk.log -> .1 -> .2 ...; the last one goes.
void rotate(LogFile &l) {
    l.file.close();
    const QString path = AppLog::filePath();
    // With keepFiles 3, .3 is removed, .2 becomes .3, .1 becomes .2, and the open file becomes .1.
    // With keepFiles 0, the file is simply deleted before it is reopened empty.
    QFile::remove(path + "." + QString::number(l.keepFiles));
    for (int i = l.keepFiles - 1; i >= 1; --i)
        QFile::rename(path + "." + QString::number(i), path + "." + QString::number(i + 1));
    if (l.keepFiles > 0) QFile::rename(path, path + ".1");
    else QFile::remove(path);
    openFile(l);
}

// A message is one line of the file whatever it holds: its line breaks and
// other control characters (a tab aside) are written as escapes.
QByteArray oneLine(const QString &text) {
    QByteArray out = text.toUtf8();
    // Fast path: text without control characters is returned unchanged. Bytes of multibyte UTF-8
    // are 0x80 or above and never match.
    if (std::none_of(out.cbegin(), out.cend(), [](char c) { return uchar(c) < 0x20 && c != '\t'; })) return out;
    QByteArray escaped;
    escaped.reserve(out.size() + 8);
    for (const char c : std::as_const(out)) {
        if (c == '\n') escaped += "\\n";
        else if (c == '\r') escaped += "\\r";
        else if (uchar(c) < 0x20 && c != '\t') escaped += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else escaped += c;
    }
    return escaped;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    LogFile &l = log();
    const QString masked = LogMask::mask(message);
    // A message from the file's own work (Qt's file code) goes to standard error alone.
    static thread_local bool writing = false;
    // If Qt's file code logs while a line is being written on the same thread, the nested call
    // skips the file. Taking the non-recursive mutex again would deadlock.
    if (!writing) {
        writing = true;
        QMutexLocker lock(&l.mutex);
        if (l.file.isOpen()) {
            const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                                    levelName(type) + ' ' + categoryOf(context) + ": " + oneLine(masked) + '\n';
            // Rotation needs a non-empty file, so a single line longer than maxBytes still goes
            // into a fresh file instead of rotating forever.
            if (l.file.size() > 0 && l.file.size() + line.size() > l.maxBytes) rotate(l);
            // The file is checked again because rotate() may have failed to reopen it.
            if (l.file.isOpen()) {
                l.file.write(line);
                l.file.flush();  // a crash right after keeps the line
            }
        }
        writing = false;
    }
    // The chained handler gets the masked text too, so standard error never sees the unmasked
    // message.
    if (l.previous) l.previous(type, context, masked);
}
}  // namespace

QString AppLog::stateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, just as an unset one is.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    return base + "/" + QCoreApplication::applicationName();
}

QString AppLog::filePath() { return stateFolder() + "/tillvoro-desk.log"; }

bool AppLog::install(qint64 maxBytes, int keepFiles) {
    LogFile &l = log();
    QMutexLocker lock(&l.mutex);
    l.maxBytes = maxBytes;
    l.keepFiles = keepFiles;
    // Calling install() again only changes the limits and reopens the file; the handler is hooked
    // once.
    if (l.file.isOpen()) l.file.close();
    QDir().mkpath(stateFolder());
    // The folder is restricted to its owner, matching the owner-only mode of the log file itself.
    QFile::setPermissions(stateFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool opened = openFile(l);
    if (!l.installed) {
        l.previous = qInstallMessageHandler(handler);
        l.installed = true;
    }
    return opened;
}

void AppLog::uninstall() {
    LogFile &l = log();
    QMutexLocker lock(&l.mutex);
    if (!l.installed) return;
    qInstallMessageHandler(l.previous);
    l.previous = nullptr;
    l.installed = false;
    l.file.close();
}
