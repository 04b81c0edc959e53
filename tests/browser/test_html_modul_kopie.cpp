#include "QVElfKopien.h"
#include "QVProzess.h"
#include "QVTestLog.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Controls.Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// Runs only as the child of the test below, in a process of its own, as a copy
// of this test program beside a copy of the HTML library: an HTML text of a
// program whose library is that copy.
TEST(HtmlModulKopie, DISABLED_ImKindprozess)
{
    QTemporaryDir dir;
    QVTestLogMitschnitt log(dir.path(), QStringLiteral("EXCEPTION"));
    const RQVBrowserModul m = QVContentBrowser_ModulLaden(QCoreApplication::applicationDirPath());
    QVProzess_KindWertSchreiben("GELADEN", m.make ? QStringLiteral("ja") : QStringLiteral("nein"));
    if (!m.make) {
        QVContentBrowser_ModulAnbinden();
        CQVText t;
        t.QV_Text_Get()->Text_Set(QStringLiteral("<p>Hallo</p>"));
        t.HtmlAnzeige_Set(true);
        t.QV_ApplyChanges();
        auto *ohne = dynamic_cast<CQVText *>(t.HtmlViewerBrowser());
        QVProzess_KindWertSchreiben("ANZEIGE", ohne ? ohne->QV_ZeichenText() : QStringLiteral("-"));
        QVText_HtmlViewerFactory_Set(nullptr);
    }
    QVProzess_KindWertSchreiben("LOG", log.Text());
}

// A copy of the HTML library cut short (an interrupted copy or update) or with a
// header for another machine is refused before it is loaded, with the reason in
// the log: the program lives on and its HTML text shows that reason as without
// the library. Each copy is tried by a copy of this program beside it, in a
// process of its own, as a library mapped past its end would kill the process
// that loads it.
TEST(HtmlModulKopie, ALibraryCutShortIsRefusedBeforeItIsLoaded)
{
    const QString programm = QCoreApplication::applicationFilePath();
    QFile quelle(QDir(QStringLiteral(QV_HTML_ORDNER)).filePath(QString::fromLatin1(QV_BROWSER_MODUL_DATEI)));
    ASSERT_TRUE(quelle.open(QIODevice::ReadOnly)) << quelle.fileName().toStdString();
    const std::vector<QVElfKopie> kopien = QVElf_Kopien(quelle.readAll(), 64 * 1024);
    ASSERT_FALSE(kopien.empty()) << "the library's layout does not allow the cuts";
    // This test program links the library too: a copy that loads is a second one
    // beside it, whose globals the address sanitizer takes for an ODR violation.
    // The program links no such library and never holds two.
    QByteArray asanOptionen = "ASAN_OPTIONS=" + qgetenv("ASAN_OPTIONS");
    asanOptionen += asanOptionen.endsWith('=') ? "detect_odr_violation=0" : ":detect_odr_violation=0";
    for (const QVElfKopie &k : kopien) {
        // Beside this program, on its file system, where a link to it can be made.
        QTemporaryDir ordner(QFileInfo(programm).path() + QStringLiteral("/html-modul-XXXXXX"));
        ASSERT_TRUE(ordner.isValid());
        const QString kopie = ordner.filePath(QFileInfo(programm).fileName());
        const bool verknuepft =
            ::link(QFile::encodeName(programm).constData(), QFile::encodeName(kopie).constData()) == 0;
        ASSERT_TRUE(verknuepft || QFile::copy(programm, kopie));
        const QString pfad = ordner.filePath(QString::fromLatin1(QV_BROWSER_MODUL_DATEI));
        ASSERT_TRUE(QVElf_Schreiben(pfad, k.inhalt)) << k.name;
        const QVTestKind kind =
            QVProzess_TestKind(QFile::encodeName(kopie), "HtmlModulKopie.DISABLED_ImKindprozess",
                               {asanOptionen}, ordner.filePath(QStringLiteral("kind.err")), 120000);
        const QString log = QVElf_KindPruefen(k, kind, QStringLiteral("HTML-Modul"));
        if (k.grund.isEmpty())
            continue;
        const QString grund = QStringLiteral("Das HTML-Modul ") + k.grund + QStringLiteral(": ") + pfad;
        EXPECT_EQ(QVProzess_KindWert(kind.ausgabe, "ANZEIGE"), grund) << k.name;
        EXPECT_TRUE(log.contains(grund)) << k.name << ": " << log.toStdString();
    }
}
