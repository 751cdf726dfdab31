/*
 * A receipt printer on loopback for tests. The server records each connection's bytes as one job
 * and serves it by the set mode: it reads and answers status queries, or it stays silent, drops,
 * resets or floods. decode walks a job byte by byte, tracking code page, alignment and print
 * modes, and turns it into EscPosDecoded's lines and lists. commandLength splits bytes at the same
 * command boundaries, so that only status queries standing between commands get an answer.
 */
#include "escpos_printer.h"
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <QHostAddress>
#include <QPainter>
#include <QTimer>
#include <iconv.h>
#include <memory>

namespace {

// The character sets of the printer's code page numbers (ESC t n).
QByteArray charsetOfTable(int table) {
    // A table number not listed gives an empty name, and decodeBytes then reports it as unknown.
    switch (table) {
    case 0: return "CP437";
    case 2: return "CP850";
    case 13: return "CP857";
    case 16: return "CP1252";
    case 17: return "CP866";
    case 18: return "CP852";
    case 19: return "CP858";
    case 45: return "CP1250";
    case 46: return "CP1251";
    default: return {};
    }
}

QString decodeBytes(const QByteArray &bytes, int table) {
    const QByteArray charset = charsetOfTable(table);
    // Without a known charset, or when iconv cannot open it, the line becomes a marker naming the
    // table instead of text.
    iconv_t cd = charset.isEmpty() ? iconv_t(-1) : iconv_open("UTF-8", charset.constData());
    if (cd == iconv_t(-1)) return QStringLiteral("<unknown code page %1>").arg(table);
    QByteArray in = bytes;
    // Each byte of a single-byte code page needs at most four UTF-8 bytes.
    QByteArray out(in.size() * 4 + 4, '\0');
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // outLeft is the unused tail, so the truncation keeps only converted bytes.
    out.truncate(out.size() - int(outLeft));
    return QString::fromUtf8(out);
}

}  // namespace

QImage EscPosDecoded::raster() const {
    // Width is the widest band and height the sum, so the bands stack top to bottom; narrower ones
    // leave white on the right.
    int width = 0, height = 0;
    for (const QImage &band : rasters) {
        width = qMax(width, band.width());
        height += band.height();
    }
    // With no bands the result is a single white pixel.
    QImage out(qMax(1, width), qMax(1, height), QImage::Format_Grayscale8);
    out.fill(Qt::white);
    QPainter p(&out);
    int y = 0;
    for (const QImage &band : rasters) {
        p.drawImage(0, y, band);
        y += band.height();
    }
    return out;
}

QStringList EscPosDecoded::textLines() const {
    QStringList out;
    for (const QString &l : lines)
        if (!l.startsWith(QLatin1Char('['))) out << l;
    return out;
}

