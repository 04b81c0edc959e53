/*
 * Makes X.509 certificates with OpenSSL while the tests run. The constructor builds an EC key and
 * a self-signed CA certificate and writes the latter to a PEM file in a temporary folder.
 * Ausstellen then signs a server certificate with that CA key and returns it as PEM and DER, and
 * QVTestPKI_ServerKontext parses the PEM again to set up a TLS server. Gemeinsam and LocalhostCert
 * share one CA and one certificate across the process.
 */
#include "QVTestPKI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {
EVP_PKEY *neuerSchluessel()
{
    EVP_PKEY *k = EVP_EC_gen("P-256");
    if (!k)
        throw std::runtime_error("EC key generation failed");
    return k;
}

// Takes over b and frees it. The text has to be copied first, because data points into the BIO's
// own memory.
QByteArray bioText(BIO *b)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    QByteArray out(data, int(n));
    BIO_free(b);
    return out;
}

QByteArray certPem(X509 *c)
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, c);
    return bioText(b);
}

QByteArray keyPem(EVP_PKEY *k)
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(b);
}

void setzeZeit(ASN1_TIME *t, const QDateTime &when)
{
    ASN1_TIME_set(t, time_t(when.toSecsSinceEpoch()));
}

// Extensions computed from keys depend on what is already set: "hash" needs the public key in c,
// and "keyid" is taken from the issuer's subject key identifier.
void erweiterung(X509 *c, X509 *issuer, int nid, const char *wert)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, c, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, wert);
    if (!ext)
        throw std::runtime_error("bad certificate extension");
    X509_add_ext(c, ext, -1);
    X509_EXTENSION_free(ext);
}

void setzeName(X509_NAME *n, const QString &cn)
{
    X509_NAME_add_entry_by_txt(n, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("quelvix tests"), -1, -1, 0);
    const QByteArray c = cn.toUtf8();
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(c.constData()),
                               -1, -1, 0);
}

// The bytes are read as one big-endian number, so leading zero bytes are lost: 00 0a 1b is stored
// as 0a 1b.
void setzeSerial(X509 *c, const QByteArray &serial)
{
    BIGNUM *bn =
        BN_bin2bn(reinterpret_cast<const unsigned char *>(serial.constData()), int(serial.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c));
    BN_free(bn);
}
} // namespace

struct QVTestPKI::Impl {
    EVP_PKEY *caKey = nullptr;
    X509 *caCert = nullptr;
    QTemporaryDir dir;
    QString caDatei;
};

QVTestPKI::QVTestPKI(const QString &caName) : d(std::make_unique<Impl>()), m_name(caName)
{
    d->caKey = neuerSchluessel();
    d->caCert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(d->caCert, 2);
    setzeSerial(d->caCert, QByteArray::fromHex("01"));
    setzeName(X509_get_subject_name(d->caCert), caName);
    X509_set_issuer_name(d->caCert, X509_get_subject_name(d->caCert));
    X509_gmtime_adj(X509_getm_notBefore(d->caCert), -3600);
    // The product is 1,576,800,000 seconds, which still fits a 32-bit long.
    X509_gmtime_adj(X509_getm_notAfter(d->caCert), 60L * 60 * 24 * 365 * 50);
    X509_set_pubkey(d->caCert, d->caKey);
    erweiterung(d->caCert, d->caCert, NID_basic_constraints, "critical,CA:TRUE");
    erweiterung(d->caCert, d->caCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    erweiterung(d->caCert, d->caCert, NID_subject_key_identifier, "hash");
    // The signature covers the fields as they are now, so anything set on the certificate after
    // this line would invalidate it.
    X509_sign(d->caCert, d->caKey, EVP_sha256());

    d->caDatei = QDir(d->dir.path()).filePath(QStringLiteral("ca.pem"));
    QFile f(d->caDatei);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the test CA file");
    // The QFile destructor flushes and closes the file when the constructor returns. The file
    // lives as long as d->dir, which removes the folder in its own destructor.
    f.write(certPem(d->caCert));
}

QVTestPKI::~QVTestPKI()
{
    X509_free(d->caCert);
    EVP_PKEY_free(d->caKey);
}

QString QVTestPKI::CaDatei() const
{
    return d->caDatei;
}

QVTestCert QVTestPKI::Ausstellen(const QVTestCertWunsch &w) const
{
    EVP_PKEY *key = neuerSchluessel();
    X509 *c = X509_new();
    X509_set_version(c, 2);
    setzeSerial(c, w.serial);
    setzeName(X509_get_subject_name(c), w.cn);
    X509_set_issuer_name(c, X509_get_subject_name(d->caCert));
    setzeZeit(X509_getm_notBefore(c), w.gueltigAb);
    setzeZeit(X509_getm_notAfter(c), w.gueltigBis);
    X509_set_pubkey(c, key);
    QStringList san;
    for (const QString &n : w.dnsNamen)
        san << QStringLiteral("DNS:") + n;
    for (const QString &ip : w.ipAdressen)
        san << QStringLiteral("IP:") + ip;
    erweiterung(c, d->caCert, NID_basic_constraints, "critical,CA:FALSE");
    erweiterung(c, d->caCert, NID_ext_key_usage, "serverAuth");
    erweiterung(c, d->caCert, NID_authority_key_identifier, "keyid");
    if (!san.isEmpty())
        erweiterung(c, d->caCert, NID_subject_alt_name, san.join(QLatin1Char(',')).toLatin1().constData());
    X509_sign(c, d->caKey, EVP_sha256());

    QVTestCert out;
    out.certPem = certPem(c);
    out.keyPem = keyPem(key);
    // With der null, i2d_X509 allocates the buffer itself, hence the OPENSSL_free after the copy.
    unsigned char *der = nullptr;
    const int n = i2d_X509(c, &der);
    out.der = QByteArray(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    const ASN1_INTEGER *sn = X509_get0_serialNumber(c);
    // Read back from the certificate instead of copied from w.serial, so that tests compare with
    // the bytes really encoded.
    out.serial =
        QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(sn)), ASN1_STRING_length(sn));
    out.subjectCN = w.cn;
    X509_free(c);
    EVP_PKEY_free(key);
    return out;
}

QVTestPKI &QVTestPKI::Gemeinsam()
{
    // Built on the first call and kept until the process ends, so the CA file stays available to
    // later tests.
    static QVTestPKI pki;
    return pki;
}

const QVTestCert &QVTestPKI::LocalhostCert()
{
    static const QVTestCert cert = Gemeinsam().Ausstellen();
    return cert;
}

SSL_CTX *QVTestPKI_ServerKontext(const QVTestCert &cert)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    BIO *cb = BIO_new_mem_buf(cert.certPem.constData(), int(cert.certPem.size()));
    X509 *x = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    BIO *kb = BIO_new_mem_buf(cert.keyPem.constData(), int(cert.keyPem.size()));
    EVP_PKEY *k = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(kb);
    if (!x || !k || SSL_CTX_use_certificate(ctx, x) != 1 || SSL_CTX_use_PrivateKey(ctx, k) != 1)
        throw std::runtime_error("test server: bad certificate");
    // The context holds its own references to both objects, so the local ones are released here.
    X509_free(x);
    EVP_PKEY_free(k);
    return ctx;
}
