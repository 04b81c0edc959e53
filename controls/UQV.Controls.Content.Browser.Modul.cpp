#include "UQV.Controls.Content.Browser.Modul.h"

#include "QVException.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Text.h"
#include "UQV.Debug.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLWidget>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ORIGIN = QStringLiteral("CQVContentBrowser");
const QString VORBEREITUNG = QStringLiteral("qv_html_vorbereitung");

// The viewers show only the program's own content under one host and run no
// script, so they share one renderer process instead of one each (a process and
// about 20 MB apiece); a user who set the engine's flags keeps them. Set when the
// program loads, before any thread that might read the environment runs: the
// HTML library itself is loaded much later, beside running threads.
const bool g_prozessFlagGesetzt = [] {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--process-per-site");
    return true;
}();

RQVBrowserUeberlagerung g_ueberlagerung;
void (*g_folgen)() = nullptr;
TQVBrowserModul_Make g_geladen = nullptr;

// The web engine, loaded after the application was made, warns that it was not
// readied before the application, and again when the library readies it then
// (before its first view, which is all it needs): no news either time.
QtMessageHandler g_vorherigeMeldung = nullptr;
void ohneLadewarnung(QtMsgType typ, const QMessageLogContext &ctx, const QString &text)
{
    if (typ == QtWarningMsg &&
        (text.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")) ||
         text.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set before"))))
        return;
    g_vorherigeMeldung(typ, ctx, text);
}

// Stands where an HTML control could not be made and says why: a viewer keeps
// showing that reason whatever it is given, an editor raises it when read.
class _CQVBrowserFehlt : public CQVText,
                         public IQVCtrl_HtmlAnzeige,
                         public IQVCtrl_HtmlEditor,
                         public IQVCtrl_HtmlDruck {
public:
    _CQVBrowserFehlt(QWidget *owner, QString grund) : CQVText(owner), m_grund(std::move(grund))
    {
        QV_Text_Get()->Text_Set(m_grund);
    }

    void QV_HTML_Set(const QString &) override {}
    QString QV_HTML_Get() override { throw EQV_Exception(m_grund); }
    void QV_Print(const QString &) override { QVDebug_Log(QStringLiteral("EXCEPTION"), ORIGIN, m_grund); }

private:
    QString m_grund;
};

RQVBrowserModul modulFehler(const QString &grund, const QString &datei)
{
    return {nullptr, grund + QStringLiteral(": ") + datei};
}

// Loaded through the descriptor that was checked, so that no other file can take
// its place in between. The descriptor stays open while the library is loaded
// (for good): the name the loader keeps for it must keep naming it.
RQVBrowserModul laden(int fd, const QString &datei)
{
    const auto fehler = [&datei](const QString &grund) { return modulFehler(grund, datei); };
    const QByteArray ueberFd = "/proc/self/fd/" + QByteArray::number(fd);
    void *h = ::dlopen(ueberFd.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) {
        const QString detail = QString::fromLocal8Bit(::dlerror());
        ::close(fd);
        return fehler(QStringLiteral("Das HTML-Modul lässt sich nicht laden (") + detail + QLatin1Char(')'));
    }
    // Loaded before under another name: this descriptor is not the one it keeps.
    link_map *lm = nullptr;
    if (::dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0 || !lm || ueberFd != lm->l_name)
        ::close(fd);
    const auto einstieg = reinterpret_cast<TQVBrowserModul_Einstieg>(::dlsym(h, QV_BROWSER_MODUL_EINSTIEG));
    if (!einstieg)
        return fehler(QStringLiteral("Das HTML-Modul hat keinen Einstieg"));
    if (const TQVBrowserModul_Make make = einstieg(QV_VERSION_TEXT))
        return {make, QString()};
    return fehler(QStringLiteral("Das HTML-Modul passt nicht zu dieser Programmversion ") +
                  QStringLiteral(QV_VERSION_TEXT));
}

} // namespace

void QVContentBrowser_Ueberlagerung_Set(RQVBrowserUeberlagerung hooks)
{
    g_ueberlagerung = std::move(hooks);
    QVContentBrowser_UeberlagerungGeaendert();
}

const RQVBrowserUeberlagerung &QVContentBrowser_Ueberlagerung() { return g_ueberlagerung; }

void QVContentBrowser_UeberlagerungGeaendert()
{
    if (g_folgen)
        g_folgen();
}

void QVContentBrowser_UeberlagerungFolgen_Set(void (*folgen)()) { g_folgen = folgen; }

RQVBrowserModul QVContentBrowser_ModulLaden(const QString &ordner)
{
    const QString datei = QDir(ordner).filePath(QString::fromLatin1(QV_BROWSER_MODUL_DATEI));
    const auto fehler = [&datei](const QString &grund) { return modulFehler(grund, datei); };
    // Not blocking: a pipe in its place would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(datei).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP)
            return fehler(QStringLiteral("Das HTML-Modul ist ein symbolischer Verweis"));
        if (e == ENOENT)
            return fehler(QStringLiteral("Das HTML-Modul fehlt"));
        return fehler(QStringLiteral("Das HTML-Modul ist nicht lesbar (") + QString::fromLocal8Bit(std::strerror(e)) +
                      QLatin1Char(')'));
    }
    struct stat st {};
    QString grund;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        grund = QStringLiteral("Das HTML-Modul ist keine Datei");
    else if (st.st_uid != 0 && st.st_uid != ::geteuid())
        grund = QStringLiteral("Das HTML-Modul gehört einem anderen Benutzer");
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        grund = QStringLiteral("Das HTML-Modul ist für andere beschreibbar");
    if (!grund.isEmpty()) {
        ::close(fd);
        return fehler(grund);
    }
    g_vorherigeMeldung = qInstallMessageHandler(ohneLadewarnung);
    const RQVBrowserModul r = laden(fd, datei);
    qInstallMessageHandler(g_vorherigeMeldung);
    return r;
}

void QVContentBrowser_FensterVorbereiten(QWidget *fenster)
{
    if (!fenster || fenster->findChild<QOpenGLWidget *>(VORBEREITUNG, Qt::FindDirectChildrenOnly))
        return;
    const QOpenGLContext *gemeinsam = QOpenGLContext::globalShareContext();
    if (!gemeinsam || !gemeinsam->isValid())
        return;
    // Never shown: only its kind counts when the window is made.
    auto *gl = new QOpenGLWidget(fenster);
    gl->setObjectName(VORBEREITUNG);
    gl->setAttribute(Qt::WA_DontShowOnScreen);
    gl->hide();
}

void QVContentBrowser_ModulAnbinden()
{
    const auto make = [](QWidget *owner, const QString &art) -> CQVCtrl_Base * {
        if (!g_geladen) {
            // Only the program's own folder: never the working folder, nor a library path.
            const RQVBrowserModul m = QVContentBrowser_ModulLaden(QCoreApplication::applicationDirPath());
            if (!m.make) {
                QVDebug_Log(QStringLiteral("EXCEPTION"), ORIGIN, m.fehler);
                return new _CQVBrowserFehlt(owner, m.fehler);
            }
            g_geladen = m.make;
        }
        return g_geladen(owner, art);
    };
    QVText_HtmlViewerFactory_Set(make);
    QVEingabe_HtmlEditorFactory_Set(make);
}
