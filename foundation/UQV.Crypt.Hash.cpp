/*
 * Computes SHA-256 digests of texts and files through OpenSSL. Both entry points check the kind
 * first, feed a fresh Sha256 object and take its result once. The digest is raw bytes, not hex;
 * the text variant converts them to a string. Failures raise EQV_Exception.
 */
#include "UQV.Crypt.Hash.h"

#include "QVException.h"
#include "UQV.Utils.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

void checkKind(const QString &kind)
{
    // "SHA512" passes this prefix test and is refused by its number below; "SHAx" has no readable
    // number and is reported as SHA0.
    if (!kind.startsWith(QLatin1String("SHA")))
        throw EQV_Exception(QLatin1String("Hash-Art '") + kind + QLatin1String("' nicht definiert!"));
    bool ok = false;
    int bits = kind.mid(3).toInt(&ok);
    if (!ok)
        bits = 0;
    if (bits != 256)
        throw EQV_Exception(QLatin1String("Hash-Art 'SHA") + QString::number(bits) +
                            QLatin1String("' nicht definiert!"));
}

struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// OpenSSL's digest uses the processor's SHA instructions where they exist; the
// generic implementation is several times slower on large files.
class Sha256 {
public:
    Sha256() : m_ctx(EVP_MD_CTX_new())
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
            throw EQV_Exception(QStringLiteral("SHA-256 nicht verfügbar"));
    }
    void add(const void *data, size_t size)
    {
        // Empty input skips the update, which leaves the valid digest of an empty message.
        if (size && EVP_DigestUpdate(m_ctx.get(), data, size) != 1)
            throw EQV_Exception(QStringLiteral("SHA-256 fehlgeschlagen"));
    }
    QByteArray result()
    {
        QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int n = 0;
        // Finalising ends the context, so neither add nor result may follow. The buffer has room
        // for OpenSSL's largest digest and is cut to the n bytes written, 32 here.
        if (EVP_DigestFinal_ex(m_ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n) != 1)
            throw EQV_Exception(QStringLiteral("SHA-256 fehlgeschlagen"));
        out.truncate(n);
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> m_ctx;
};

} // namespace

QString QVHash_Text(const QString &kind, const QString &text)
{
    checkKind(kind);
    const QByteArray bytes = QU_StrToBytes(text);
    Sha256 h;
    h.add(bytes.constData(), size_t(bytes.size()));
    return QU_BytesToStr(h.result());
}

QByteArray QVHash_Datei(const QString &kind, const QString &file)
{
    checkKind(kind);
    QFile f(file);
    // Reads already arrive in large blocks, so QFile's own buffer would gain nothing.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EQV_Exception(f.errorString());
    Sha256 h;
    // Small enough to stay in the processor's cache between read and digest.
    constexpr qint64 kBlock = 256 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    for (;;) {
        const qint64 n = f.read(buffer.get(), kBlock);
        // Negative means a read error, zero the end of the file; a short read is fine because only
        // n bytes are hashed.
        if (n < 0)
            throw EQV_Exception(f.errorString());
        if (n == 0)
            break;
        h.add(buffer.get(), size_t(n));
    }
    return h.result();
}