EscPosDecoded EscPosTestPrinter::decode(const QByteArray &b, int columns) {
    EscPosDecoded d;
    // The state starts as after ESC @: table 0, left alignment, plain text, and a barcode module
    // of 2 dots until GS w.
    int table = 0, alignment = 0, moduleDots = 2;
    bool bold = false, large = false;
    QByteArray text, stored;
    // Past the end at gives -1, so a command cut short reads -1 for its missing bytes.
    auto at = [&b](int i) { return i < b.size() ? int(uchar(b[i])) : -1; };
    auto endLine = [&] {
        const QString line = decodeBytes(text, table);
        text.clear();
        // Double width counts each character twice: 10 large characters at 48 columns take 20, so
        // centring adds (48 - 20) / 2 = 14 spaces and right alignment adds 28.
        const int width = int(line.size()) * (large ? 2 : 1);
        QString shown = line;
        if (alignment == 1 && width < columns) shown = QString((columns - width) / 2, QLatin1Char(' ')) + line;
        if (alignment == 2 && width < columns) shown = QString(columns - width, QLatin1Char(' ')) + line;
        while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        d.lines << shown;
        // The bold and large lists hold the trimmed text, without alignment padding.
        if (bold) d.boldLines << line.trimmed();
        if (large) d.largeLines << line.trimmed();
    };
    int i = 0;
    while (i < b.size()) {
        const int c = at(i);
        if (c == 0x0A) {
            endLine();
            ++i;
        } else if (c == 0x1B) {
            const int cmd = at(i + 1);
            if (cmd == '@') {
                table = 0, alignment = 0, bold = false, large = false;
                i += 2;
            } else if (cmd == 't') table = at(i + 2), d.codePages << table, i += 3;
            else if (cmd == 'a') alignment = at(i + 2) % 48, i += 3;
            else if (cmd == 'E') bold = at(i + 2) & 1, i += 3;
            else if (cmd == '!') {
                const int n = at(i + 2);
                // ESC ! sets both modes at once, so ESC ! 0 also clears bold set by ESC E.
                bold = n & 0x08;
                large = n & 0x20;
                i += 3;
            } else if (cmd == 'd') i += 3;
            else if (cmd == 'p') {
                // Times are the arguments times 2 ms: ESC p 0 25 250 gives pin 0, 50 ms on, 500 ms
                // off.
                d.kicks.append({at(i + 2) % 48, at(i + 3) * 2, at(i + 4) * 2});
                d.lines << QStringLiteral("[drawer pin %1 on %2 ms off %3 ms]").arg(at(i + 2) % 48).arg(at(i + 3) * 2).arg(at(i + 4) * 2);
                i += 5;
            } else {
                d.unknown += b.mid(i, 2);
                i += 2;
            }
        } else if (c == 0x1D) {
            const int cmd = at(i + 1);
            if (cmd == 'V') {
                const int m = at(i + 2);
                // Cut functions 65, 66, 97 and 98 carry one more byte, so they take four bytes;
                // the others take three.
                i += (m == 65 || m == 66 || m == 97 || m == 98) ? 4 : 3;
                ++d.cuts;
                d.lines << QStringLiteral("[cut]");
            } else if (cmd == '(' && at(i + 2) == 'k') {
                // The parameter length is two bytes, low first: 0x10 0x00 gives 16.
                const int size = at(i + 3) + at(i + 4) * 256;
                const QByteArray params = b.mid(i + 5, size);
                // Function 80 stores the data after its three leading bytes; a later function 81
                // prints the last data stored.
                if (params.size() >= 3 && uchar(params[0]) == 49 && uchar(params[1]) == 80) stored = params.mid(3);
                if (params.size() >= 2 && uchar(params[0]) == 49 && uchar(params[1]) == 81) {
                    d.qrCodes << QString::fromUtf8(stored);
                    d.lines << QStringLiteral("[QR %1]").arg(QString::fromUtf8(stored));
                }
                i += 5 + size;
            } else if (cmd == 'k') {
                const int m = at(i + 2);
                const int n = at(i + 3);
                QByteArray data = b.mid(i + 4, n);
                if (data.startsWith("{B")) data = data.mid(2);
                // For 10 characters at the default module: (11 * 13 + 2 + 20) * 2 = 330 dots.
                d.barcodes << QString::fromLatin1(data);
                // start, the characters, check, stop and the quiet zones
                d.barcodeDots << (11 * (int(data.size()) + 3) + 2 + 20) * moduleDots;
                d.lines << QStringLiteral("[barcode %1]").arg(QString::fromLatin1(data));
                i += 4 + n;
                Q_UNUSED(m)
            } else if (cmd == 'w') moduleDots = at(i + 2), i += 3;
            else if (cmd == 'h' || cmd == 'H') i += 3;
            else if (cmd == 'v' && at(i + 2) == '0') {
                // Width in bytes and row count are each two bytes, low first; each byte is eight
                // pixels, the high bit leftmost, so 0x80 blackens only the first.
                const int xBytes = at(i + 4) + at(i + 5) * 256, rows = at(i + 6) + at(i + 7) * 256;
                QImage band(qMax(1, xBytes * 8), qMax(1, rows), QImage::Format_Grayscale8);
                band.fill(Qt::white);
                const int start = i + 8;
                for (int y = 0; y < rows; ++y)
                    for (int xb = 0; xb < xBytes; ++xb) {
                        // Bytes missing past the end read -1 and leave their pixels white.
                        const int v = at(start + y * xBytes + xb);
                        for (int bit = 0; bit < 8; ++bit)
                            if (v > 0 && (v & (0x80 >> bit))) band.setPixel(xb * 8 + bit, y, qRgb(0, 0, 0));
                    }
                d.rasters << band;
                d.lines << QStringLiteral("[raster %1x%2]").arg(xBytes * 8).arg(rows);
                i = start + xBytes * rows;
            } else {
                d.unknown += b.mid(i, 2);
                i += 2;
            }
        } else if (c == 0x10 && at(i + 1) == 0x04) {
            // Each DLE EOT's n is recorded; the query prints nothing.
            d.statusQueries << at(i + 2);
            i += 3;
        } else if (c < 0x20) {
            // Other control bytes go to unknown, not into the text.
            d.unknown += char(c);
            ++i;
        } else {
            text += char(c);
            ++i;
        }
    }
    if (!text.isEmpty()) endLine();
    return d;
}

