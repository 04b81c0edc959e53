/*
 * Runs CFileCtrl on a real folder tree inside a temporary directory and compares its text answers
 * with exact strings. The fixture redirects XDG_DATA_HOME there, so building a CFileCtrl creates
 * and cleans its working folders below quelvix/, and destroying it cleans again. Dialogs and the
 * opener are passed in as scripted fakes that record what they were asked; one test drives the
 * real Qt dialog instead. The folder paths are process-wide state, which is shut down after each
 * test and between runs inside one test.
 */
#include "QVTestPrintTo.h"
#include "QVException.h"
#include "QVTestWait.h"
#include "UQV.FileCtrl.h"
#include "UQV.Utils.h"
#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "widgets/UQV.FileCtrl.Dialoge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>

namespace {

// Separates lines and list items in answers and messages. It is the single character 0x8A, not a
// newline.
const QChar LF = QChar(0x008A);

// Creates missing parent folders first, so a test can name a deep path directly. alterTage moves
// the modification time that many days back. A failed ASSERT_TRUE leaves just this helper, not the
// calling test.
void schreibe(const QString &file, const QByteArray &inhalt = "x", int alterTage = 0)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write(inhalt);
    // Bytes still in the buffer would be written after setFileTime and set the modification time
    // to now again, so they go out first.
    f.flush();
    if (alterTage)
        f.setFileTime(QDateTime::currentDateTime().addDays(-alterTage), QFileDevice::FileModificationTime);
}

// Plays back prepared answers and records each request. An empty optional stands for a cancelled
// dialog.
struct FakeDialoge : IFileCtrl_Dialoge {
    std::deque<std::optional<QStringList>> oeffnen;
    std::optional<CFileCtrl_SpeichernErgebnis> speichern;
    std::vector<CFileCtrl_OeffnenDialog> gesehen;
    std::vector<CFileCtrl_SpeichernDialog> gesehenSpeichern;
    QStringList meldungen;

    std::optional<QStringList> Oeffnen(const CFileCtrl_OeffnenDialog &d) override
    {
        gesehen.push_back(d);
        // An exhausted script answers with a cancel, which ends a chooser that asks again after
        // refusing a selection.
        if (oeffnen.empty())
            return std::nullopt;
        auto r = oeffnen.front();
        oeffnen.pop_front();
        return r;
    }
    std::optional<CFileCtrl_SpeichernErgebnis> Speichern(const CFileCtrl_SpeichernDialog &d) override
    {
        gesehenSpeichern.push_back(d);
        // Unlike the answers for opening, this one is not used up; it holds until a test replaces
        // it.
        return speichern;
    }
    void Meldung(const QString &titel, const QString &text) override
    {
        meldungen << titel + QLatin1Char('|') + text;
    }
};

// Records the targets instead of starting a program. Status 0 counts as success, and the non-zero
// value tried below comes back to the caller in an error text.
struct FakeOeffner : IFileCtrl_Oeffner {
    QStringList ziele;
    int status = 0;
    int Starten(const QString &ziel) override
    {
        ziele << ziel;
        return status;
    }
};

class FileCtrl : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString home;
    QString alterOrdner;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        alterOrdner = QDir::currentPath();
        // Has to be set before a test builds its CFileCtrl, because the working folders are placed
        // below this directory.
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
        home = tmp.path() + QStringLiteral("/quelvix/");
        QVM_Hooks h;
        h.Beenden = [] { return false; };
        QVMain_SetHooks(h);
    }
    void TearDown() override
    {
        QVFile_Shutdown();
        // The working directory is put back while tmp still exists, since its destructor deletes
        // the tree after TearDown.
        QDir::setCurrent(alterOrdner);
        qunsetenv("XDG_DATA_HOME");
        QVMain_ClearHooks();
    }
    QString p(const char *rel) const { return home + QString::fromUtf8(rel); }
};

