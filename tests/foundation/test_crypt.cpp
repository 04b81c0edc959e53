#include "QVException.h"
#include "UQV.Crypt.Base64.h"
#include "UQV.Crypt.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Clipboard.h"
#include "UQV.Utils.FileExt.Zip.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "QVTestWait.h"

namespace {

struct HashCase {
    const char *what;
    QString text;
    const char *hex;
};

const HashCase kHashCases[] = {
    {"empty", QString(), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {"abc", QStringLiteral("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {"million a", QString(1000000, QLatin1Char('a')), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    // One character per byte: U+00FF is the byte FF, not its UTF-8 form.
    {"byte FF", QString(QChar(0xFF)), "A8100AE6AA1940D0B663BB31CD466142EBBDBD5187131B92D93818987832EB89"},
};

TEST(Crypt, HashOfTextsAndFiles)
{
    QTemporaryDir dir;
    for (const HashCase &c : kHashCases) {
        SCOPED_TRACE(c.what);
        const QString digest = QVCrypt_Hash(QStringLiteral("SHA256"), c.text);
        EXPECT_EQ(digest.size(), 32);
        EXPECT_EQ(QU_StrToHex(digest), QLatin1String(c.hex));
        const QString path = dir.filePath(QStringLiteral("f"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QU_StrToBytes(c.text));
        f.close();
        EXPECT_EQ(QU_BytesToHex(QVHash_Datei(QStringLiteral("SHA256"), path)), QLatin1String(c.hex));
    }
    EXPECT_THROW(QVHash_Datei(QStringLiteral("SHA256"), dir.filePath(QStringLiteral("missing"))), EQV_Exception);
}

TEST(Crypt, HashKinds)
{
    struct Case {
        const char *kind;
        const char *message;
    } const cases[] = {
        {"MD5", "Hash-Art 'MD5' nicht definiert!"},
        {"SHA1", "Hash-Art 'SHA1' nicht definiert!"},
        {"SHAx", "Hash-Art 'SHA0' nicht definiert!"},
        {"sha256", "Hash-Art 'sha256' nicht definiert!"},
        {"SHA512", "Hash-Art 'SHA512' nicht definiert!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        try {
            QVCrypt_Hash(QString::fromLatin1(c.kind), QStringLiteral("abc"));
            ADD_FAILURE() << "no exception";
        } catch (const EQV_Exception &e) {
            EXPECT_EQ(e.message(), QLatin1String(c.message));
        }
        EXPECT_THROW(QVHash_Datei(QString::fromLatin1(c.kind), QStringLiteral("/nonexistent")), EQV_Exception);
    }
}

// Content that must arrive whole: standard alphabet, padding only at the very end,
// whole groups; anything else is refused, never skipped.
static void base64StrictTable();

TEST(Crypt, Base64StrictTable)
{
    for (const bool vektor : {true, false}) {
        SCOPED_TRACE(vektor ? "vector steps" : "plain loops");
        QVBase64_VektorSetzen(vektor);
        base64StrictTable();
    }
    QVBase64_VektorSetzen(true);
}

static void base64StrictTable()
{
    struct Fall {
        const char *b64;
        const char *bytes; // nullptr: refused
        int laenge;
    };
    const Fall faelle[] = {
        {"", "", 0},
        {"Zg==", "f", 1},
        {"Zm8=", "fo", 2},
        {"Zm9v", "foo", 3},
        {"Zm9vYg==", "foob", 4},
        {"Zm9vYmE=", "fooba", 5},
        {"Zm9vYmFy", "foobar", 6},
        {"+/+/", "\xFB\xFF\xBF", 3},
        {"AAAA", "\0\0\0", 3},
        {"Zm9", nullptr, 0},       // not a whole group
        {"Zm9vY", nullptr, 0},     // not a whole group
        {"Zm=v", nullptr, 0},      // padding inside the group
        {"Zg==Zm9v", nullptr, 0},  // padding before the end
        {"Z===", nullptr, 0},      // too much padding
        {"====", nullptr, 0},
        {"Zm9v\n", nullptr, 0},    // a line break is not skipped
        {"Zm 9", nullptr, 0},
        {"Zm-_", nullptr, 0},      // the URL alphabet is another one
        {"Zm9v\xC3\xA4" "AA", nullptr, 0}, // a letter outside the alphabet
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.b64);
        const QByteArrayView ein(f.b64);
        if (f.bytes) {
            EXPECT_EQ(QVBase64_DecodeStrict(ein), QByteArray(f.bytes, f.laenge));
            QByteArray kodiert("vorher");
            QVBase64_EncodeAnhaengen(kodiert, QByteArray(f.bytes, f.laenge));
            EXPECT_EQ(kodiert, QByteArray("vorher") + f.b64);
        } else {
            EXPECT_THROW(QVBase64_DecodeStrict(ein), EQV_Exception);
        }
    }
    // Every byte value at every place of a group, both ways, against the toolkit's own coder.
    QByteArray alle;
    for (int i = 0; i < 3 * 256 + 2; ++i)
        alle += char((i * 37 + i / 256) & 0xFF);
    for (const qsizetype n : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(767), alle.size()}) {
        const QByteArray teil = alle.left(n);
        QByteArray kodiert;
        QVBase64_EncodeAnhaengen(kodiert, teil);
        EXPECT_EQ(kodiert, teil.toBase64());
        EXPECT_EQ(QVBase64_DecodeStrict(QByteArrayView(kodiert)), teil);
        EXPECT_EQ(QVBase64_DecodeStrict(QString::fromLatin1(kodiert)), teil);
    }
    // A character above 255 in text is refused, not taken by its low byte.
    EXPECT_THROW(QVBase64_DecodeStrict(QStringView(u"Zm9\u0176")), EQV_Exception);
}

// Long inputs go through vector steps where the processor has them: with and without
// them the same bytes come out and the same input is refused, whatever the length and
// wherever within a step a bad character sits.
TEST(Crypt, Base64VectorAndPlainPathsAgree)
{
    const bool vektor = QVBase64_VektorSetzen(true);
    const auto zurueck = qScopeGuard([] { QVBase64_VektorSetzen(true); });
    if (!vektor)
        GTEST_LOG_(INFO) << "no vector steps on this processor: the plain path alone is checked";
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray bytes;
    for (int i = 0; i < 1100; ++i)
        bytes += char((i * 151 + i / 7) & 0xFF);
    std::vector<qsizetype> laengen;
    for (qsizetype n = 0; n <= 100; ++n)
        laengen.push_back(n);
    for (const qsizetype n : {119, 120, 121, 167, 168, 169, 1023, 1024, 1025, 1100})
        laengen.push_back(n);
    for (const qsizetype n : laengen) {
        SCOPED_TRACE(n);
        const QByteArray teil = bytes.left(n);
        for (const bool an : {true, false}) {
            QVBase64_VektorSetzen(an);
            QByteArray kodiert("x");
            QVBase64_EncodeAnhaengen(kodiert, teil);
            ASSERT_EQ(kodiert, "x" + teil.toBase64());
            ASSERT_EQ(QVBase64_DecodeStrict(QByteArrayView(kodiert).sliced(1)), teil);
            QByteArray dekodiert("y");
            QVBase64_DecodeStrictAnhaengen(dekodiert, QByteArrayView(kodiert).sliced(1));
            ASSERT_EQ(dekodiert, "y" + teil);
        }
    }
    // Every byte value at every place of the first 96 characters (three vector steps),
    // the last group left valid: accepted exactly when it belongs to the alphabet.
    const QByteArray gut = bytes.left(75).toBase64();
    ASSERT_EQ(gut.size(), 100);
    for (const bool an : {true, false}) {
        QVBase64_VektorSetzen(an);
        for (int stelle = 0; stelle < 96; ++stelle) {
            for (int c = 0; c < 256; ++c) {
                QByteArray ein = gut;
                ein[stelle] = char(c);
                const bool gueltig = alphabet.contains(char(c));
                bool angenommen = true;
                QByteArray aus("vorher");
                try {
                    QVBase64_DecodeStrictAnhaengen(aus, QByteArrayView(ein));
                } catch (const EQV_Exception &) {
                    angenommen = false;
                }
                ASSERT_EQ(angenommen, gueltig) << "path " << an << " place " << stelle << " byte " << c;
                // Refused input leaves what was there untouched.
                ASSERT_EQ(aus, "vorher" + (gueltig ? QByteArray::fromBase64(ein) : QByteArray()))
                    << "place " << stelle << " byte " << c;
            }
        }
    }
}

TEST(Crypt, Base64)
{
    QString allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += QChar(i);
    struct Case {
        const char *what;
        QString plain;
        QString encoded;
    } const cases[] = {
        {"empty", QString(), QString()},
        {"byte FF", QString(QChar(0xFF)), QStringLiteral("/w==")},
        {"padding", QStringLiteral("ab"), QStringLiteral("YWI=")},
        {"euro as U+0080", QString(QChar(0x80)), QStringLiteral("gA==")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QVCrypt_Base64(true, c.plain), c.encoded);
        EXPECT_EQ(QVCrypt_Base64(false, c.encoded), c.plain);
    }
    const QString encodedAll = QVBase64_Encode(allBytes);
    EXPECT_FALSE(encodedAll.contains(QLatin1Char('\n')));
    EXPECT_EQ(QVBase64_Decode(encodedAll), allBytes);
    EXPECT_EQ(QVBase64_EncodeBytes(QByteArray("\x00\x01", 2)), QLatin1String("AAE="));
    // A character above 255 counts with its low byte.
    EXPECT_EQ(QVBase64_Encode(QString(QChar(0x141))), QLatin1String("QQ=="));
    EXPECT_EQ(QVBase64_Decode(QStringLiteral("YW\r\nI=")), QLatin1String("ab"));
    try {
        QVBase64_Decode(QStringLiteral("@@@"));
        ADD_FAILURE() << "no exception";
    } catch (const EQV_Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Übergabe ist kein Base64-Code"));
    }
}

// The clipboard is reached from a worker through the main thread; the euro
// sign travels as U+0080 on the server side and as "€" on the clipboard.
TEST(Clipboard, RoundTripFromAWorker)
{
    const QString serverText = QLatin1String("a") + QChar(0x80) + QLatin1String("b");
    std::atomic<bool> done{false};
    QString writeStatus, readStatus, readBack;
    auto task = QVTask_NeuerTask(QStringLiteral("ClipTest"), [&] {
        writeStatus = QVClipBoard_Write(serverText);
        readStatus = QVClipBoard_Read(readBack);
        done.store(true);
    }, nullptr, true, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return done.load(); }));
    EXPECT_EQ(writeStatus, QLatin1String("OK"));
    EXPECT_EQ(readStatus, QLatin1String("OK"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a€b"));
    EXPECT_EQ(readBack, serverText);

    QGuiApplication::clipboard()->clear();
    QString empty = QStringLiteral("old");
    EXPECT_EQ(QVClipBoard_Read(empty), QLatin1String("OK"));
    EXPECT_TRUE(empty.isEmpty());
}

struct FakeClock {
    static inline double now = 0;
    static double read() { return now; }
};

TEST(ZipProgress, ShowsAtMostOncePerSecond)
{
    QVMain_SetStatus(QStringLiteral("Packen"));
    CQVFile_Zip_Dummy zip;
    zip.Clock = &FakeClock::read;
    zip_stat_t header;
    zip_stat_init(&header);
    header.valid = ZIP_STAT_SIZE;
    header.size = 200;
    struct Step {
        double at;
        qint64 position;
        quint64 size;
        const char *shown;
    } const steps[] = {
        {10.0, 50, 200, "a.txt (25 %)"},
        {10.5, 150, 200, "a.txt (25 %)"}, // within the second: not shown
        {11.0, 5, 200, "a.txt (2 %)"},    // 2.5 rounds to even
        {12.5, 7, 200, "a.txt (4 %)"},    // 3.5 rounds to even
        {14.0, 9, 0, "a.txt (0 %)"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.at);
        FakeClock::now = s.at;
        header.size = s.size;
        zip.OnZipProgress(nullptr, QStringLiteral("a.txt"), header, s.position);
        EXPECT_EQ(QVMain_GetStatus().zusatz, QLatin1String(s.shown));
    }
    QVMain_SetStatus(QStringLiteral("*"));
}

} // namespace