EscPosTestPrinter::EscPosTestPrinter(int columns, QObject *parent) : QObject(parent), columns_(columns) {
    // Port 0 lets the system pick a free port, which port() reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &EscPosTestPrinter::onConnection);
}

ReceiptPrinterSettings EscPosTestPrinter::settings(int paperMm, const QString &codePage) const {
    ReceiptPrinterSettings s;
    s.kind = ReceiptPrinterSettings::Kind::Network;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port();
    s.paperMm = paperMm;
    s.codePage = codePage;
    s.timeoutMs = 5000;
    s.statusWaitMs = 2000;
    return s;
}

EscPosTestPrinter::~EscPosTestPrinter() { dropAll(); }

void EscPosTestPrinter::setStatus(bool offline, bool coverOpen, bool paperOut) {
    // Each answer starts at 0x12 and adds its flags; onConnection sends status_[0] for DLE EOT 1,
    // status_[1] for 2 and status_[2] for any other n.
    status_[0] = char(0x12 | (offline ? 0x08 : 0));
    status_[1] = char(0x12 | (coverOpen ? 0x04 : 0) | (paperOut ? 0x20 : 0));
    status_[2] = char(0x12 | (paperOut ? 0x60 : 0));
}

void EscPosTestPrinter::setMode(Mode mode) {
    mode_ = mode;
    // A silent printer's own buffer holds little, as a printer's does: what
    // it does not read stays with the sender.
    if (mode == Mode::Silent) {
        const int size = 1024;
        // The size goes on the listening socket, not on connections already accepted.
        setsockopt(int(server_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
}

void EscPosTestPrinter::dropAll() {
    // Entries turn null once their socket was deleted after disconnecting, and are skipped.
    for (const QPointer<QTcpSocket> &s : sockets_)
        if (s) s->abort();
    sockets_.clear();
}

QList<QByteArray> EscPosTestPrinter::jobs() const { return jobs_; }

QList<QByteArray> EscPosTestPrinter::printJobs() const {
    QList<QByteArray> out;
    for (const QByteArray &job : jobs_) {
        QByteArray rest = job;
        while (rest.size() >= 3 && rest[0] == 0x10 && rest[1] == 0x04) rest = rest.mid(3);
        if (!rest.isEmpty()) out << job;
    }
    return out;
}

void EscPosTestPrinter::clear() { jobs_.clear(); }

EscPosDecoded EscPosTestPrinter::decodeLast() const {
    const QList<QByteArray> printed = printJobs();
    // With no print job, an empty array is decoded into an empty result.
    return decode(printed.isEmpty() ? QByteArray() : printed.last(), columns_);
}

int EscPosTestPrinter::commandLength(const QByteArray &b, int i) {
    const int size = int(b.size());
    auto at = [&b, size](int k) { return k < size ? int(uchar(b[k])) : -1; };
    // The length, or 0 while the command's bytes have not all come.
    auto whole = [size, i](int length) { return i + length <= size ? length : 0; };
    const int c = at(i);
    // A DLE without EOT after it counts as one byte.
    if (c == 0x10) return at(i + 1) == 0x04 ? whole(3) : whole(1);
    if (c == 0x1B) {
        const int cmd = at(i + 1);
        if (cmd < 0) return 0;
        if (cmd == 't' || cmd == 'a' || cmd == 'E' || cmd == '!' || cmd == 'd') return whole(3);
        if (cmd == 'p') return whole(5);
        // Every other ESC command counts two bytes, as decode skips it.
        return whole(2);
    }
    if (c == 0x1D) {
        const int cmd = at(i + 1);
        if (cmd < 0) return 0;
        if (cmd == 'V') {
            const int m = at(i + 2);
            if (m < 0) return 0;
            return whole((m == 65 || m == 66 || m == 97 || m == 98) ? 4 : 3);
        }
        if (cmd == '(' && at(i + 2) == 'k') {
            if (at(i + 4) < 0) return 0;
            // Both size bytes must have come; until then the length is 0.
            return whole(5 + at(i + 3) + at(i + 4) * 256);
        }
        if (cmd == 'k') {
            if (at(i + 3) < 0) return 0;
            return whole(4 + at(i + 3));
        }
        if (cmd == 'w' || cmd == 'h' || cmd == 'H') return whole(3);
        if (cmd == 'v' && at(i + 2) == '0') {
            if (at(i + 7) < 0) return 0;
            // Two bytes of width over 3 rows gives 8 + 2 * 3 = 14 bytes.
            return whole(8 + (at(i + 4) + at(i + 5) * 256) * (at(i + 6) + at(i + 7) * 256));
        }
        return whole(2);
    }
    return whole(1);
}

void EscPosTestPrinter::flood(QTcpSocket *socket) {
    static const QByteArray chunk(64 * 1024, char(0xFF));
    auto sent = std::make_shared<qint64>(0);
    // Writes continue while the socket is connected, the connection's total stays under
    // floodBytes_, and under four chunks wait; each bytesWritten tops up again, so the flood keeps
    // pace with the peer. sent counts one connection, flooded_ all of them.
    auto more = [this, socket, sent] {
        while (socket->state() == QAbstractSocket::ConnectedState && *sent < floodBytes_ && socket->bytesToWrite() < 4 * chunk.size()) {
            const qint64 n = std::min<qint64>(chunk.size(), floodBytes_ - *sent);
            socket->write(chunk.constData(), n);
            *sent += n;
            flooded_ += n;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    more();
}

void EscPosTestPrinter::onConnection() {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        // Each connection gets its own entry, even one that is dropped at once, so connections()
        // counts every accept.
        const int index = int(jobs_.size());
        jobs_.append(QByteArray());
        sockets_ << socket;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (mode_ == Mode::Drop) {
            socket->abort();
            continue;
        }
        if (mode_ == Mode::Silent) {
            // A one-byte read buffer stops Qt taking bytes from the system, so what the sender
            // writes stays queued on its side.
            socket->setReadBufferSize(1);
            continue;
        }
        if (mode_ == Mode::Resetting) {
            // Reads nothing; once more than the opening status queries have
            // come (the job's bytes), a reset: the connection is closed with
            // the bytes unread.
            socket->setReadBufferSize(1);
            auto *look = new QTimer(socket);
            connect(look, &QTimer::timeout, this, [this, socket] {
                int pending = 0;
                // FIONREAD gives the bytes waiting in the system buffer; with Qt's own, more than
                // 9, the size of three status queries, means job bytes have come.
                if (ioctl(int(socket->socketDescriptor()), FIONREAD, &pending) != 0) return;
                if (pending + socket->bytesAvailable() <= 9) return;
                // Lingering on with zero time turns the abort into a connection reset.
                const linger reset{1, 0};
                setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ++resets_;
                socket->abort();
            });
            look->start(5);
            continue;
        }
        if (mode_ == Mode::Flooding) {
            socket->setReadBufferSize(1);
            flood(socket);
            continue;
        }
        const bool answers = mode_ == Mode::Answering;
        // scanned is where splitting has reached, kept between reads, so a command split across
        // reads is finished once the rest arrives.
        auto scanned = std::make_shared<int>(0);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, index, answers, scanned] {
            // After clear() the index may be past the list's end; the bytes are then read and
            // thrown away.
            if (index >= jobs_.size()) {
                socket->readAll();
                return;
            }
            QByteArray &job = jobs_[index];
            job += socket->readAll();
            // Status queries are answered as they come, wherever they stand
            // between the job's commands (not inside a command's data).
            while (answers) {
                const int length = commandLength(job, *scanned);
                if (length == 0) break;
                // Only a whole DLE EOT command is answered; the same bytes inside another
                // command's data are stepped over with that command.
                if (length == 3 && uchar(job[*scanned]) == 0x10 && uchar(job[*scanned + 1]) == 0x04) {
                    const int n = uchar(job[*scanned + 2]);
                    socket->write(QByteArray(1, status_[n == 1 ? 0 : n == 2 ? 1 : 2]));
                }
                *scanned += length;
            }
        });
    }
}
#include "moc_escpos_printer.cpp"
