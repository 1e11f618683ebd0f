/*
 * Builds PNG files in memory as byte arrays. Both public functions start from the same signature
 * and header and append further chunks through one helper that adds length and checksum. The solid
 * picture reuses a single prepared row, passing it to zlib once per scanline of each pass, so
 * memory use follows one row and the compressed output, not the whole picture.
 */
#include "tests/support/image_fixture.h"

#include <QtEndian>

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace corvel::testsupport {

namespace {

void appendBigEndian(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The length field counts the data alone, while the checksum covers the type followed by the data,
// which is why the two are joined first.
void appendChunk(QByteArray &out, const char type[4], const QByteArray &data)
{
    appendBigEndian(out, quint32(data.size()));
    QByteArray typed(type, 4);
    typed.append(data);
    out.append(typed);
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(typed.data()),
                            uInt(typed.size()));
    appendBigEndian(out, quint32(crc));
}

QByteArray signatureAndHeader(quint32 width, quint32 height, bool interlaced = false)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.append(char(8));                  // bits per channel
    header.append(char(2));                  // RGB
    header.append(char(0));                  // deflate
    header.append(char(0));                  // adaptive filtering
    header.append(char(interlaced ? 1 : 0)); // Adam7 or none
    appendChunk(out, "IHDR", header);
    return out;
}

} // namespace

QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray out = signatureAndHeader(width, height);
    appendChunk(out, "IDAT", QByteArray("\x78\x9c\x03\x00", 4));
    appendChunk(out, "IEND", {});
    return out;
}

QByteArray solidPng(quint32 width, quint32 height, QRgb color, bool interlaced)
{
    QByteArray out = signatureAndHeader(width, height, interlaced);
    // The rows of each Adam7 pass (or the one pass of a plain image), widest first.
    struct Pass
    {
        quint32 x0, y0, dx, dy;
    };
    const Pass plain[] = {{0, 0, 1, 1}};
    const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    // One row at full width serves all passes. The pixels are identical and filter byte 0 stores
    // them unchanged, so a narrower pass row is just a prefix of this one.
    std::vector<unsigned char> row(1 + std::size_t(width) * 3);
    row[0] = 0; // no filter
    for (quint32 x = 0; x < width; ++x) {
        row[1 + x * 3] = qRed(color);
        row[2 + x * 3] = qGreen(color);
        row[3 + x * 3] = qBlue(color);
    }
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    QByteArray compressed;
    std::vector<unsigned char> buffer(1 << 16);
    const auto feed = [&](const unsigned char *data, std::size_t size, bool last) {
        stream.next_in = const_cast<unsigned char *>(data);
        stream.avail_in = uInt(size);
        int status = Z_OK;
        // A full output buffer may mean deflate holds more, so it is called again until it leaves
        // room. The last call also goes on until the stream reports its end.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char *>(buffer.data()),
                              qsizetype(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    };
    const Pass *passes = interlaced ? adam7 : plain;
    const int count = interlaced ? 7 : 1;
    for (int i = 0; i < count; ++i) {
        const Pass &p = passes[i];
        // Rounds up the number of pixels the pass touches. For width 5 and the pass starting at 4
        // with step 8, (5 - 4 + 7) / 8 = 1. The comparison keeps the unsigned subtraction from
        // wrapping on pictures narrower than the start.
        const quint32 columns = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
        const quint32 rows = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
        // A pass without columns has no scanlines at all, so not even its filter bytes may enter
        // the stream.
        if (columns == 0)
            continue;
        for (quint32 y = 0; y < rows; ++y)
            feed(row.data(), 1 + std::size_t(columns) * 3, false);
    }
    // Ends the stream without new input. Output that zlib still holds back comes out here, so this
    // must precede deflateEnd.
    feed(nullptr, 0, true);
    deflateEnd(&stream);
    appendChunk(out, "IDAT", compressed);
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace corvel::testsupport
