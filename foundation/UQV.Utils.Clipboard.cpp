/*
 * Reads and writes clipboard text by handing a lambda to the main thread. The lambda fills locals
 * of the calling function, so the task has to be finished before those locals are used below it.
 */
#include "UQV.Utils.Clipboard.h"

#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QString kNotSupported = QStringLiteral("ClipBoard wird nicht unterstützt");
constexpr QChar kEuro = QChar(0x20AC);

// A plain QCoreApplication (no GUI platform) has no clipboard service.
QClipboard *platformClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

QString QVClipBoard_Read(QString &text)
{
    // Starts as the refusal; a task that finds no clipboard service leaves it standing.
    QString status = kNotSupported;
    QString found;
    QVTask_SyncToMain(QStringLiteral("QVClipBoard_Read|Sync"), [&] {
        QClipboard *cb = platformClipboard();
        if (!cb)
            return;
        status = QStringLiteral("OK");
        const QMimeData *data = cb->mimeData();
        if (data && data->hasText())
            found = data->text();
    }, nullptr, true);
    // Without a clipboard, or without text in it, the caller's text becomes empty.
    found.replace(kEuro, QV_EURO_SERVER);
    text = found;
    return status;
}

QString QVClipBoard_Write(const QString &text)
{
    QString shown = text;
    shown.replace(QV_EURO_SERVER, kEuro);
    QString status = kNotSupported;
    QVTask_SyncToMain(QStringLiteral("QVClipBoard_Write|Sync"), [&] {
        QClipboard *cb = platformClipboard();
        if (!cb)
            return;
        cb->setText(shown);
        // Set after the text is handed over.
        status = QStringLiteral("OK");
    }, nullptr, true);
    return status;
}
