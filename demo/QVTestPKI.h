#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct ssl_ctx_st SSL_CTX;

// A server certificate with its key, as PEM, plus the facts tests compare with.
struct QVTestCert {
    QByteArray certPem;
    QByteArray keyPem;
    QByteArray der;
    QByteArray serial; // the serial number's bytes as stored
    QString subjectCN;
};

struct QVTestCertWunsch {
    QStringList dnsNamen{QStringLiteral("localhost")};
    QStringList ipAdressen{QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    QString cn = QStringLiteral("localhost");
    QByteArray serial = QByteArray::fromHex("0a1b2c3d4e5f6071");
    QDateTime gueltigAb = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    QDateTime gueltigBis = QDateTime(QDate(2099, 12, 30), QTime(22, 33, 44), Qt::UTC);
};

// A certificate authority made at test time (nothing secret is committed): its
// own EC key, a self-signed CA certificate written to a temporary PEM file for
// the client's trust store, and server certificates issued on request.
class QVTestPKI {
public:
    explicit QVTestPKI(const QString &caName = QStringLiteral("quelvix Test CA"));
    ~QVTestPKI();
    QVTestPKI(const QVTestPKI &) = delete;
    QVTestPKI &operator=(const QVTestPKI &) = delete;

    QVTestCert Ausstellen(const QVTestCertWunsch &wunsch = {}) const;
    QString CaDatei() const;
    QString CaName() const { return m_name; }

    // One CA and one "localhost" certificate per test process.
    static QVTestPKI &Gemeinsam();
    static const QVTestCert &LocalhostCert();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_name;
};

// A TLS 1.2+ server context that presents cert; the caller frees it.
SSL_CTX *QVTestPKI_ServerKontext(const QVTestCert &cert);
