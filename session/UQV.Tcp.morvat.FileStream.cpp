#include "UQV.Tcp.morvat.Befehle.h"

#include "UQV.Crypt.Base64.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace {

const QString kTCP = QStringLiteral("TCP");
const QString kOrigRead = QStringLiteral("CTCP_morvat_Client.tcp_read");
const QString kStart = QStringLiteral("FILESEND_START");
const QString kDaten = QStringLiteral("FILESEND_DATEN");
const QString kEnde = QStringLiteral("FILESEND_ENDE");
const QString kOk = QStringLiteral("OK");

std::mutex g_zeitenLock;
RQVTCP_Befehl_Zeiten g_zeiten;

std::unique_ptr<QFile> alsDatei(int fd, QIODevice::OpenMode modus)
{
    auto f = std::make_unique<QFile>();
    if (!f->open(fd, modus, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EQV_Exception(f->errorString());
    }
    return f;
}

// A new temporary file, readable by this user only. Downloads within the same
// millisecond get a counter, so that none overwrites another's file.
std::unique_ptr<QFile> neueTempDatei(QString &name)
{
    const QString basis = QVFile_ResolvePath(QStringLiteral("*Temp*")) + QVTCP_DownloadTempPrefix +
                          QU_Zeitstempel(true, true, true);
    for (int n = 0;; ++n) {
        name = n == 0 ? basis : basis + QLatin1Char('_') + QString::number(n);
        if (QFileInfo::exists(name) && n < 100)
            continue;
        return alsDatei(QVFile_OeffneRegulaer(name, O_WRONLY | O_CREAT | O_EXCL, 0600), QIODevice::WriteOnly);
    }
}

// The download fails its transaction: nothing of it stays behind.
bool fehlschlag(CTCP_morvat_SendeVorgang &v, const QString &text)
{
    v.fehler = true;
    v.fehler_meld = text;
    v.stream_reset();
    v.read_Paket_Size = 0;
    return true;
}

bool ungueltig(CTCP_morvat_SendeVorgang &v, const QString &msg)
{
    QVDebug_Log(QString(), kOrigRead,
                v.DebugBez() + QStringLiteral("**R FILESEND !Ungültige Daten erhalten!"));
    QVDebug_Log(QString(), kOrigRead, QStringLiteral("**R ") + QVTCP_morvat_LogText(msg));
    return fehlschlag(v, QStringLiteral("Ungültige TCP-Daten beim Vorgang 'FILESEND..' erhalten!!!"));
}

QString zuGross(qint64 grenze)
{
    return QStringLiteral("Die Datei des Servers ist größer als ") + QString::number(grenze / (1024 * 1024)) +
           QStringLiteral(" MB");
}

} // namespace

void QVTCP_Befehl_SetZeiten(const RQVTCP_Befehl_Zeiten &z)
{
    std::lock_guard g(g_zeitenLock);
    g_zeiten = z;
}

RQVTCP_Befehl_Zeiten QVTCP_Befehl_Zeiten()
{
    std::lock_guard g(g_zeitenLock);
    return g_zeiten;
}

bool QVTCP_morvat_Download(CTCP_morvat_SendeVorgang &v, const QString &msg, RTCP_morvat_LeseStand &stand)
{
    using F = CTCP_morvat_FileStream_Typ;
    const bool offen = v.file_stream_type == F::tfstDownload && v.file_stream;
    if (v.file_stream_type == F::tfstUpload || (v.read_Paket_Size != 0 && !offen) ||
        (!offen && !msg.startsWith(QLatin1String("FILESEND"))))
        return false;
    QVJUMP("CTCP_morvat_Client.tcp_read|FileStream");
    // Each download message gives the server the full answer time again.
    stand.neustart = v.Kern().JetztMs();
    const qint64 grenze = qint64(qMax(1, v.Kern().Transport().Deployment().maxDownloadMB)) * 1024 * 1024;

    // A data block is by far the most frequent message: it is taken apart in place.
    const QString datenKopf = kDaten + QVTCP_Feld;
    if (msg.startsWith(datenKopf)) {
        if (!offen) {
            if (v.file_stream_datei.isEmpty())
                return fehlschlag(v, QStringLiteral("TCP-Befehl 'FILESEND..' erhalten, aber keine "
                                                    "TCP-STREAM-Datei definiert!!!"));
            return ungueltig(v, msg);
        }
        const QStringView b64 = QStringView(msg).mid(datenKopf.size(), msg.size() - datenKopf.size() - 1);
        if (!msg.endsWith(QVTCP_Feld) || b64.contains(QVTCP_Feld))
            return ungueltig(v, msg);
        QByteArray bytes;
        try {
            bytes = QVBase64_DecodeStrict(b64);
        } catch (const std::exception &) {
            return ungueltig(v, msg);
        }
        const qint64 bisher = v.file_stream->pos();
        if (bisher + bytes.size() > grenze)
            return fehlschlag(v, zuGross(grenze));
        if (v.file_stream->write(bytes) != bytes.size())
            return fehlschlag(v, QStringLiteral("Die Datei des Servers konnte nicht geschrieben werden: ") +
                                     v.file_stream->errorString());
        // The count compares like with like against the announced size: bytes of the file.
        stand.empfangen = bisher + bytes.size();
        return true;
    }

    const QStringList felder = QU_TextToList(msg);
    const QString art = felder.value(0);
    if (!offen && art == kStart && felder.size() == 3) {
        bool ok = false;
        qint64 groesse = felder[1].trimmed().toLongLong(&ok);
        if (!ok || groesse < 0)
            groesse = 0;
        if (groesse > grenze)
            return fehlschlag(v, zuGross(grenze));
        QString name;
        try {
            // Setting the stream deletes the file of an earlier download of this transaction.
            std::unique_ptr<QFile> f = neueTempDatei(name);
            v.SetStreamData(F::tfstDownload, std::move(f), name);
        } catch (const std::exception &e) {
            QVLogException(kTCP, kOrigRead, e, false);
            return fehlschlag(v, QStringLiteral("Die Datei des Servers konnte nicht angelegt werden: ") +
                                     QVDebug_ExceptionMessage(e));
        }
        v.read_Paket_Size = groesse;
        stand.groesseText = QLatin1Char('/') + QString::number(groesse);
        stand.blockLesen = true;
        stand.empfangen = 0;
        QVDebug_Log(kTCP, kOrigRead,
                    v.DebugBez() + QStringLiteral("**R FILESEND gestartet: ") + QString::number(groesse));
        return true;
    }
    if (offen && art == kEnde && felder.size() == 1) {
        // The name stays: FILE_DOWNLOAD moves the file, the transaction's end deletes what is left.
        auto *datei = qobject_cast<QFileDevice *>(v.file_stream.get());
        const bool ok = !datei || datei->flush();
        const QString fehler = v.file_stream->errorString();
        v.file_stream->close();
        v.file_stream.reset();
        if (!ok)
            return fehlschlag(v, QStringLiteral("Die Datei des Servers konnte nicht geschrieben werden: ") +
                                     fehler);
        stand.empfangen = 0;
        stand.blockLesen = false;
        v.read_Paket_Size = 0;
        QVDebug_Log(kTCP, kOrigRead, v.DebugBez() + QStringLiteral("**R FILESEND gestoppt"));
        return true;
    }
    return ungueltig(v, msg);
}

