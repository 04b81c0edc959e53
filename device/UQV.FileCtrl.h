#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

enum CFileCtrl_ChooseFileType { fcft_undefined = 0, fcft_Read = 1, fcft_write = 2, fcft_dir = 3 };

struct CFileCtrl_OeffnenDialog {
    QString titel;
    QString startOrdner;
    bool mehrere = false;
    bool nurBilder = false; // filter: every image format the toolkit reads
};

struct CFileCtrl_SpeichernDialog {
    QString titel;
    QString startOrdner;
    QString dateiName; // without extension
    QString endung;    // with its dot
    QString filter;    // "description|*.ext"
};

struct CFileCtrl_SpeichernErgebnis {
    QStringList dateien;
    QString dateiName;
};

// The file dialogs and the message box, run by the toolkit's widgets; the shell
// installs the real ones, tests a scripted fake. The dialogs are called on the
// main thread, the message box on the calling worker.
class IFileCtrl_Dialoge {
public:
    virtual ~IFileCtrl_Dialoge() = default;
    // nullopt when cancelled.
    virtual std::optional<QStringList> Oeffnen(const CFileCtrl_OeffnenDialog &d) = 0;
    virtual std::optional<CFileCtrl_SpeichernErgebnis> Speichern(const CFileCtrl_SpeichernDialog &d) = 0;
    virtual void Meldung(const QString &titel, const QString &text) = 0;
};

// Starts the desktop's opener for one file or address and answers its raw wait
// status (exit code × 256 for a normal exit). Called on a worker thread.
class IFileCtrl_Oeffner {
public:
    virtual ~IFileCtrl_Oeffner() = default;
    virtual int Starten(const QString &ziel) = 0;
};

// xdg-open, started without a shell; a run still going after the bound counts as
// opened (the opener handed over to a long-running application) and is reaped later.
class CFileCtrl_XdgOpen : public IFileCtrl_Oeffner {
public:
    explicit CFileCtrl_XdgOpen(int warteMs = 15000) : m_warteMs(warteMs) {}
    int Starten(const QString &ziel) override;

private:
    int m_warteMs;
};

// Owns the data folders below the working folder and the file operations that
// the server asks for. Create and destroy on the main thread; the server's
// functions call it on the dispatcher's worker.
class CFileCtrl {
public:
    // Finds the working folder, creates the data folders and cleans them; raises
    // when a folder cannot be created or written.
    CFileCtrl();
    ~CFileCtrl();
    CFileCtrl(const CFileCtrl &) = delete;
    CFileCtrl &operator=(const CFileCtrl &) = delete;

    void SetDialoge(std::shared_ptr<IFileCtrl_Dialoge> d);
    void SetOeffner(std::shared_ptr<IFileCtrl_Oeffner> o);

    QString HoleUndBereinigePfad(const QString &p);
    QString Pruefe_Resources(const QStringList &res_list);
    QString Datei_Auswahl(CFileCtrl_ChooseFileType typ, const QString &Titel, const QString &ext_def);
    QString Datei_Oeffnen(const QString &datei);
    QString Datei_Inhalt(const QString &datei, int size, bool kz_b64);
    QString SET_DEINSTALL_BEREINIGEN(const QString &aktion);
    // Raises for an FID that is not one plain name (nothing is deleted then) and
    // when a sub-folder cannot be created.
    void SetFID(const QString &fid_set);
    void OpenFileClosed() { IsFileOpened = false; }
    bool GetIsFileOpened() const { return IsFileOpened; }

    // The version clean-up's marker files and versions.
    static QString KurzVersion();
    static QString VollVersion();

private:
    QString OrdnerAnlegen(const QString &path);
    void Bereinigen(bool version);
    void VersionBereinigen();
    QString ChooseFile_Desktop(const QString &Titel, QString ext_def);
    QString ChooseSaveFile_Desktop(const QString &Titel, const QString &ext_def);
    std::shared_ptr<IFileCtrl_Dialoge> dialoge() const;
    std::shared_ptr<IFileCtrl_Oeffner> oeffner() const;

    std::atomic<bool> IsFileOpened{false};
    struct Hooks;
    std::unique_ptr<Hooks> m_hooks;
};

CFileCtrl *QVFileCtrl_Instance();
void QVFileCtrl_SetInstance(CFileCtrl *ctrl);

// A chosen file's extension (with its dot, upper case) is allowed when it equals
// one whole ";"-separated entry of the list.
bool QVFileCtrl_EndungErlaubt(const QString &endung, const QString &ext_def);
