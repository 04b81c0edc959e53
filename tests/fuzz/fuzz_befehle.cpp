// Server calls of the folder, file, clipboard, debug and test functions and of
// FILE_UPLOAD/FILE_DOWNLOAD through the real dispatcher, with scripted dialogs,
// opener and boxes. Input: the message body of a call ("FUNK" #2 name #2
// parameters #2); a first byte below 11 picks one of the functions and the rest
// are its parameters, separated by #3. Aborts when anything outside the working
// folder changed.
#include "QVFakeVorgang.h"
#include "QVFuzzSandbox.h"

#include "UQV.Debug.h"
#include "UQV.FileCtrl.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Tcp.morvat.Befehle.h"

#include <cstddef>
#include <cstdint>

namespace {

const char *const kNamen[] = {"CLIPBOARD",   "ORDNER_PRUEFEN", "ORDNER_INHALT",  "ORDNER_LOESCHEN",
                              "FILE_UPLOAD", "FILE_DOWNLOAD",  "FILE_CHOOSE",    "FILE_OPEN",
                              "DEBUG",       "TESTFUNC",       "PRUEF_RESOURCES"};

struct Dialoge : IFileCtrl_Dialoge {
    QString home;
    int n = 0;
    std::optional<QStringList> Oeffnen(const CFileCtrl_OeffnenDialog &) override
    {
        if (++n % 2)
            return std::nullopt;
        return QStringList{home + QStringLiteral("Daten/gewaehlt.txt")};
    }
    std::optional<CFileCtrl_SpeichernErgebnis> Speichern(const CFileCtrl_SpeichernDialog &) override
    {
        if (++n % 2)
            return std::nullopt;
        CFileCtrl_SpeichernErgebnis r;
        r.dateien = QStringList{home + QStringLiteral("Daten/gespeichert.txt")};
        return r;
    }
    void Meldung(const QString &, const QString &) override {}
};

struct Oeffner : IFileCtrl_Oeffner {
    int Starten(const QString &) override { return 256; }
};

struct Umgebung {
    QVFuzzSandbox sandbox;
    CQVDebug dbg;
    CFileCtrl *ctrl = nullptr;
    Umgebung()
    {
        QVDebug_SetInstance(&dbg);
        ctrl = new CFileCtrl();
        auto d = std::make_shared<Dialoge>();
        d->home = sandbox.home;
        ctrl->SetDialoge(d);
        ctrl->SetOeffner(std::make_shared<Oeffner>());
        QVFileCtrl_SetInstance(ctrl);
        qvFuzz_Schreiben(sandbox.home + QStringLiteral("Daten/gewaehlt.txt"), "gewählt");
        QVFunctions_Reset();
        QVFunctions_RegisterFileSystem();
        QVTCP_morvat_BefehleRegistrieren();
        RQVFunc_Boxen b;
        b.Meldung = [](const QString &, const QString &, const QString &, int, const QString &) {
            return QStringLiteral("OK");
        };
        QVFunc_SetBoxen(b);
        RQVFunc_ObjCtrl o;
        o.OC_ResetQueue = [] {};
        QVFunc_SetObjCtrl(o);
        RQVTCP_Befehl_Zeiten z;
        z.clipboardNachSchreibenMs = z.downloadVerschiebenMs = z.testReconnectMs = z.testPingPongSchrittMs =
            0;
        QVTCP_Befehl_SetZeiten(z);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Umgebung u;
    QString msg = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && data[0] < std::size(kNamen))
        msg = QStringLiteral("FUNK") + QChar(2) + QLatin1String(kNamen[data[0]]) + QChar(2) + msg.mid(1) +
              QChar(2);
    // Acknowledgements only wait and clear the status line.
    if (msg.startsWith(QLatin1String("Ign")) || msg.startsWith(QLatin1Char('*')))
        return 0;
    {
        QVFakeVorgang v;
        v.tryReconnect = true;
        QVFunctions_TcpProcess(v, msg);
        // Whatever the call left open, its transaction ends with it.
        v.StreamReset();
    }
    u.sandbox.pruefen();
    return 0;
}
