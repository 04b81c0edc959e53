/*
 * Checks the decoding of text payloads: a marker, then Base64, then a zlib stream whose bytes
 * become characters of the same code. Text without the marker comes back unchanged. The tests
 * build their streams with zlib itself, compare the exact error texts for broken input, and check
 * the cap on decompressed size and the limit on parameter lists. That cap is shared state, so
 * tests that change it must put it back.
 */
#include "UQV.Utils.Compression.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

QByteArray zlibVon(const QByteArray &plain, int level = Z_DEFAULT_COMPRESSION)
{
    uLongf len = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &len,
                        reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), level),
              Z_OK);
    // len goes into compress2 as the buffer's capacity and comes out as the bytes really written.
    // Without the cut, unused buffer bytes would follow the stream and count as trailing data.
    out.truncate(qsizetype(len));
    return out;
}

QString payload(const QByteArray &zlibDaten)
{
    return QVCOMP_Marker + QString::fromLatin1(zlibDaten.toBase64());
}

QString fehlerVon(const QString &text)
{
    try {
        QU_DecodePayload(text);
    } catch (const EQV_Exception &e) {
        return e.message();
    }
    // A text no exception carries, so that "decoded without error" cannot be mistaken for an error
    // with an empty message.
    return QStringLiteral("<kein Fehler>");
}

// Restores the standard cap from its destructor, so it also happens when a fatal assertion leaves
// the test early. Otherwise a small cap would leak into later tests.
struct LimitWiederher {
    ~LimitWiederher() { QU_SetDecompressLimit(QU_DecompressLimitStandard); }
};

} // namespace

