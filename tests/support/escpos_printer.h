#pragma once
// A thermal receipt printer on a free loopback port, for the counter's
// printer tests: it records the bytes of every connection, answers the
// real-time status command as it is told, and decodes what it was sent
// (text in its code page, print modes, alignment, cut, drawer kick, QR code,
// barcode, raster image) into the lines a person would read on the roll.
#include "config.h"
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// What a job's bytes say.
struct EscPosDecoded {
    QStringList lines;            // the roll as read: text lines, "[QR ...]", "[cut]", "[drawer ...]", "[raster WxH]"
    int cuts = 0;
    struct Kick {
        int pin = 0, onMs = 0, offMs = 0;
        bool operator==(const Kick &o) const { return pin == o.pin && onMs == o.onMs && offMs == o.offMs; }
    };
    QList<Kick> kicks;
    QStringList qrCodes;          // the data of each QR code printed
    QStringList barcodes;
    QList<int> barcodeDots;       // the width of each barcode (CODE128 set B), its quiet zones included
    QList<QImage> rasters;        // each GS v 0 band, as an image (black ink)
    QList<int> codePages;         // ESC t n, in order
    QList<int> statusQueries;     // DLE EOT n, in order
    QStringList boldLines;        // text lines printed in bold (ESC E 1 or ESC ! with bit 3)
    QStringList largeLines;       // text lines printed in double width (ESC ! with bit 5)
    QByteArray unknown;           // bytes of commands the decoder does not know (should stay empty)
    // The raster bands one under the other.
    QImage raster() const;
    // Only the text lines (no bracketed entries).
    QStringList textLines() const;
};

class EscPosTestPrinter : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Answering,  // reads, answers every status query, wherever it stands in the job
        Mute,       // reads and records, never answers a status query
        Silent,     // accepts and never reads nor answers
        Drop,       // accepts and closes at once
        Resetting,  // accepts, reads nothing, and resets the connection once a job's bytes have come
        Flooding,   // accepts, reads nothing, and sends floodBytes() of bytes that are no status as fast as they go
    };
    explicit EscPosTestPrinter(int columns = 48, QObject *parent = nullptr);
    ~EscPosTestPrinter() override;

    quint16 port() const { return server_.serverPort(); }
    // Settings of a network printer at this one's port (a job of at most
    // 5 s, a status answer waited for at most 2 s).
    ReceiptPrinterSettings settings(int paperMm = 80, const QString &codePage = QStringLiteral("auto")) const;
    void setMode(Mode mode);
    // The status answers (DLE EOT 1, 2, 4).
    void setStatus(bool offline, bool coverOpen, bool paperOut);
    // Closes every open connection (a printer switched off).
    void dropAll();
    // What a flooding printer sends on each connection (100 MB unless told),
    // and what it has sent so far on all of them.
    void setFloodBytes(qint64 bytes) { floodBytes_ = bytes; }
    qint64 floodBytes() const { return floodBytes_; }
    qint64 flooded() const { return flooded_; }
    // Connections a resetting printer has reset.
    int resets() const { return resets_; }

    // The bytes of each connection so far (one per job), in order.
    QList<QByteArray> jobs() const;
    int connections() const { return int(jobs_.size()); }
    // Connections that sent more than status queries.
    QList<QByteArray> printJobs() const;
    void clear();

    static EscPosDecoded decode(const QByteArray &bytes, int columns);
    EscPosDecoded decodeLast() const;

    // The length of the command that starts at the byte (a lone byte is one),
    // or 0 when its bytes have not all come yet.
    static int commandLength(const QByteArray &bytes, int at);

private:
    void onConnection();
    void flood(QTcpSocket *socket);

    QTcpServer server_;
    int columns_;
    Mode mode_ = Mode::Answering;
    char status_[3] = {0x12, 0x12, 0x12};
    QList<QByteArray> jobs_;
    QList<QPointer<QTcpSocket>> sockets_;
    qint64 floodBytes_ = qint64(100) << 20;
    qint64 flooded_ = 0;
    int resets_ = 0;
};