// Start-up empties Downloads and tmp including their sub-folders, but takes just the old files
// from Debug: a log of four days goes, one of two days stays.
TEST_F(FileCtrl, CreatesFoldersAndCleansAtStartAndEnd)
{
    schreibe(p("Downloads/alt.txt"));
    schreibe(p("Downloads/sub/alt.txt"));
    schreibe(p("tmp/sub/alt.txt"));
    schreibe(p("Debug/vier.log"), "x", 4);
    schreibe(p("Debug/sub/vier.log"), "x", 4);
    schreibe(p("Debug/zwei.log"), "x", 2);
    {
        // The enclosing block bounds the object's lifetime, so the destructor's clean-up can be
        // checked right after it.
        CFileCtrl fc;
        const QVFile_Pfade v = QVFile_GetPfade();
        EXPECT_EQ(v.errorPfad, p("errorlog/"));
        EXPECT_EQ(v.datenPfad, p("Daten/"));
        EXPECT_EQ(v.binPfad, p("BIN/"));
        EXPECT_EQ(v.resourcesPfad, p("Resources/"));
        EXPECT_EQ(v.debugPfad, p("Debug/"));
        EXPECT_EQ(v.tempPfad, p("tmp/"));
        EXPECT_EQ(v.downloadPfad, p("Downloads/"));
        // The folder itself stays. NoDotAndDotDot is needed because the two dot entries would
        // otherwise keep the listing from being empty.
        EXPECT_EQ(QDir(p("Downloads")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(QDir(p("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_FALSE(QFile::exists(p("Debug/vier.log")));
        EXPECT_FALSE(QFile::exists(p("Debug/sub/vier.log")));
        EXPECT_TRUE(QFile::exists(p("Debug/zwei.log")));
        // Two markers record the version that last used the folders, one for 1.6 and one for the
        // full build 1.6.1.18555. A missing marker at the next start triggers a version clean-up.
        EXPECT_TRUE(QFile::exists(p("Resources/res_1.6.cleanup")));
        EXPECT_TRUE(QFile::exists(p("Resources/res_1.6.1.18555.cleanup")));
        schreibe(p("tmp/neu.txt"));
        schreibe(p("Resources/bleibt.css"));
    }
    EXPECT_FALSE(QFile::exists(p("tmp/neu.txt")));
    EXPECT_TRUE(QFile::exists(p("Resources/bleibt.css"))); // no version clean-up at the end
}

// The markers decide how much is thrown away. With both present nothing goes. With just the build
// marker missing, files directly in Resources go, while its sub-folders and OpenSSL stay. With
// both missing, the sub-folders and the OpenSSL files go as well.
TEST_F(FileCtrl, VersionCleanupByMarkers)
{
    struct Case {
        const char *name;
        // kurz and voll tell which markers exist before the start; the three flags below tell what
        // must survive it.
        bool kurz, voll;
        bool dateiBleibt, unterordnerBleibt, opensslBleibt;
    } cases[] = {
        {"same build", true, true, true, true, true},
        {"new build", true, false, false, true, true},
        {"new minor version", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous run wrote both markers, so without a fresh tree the later rows would all
        // behave like the same build.
        QDir(home).removeRecursively();
        schreibe(p("Resources/style.css"));
        schreibe(p("Resources/img/logo.png"));
        schreibe(p("BIN/OpenSSL/libssl.so"));
        if (c.kurz)
            schreibe(p("Resources/res_1.6.cleanup"), "");
        if (c.voll)
            schreibe(p("Resources/res_1.6.1.18555.cleanup"), "");
        {
            // Building the object is the whole action, because the version clean-up belongs to the
            // constructor.
            CFileCtrl fc;
        }
        EXPECT_EQ(QFile::exists(p("Resources/style.css")), c.dateiBleibt);
        EXPECT_EQ(QFile::exists(p("Resources/img/logo.png")), c.unterordnerBleibt);
        EXPECT_EQ(QFile::exists(p("BIN/OpenSSL/libssl.so")), c.opensslBleibt);
        // The folder exists in each row, even in the one that loses its content.
        EXPECT_TRUE(QFile::exists(p("BIN/OpenSSL")));
        EXPECT_TRUE(QFile::exists(p("Resources/res_1.6.cleanup")));
        EXPECT_TRUE(QFile::exists(p("Resources/res_1.6.1.18555.cleanup")));
        // TearDown runs once per test, so the process-wide paths are reset here for the next row.
        QVFile_Shutdown();
    }
}

// SetFID names a sub-folder below tmp and Downloads. Setting it, even to the same value, deletes
// the previous sub-folders and creates empty ones; an empty text deletes them without a successor.
TEST_F(FileCtrl, FidSubFolders)
{
    CFileCtrl fc;
    // Two sentinel files mark places that a deletion must not reach: one outside the home folder,
    // one in another working folder.
    const QString aussen = tmp.path() + QStringLiteral("/aussen/");
    schreibe(aussen + QStringLiteral("sentinel"));
    schreibe(p("Daten/sentinel"));

    fc.SetFID(QStringLiteral("abc"));
    EXPECT_EQ(QVFile_FIDPfad(), QStringLiteral("abc/"));
    schreibe(p("tmp/abc/x"));
    schreibe(p("Downloads/abc/y"));
    fc.SetFID(QStringLiteral("abc"));
    EXPECT_TRUE(QFileInfo(p("tmp/abc")).isDir());
    EXPECT_TRUE(QFileInfo(p("Downloads/abc")).isDir());
    EXPECT_FALSE(QFile::exists(p("tmp/abc/x")));
    EXPECT_FALSE(QFile::exists(p("Downloads/abc/y")));

    // Put back so that the loop can tell whether a rejected name had already deleted something.
    // The name has to be checked before the clean-up starts.
    schreibe(p("tmp/abc/x"));
    struct Case {
        // A name must be one plain path component. Dots alone, a slash in the middle or at the
        // end, and control characters are refused; the closing slash in abc/ is added by the class
        // itself.
        const char *fid;
    } ungueltig[] = {{".."}, {"."}, {"../aussen"}, {"a/b"}, {"abc/"}, {"a\u0001"}};
    for (const Case &c : ungueltig) {
        SCOPED_TRACE(c.fid);
        EXPECT_THROW(fc.SetFID(QString::fromUtf8(c.fid)), EQV_Exception);
        EXPECT_TRUE(QFile::exists(p("tmp/abc/x")));
        EXPECT_EQ(QVFile_FIDPfad(), QStringLiteral("abc/"));
    }

    // A symlink in a sub-folder's place goes; what it points to stays.
    ASSERT_TRUE(QFile::link(aussen, p("tmp/evil")));
    ASSERT_TRUE(QFile::link(p("Daten"), p("Downloads/evil")));
    fc.SetFID(QStringLiteral("evil"));
    EXPECT_FALSE(QFile::exists(p("tmp/abc")));
    EXPECT_TRUE(QFileInfo(p("tmp/evil")).isDir());
    // A real directory has to stand here now. With the link left in place, later writes and
    // deletions below it would land in the folder it points to.
    EXPECT_FALSE(QFileInfo(p("tmp/evil")).isSymLink());
    EXPECT_TRUE(QFile::exists(aussen + QStringLiteral("sentinel")));
    EXPECT_TRUE(QFile::exists(p("Daten/sentinel")));

    fc.SetFID(QString());
    EXPECT_EQ(QVFile_FIDPfad(), QString());
    EXPECT_FALSE(QFile::exists(p("tmp/evil")));
    EXPECT_FALSE(QFile::exists(p("Downloads/evil")));
}

// Each requested name gives one record: name, time stamp and size, each followed by LF, then
// character 3 as the end mark. A file that is missing, lies outside the folders or is reached
// through .. gets an empty stamp and size, so the three cases look alike in the answer.
TEST_F(FileCtrl, ResourceCheck)
{
    CFileCtrl fc;
    schreibe(p("Resources/a.css"), "12345");
    const QDateTime m = QFileInfo(p("Resources/a.css")).lastModified();
    // The stamp goes down to milliseconds: 1 July 2024, 12:00:05.123 is written
    // 20240701_1200_05123.
    const QString stamp = m.toString(QStringLiteral("yyyyMMdd_HHmm_sszzz"));
    const QChar e = QChar(0x0003);
    EXPECT_EQ(fc.Pruefe_Resources({}), QStringLiteral("!FEHLER"));
    EXPECT_EQ(fc.Pruefe_Resources({QStringLiteral("*Resources*a.css"), QStringLiteral("*Resources*fehlt.css"),
                                   QStringLiteral("/etc/hostname"), QStringLiteral("*Resources*../../x")}),
              QStringLiteral("*Resources*a.css") + LF + stamp + LF + QStringLiteral("5") + LF + e +
                  QStringLiteral("*Resources*fehlt.css") + LF + LF + LF + e +
                  QStringLiteral("/etc/hostname") + LF + LF + LF + e + QStringLiteral("*Resources*../../x") +
                  LF + LF + LF + e);
}

// For reading, the third argument of Datei_Auswahl lists the permitted extensions; for writing, it
// is the suggested file name. A selection with a wrong extension brings a message and then the
// dialog again, until the choice fits or is cancelled.
TEST_F(FileCtrl, ChooserWithScriptedDialog)
{
    CFileCtrl fc;
    auto dlg = std::make_shared<FakeDialoge>();
    fc.SetDialoge(dlg);
    const QString a = QStringLiteral("/d/report.pdf"), b = QStringLiteral("/d/b.PNG"),
                  c = QStringLiteral("/d/c.png");
    // antworten holds the replies to successive dialog calls. The file's extension is upper-cased
    // before the lookup but the list is taken as written, so .PDF; accepts report.pdf while .pdf;
    // refuses it. MULTI allows several files and ends each path with LF. Without a list x.bin
    // passes. NUR_BILDER sets the dialog's image flag and leads to no extension check afterwards,
    // so report.pdf passes there too.
    struct Case {
        const char *name;
        QString ext_def;
        std::vector<std::optional<QStringList>> antworten;
        QString answer;
        QString meldung;
        bool mehrere;
    } cases[] = {
        {"passes", QStringLiteral(".PDF;"), {QStringList{a}}, a, QString(), false},
        {"lower-case list",
         QStringLiteral(".pdf;"),
         {QStringList{a}, std::nullopt},
         QStringLiteral("!ABBRUCH!"),
         QStringLiteral("Ungültige Datei-Erweitungen|Vorgabe: .pdf;") + LF +
             QStringLiteral("Folgende Datei(en) enthalten ungültige Erweiterungen:") + LF +
             QStringLiteral("report.pdf(Erw.:.PDF)") + LF,
         false},
        {"multi", QStringLiteral("MULTI;.PNG;"), {QStringList{b, c}}, b + LF + c + LF, QString(), true},
        {"no extension",
         QStringLiteral(".PDF;"),
         {QStringList{QStringLiteral("/d/noext")}, QStringList{a}},
         a,
         QStringLiteral("Ungültige Datei-Erweitungen|Vorgabe: .PDF;") + LF +
             QStringLiteral("Folgende Datei(en) enthalten ungültige Erweiterungen:") + LF +
             QStringLiteral("noext(Erw.:)") + LF,
         false},
        {"no list",
         QString(),
         {QStringList{QStringLiteral("/d/x.bin")}},
         QStringLiteral("/d/x.bin"),
         QString(),
         false},
        {"images", QStringLiteral("NUR_BILDER"), {QStringList{a}}, a, QString(), false},
        {"cancel", QStringLiteral(".PDF;"), {std::nullopt}, QStringLiteral("!ABBRUCH!"), QString(), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        dlg->oeffnen.assign(k.antworten.begin(), k.antworten.end());
        dlg->meldungen.clear();
        dlg->gesehen.clear();
        EXPECT_EQ(fc.Datei_Auswahl(fcft_Read, QStringLiteral("Titel"), k.ext_def), k.answer);
        // value(0) yields an empty text when no message was shown, which matches the rows that
        // expect none.
        EXPECT_EQ(dlg->meldungen.value(0), k.meldung);
        ASSERT_FALSE(dlg->gesehen.empty());
        EXPECT_EQ(dlg->gesehen[0].titel, QStringLiteral("Titel"));
        EXPECT_EQ(dlg->gesehen[0].mehrere, k.mehrere);
        EXPECT_EQ(dlg->gesehen[0].nurBilder, k.ext_def == QLatin1String("NUR_BILDER"));
    }

    // These two kinds answer with an error text that contains the type's number, so a caller gets
    // a readable reason instead of a path.
    for (CFileCtrl_ChooseFileType t : {fcft_undefined, fcft_dir})
        EXPECT_EQ(fc.Datei_Auswahl(t, QString(), QString()),
                  QStringLiteral("FEHLER:Die Funktion der Datei-Auswahl(Typ:") + QString::number(int(t)) +
                      QStringLiteral(") ist noch nicht vollständig umgesetzt."));

    // The suggested name is split at its extension: bericht.pdf reaches the dialog as bericht plus
    // .pdf, with a filter for just that type.
    dlg->speichern = CFileCtrl_SpeichernErgebnis{{QStringLiteral("/d/bericht.pdf")}, QString()};
    EXPECT_EQ(fc.Datei_Auswahl(fcft_write, QStringLiteral("S"), QStringLiteral("bericht.pdf")),
              QStringLiteral("/d/bericht.pdf"));
    ASSERT_EQ(dlg->gesehenSpeichern.size(), 1u);
    EXPECT_EQ(dlg->gesehenSpeichern[0].dateiName, QStringLiteral("bericht"));
    EXPECT_EQ(dlg->gesehenSpeichern[0].endung, QStringLiteral(".pdf"));
    EXPECT_EQ(dlg->gesehenSpeichern[0].filter, QStringLiteral("Dateityp vorgegeben (.pdf)|*.pdf"));
    // A result with a name but an empty file list counts as cancelled, since it holds no full path
    // to return.
    dlg->speichern = CFileCtrl_SpeichernErgebnis{{}, QStringLiteral("ohneOrdner.pdf")};
    EXPECT_EQ(fc.Datei_Auswahl(fcft_write, QString(), QStringLiteral("a.pdf")), QStringLiteral("!ABBRUCH!"));
    dlg->speichern.reset();
    EXPECT_EQ(fc.Datei_Auswahl(fcft_write, QString(), QStringLiteral("a.pdf")), QStringLiteral("!ABBRUCH!"));
}

// Both dialogs start in the documents folder, or in the home folder where there is none.
TEST_F(FileCtrl, DialogsStartInDocumentsOrHome)
{
    // Hides the fixture's member of the same name: here it is a user's home directory, not the
    // application's folder.
    QTemporaryDir home;
    const QByteArray alt = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    CFileCtrl fc;
    auto dlg = std::make_shared<FakeDialoge>();
    fc.SetDialoge(dlg);
    // Nothing is scripted, so the calls end as cancelled and just the recorded start folders
    // matter. The first pair runs before Documents exists and the second after, on one object, so
    // the folder has to be looked up at each call.
    fc.Datei_Auswahl(fcft_Read, QString(), QStringLiteral(".PDF;"));
    fc.Datei_Auswahl(fcft_write, QString(), QStringLiteral("a.pdf"));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    fc.Datei_Auswahl(fcft_Read, QString(), QStringLiteral(".PDF;"));
    fc.Datei_Auswahl(fcft_write, QString(), QStringLiteral("a.pdf"));
    // Restored before the checks on the recorded calls, because a failed ASSERT_EQ leaves the test
    // at once and the temporary HOME would leak into later ones.
    qputenv("HOME", alt);
    ASSERT_EQ(dlg->gesehen.size(), 2u);
    ASSERT_EQ(dlg->gesehenSpeichern.size(), 2u);
    EXPECT_EQ(dlg->gesehen[0].startOrdner, home.path());
    EXPECT_EQ(dlg->gesehenSpeichern[0].startOrdner, home.path());
    EXPECT_EQ(dlg->gesehen[1].startOrdner, home.path() + QStringLiteral("/Documents"));
    EXPECT_EQ(dlg->gesehenSpeichern[1].startOrdner, home.path() + QStringLiteral("/Documents"));
}

// The real dialog, driven offscreen from a worker as the server's call would do.
TEST_F(FileCtrl, RealFileDialogOffscreen)
{
    CFileCtrl fc;
    fc.SetDialoge(std::make_shared<CFileCtrl_QtDialoge>());
    schreibe(p("Daten/gewaehlt.pdf"));
    QString answer;
    std::atomic<bool> fertig{false};
    // Datei_Auswahl blocks until the dialog is closed, so it runs on a worker while this thread
    // keeps processing events in QVTest_WaitFor. answer is written before fertig is set and read
    // after it was seen, so the two threads do not touch it at the same time.
    QVTask_NeuerTask(
        QStringLiteral("test"),
        [&] {
            answer = fc.Datei_Auswahl(fcft_Read, QStringLiteral("Wahl"), QStringLiteral(".PDF;"));
            fertig = true;
        },
        nullptr, false, 0);
    // The name is typed as a user would: once the name field has the focus the dialog
    // no longer takes a selection into it, and a start folder that does not exist
    // leaves its name there. A box the dialog raises fails the test instead of
    // blocking it in the nested loops, where the wait below cannot time out.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            ADD_FAILURE() << "the dialog refused the choice: " << box->text().toStdString();
            box->reject();
            // The box sits in a nested loop inside the dialog. Rejecting the dialog is queued so
            // that it happens after the box's loop can end, which then releases the worker.
            if (auto *d = qobject_cast<QFileDialog *>(box->parentWidget()))
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            timer.stop();
            return;
        }
        auto *d = qobject_cast<QFileDialog *>(w);
        // fileNameEdit is the object name inside Qt's own file dialog. Until that dialog is up the
        // lookup gives null, and the next tick tries again.
        auto *name = d ? d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return;
        name->setText(p("Daten/gewaehlt.pdf"));
        // Queued, so this handler has returned before the dialog closes.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    timer.start(20);
    ASSERT_TRUE(QVTest_WaitFor([&] { return fertig.load(); }, 10000));
    EXPECT_EQ(answer, p("Daten/gewaehlt.pdf"));
}

// Links reach the opener unchanged, while a folder placeholder such as *Daten* is resolved to the
// full path first. A path outside the working folders is refused, whether it is written plainly or
// as a file: address.
TEST_F(FileCtrl, OpeningFilesAndLinks)
{
    CFileCtrl fc;
    auto o = std::make_shared<FakeOeffner>();
    fc.SetOeffner(o);
    schreibe(p("Daten/doc.pdf"), "%PDF-1.4");
    schreibe(p("Daten/run.sh"), "#!/bin/sh\necho\n");
    schreibe(p("Daten/prog.pdf"), "%PDF-1.4");
    // Extension and content both say PDF here, so the execute bit alone must cause the refusal.
    QFile::setPermissions(p("Daten/prog.pdf"), QFile::permissions(p("Daten/prog.pdf")) | QFile::ExeOwner);
    const QString abgelehnt = QStringLiteral("<Error:angabe_ungueltig#pfad><Info:pfad#");
    struct Case {
        QString datei;
        QString answer;
        QString ziel; // what the opener was given; empty: not called
    } cases[] = {
        {QStringLiteral("https://example.org/a?b=1"), QStringLiteral("OK"),
         QStringLiteral("https://example.org/a?b=1")},
        {QStringLiteral("mailto:a@example.org"), QStringLiteral("OK"),
         QStringLiteral("mailto:a@example.org")},
        {QStringLiteral("*Daten*doc.pdf"), QStringLiteral("OK"), p("Daten/doc.pdf")},
        {QStringLiteral("*Daten*"), QStringLiteral("Es wurde kein Dateiname angegeben"), QString()},
        {QStringLiteral("*Daten*prog.pdf"), abgelehnt + QStringLiteral("*Daten*prog.pdf>"), QString()},
        {QStringLiteral("*Daten*run.sh"), abgelehnt + QStringLiteral("*Daten*run.sh>"), QString()},
        {QStringLiteral("/etc/hostname"), abgelehnt + QStringLiteral("/etc/hostname>"), QString()},
        {QStringLiteral("file:///etc/hostname"), abgelehnt + QStringLiteral("file:///etc/hostname>"),
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.datei.toStdString());
        o->ziele.clear();
        // Clears the opened flag of the previous row, so a true value below stems from this call.
        fc.OpenFileClosed();
        EXPECT_EQ(fc.Datei_Oeffnen(c.datei), c.answer);
        EXPECT_EQ(o->ziele, c.ziel.isEmpty() ? QStringList() : QStringList{c.ziel});
        EXPECT_EQ(fc.GetIsFileOpened(), c.answer == QLatin1String("OK"));
    }
    // A wait status carries exit code 3 as 3 * 256 = 768, and the message prints that raw number.
    // The attempt then counts as not opened.
    o->status = 3 * 256;
    EXPECT_EQ(fc.Datei_Oeffnen(QStringLiteral("https://example.org")),
              QStringLiteral(
                  "Es ist ein unerwarteter Fehler beim Öffnen aufgetreten (LINUX-System-Fehlercode: 768)."));
    EXPECT_FALSE(fc.GetIsFileOpened());
}

// Only documents open: the extension's type must be on the allow list and the
// content must agree with it. Everything a launcher, interpreter, package tool or
// browser engine would run is refused before the opener is asked.
TEST_F(FileCtrl, OnlyAllowedDocumentsOpen)
{
    CFileCtrl fc;
    auto o = std::make_shared<FakeOeffner>();
    fc.SetOeffner(o);
    // The length is given because these bytes contain zeros, at which a plain C string would end.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 24);
    const QByteArray zip("PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 30);
    const QByteArray html("<!DOCTYPE html><html><body><script>alert(1)</script></body></html>\n");
    const QByteArray skript("#!/bin/sh\necho hallo\n");
    // Extension and content count together. The same zip bytes pass as bericht.docx and
    // tabelle.ods but fail as prog.jar and archiv.zip, while skript.pdf has a permitted extension
    // and fails on its content. An empty file fails as well, since nothing in it confirms the
    // type.
    struct Case {
        const char *name;
        QByteArray inhalt;
        bool oeffnet;
    } cases[] = {
        {"doc.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", true},
        {"bild.png", png, true},
        {"notiz.txt", "Hallo Welt\n", true},
        {"liste.csv", "a;b\n1;2\n", true},
        {"bericht.docx", zip, true},
        {"tabelle.ods", zip, true},
        {"leer.pdf", "", false},
        {"skript.pdf", skript, false},
        {"seite.txt", html, false},
        {"unbekannt.pdf", QByteArray(64, '\x07'), false},
        {"setup.msi", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false},
        {"verknuepfung.lnk", QByteArray("L\0\0\0\x01\x14\x02\0", 8), false},
        {"adresse.url", "[InternetShortcut]\nURL=file:///bin/sh\n", false},
        {"prog.jar", zip, false},
        {"makro.vbs", "MsgBox \"x\"\n", false},
        {"paket.deb", "!<arch>\ndebian-binary   ", false},
        {"app.flatpakref", "[Flatpak Ref]\nName=x\n", false},
        {"seite.html", html, false},
        {"bild.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x</script></svg>", false},
        {"start.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", false},
        {"run.sh", skript, false},
        {"archiv.zip", zip, false},
    };
    const QString abgelehnt = QStringLiteral("<Error:angabe_ungueltig#pfad><Info:pfad#");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString datei = QStringLiteral("*Daten*") + QLatin1String(c.name);
        schreibe(home + QStringLiteral("Daten/") + QLatin1String(c.name), c.inhalt);
        o->ziele.clear();
        const QString answer = fc.Datei_Oeffnen(datei);
        // The refusal repeats the name as the caller gave it, placeholder included, and does not
        // reveal the resolved path.
        EXPECT_EQ(answer, c.oeffnet ? QStringLiteral("OK") : abgelehnt + datei + QLatin1Char('>'));
        EXPECT_EQ(o->ziele.size(), c.oeffnet ? 1 : 0);
    }
}

// Datei_Inhalt takes a limit in bytes, where 0 means the whole file, and a flag that picks Base64
// over one character per byte. Failures come back in the same text result, marked by a leading
// FEHLER:, so callers have to look for that prefix.
TEST_F(FileCtrl, FileContent)
{
    CFileCtrl fc;
    // The literal is split because the hex escape would otherwise take in a, b and c as further
    // digits. The five bytes 00 FF 61 62 63 give AP9hYmM= in Base64.
    schreibe(p("Daten/b.bin"), QByteArray("\x00\xFF"
                                          "abc",
                                          5));
    EXPECT_EQ(fc.Datei_Inhalt(QStringLiteral("*Daten*b.bin"), 0, true), QStringLiteral("AP9hYmM="));
    // Two bytes are requested, so two characters come back. The zero byte is kept and does not end
    // the text.
    EXPECT_EQ(fc.Datei_Inhalt(QStringLiteral("*Daten*b.bin"), 2, false), QString(QChar(0)) + QChar(0xFF));
    EXPECT_TRUE(fc.Datei_Inhalt(QStringLiteral("*Daten*fehlt"), 0, false)
                    .startsWith(QStringLiteral("FEHLER:Datei konnte nicht geöffnet werden!") + LF));
    EXPECT_TRUE(fc.Datei_Inhalt(QStringLiteral("/etc/hostname"), 0, false)
                    .startsWith(QStringLiteral("FEHLER:Datei konnte nicht geöffnet werden!") + LF));
    // Larger contents, read block by block into the answer: Base64 and one character per byte.
    QByteArray gross(200001, Qt::Uninitialized);
    // i * 7 alone would repeat every 256 bytes; i / 256 shifts each such run by one, so byte 0 is
    // 0 and byte 256 is 1.
    for (int i = 0; i < gross.size(); ++i)
        gross[i] = char(i * 7 + i / 256);
    schreibe(p("Daten/gross.bin"), gross);
    EXPECT_EQ(fc.Datei_Inhalt(QStringLiteral("*Daten*gross.bin"), 0, true), QString::fromLatin1(gross.toBase64()));
    EXPECT_EQ(fc.Datei_Inhalt(QStringLiteral("*Daten*gross.bin"), 0, false), QU_BytesToStr(gross));
    // This limit ends inside a Base64 group: 100000 leaves a remainder of 1 when divided by 3, so
    // the text closes with two padding signs, while 200001 divides evenly and needs none.
    EXPECT_EQ(fc.Datei_Inhalt(QStringLiteral("*Daten*gross.bin"), 100000, true),
              QString::fromLatin1(gross.left(100000).toBase64()));
    // A file past the cap is refused before anything is read; a FIFO is never opened.
    {
        QFile f(p("Daten/riesig.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without writing 65 MB of data.
        ASSERT_TRUE(f.resize(qint64(65) * 1024 * 1024));
    }
    EXPECT_EQ(fc.Datei_Inhalt(QStringLiteral("*Daten*riesig.bin"), 0, true),
              QStringLiteral("FEHLER:Datei konnte nicht geöffnet werden!") + LF +
                  QStringLiteral("Die Datei ist größer als 64 MB"));
    // The cap concerns the amount to be read, not the file's size: with a limit of 1000 bytes the
    // same file is readable.
    EXPECT_TRUE(fc.Datei_Inhalt(QStringLiteral("*Daten*riesig.bin"), 1000, false).size() == 1000);
    // Opening a pipe for reading normally waits for a writer, and there is none here, so an
    // attempt to open it could hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(p("Daten/pipe")).constData(), 0600), 0);
    EXPECT_TRUE(fc.Datei_Inhalt(QStringLiteral("*Daten*pipe"), 0, false)
                    .startsWith(QStringLiteral("FEHLER:Datei konnte nicht geöffnet werden!") + LF));
    EXPECT_EQ(fc.SET_DEINSTALL_BEREINIGEN(QString()),
              QStringLiteral("Funktion 'SET_DEINSTALL_BEREINIGEN' nur unter Windows möglich!"));
    // Backslashes in the rest of the path come out as slashes, so a path written in Windows style
    // still names a file in a sub-folder.
    EXPECT_EQ(fc.HoleUndBereinigePfad(QStringLiteral("*Daten*a\\b")), p("Daten/a/b"));
    // An unknown placeholder gives an error text in place of a path, so the result has to be
    // checked before it is used as one.
    EXPECT_EQ(fc.HoleUndBereinigePfad(QStringLiteral("*Nix*")),
              QStringLiteral("<Error:angabe_ungueltig#pfadkennung><Info:pfadkennung#*Nix*>"));
}

} // namespace