TEST(Payload, DecodesAndPassesThrough)
{
    QByteArray alleBytes;
    for (int b = 0; b < 256; ++b)
        alleBytes.append(char(b));
    QString alleZeichen;
    for (int b = 0; b < 256; ++b)
        alleZeichen.append(QChar(b));
    // Output of several inflate steps that packs badly, so that it outgrows any estimate.
    QByteArray gross(700000, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes and would pack very well; the shifted terms change the
    // pattern from block to block.
    for (qsizetype i = 0; i < gross.size(); ++i)
        gross[i] = char((i * 7) ^ (i >> 8) ^ (i >> 13));

    const struct {
        const char *name;
        QString eingabe;
        QString erwartet;
    } faelle[] = {
        {"abc", payload(zlibVon("abc")), QStringLiteral("abc")},
        {"every byte value keeps its code", payload(zlibVon(alleBytes)), alleZeichen},
        {"line-wrapped Base64",
         QVCOMP_Marker + QString::fromLatin1(zlibVon("abc").toBase64()).insert(4, "\r\n"),
         QStringLiteral("abc")},
        {"last group without padding", QVCOMP_Marker + QStringLiteral("eJxLTEoGAAJNASc"), QStringLiteral("abc")},
        {"line break after the padding", QVCOMP_Marker + QStringLiteral("eJxLTEoGAAJNASc=\n"),
         QStringLiteral("abc")},
        {"several steps of output", payload(zlibVon(gross)), QString::fromLatin1(gross)},
        {"lower-case marker is plain text", QStringLiteral("*qvcomp*eJxLTEoGAAJNASc="),
         QStringLiteral("*qvcomp*eJxLTEoGAAJNASc=")},
        {"plain text", QStringLiteral("p1\x03p2\x03"), QStringLiteral("p1\x03p2\x03")},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(QU_DecodePayload(f.eingabe), f.erwartet);
    }
    EXPECT_EQ(QU_DecodePayload(payload(zlibVon("abc"))).at(0).unicode(), u'a');
    // Byte 138 must stay code 0x8A, as in Latin-1. Windows-1252 would turn it into U+0160.
    EXPECT_EQ(QU_DecodePayload(payload(zlibVon(QByteArray(1, char(138))))), QString(QChar(0x8A)));
}

TEST(Payload, BrokenInputRaises)
{
    // A zlib stream ends in a four-byte checksum. Cutting three bytes therefore leaves the data
    // whole and only the checksum short, which still has to raise.
    const QByteArray gut = zlibVon("abcdefghij");
    const struct {
        const char *name;
        QString eingabe;
        QString fehler;
    } faelle[] = {
        {"marker alone", QVCOMP_Marker, QStringLiteral("buffer error")},
        {"not Base64", QVCOMP_Marker + QStringLiteral("ab!c"),
         QStringLiteral("Übergabe ist kein Base64-Code")},
        {"padding inside", QVCOMP_Marker + QStringLiteral("eJxL=EoGAAJNASc="), QStringLiteral("Übergabe ist kein Base64-Code")},
        {"text after the padding", QVCOMP_Marker + QStringLiteral("eJxLTEoGAAJNASc=x"),
         QStringLiteral("Übergabe ist kein Base64-Code")},
        {"three padding characters", QVCOMP_Marker + QStringLiteral("eJxLTEoGAAJNASc==="),
         QStringLiteral("Übergabe ist kein Base64-Code")},
        {"one character left over", QVCOMP_Marker + QStringLiteral("eJxLTEoGAAJNA"),
         QStringLiteral("Übergabe ist kein Base64-Code")},
        {"character above Latin-1", QVCOMP_Marker + QStringLiteral("eJxLTEoGAAJN") + QChar(0x141) + QStringLiteral("Sc="),
         QStringLiteral("Übergabe ist kein Base64-Code")},
        {"truncated stream", payload(gut.left(gut.size() - 3)), QStringLiteral("buffer error")},
        {"corrupt header", payload(QByteArray("xyzxyzxyz")), QStringLiteral("data error")},
        {"bytes after the stream", payload(gut + "zz"),
         QStringLiteral("Daten nach dem Ende des komprimierten Datenstroms")},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(fehlerVon(f.eingabe), f.fehler);
    }
}

TEST(Payload, DecompressStringUsesLowBytes)
{
    const QByteArray z = zlibVon("xyz");
    QString text;
    for (const char c : z)
        text.append(QChar(char16_t(0x4200 | uchar(c)))); // high bytes are dropped
    EXPECT_EQ(QU_DecompressString(text), QStringLiteral("xyz"));
}

// A zlib stream of mb megabytes of zeros, built in pieces (about 1 KB per MB).
static QByteArray nullStrom(int mb)
{
    QByteArray out;
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
    const QByteArray nullen(1 << 20, '\0');
    char buf[1 << 16];
    for (int i = 0; i < mb; ++i) {
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(nullen.constData()));
        zs.avail_in = uInt(nullen.size());
        const int flush = i == mb - 1 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buf);
            zs.avail_out = sizeof(buf);
            rc = deflate(&zs, flush);
            // avail_out is the space left over, so the difference is what this call produced. A
            // full buffer may mean more output is waiting, hence another round; in the last piece
            // the loop runs on until zlib reports the end of the stream.
            out.append(buf, qsizetype(sizeof(buf) - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&zs);
    return out;
}

TEST(Payload, OversizedPayloadStopsAtTheCap)
{
    LimitWiederher wiederher;
    // 64 MB of zeros in about 64 KB: with the cap, inflating stops after 2 MB.
    const QByteArray bombe = nullStrom(64);
    ASSERT_LT(bombe.size(), 1 << 20);
    QU_SetDecompressLimit(2 * 1024 * 1024);
    EXPECT_EQ(fehlerVon(payload(bombe)), QStringLiteral("Daten zu groß (entpackt mehr als 2097152 Bytes)"));

    // The cap is inclusive: exactly as many bytes as allowed still decode.
    const QByteArray zwei = nullStrom(2);
    EXPECT_EQ(QU_DecodePayload(payload(zwei)).size(), 2 * 1024 * 1024);
    // One byte below the size that has just decoded, which pins the limit from the other side.
    QU_SetDecompressLimit(2 * 1024 * 1024 - 1);
    EXPECT_NE(fehlerVon(payload(zwei)), QStringLiteral("<kein Fehler>"));
}

// One call carries at most 100 000 parameters, and a decompressed field counts its
// parameters' memory against the cap: separators alone cannot make millions of strings.
TEST(Payload, ParameterListsAreBounded)
{
    LimitWiederher wiederher;
    const auto liste = [](const QString &feld, bool komprimiert) {
        QStringList p;
        QU_ParameterListe(p, feld, komprimiert);
        return p;
    };
    // The literal is split because a hex escape takes in every hex digit that follows: "\x03b"
    // would be read as one character.
    EXPECT_EQ(liste(QStringLiteral("a\x03" "b\x03"), false), (QStringList{"a", "b"}));
    EXPECT_EQ(liste(QString(), true), QStringList());
    EXPECT_EQ(liste(QString(100000, QChar(3)), false).size(), 100000);
    EXPECT_THROW(liste(QString(100001, QChar(3)), false), EQV_DecompressError);
    // The count limit holds whether or not the field was compressed.
    EXPECT_THROW(liste(QString(100001, QChar(3)), true), EQV_DecompressError);

    QU_SetDecompressLimit(1024 * 1024);
    // 30 000 parameters of 10 characters: 330 KB decompressed, 960 KB of strings on top.
    const QString zehn = QString(10, QLatin1Char('x')) + QChar(3);
    // 330 000 plus 960 000 bytes make 1 290 000, above the cap of 1 048 576. With 20 000
    // parameters it is 220 000 plus 640 000, or 860 000, which fits.
    EXPECT_THROW(liste(zehn.repeated(30000), true), EQV_DecompressError);
    EXPECT_EQ(liste(zehn.repeated(30000), false).size(), 30000); // already in memory as it came
    EXPECT_EQ(liste(zehn.repeated(20000), true).size(), 20000);
}
