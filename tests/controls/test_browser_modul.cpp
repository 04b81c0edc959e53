/*
 * Checks that loading the HTML library from a folder either refuses with a usable reason or, when
 * the library is absent, leaves the controls working with that reason in place of HTML. The first
 * test puts one unsuitable candidate after another under the expected file name and compares the
 * loader's message. The second binds the module in a program that has no such library and follows
 * the reason into the viewer, the editor's exception and the log. The viewer and editor factories
 * are process-wide, so the second test clears them when done.
 */
#include "QVException.h"
#include "QVTestLog.h"
#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString MODUL = QString::fromLatin1(QV_BROWSER_MODUL_DATEI);

// A shared library of this process that is no HTML library (the compression library).
QString fremdeBibliothek()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // The file is read in one go because files under /proc report a size of zero. In each line the
    // path starts at the first slash, so cutting there drops addresses and flags.
    for (const QByteArray &zeile : maps.readAll().split('\n')) {
        const int i = zeile.indexOf('/');
        if (i >= 0 && zeile.contains("/libz.so"))
            return QString::fromLocal8Bit(zeile.mid(i));
    }
    return {};
}

} // namespace

// Only a regular file of this user or root that nobody else may write is loaded;
// anything else is refused with the reason and the path, and nothing is loaded.
TEST(BrowserModul, RefusesWhatIsNotASafeLibraryAndSaysWhy)
{
    // anlegen puts the candidate at the given path, and grund is only the beginning of the
    // expected message.
    struct Fall {
        const char *name;
        std::function<void(const QString &datei)> anlegen;
        QString grund;
    };
    // The returned lambda holds mode by value, since it runs long after this call has ended.
    const auto datei = [](mode_t mode) {
        return [mode](const QString &pfad) {
            QFile f(pfad);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kein Programmcode");
            f.close();
            // The mode is set explicitly because the umask could strip the write bits at creation;
            // 0664 and 0646 differ from the accepted 0644 only in the group's and the others'
            // write bit.
            ASSERT_EQ(::chmod(QFile::encodeName(pfad).constData(), mode), 0);
        };
    };
    const QString fremd = fremdeBibliothek();
    ASSERT_FALSE(fremd.isEmpty());
    std::vector<Fall> faelle = {
        {"missing", [](const QString &) {}, QStringLiteral("Das HTML-Modul fehlt")},
        {"symbolic link",
         [](const QString &pfad) {
             // The link leads to an existing regular file, this program, so the refusal must come
             // from the link itself and not from a missing target.
             ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), pfad));
         },
         QStringLiteral("Das HTML-Modul ist ein symbolischer Verweis")},
        {"folder", [](const QString &pfad) { ASSERT_TRUE(QDir().mkpath(pfad)); },
         QStringLiteral("Das HTML-Modul ist keine Datei")},
        {"group may write", datei(0664), QStringLiteral("Das HTML-Modul ist für andere beschreibbar")},
        {"others may write", datei(0646), QStringLiteral("Das HTML-Modul ist für andere beschreibbar")},
        {"no library", datei(0644), QStringLiteral("Das HTML-Modul lässt sich nicht laden (")},
        {"another library",
         [fremd](const QString &pfad) {
             ASSERT_TRUE(QFile::copy(fremd, pfad));
             // QFile::copy takes over the permissions of the source, so they are set to a mode
             // that passes the earlier checks and lets the missing entry point be the reason.
             ASSERT_EQ(::chmod(QFile::encodeName(pfad).constData(), 0644), 0);
         },
         QStringLiteral("Das HTML-Modul hat keinen Einstieg")},
    };
    // Giving a file to another user needs root, so this case is added only then.
    if (::geteuid() == 0)
        faelle.push_back({"another user's",
                          [datei](const QString &pfad) {
                              datei(0644)(pfad);
                              ASSERT_EQ(::chown(QFile::encodeName(pfad).constData(), 65534, 65534), 0);
                          },
                          QStringLiteral("Das HTML-Modul gehört einem anderen Benutzer")});
    for (const Fall &f : faelle) {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(MODUL);
        f.anlegen(pfad);
        const RQVBrowserModul m = QVContentBrowser_ModulLaden(ordner.path());
        EXPECT_EQ(m.make, nullptr) << f.name;
        // Only the start and the end are compared, because the load error carries changing text of
        // its own between the parenthesis and the path.
        EXPECT_TRUE(m.fehler.startsWith(f.grund)) << f.name << ": " << m.fehler.toStdString();
        EXPECT_TRUE(m.fehler.endsWith(QStringLiteral(": ") + pfad)) << f.name << ": " << m.fehler.toStdString();
    }
}

// A program without the library beside it (this test program) shows why in
// the HTML control; its editor gives that reason instead of HTML.
TEST(BrowserModul, WithoutTheLibraryTheControlShowsWhy)
{
    QTemporaryDir dir;
    // The recorder is in place before the module is bound, so the reason is caught whichever later
    // step logs it.
    QVTestLogMitschnitt log(dir.path(), QStringLiteral("EXCEPTION"));
    QVContentBrowser_ModulAnbinden();
    const QString grund = QStringLiteral("Das HTML-Modul fehlt: ") +
                          QDir(QCoreApplication::applicationDirPath()).filePath(MODUL);
    {
        CQVText t;
        t.QV_Text_Get()->Text_Set(QStringLiteral("<p>Hallo</p>"));
        t.HtmlAnzeige_Set(true);
        t.QV_ApplyChanges();
        auto *viewer = dynamic_cast<CQVText *>(t.HtmlViewerBrowser());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->QV_ZeichenText(), grund);
        EXPECT_FALSE(t.TextSichtbar());
        EXPECT_NE(dynamic_cast<IQVCtrl_HtmlDruck *>(viewer), nullptr);
    }
    {
        CQVEingabe e;
        e.QV_Format_Set(QStringLiteral("HTML"));
        e.QV_Value_Set(QStringLiteral("<p>a</p>"));
        e.QV_ApplyChanges();
        auto *editor = dynamic_cast<IQVCtrl_HtmlEditor *>(e.FBrowser.data());
        ASSERT_NE(editor, nullptr);
        try {
            // This call must throw; reaching the line after it is the failure.
            editor->QV_HTML_Get();
            ADD_FAILURE() << "the editor gave HTML";
        } catch (const EQV_Exception &x) {
            EXPECT_EQ(x.message(), grund);
        }
        // The failing editor must not cost the user the text: the value set before is still
        // returned.
        EXPECT_EQ(e.QV_Value_Get(), QStringLiteral("<p>a</p>"));
    }
    QVText_HtmlViewerFactory_Set(nullptr);
    QVEingabe_HtmlEditorFactory_Set(nullptr);
    EXPECT_TRUE(log.Text().contains(grund));
}
