// The log file: every message with its level and category, card numbers
// masked, readable by its owner alone, rotated by size.
#include "test_env.h"
#include "test_registry.h"
#include "platform/app_log.h"
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

namespace {
Q_LOGGING_CATEGORY(lcTill, "tillvoro.till")

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class AppLogTest : public QObject {
    Q_OBJECT

    QString path_;

    void removeFiles() {
        for (const char *suffix : {"", ".1", ".2", ".3"}) QFile::remove(path_ + suffix);
    }

private slots:
    void init() {
        TestEnv::reset();
        path_ = AppLog::filePath();
        removeFiles();
    }
    void cleanup() {
        AppLog::uninstall();
        removeFiles();
    }

    void where() {
        QCOMPARE(AppLog::filePath(), TestEnv::dir() + "/state/tillvoro-desk-tests/tillvoro-desk.log");
    }

    // One line a message: time, level, category, the masked text.
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "upload of 3 sales started" << "upload of 3 sales started";
        QTest::newRow("16-digit card") << "card 4111 1111 1111 1111 refused" << "card *** refused";
        QTest::newRow("15-digit card") << "card 378282246310005 refused" << "card *** refused";
        QTest::newRow("card in dashes") << "pan=5500-0000-0000-0004;" << "pan=***;";
        // A message is one line whatever it holds.
        QTest::newRow("line breaks") << "refused:\r\nfirst\nsecond" << "refused:\\r\\nfirst\\nsecond";
        QTest::newRow("control character") << "bell\a here\tand tab" << "bell\\x07 here\tand tab";
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QVERIFY(AppLog::install());
        qCWarning(lcTill).noquote() << text;
        const QByteArray log = readAll(path_);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z warning tillvoro\\.till: ") +
                                    QRegularExpression::escape(written) + "\n$")
                     .match(QString::fromUtf8(log))
                     .hasMatch(),
                 log.constData());
        QCOMPARE(QFile(path_).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // Qt's default category: named after the program's folder that wrote it.
    void folderAsCategory() {
        QVERIFY(AppLog::install());
        QMessageLogger("/build/tillvoro/src/apis/http.cpp", 12, "send").info("request refused");
        QMessageLogger("/build/tillvoro/src/main.cpp", 3, "main").info("started");
        QMessageLogger(nullptr, 0, nullptr).info("from nowhere");
        const QList<QByteArray> lines = readAll(path_).split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].endsWith(" info tillvoro.apis: request refused"), lines[0].constData());
        QVERIFY2(lines[1].endsWith(" info tillvoro.main: started"), lines[1].constData());
        QVERIFY2(lines[2].endsWith(" info default: from nowhere"), lines[2].constData());
    }

    // Past its size the file moves to .1 (and .1 to .2); two are kept
    // besides the open one, the oldest lines go.
    void rotatedBySize() {
        QVERIFY(AppLog::install(200, 2));
        // Each line: 24 for the time, " info tillvoro.till: " 21, the text 17, the
        // line break: 63 bytes, three to a file: 10-12, 13-15, ..., 28-29.
        for (int i = 10; i < 30; ++i) qCInfo(lcTill, "message number %d", i);
        const QByteArray open = readAll(path_), first = readAll(path_ + ".1"), second = readAll(path_ + ".2");
        QCOMPARE(open.count('\n'), 2);
        QCOMPARE(first.count('\n'), 3);
        QCOMPARE(second.count('\n'), 3);
        QVERIFY(!QFile::exists(path_ + ".3"));
        QVERIFY(open.contains("message number 28\n") && open.contains("message number 29\n"));
        QVERIFY(first.contains("message number 25\n") && first.contains("message number 27\n"));
        QVERIFY(second.contains("message number 22\n") && second.contains("message number 24\n"));
        for (const QByteArray &file : {open, first, second}) QVERIFY(file.size() <= 200);
    }
};

TILLVORO_TEST(AppLogTest, "app_log")
#include "tst_app_log.moc"
