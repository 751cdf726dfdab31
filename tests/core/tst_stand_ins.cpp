// The platform stand-ins' own rules: links built from server text, receipt
// file names, scanned text, and the one-second debouncer.
#include "test_env.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "helpers/debouncer.h"
#include "platform/barcode_scanner.h"
#include "platform/connectivity.h"
#include "platform/print_service.h"
#include "platform/sound.h"
#include "platform/url_launcher.h"
#include <QCoroTask>
#include <QFile>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QTest>


// Exercises the platform helpers through their own entry points: the telephone and chat link
// builders and the URL launcher, the receipt file name rule, a scan through a scripted barcode
// scanner, the connectivity rule over a hand-built report, the debouncer's timing and the sound
// assets. Most checks are data-driven: each `_data` slot adds columns and rows, and the slot of
// the same name reads one row at a time with `QFETCH`. `init` resets the test environment before
// every slot. `cleanup` clears the scanner instance after every slot, so the scanner that
// `scannedText` installs is not left in place for the slots that follow.
class StandInsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { TestEnv::reset(); }
    void cleanup() { BarcodeScanner::setInstance(nullptr); }

    // Telephone links keep the number but can carry nothing else.
    void telLinks_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("link");
        QTest::newRow("plain") << "0301234567" << "tel:0301234567";
        QTest::newRow("international") << "+4930123" << "tel:+4930123";
        // The number is percent-encoded: each blank becomes %20 and the brackets become %28 and
        // %29, while the digits, '+' and '-' stay as they are.
        QTest::newRow("blanks and brackets") << "+49 (30) 12-34" << "tel:+49%20%2830%29%2012-34";
        QTest::newRow("query smuggled in") << "123?x=1&y=2" << "tel:123%3Fx%3D1%26y%3D2";
        // The colon is encoded as %3A, so the text stays inside the number and the scheme is still
        // tel.
        QTest::newRow("another scheme") << "javascript:alert(1)" << "tel:javascript%3Aalert%281%29";
        QTest::newRow("hash") << "12#34" << "tel:12%2334";
        // An empty number gives no URL at all rather than a bare "tel:".
        QTest::newRow("empty") << "" << "";
    }
    void telLinks() {
        QFETCH(QString, number);
        QFETCH(QString, link);
        const auto url = UrlLauncher::telLink(number);
        // When `telLink` gives no URL, the row is compared against an empty string, which only the
        // "empty" row expects.
        QCOMPARE(url ? QString::fromLatin1(url->toEncoded()) : QString(), link);
        if (url) QCOMPARE(url->scheme(), QString("tel"));
    }

    // Chat links keep only the digits and a leading "+".
    void chatLinks_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("link");
        QTest::newRow("international") << "+49 (30) 12-34" << "https://wa.me/+49301234";
        QTest::newRow("national") << "030 1234" << "https://wa.me/0301234";
        // Only digits survive: 1, 2 and 3, then the 1 from "x=1", giving 1231.
        QTest::newRow("path smuggled in") << "123/../../evil?x=1" << "https://wa.me/1231";
        // A '+' is kept only in the leading position, so the inner one is dropped.
        QTest::newRow("plus inside") << "12+34" << "https://wa.me/1234";
        QTest::newRow("no digits") << "call me" << "";
        // A lone '+' leaves no digit, and no link is built.
        QTest::newRow("plus only") << "+" << "";
    }
    void chatLinks() {
        QFETCH(QString, number);
        QFETCH(QString, link);
        const auto url = UrlLauncher::chatLink(number);
        // `toString` is compared here, since only digits and a leading '+' can remain in the path.
        QCOMPARE(url ? url->toString() : QString(), link);
    }

    void launcherRecords() {
        UrlRecorder recorder;
        QVERIFY(UrlLauncher::launch(QUrl("https://shop.example/business/register")));
        // An empty URL is refused and not recorded, which is why the recorder ends with one URL.
        QVERIFY(!UrlLauncher::launch(QUrl()));
        QCOMPARE(recorder.urls.size(), 1);
    }

    // "invoice_no_" + invoice number + ".pdf", whatever the number holds.
    void invoiceFileNames_data() {
        QTest::addColumn<QString>("invoiceNo");
        QTest::addColumn<QString>("name");
        QTest::newRow("local number") << "7_20241215930" << "invoice_no_7_20241215930.pdf";
        QTest::newRow("server number") << "INV2024-0042" << "invoice_no_INV2024-0042.pdf";
        // Both '/' and '\' become '_', so "2024/12\15" turns into "2024_12_15".
        QTest::newRow("separators") << "2024/12\\15" << "invoice_no_2024_12_15.pdf";
        // Each of the eight reserved characters is replaced by one underscore.
        QTest::newRow("windows reserved") << "a:b*c?d\"e<f>g|h" << "invoice_no_a_b_c_d_e_f_g_h.pdf";
        // The trailing dot is dropped, so the name does not end in "..pdf".
        QTest::newRow("trailing dot") << "12." << "invoice_no_12.pdf";
    }
    void invoiceFileNames() {
        QFETCH(QString, invoiceNo);
        QFETCH(QString, name);
        QCOMPARE(PdfExport::invoiceFileName(invoiceNo), name);
    }

    // A scan returns the text without trailing blanks; leading blanks stay.
    void scannedText_data() {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("result");
        // The blanks and the tab at the end are trimmed.
        QTest::newRow("trailing blanks") << std::optional<QString>("4006381333931  \t") << "4006381333931";
        QTest::newRow("leading blanks stay") << std::optional<QString>("  ABC-1 ") << "  ABC-1";
        // A cancelled scan (an empty optional) comes back as an empty string.
        QTest::newRow("cancelled") << std::optional<QString>() << "";
    }
    void scannedText() {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, result);
        auto scanner = std::make_shared<ScriptedBarcodeScanner>();
        // One queued answer is enough, and `scans` confirms that `barcodeScan` asked the scanner
        // exactly once.
        scanner->answers.push_back(answer);
        BarcodeScanner::setInstance(scanner);
        QCOMPARE(QCoro::waitFor(BarcodeScanner::barcodeScan()), result);
        QCOMPARE(scanner->scans, 1);
    }

    // Two calls half a second apart: only the second runs, once.
    // The connectivity rule over what the system reports: only mobile data,
    // Wi-Fi or Ethernet count; a VPN, a virtual or point-to-point adapter
    // alone, or a network that reaches only the local network, is offline.
    void connectivity_data() {
        using R = QNetworkInformation::Reachability;
        using M = QNetworkInformation::TransportMedium;
        using T = QNetworkInterface::InterfaceType;
        QTest::addColumn<int>("reachability");  // -1: not reported
        QTest::addColumn<int>("medium");        // -1: not reported
        QTest::addColumn<QList<int>>("links");  // interface types, each up, running, with an address
        QTest::addColumn<QString>("flags");     // extra flags of every link: "", "p2p", "loopback", "down", "noaddr"
        QTest::addColumn<bool>("online");
        const QList<int> none;
        const QList<int> ethernet{int(T::Ethernet)};
        // With a reported medium of Ethernet, Wi-Fi or mobile data, these rows are online without
        // any link, so the report decides before the link list is consulted.
        QTest::newRow("online over Ethernet") << int(R::Online) << int(M::Ethernet) << none << "" << true;
        QTest::newRow("online over Wi-Fi") << int(R::Online) << int(M::WiFi) << none << "" << true;
        QTest::newRow("online over mobile data") << int(R::Online) << int(M::Cellular) << none << "" << true;
        // Reachability "Site" also counts as online.
        QTest::newRow("site over Ethernet") << int(R::Site) << int(M::Ethernet) << none << "" << true;
        // A Bluetooth medium is offline even with a working Ethernet link, so a reported medium is
        // not overridden by the links.
        QTest::newRow("Bluetooth only") << int(R::Online) << int(M::Bluetooth) << ethernet << "" << false;
        QTest::newRow("local network only") << int(R::Local) << int(M::WiFi) << ethernet << "" << false;
        QTest::newRow("disconnected") << int(R::Disconnected) << int(M::Ethernet) << ethernet << "" << false;
        // With the medium unknown, the links decide: a virtual adapter alone is offline, while an
        // Ethernet link (next row) is online.
        QTest::newRow("medium unknown, VPN tunnel only") << int(R::Online) << int(M::Unknown) << QList<int>{int(T::Virtual)}
                                                         << "" << false;
        QTest::newRow("medium unknown, Ethernet link") << int(R::Online) << int(M::Unknown) << ethernet << "" << true;
        // With nothing reported, only the kinds of the links decide.
        QTest::newRow("no report: Ethernet") << -1 << -1 << ethernet << "" << true;
        QTest::newRow("no report: Wi-Fi") << -1 << -1 << QList<int>{int(T::Wifi)} << "" << true;
        QTest::newRow("no report: WiMAX") << -1 << -1 << QList<int>{int(T::Ieee80216)} << "" << true;
        QTest::newRow("no report: cellular modem") << -1 << -1 << QList<int>{int(T::Phonet)} << "" << true;
        QTest::newRow("no report: virtual adapter") << -1 << -1 << QList<int>{int(T::Virtual)} << "" << false;
        QTest::newRow("no report: PPP") << -1 << -1 << QList<int>{int(T::Ppp)} << "" << false;
        // Each flag row disqualifies an Ethernet link that would otherwise count: point-to-point,
        // down, or without an address.
        QTest::newRow("no report: Ethernet point-to-point") << -1 << -1 << ethernet << "p2p" << false;
        QTest::newRow("no report: loopback") << -1 << -1 << QList<int>{int(T::Loopback)} << "loopback" << false;
        QTest::newRow("no report: Ethernet down") << -1 << -1 << ethernet << "down" << false;
        QTest::newRow("no report: Ethernet without address") << -1 << -1 << ethernet << "noaddr" << false;
        QTest::newRow("no report: unknown kind") << -1 << -1 << QList<int>{int(T::Unknown)} << "" << false;
        // One qualifying Wi-Fi link is enough, even next to a VPN adapter.
        QTest::newRow("reachability unknown: VPN and Wi-Fi") << int(R::Unknown) << -1
                                                             << QList<int>{int(T::Virtual), int(T::Wifi)} << "" << true;
        QTest::newRow("nothing at all") << -1 << -1 << none << "" << false;
    }
    void connectivity() {
        QFETCH(int, reachability);
        QFETCH(int, medium);
        QFETCH(QList<int>, links);
        QFETCH(QString, flags);
        QFETCH(bool, online);
        Connectivity::Report report;
        // A value of -1 leaves the field unset, so the report carries "not reported".
        if (reachability >= 0) report.reachability = QNetworkInformation::Reachability(reachability);
        if (medium >= 0) report.medium = QNetworkInformation::TransportMedium(medium);
        for (int type : links) {
            Connectivity::Link link;
            link.type = QNetworkInterface::InterfaceType(type);
            // Every link starts up and running; the flags column then adds flags, or clears them
            // all for "down".
            link.flags = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
            if (flags == "p2p") link.flags |= QNetworkInterface::IsPointToPoint;
            if (flags == "loopback") link.flags |= QNetworkInterface::IsLoopBack;
            if (flags == "down") link.flags = {};
            link.hasAddress = flags != "noaddr";
            report.links.push_back(link);
        }
        QCOMPARE(Connectivity::onlineFrom(report), online);
    }

    void debouncer() {
        Debouncer debouncer;
        // The default delay is 1000 ms.
        QCOMPARE(debouncer.delay(), 1000);
        QStringList ran;
        debouncer.call([&] { ran << "first"; });
        QVERIFY(debouncer.isPending());
        // The second call replaces the pending first call, so "first" never runs.
        debouncer.call([&] { ran << "second"; });  // while the first still waits
        QVERIFY(debouncer.isPending());
        // The 5000 ms limit leaves room beyond the 1000 ms delay.
        QTRY_COMPARE_WITH_TIMEOUT(ran, QStringList{"second"}, 5000);
        QVERIFY(!debouncer.isPending());
        debouncer.call([&] { ran << "third"; });
        // `cancel` drops the pending "third", and the wait below shows it does not run later.
        debouncer.cancel();
        QVERIFY(!debouncer.isPending());
        // Nothing runs once the delay is over: only time shows that, so the
        // delay and a margin pass here (the one timed pause of this test).
        QTest::qWait(debouncer.delay() + 200);
        QCOMPARE(ran, QStringList{"second"});
    }

    // The counter's two sounds are MP3 assets that the media back end can
    // read; the default player plays them on the audio output and, without
    // an audio device, plays nothing and says nothing.
    void sounds_data() {
        QTest::addColumn<QString>("asset");
        QTest::newRow("success") << "audios/success.mp3";
        QTest::newRow("error") << "audios/error.mp3";
    }
    void sounds() {
        QFETCH(QString, asset);
        const QString file = SoundPlayer::assetFile(asset);
        QVERIFY(!file.isEmpty());
        QFile mp3(file);
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        const QByteArray head = mp3.read(3);
        // An MP3 file starts either with an "ID3" tag or with a frame sync: first byte 0xFF and
        // the top three bits of the second byte set (mask 0xE0).
        QVERIFY(head == "ID3" || (uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0));  // an MPEG audio frame
        // An asset name that does not exist gives an empty path.
        QVERIFY(SoundPlayer::assetFile(QStringLiteral("audios/none.mp3")).isEmpty());

        QMediaPlayer reader;
        reader.setSource(QUrl::fromLocalFile(file));
        // The wait ends on whichever comes first within 10 s: the media loaded, the media invalid,
        // or any error.
        QTRY_VERIFY_WITH_TIMEOUT(reader.mediaStatus() == QMediaPlayer::LoadedMedia ||
                                     reader.mediaStatus() == QMediaPlayer::InvalidMedia || reader.error() != QMediaPlayer::NoError,
                                 10000);
        // A format error that names a plugin means this machine lacks an MP3 decoder, so the slot
        // skips instead of failing.
        if (reader.error() == QMediaPlayer::FormatError && reader.errorString().contains("plugin", Qt::CaseInsensitive))
            QSKIP("no media back end plugin for MP3 on this machine");
        QCOMPARE(reader.mediaStatus(), QMediaPlayer::LoadedMedia);
        QVERIFY(reader.hasAudio());
        QCOMPARE(reader.audioTracks().size(), 1);

        SoundPlayer::setInstance(nullptr);  // the default player
        // `play` reports true exactly when an audio output exists, so without a device it returns
        // false.
        QCOMPARE(SoundPlayer::instance().play(asset), SoundPlayer::hasAudioOutput());
    }
};

TILLVORO_TEST(StandInsTest, "stand_ins")
#include "tst_stand_ins.moc"