QString QVTCP_DateiNameVon(const QString &pfad)
{
    QString aufgeloest = pfad;
    try {
        aufgeloest = QVFile_ResolvePath(pfad);
    } catch (const std::exception &) {
        // the name as given
    }
    QString ordner, name;
    QVFile_SplitPath(aufgeloest, ordner, name);
    return QU_OhneRahmenzeichen(name);
}

QString QVTCP_Befehl_File_Upload(IQVTCP_ProcessKontext &v, const QString &datei)
{
    QVJUMP("CTCP_morvat_Client.Befehl_File_Upload");
    QString antwort = QStringLiteral("FEHLER:Unbekannter Fehler!");
    QVFunc_OCResetQueue();
    v.StreamReset();
    try {
        if (datei.isEmpty())
            throw EQV_Exception(QStringLiteral("Keine Datei angegeben."));
        const QString pfad = QVFile_ResolveServerPath(datei, false);
        v.SetStreamData(CTCP_morvat_FileStream_Typ::tfstUpload,
                        alsDatei(QVFile_OeffneRegulaer(pfad, O_RDONLY), QIODevice::ReadOnly), QString());
        antwort = QStringLiteral("FILESTREAM");
    } catch (const std::exception &e) {
        QVLogException(QString(), QStringLiteral("CFileCtrl.Datei_Inhalt"), e, false);
        antwort = QStringLiteral("FEHLER:Datei konnte nicht hochgeladen werden!") + QV_LF_SERVER +
                  QU_OhneRahmenzeichen(QVDebug_ExceptionMessage(e));
    }
    return antwort;
}

QString QVTCP_Befehl_File_Download(IQVTCP_ProcessKontext &v, const QStringList &params)
{
    QVJUMP("CTCP_morvat_Client.Befehl_File_Download");
    const QString &ziel = QVFunc_Param(params, 0);
    const QString &daten = QVFunc_Param(params, 1);
    QVFunc_OCResetQueue();
    QString antwort;
    if (daten != QLatin1String("FILESTREAM"))
        antwort = Datei_Speichern(ziel, daten, true, TQVFile_Pfadart::Server);
    else if (v.file_stream_type() != CTCP_morvat_FileStream_Typ::tfstDownload)
        antwort = QStringLiteral("TCP-STREAM-FEHLER(1-NoFileDownload)");
    else if (!v.file_stream_datei().isEmpty())
        antwort =
            QVFile_DateiVerschieben(v.file_stream_datei(), ziel, QVTCP_Befehl_Zeiten().downloadVerschiebenMs,
                                    TQVFile_Pfadart::Server);
    else
        antwort = QStringLiteral("TCP-STREAM-FEHLER(2-NoStreamFile)");
    if (antwort != kOk) {
        QVFunc_Meldung(QStringLiteral("Download / Speicherung der Datei '") + QVTCP_DateiNameVon(ziel) +
                           QStringLiteral("' fehlgeschlagen!"),
                       antwort, QStringLiteral("OK"), 0);
        antwort = QVFunc_Fehler + QVTCP_SubFeld + antwort;
    }
    return antwort;
}
