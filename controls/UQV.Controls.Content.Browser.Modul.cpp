#include "UQV.Controls.Content.Browser.Modul.h"

#include "QVException.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Text.h"
#include "UQV.Debug.h"
#include "UQV.Utils.Modul.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>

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

const QString MODUL_NAME = QStringLiteral("HTML-Modul");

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
    g_vorherigeMeldung = qInstallMessageHandler(ohneLadewarnung);
    const auto m = QVModul_Angebot<TQVBrowserModul_Make>(ordner, QV_BROWSER_MODUL_DATEI,
                                                          QV_BROWSER_MODUL_EINSTIEG, MODUL_NAME);
    qInstallMessageHandler(g_vorherigeMeldung);
    return {m.angebot, m.fehler};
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
