#pragma once

#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.h"

#include <QString>
#include <QStringList>

// The waits of the server functions below, with the product's values; tests shorten them.
struct RQVTCP_Befehl_Zeiten {
    int clipboardNachSchreibenMs = 100;
    int downloadVerschiebenMs = 3000; // retries of moving the finished download into place
    int testReconnectMs = 3000;       // TESTFUNC RECONNECT: before the connection goes down
    int testPingPongSchrittMs = 10;   // TESTFUNC SENDRCVPINGPONG: per step of 300
};
void QVTCP_Befehl_SetZeiten(const RQVTCP_Befehl_Zeiten &z);
RQVTCP_Befehl_Zeiten QVTCP_Befehl_Zeiten();

// ---- File streaming.
// FILE_UPLOAD: opens the named file as the transaction's upload stream and answers
// "FILESTREAM"; the writer then sends the file in place of the answer.
QString QVTCP_Befehl_File_Upload(IQVTCP_ProcessKontext &v, const QString &datei);
// FILE_DOWNLOAD: p0 the target, p1 "FILESTREAM" (the streamed temporary file) or
// the content in Base64.
QString QVTCP_Befehl_File_Download(IQVTCP_ProcessKontext &v, const QStringList &params);
// The reader's download hook: consumes the FILESEND_START/_DATEN/_ENDE messages of
// a download (the message's wire bytes, without its end) into the transaction's temporary file.
bool QVTCP_morvat_Download(CTCP_morvat_SendeVorgang &v, QByteArrayView msg, RTCP_morvat_LeseStand &stand);
// The file-name part of a path from the server, with its placeholders resolved
// and without the framing characters (for box titles).
QString QVTCP_DateiNameVon(const QString &pfad);
// The temporary files of downloads begin with this name.
inline const QString QVTCP_DownloadTempPrefix = QStringLiteral("TCP_TMP_");

// ---- Folders, files, clipboard, debug log and tests (each: the call's parameters -> its answer).
QString QVTCP_Befehl_ClipBoard(const QStringList &params);
QString QVTCP_Befehl_Ordner_Pruefen(const QStringList &params);
QString QVTCP_Befehl_Ordner_Inhalt(const QStringList &params);
QString QVTCP_Befehl_Ordner_Loeschen(const QStringList &params);
QString QVTCP_Befehl_File_Auswahl(const QStringList &params);
QString QVTCP_Befehl_File_Open(const QStringList &params);
QString QVTCP_Befehl_Debug(const QStringList &params);
QString QVTCP_Befehl_Testfunktionen(IQVTCP_ProcessKontext &v, const QStringList &params);

// Fills the registry's rows of the functions above and PRUEF_RESOURCES.
void QVTCP_morvat_BefehleRegistrieren();
