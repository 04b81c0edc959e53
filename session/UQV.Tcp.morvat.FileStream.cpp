#include "UQV.Tcp.morvat.Befehle.h"

#include "UQV.Crypt.Base64.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QFile>
#include <QFileInfo>

#include <QScopeGuard>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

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

bool ungueltig(CTCP_morvat_SendeVorgang &v, QByteArrayView roh)
{
    const QString msg = QString::fromLatin1(roh);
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

// Writes a download's blocks into its file on a task of its own while the reader takes
// the next ones from the connection, so that the file system's time no longer adds to
// the network's. The reader decodes each block straight to the end of the piece it has
// not handed over yet and hands it over in large steps, so that the task is woken
// seldom. At most kUnterwegs bytes wait; a failed write fails the next handing over or
// the end of the stream, so the transaction fails before the file could be moved.
class Hinterschreiber final : public QIODevice {
public:
    explicit Hinterschreiber(std::unique_ptr<QFile> datei) : m_z(std::make_shared<Zustand>())
    {
        m_z->datei = std::move(datei);
        QIODevice::open(QIODevice::WriteOnly);
        m_task = QVTask_NeuerTask(QStringLiteral("CTCP_morvat_Client.tcp_read|Datei"),
                                  [z = m_z] { schreiben(*z); }, nullptr, true, 0);
    }
    ~Hinterschreiber() override
    {
        {
            // What still waits is dropped: a stream that is not ended deletes its file.
            std::lock_guard lk(m_z->lock);
            m_z->ende = true;
            m_z->warten.clear();
        }
        m_z->cv.notify_all();
        // The task holds the state itself: one that is still in a write finishes it alone.
        if (m_task->Wait(kEndeMs)) {
            std::lock_guard lk(m_z->lock);
            m_z->datei->close();
        }
    }
    bool isSequential() const override { return true; }
    qint64 Angenommen() const { return m_angenommen; }

    // The bytes not handed over yet: a block is decoded to their end, then taken over.
    QByteArray &Stueck() { return m_stueck; }
    // Takes over the last n bytes of Stueck(); false when an earlier write failed
    // (errorString says why).
    bool Uebernehmen(qsizetype n)
    {
        m_angenommen += n;
        return m_stueck.size() < kStueck || abgeben();
    }
    // Waits until every block is in the file and flushes it: whether all of it was written.
    bool Fertig()
    {
        if (!m_stueck.isEmpty() && !abgeben())
            return false;
        std::unique_lock lk(m_z->lock);
        warten(lk, [&] { return m_z->unterwegs == 0; });
        if (!pruefen())
            return false;
        if (m_z->unterwegs == 0 && !m_z->datei->flush())
            m_z->fehler = m_z->datei->errorString();
        return pruefen();
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *daten, qint64 n) override
    {
        m_stueck.append(daten, n);
        return Uebernehmen(n) ? n : -1;
    }

private:
    static constexpr qsizetype kUnterwegs = 4 << 20;
    static constexpr qsizetype kStueck = 1 << 20; // bytes handed over at once
    static constexpr qsizetype kReserve = 64 << 10;
    static constexpr qsizetype kZurPlatte = 8 << 20;
    static constexpr int kEndeMs = 10000;
    static constexpr auto kSchritt = std::chrono::milliseconds(50);
    inline static const QString kAbgebrochen = QStringLiteral("Das Schreiben der Datei wurde abgebrochen");

    struct Zustand {
        std::mutex lock;
        std::condition_variable cv;
        std::deque<QByteArray> warten;
        std::vector<QByteArray> frei; // written pieces, whose room is used again
        qint64 aufPlatte = 0;         // bytes already started towards the disk (the task's alone)
        qint64 ungeschrieben = 0;     // bytes written after them
        qsizetype unterwegs = 0;      // bytes taken over and not yet written
        QString fehler;
        bool ende = false;    // the stream is given up
        bool beendet = false; // the task has ended
        std::unique_ptr<QFile> datei;
    };

    static void schreiben(Zustand &z)
    {
        const IQVTaskPtr task = TQVTask::CurrentTask();
        std::unique_lock lk(z.lock);
        const auto beenden = qScopeGuard([&] {
            z.beendet = true;
            z.cv.notify_all();
        });
        for (;;) {
            if (z.ende || (task && task->GetEndFlag()))
                return;
            if (z.warten.empty()) {
                z.cv.wait_for(lk, kSchritt);
                continue;
            }
            QByteArray block = std::move(z.warten.front());
            z.warten.pop_front();
            const bool schreibenOk = z.fehler.isEmpty();
            lk.unlock();
            const bool ok = !schreibenOk || z.datei->write(block) == block.size();
            if (ok && schreibenOk)
                zurPlatte(z, block.size());
            lk.lock();
            if (!ok && z.fehler.isEmpty())
                z.fehler = z.datei->errorString();
            z.unterwegs -= block.size();
            if (z.frei.size() < 2) {
                block.resize(0);
                z.frei.push_back(std::move(block));
            }
            z.cv.notify_all();
        }
    }

    // Starts the written part on its way to the disk every few megabytes, without waiting
    // for it: moving the finished file over an older one would otherwise start all of it
    // at once, in the reader's time.
    static void zurPlatte(Zustand &z, qsizetype n)
    {
        z.ungeschrieben += n;
        if (z.ungeschrieben < kZurPlatte)
            return;
        const int fd = z.datei->handle();
        if (fd >= 0)
            ::sync_file_range(fd, z.aufPlatte, z.ungeschrieben, SYNC_FILE_RANGE_WRITE);
        z.aufPlatte += z.ungeschrieben;
        z.ungeschrieben = 0;
    }

    // Hands Stueck() to the task; false when an earlier write failed.
    bool abgeben()
    {
        std::unique_lock lk(m_z->lock);
        warten(lk, [&] { return m_z->unterwegs < kUnterwegs; });
        if (m_z->fehler.isEmpty() && weg())
            m_z->fehler = kAbgebrochen;
        if (!pruefen())
            return false;
        m_z->unterwegs += m_stueck.size();
        m_z->warten.push_back(std::move(m_stueck));
        m_stueck = QByteArray();
        if (!m_z->frei.empty()) {
            m_stueck = std::move(m_z->frei.back());
            m_z->frei.pop_back();
        }
        lk.unlock();
        m_z->cv.notify_all();
        m_stueck.reserve(kStueck + kReserve);
        return true;
    }

    // Waits, in steps, until bereit holds, a write failed or the task is gone.
    template <typename Bereit> void warten(std::unique_lock<std::mutex> &lk, Bereit bereit)
    {
        while (!bereit() && m_z->fehler.isEmpty() && !weg())
            m_z->cv.wait_for(lk, kSchritt);
    }
    bool weg() const { return m_z->beendet || m_task->GetIstFertig(); }
    // Under the lock: false, with the reason as the error text, when the file cannot be complete.
    bool pruefen()
    {
        if (m_z->fehler.isEmpty() && weg() && m_z->unterwegs > 0)
            m_z->fehler = kAbgebrochen;
        setErrorString(m_z->fehler);
        return m_z->fehler.isEmpty();
    }

    std::shared_ptr<Zustand> m_z;
    IQVTaskPtr m_task;
    qint64 m_angenommen = 0; // the reader's count of the bytes taken over
    QByteArray m_stueck;
};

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

bool QVTCP_morvat_Download(CTCP_morvat_SendeVorgang &v, QByteArrayView roh, RTCP_morvat_LeseStand &stand)
{
    using F = CTCP_morvat_FileStream_Typ;
    const bool offen = v.file_stream_type == F::tfstDownload && v.file_stream;
    if (v.file_stream_type == F::tfstUpload || (v.read_Paket_Size != 0 && !offen) ||
        (!offen && !roh.startsWith("FILESEND")))
        return false;
    QVJUMP("CTCP_morvat_Client.tcp_read|FileStream");
    // Each download message gives the server the full answer time again.
    stand.neustart = v.Kern().JetztMs();
    const qint64 grenze = qint64(qMax(1, v.Kern().Transport().Deployment().maxDownloadMB)) * 1024 * 1024;

    // A data block is by far the most frequent message: it goes from the wire bytes
    // to the file without becoming text.
    static const QByteArray datenKopf = kDaten.toLatin1() + QVTCP_FeldByte;
    if (roh.startsWith(datenKopf)) {
        if (!offen) {
            if (v.file_stream_datei.isEmpty())
                return fehlschlag(v, QStringLiteral("TCP-Befehl 'FILESEND..' erhalten, aber keine "
                                                    "TCP-STREAM-Datei definiert!!!"));
            return ungueltig(v, roh);
        }
        const qsizetype laenge = roh.size() - datenKopf.size() - 1;
        const QByteArrayView b64 = laenge > 0 ? roh.sliced(datenKopf.size(), laenge) : QByteArrayView();
        if (!roh.endsWith(QVTCP_FeldByte) || b64.contains(QVTCP_FeldByte))
            return ungueltig(v, roh);
        // Every byte taken over counts: the file's own size lags behind its writer.
        auto *schreiber = dynamic_cast<Hinterschreiber *>(v.file_stream.get());
        const qint64 bisher = schreiber ? schreiber->Angenommen() : v.file_stream->pos();
        QByteArray einzeln; // the block of a stream that writes for itself
        QByteArray &ziel = schreiber ? schreiber->Stueck() : einzeln;
        const qsizetype vorher = ziel.size();
        try {
            QVBase64_DecodeStrictAnhaengen(ziel, b64);
        } catch (const std::exception &) {
            return ungueltig(v, roh);
        }
        const qsizetype laengeBlock = ziel.size() - vorher;
        if (bisher + laengeBlock > grenze)
            return fehlschlag(v, zuGross(grenze));
        if (schreiber ? !schreiber->Uebernehmen(laengeBlock) : v.file_stream->write(einzeln) != laengeBlock)
            return fehlschlag(v, QStringLiteral("Die Datei des Servers konnte nicht geschrieben werden: ") +
                                     v.file_stream->errorString());
        // The count compares like with like against the announced size: bytes of the file.
        stand.empfangen = bisher + laengeBlock;
        return true;
    }

    const QString msg = QString::fromLatin1(roh);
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
            v.SetStreamData(F::tfstDownload, std::make_unique<Hinterschreiber>(neueTempDatei(name)), name);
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
        auto *schreiber = dynamic_cast<Hinterschreiber *>(v.file_stream.get());
        auto *datei = qobject_cast<QFileDevice *>(v.file_stream.get());
        const bool ok = schreiber ? schreiber->Fertig() : !datei || datei->flush();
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
    return ungueltig(v, roh);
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
