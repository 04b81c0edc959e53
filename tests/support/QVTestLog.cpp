/*
 * Installs its own logger as the global debug instance, with the debug path set to the home's
 * Debug folder, and undoes both when the capture ends. Reading the text ends the capture first, so
 * the file is closed before it is opened for reading.
 */
#include "QVTestLog.h"

#include "QVTestArbeitsordner.h"

#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"

#include <QDir>
#include <QFile>

QVTestLogMitschnitt::QVTestLogMitschnitt(const QString &ordner, const QString &kategorie)
    : QVTestLogMitschnitt(QVTest_Home(ordner), kategorie, 0)
{
}

QVTestLogMitschnitt::QVTestLogMitschnitt(const QString &kategorie)
    : QVTestLogMitschnitt(QVTest_Home(), kategorie, 0)
{
}

// The unnamed int only tells this constructor from the public one that also takes two strings.
QVTestLogMitschnitt::QVTestLogMitschnitt(const QString &home, const QString &kategorie, int)
    : m_logger(std::make_unique<CQVDebug>())
{
    // The log lives where the logger accepts it: the Debug folder of a working folder.
    QVFile_SetDebugPfad(home + QStringLiteral("Debug/"));
    QVDebug_SetInstance(m_logger.get());
    m_logger->Option_Set(kategorie, true);
    m_logger->Debug_Start(QStringLiteral("test.qvlog"));
}

QVTestLogMitschnitt::~QVTestLogMitschnitt()
{
    beenden();
}

void QVTestLogMitschnitt::beenden()
{
    // Runs from Text() and again from the destructor; the empty pointer makes the second call do
    // nothing.
    if (!m_logger)
        return;
    // Taken while the logger still exists, since Text() needs the path after the reset.
    m_pfad = m_logger->Dbg_File();
    m_logger->Debug_Ende();
    QVDebug_SetInstance(nullptr);
    QVFile_SetDebugPfad(QString());
    m_logger.reset();
}

QString QVTestLogMitschnitt::Text()
{
    beenden();
    QFile file(m_pfad);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = file.readAll().mid(2); // UTF-16LE after its byte-order mark
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
}
