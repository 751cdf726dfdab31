// The scan of the test logs finds what must never be logged, and only that.
#include "log_scan.h"
#include "test_env.h"
#include "test_registry.h"
#include <QDir>
#include <QFile>
#include <QTest>

// Data-driven tests for logscan::findings on single texts and for logscan::scanFolder on a folder
// of log files.
class LogScanTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs one log text with the kind the scan must report for it. An empty kind means
    // the row must give no finding at all, so the masked values, time stamp and invoice number
    // check that long digit runs alone do not raise a finding.
    void findings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");  // the kind found, or "" for nothing
        QTest::newRow("a token of the back end") << "Authorization: Bearer tok12x5h3k9z0q" << "access token";
        QTest::newRow("the client secret") << "client_secret=tillvoroDemoClientSecret0123456789abcdef" << "secret";
        QTest::newRow("a fixture password") << "password=cashier1234&x=1" << "secret or password";
        QTest::newRow("a password with blanks") << "typed ' p+&=%é ' into the field" << "secret or password";
        QTest::newRow("a card number") << "note: paid by 4111111111111111" << "card number";
        QTest::newRow("a card number in groups") << "card 5555 5555 5555 4444 refused" << "card number";
        QTest::newRow("a card number grouped by two blanks") << "card_number 4111  1111  1111  1111 sent" << "card number";
        QTest::newRow("a card number with dashes") << "\"card_transaction_number\":\"3782-822463-10005\"" << "card number";
        QTest::newRow("a card number with dots") << "card 4111.1111.1111.1111 refused" << "card number";
        QTest::newRow("a card number with double blanks") << "card 5555  5555  5555  4444" << "card number";
        QTest::newRow("a card number with slashes") << "card 4111/1111/1111/1111" << "card number";
        QTest::newRow("masked") << "card *** refused, invoice_url ***" << "";
        QTest::newRow("not a card (check digit)") << "4111111111111113" << "";
        QTest::newRow("a time stamp") << "at 1733220000000 ms" << "";
        QTest::newRow("an invoice number") << "Failed to create sell: Status 500, sale 12: boom 1_2026341005" << "";
        // The digits are glued to letters on both sides and are still reported, so the scan does
        // not need word boundaries around a number.
        QTest::newRow("digits inside a word") << "tmp-a4111111111111111b" << "card number";
        // Every way of writing the groups that reached the log before: the
        // scan's own rule sees each of them.
        QTest::newRow("three blanks") << "card 4539   1488   0343   6467" << "card number";
        QTest::newRow("underscores") << "card 4539_1488_0343_6467" << "card number";
        QTest::newRow("commas") << "card 4539,1488,0343,6467" << "card number";
        QTest::newRow("tabs") << "card 4539\t1488\t0343\t6467" << "card number";
        QTest::newRow("no-break spaces") << QString::fromUtf8("card 4539\u00a01488\u00a00343\u00a06467") << "card number";
        QTest::newRow("en dashes") << QString::fromUtf8("card 4539\u20131488\u20130343\u20136467") << "card number";
        QTest::newRow("blank dash blank") << "card 4539 - 1488 - 0343 - 6467" << "card number";
        QTest::newRow("colons") << "card 4539:1488:0343:6467" << "card number";
        QTest::newRow("plus signs") << "card 4539+1488+0343+6467" << "card number";
        QTest::newRow("blank slash blank") << "card 4539 / 1488 / 0343 / 6467" << "card number";
        QTest::newRow("fifteen digits") << "card 378282246310005" << "card number";
        QTest::newRow("nineteen digits") << "card 6011 0009 9013 9424 000" << "card number";
        // The two halves sit in separate quoted fields on one line, yet they are expected to count
        // as one card number.
        QTest::newRow("split over two fields side by side") << "\"4539 1488\", \"0343 6467\"" << "card number";
        QTest::newRow("a plain line") << "PASS   : SellUploadTest::saleRoundTrip()" << "";
    }
    void findings() {
        QFETCH(QString, text);
        QFETCH(QString, found);
        const QStringList hits = logscan::findings("first line\n" + text, logscan::fixtureSecrets());
        if (found.isEmpty()) {
            QVERIFY2(hits.isEmpty(), qPrintable(hits.join("; ")));
        } else {
            // Exactly one finding is allowed, so a text must not be reported twice under two
            // kinds.
            QCOMPARE(hits.size(), 1);
            QVERIFY2(hits[0].startsWith("line 2: " + found), qPrintable(hits[0]));
            // Neither the grouped digits nor an inner group may appear in the finding. As
            // numberOverLines shows, a finding keeps only a short prefix followed by an ellipsis.
            QVERIFY(!hits[0].contains("1111 1111") && !hits[0].contains("1488"));  // the finding does not repeat the secret
        }
    }

    // A number broken over log lines is found, on the line where it starts.
    void numberOverLines() {
        const QStringList hits = logscan::findings("QWARN : x card 4539\n1488\n0343\n6467 refused\nnext", logscan::Secrets{});
        QCOMPARE(hits, QStringList{"line 1: card number 4539…"});
    }

    void folder() {
        const QString dir = TestEnv::dir() + "/scan";
        QDir().mkpath(dir);
        int files = -1;
        // A folder with no logs still gives one finding, so a scan that read nothing cannot pass
        // as clean.
        QCOMPARE(logscan::scanFolder(dir, logscan::fixtureSecrets(), &files).size(), 1);  // no logs: a failure
        QFile clean(dir + "/core.a.txt"), leaky(dir + "/core.b.txt");
        QVERIFY(clean.open(QIODevice::WriteOnly) && leaky.open(QIODevice::WriteOnly));
        clean.write("QWARN : x Failed to create sell: Status 500, sale 1\n");
        leaky.write("ok\nQDEBUG : y Bearer tok3x9f8e7d6\n");
        clean.close();
        leaky.close();
        // The files count is written through the pointer and covers both logs. Only the leaky
        // file's second line is reported, prefixed with its file name, and the token is cut to its
        // first four characters.
        const QStringList hits = logscan::scanFolder(dir, logscan::fixtureSecrets(), &files);
        QCOMPARE(files, 2);
        QCOMPARE(hits, QStringList{"core.b.txt line 2: access token tok3…"});
    }
};

// Registers the class with the test runner under "log_scan". The moc include that follows supplies
// the Q_OBJECT code for a class defined in a .cpp file.
TILLVORO_TEST(LogScanTest, "log_scan")
#include "tst_log_scan.moc"
