/*
 * Answers the file controller's open, save and message requests with modal Qt dialogs. Opening and
 * saving build a dialog from the request, run it on the calling thread, which must be the main
 * thread, and return an empty optional on cancel. Messages may come from a worker and are passed
 * to the main thread. The owner window is the only state the calls share.
 */
#pragma once

// The file controller's dialogs on Qt Widgets. Header-only so that qv_device stays
// free of widgets: the shell (and the widget tests) include it and install it.

#include "UQV.FileCtrl.h"
#include "UQV.Utils.Task.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class CFileCtrl_QtDialoge : public IFileCtrl_Dialoge {
public:
    explicit CFileCtrl_QtDialoge(QWidget *owner = nullptr) : m_owner(owner) {}

    std::optional<QStringList> Oeffnen(const CFileCtrl_OeffnenDialog &d) override
    {
        QFileDialog dlg(m_owner, d.titel, d.startOrdner);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(d.mehrere ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (d.nurBilder) {
            QStringList muster;
            for (const QByteArray &f : QImageReader::supportedImageFormats())
                muster << QStringLiteral("*.") + QString::fromLatin1(f);
            // Formats png and jpg, for example, give "Bilder (*.png *.jpg)".
            dlg.setNameFilter(QStringLiteral("Bilder (") + muster.join(QLatin1Char(' ')) + QLatin1Char(')'));
        }
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.selectedFiles();
    }

    std::optional<CFileCtrl_SpeichernErgebnis> Speichern(const CFileCtrl_SpeichernDialog &d) override
    {
        QFileDialog dlg(m_owner, d.titel, d.startOrdner);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // The filter holds label and pattern around a bar: "Text|*.txt" becomes "Text (*.txt)".
        // Without a bar no name filter is set.
        const qsizetype bar = d.filter.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            dlg.setNameFilter(d.filter.left(bar) + QStringLiteral(" (") + d.filter.mid(bar + 1) +
                              QLatin1Char(')'));
        // Drops the leading dot, so ".txt" sets "txt"; an empty ending or a lone dot sets none.
        if (d.endung.size() > 1)
            dlg.setDefaultSuffix(d.endung.mid(1));
        dlg.selectFile(d.dateiName);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        CFileCtrl_SpeichernErgebnis r;
        r.dateien = dlg.selectedFiles();
        // value(0) yields an empty name rather than reading past an empty list.
        r.dateiName = r.dateien.value(0);
        return r;
    }

    // Shown from a worker: the box itself runs on the main thread.
    void Meldung(const QString &titel, const QString &text) override
    {
        QString t = text;
        t.replace(QChar(0x008A), QLatin1Char('\n'));
        // The captures by reference require this call to return only after the box has closed.
        QVTask_SyncToMain(QStringLiteral("CFileCtrl.Meldung"), [&] {
            QMessageBox box(QMessageBox::Warning, titel, t, QMessageBox::Ok, m_owner);
            // Otherwise Qt would guess the format and might render markup contained in the
            // message.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
    }

private:
    // Turns null when the window is destroyed, so a later dialog opens without a parent instead of
    // using a dangling one.
    QPointer<QWidget> m_owner;
};
