#include "UQV.Controls.Content.Browser.h"

#include "UQV.Controls.Content.Browser.Text.h"

#include "QVException.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Crypt.Base64.h"
#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QHash>
#include <QJsonDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWheelEvent>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cmath>
#include <cstring>

namespace {

// The viewer's content is served from memory under its own scheme: a data
// address would cap the content at 2 MB, and no file is ever written for it.
const QByteArray VIEWER_SCHEME = QByteArrayLiteral("qvhtml");
const QString VIEWER_HOST = QStringLiteral("inhalt");

const QString JS_FEHLER = QStringLiteral("Javascript-Runtime-Error (Javascript enabled?\?):");
const QString ORIGIN = QStringLiteral("CQVContentBrowser");
const int JS_EVAL_TIMEOUT_MS = 5000;

// A custom scheme must be known before the engine starts, which is when the first
// view makes the profile: registered then, the engine costs nothing before.
bool schemaRegistrieren()
{
    QWebEngineUrlScheme scheme(VIEWER_SCHEME);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}

QString g_editorSeite = QStringLiteral(":/TINYMCE/qvHtmlEditor_Standard.html");
// Every view that exists, for a change of what lies above them.
QList<CQVContentBrowser *> g_ansichten;
TQVBrowser_DruckerWahl g_druckerWahl;

class _CQVViewerSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Only the address a viewer shows now is served; any other one is unknown.
    void setInhalt(const QString &id, const QUrl &url, const QByteArray &html) { m_inhalte[id] = {url, html}; }
    void entfernen(const QString &id) { m_inhalte.remove(id); }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const QStringList teile = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const auto it = teile.isEmpty() ? m_inhalte.cend() : m_inhalte.constFind(teile.first());
        if (url.host() != VIEWER_HOST || it == m_inhalte.cend() || it->url != url) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *buffer = new QBuffer(job);
        buffer->setData(it->html);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }

private:
    struct Inhalt {
        QUrl url;
        QByteArray html;
    };
    QHash<QString, Inhalt> m_inhalte;
};

// Every request of a page whose scheme is not its own is refused: no remote
// address, no file, whatever the content asks for.
class _CQVBrowserInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    _CQVBrowserInterceptor(QSet<QString> schemes, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_schemes(std::move(schemes))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (m_schemes.contains(info.requestUrl().scheme()))
            return;
        info.block(true);
        const QString cat = QStringLiteral("HTML");
        if (QVDebug_Enabled(cat))
            QVDebug_Log(cat, ORIGIN, QStringLiteral("Anfrage abgewiesen: ") + info.requestUrl().toDisplayString());
    }

private:
    QSet<QString> m_schemes;
};

struct RQVBrowserProfil {
    QPointer<QWebEngineProfile> profile;
    _CQVViewerSchemeHandler *handler = nullptr;
};

RQVBrowserProfil &profilSpeicher()
{
    static RQVBrowserProfil p;
    return p;
}

// One profile for every view of the program, kept in memory only.
RQVBrowserProfil &browserProfil()
{
    RQVBrowserProfil &p = profilSpeicher();
    if (!p.profile) {
        auto *profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        p.handler = new _CQVViewerSchemeHandler(profile);
        profile->installUrlSchemeHandler(VIEWER_SCHEME, p.handler);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
        p.profile = profile;
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------------------

class _CQVBrowserPage : public QWebEnginePage {
public:
    _CQVBrowserPage(QWebEngineProfile *profile, bool editor, QObject *parent)
        : QWebEnginePage(profile, parent), m_editor(editor)
    {
        QWebEngineSettings *s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, editor);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        s->setDefaultTextEncoding(QStringLiteral("utf-8"));
        const QSet<QString> schemes = editor ? QSet<QString>{QStringLiteral("qrc"), QStringLiteral("data"),
                                                             QStringLiteral("blob")}
                                             : QSet<QString>{QString::fromLatin1(VIEWER_SCHEME), QStringLiteral("data")};
        setUrlRequestInterceptor(new _CQVBrowserInterceptor(schemes, this));

        // Whatever a page asks for (camera, location, notifications, files,
        // full screen, protocol handlers), the answer is no.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    }

    // The one address the main frame may show: the content or the editor page.
    void setErlaubt(const QUrl &url) { m_erlaubt = url; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            return url == m_erlaubt;
        // The editor's frames are blank documents it writes itself.
        return m_editor && url.scheme() == QLatin1String("about");
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        if (level != ErrorMessageLevel)
            return;
        QVDebug_Log(QStringLiteral("EXCEPTION"), ORIGIN,
                    JS_FEHLER + QV_LF_SERVER + message + QStringLiteral(" (") + source + QLatin1Char(':') +
                        QString::number(line) + QLatin1Char(')'));
    }

    // A script's dialog would open a modal loop that nobody but the user can end,
    // also inside a bounded evaluation: it is answered at once and logged.
    void javaScriptAlert(const QUrl &, const QString &msg) override { dialogLog(QStringLiteral("alert"), msg); }
    bool javaScriptConfirm(const QUrl &, const QString &msg) override
    {
        dialogLog(QStringLiteral("confirm"), msg);
        return false;
    }
    bool javaScriptPrompt(const QUrl &, const QString &msg, const QString &, QString *) override
    {
        dialogLog(QStringLiteral("prompt"), msg);
        return false;
    }

private:
    static void dialogLog(const QString &kind, const QString &msg)
    {
        QVDebug_Log(QStringLiteral("EXCEPTION"), ORIGIN,
                    JS_FEHLER + QV_LF_SERVER + kind + QStringLiteral("(): ") + msg);
    }

    bool m_editor;
    QUrl m_erlaubt;
};

// The editor page's way back: it reports its readiness and every change of
// its content with the number of the content it was last given.
class _CQVBrowserBridge : public QObject {
    Q_OBJECT

public:
    explicit _CQVBrowserBridge(CQVContentBrowser *ctrl) : QObject(ctrl), m_ctrl(ctrl) {}

public Q_SLOTS:
    void bereit(int seq, const QString &html) { m_ctrl->editorMeldetBereit(seq, html); }
    void inhalt(int seq, const QString &html) { m_ctrl->editorMeldetInhalt(seq, html); }

private:
    CQVContentBrowser *m_ctrl;
};

// ---------------------------------------------------------------------------

float QVContentBrowser_Hoehe(float verfuegbar, float tastatur)
{
    float h = verfuegbar == 0 ? 500.0f : std::max(0.7f * verfuegbar, 500.0f);
    if (tastatur != 0)
        h = std::min(h, verfuegbar - tastatur - 50);
    // A keyboard taller than the window leaves no room; the view keeps a usable height.
    return std::max(h, 100.0f);
}

void CQVContentBrowser::alleFolgen()
{
    const QList<QPointer<CQVContentBrowser>> ansichten(g_ansichten.cbegin(), g_ansichten.cend());
    for (const QPointer<CQVContentBrowser> &p : ansichten)
        QVDebug_Guarded(ORIGIN + QStringLiteral(".Ueberlagerung"), [p] {
            if (p)
                p->sichtFolgen();
        });
}

void QVContentBrowser_DruckerWahl_Set(TQVBrowser_DruckerWahl choose) { g_druckerWahl = std::move(choose); }

QString QVContentBrowser_EditorSeite() { return g_editorSeite; }

namespace {

CQVCtrl_Base *browserMachen(QWidget *owner, const QString &art) { return new CQVContentBrowser(owner, art); }

} // namespace

void QVContentBrowser_Anbinden()
{
    QVText_HtmlViewerFactory_Set(browserMachen);
    QVEingabe_HtmlEditorFactory_Set(browserMachen);
}

// The engine's own start-up step, exported by it but not in its public headers.
namespace QtWebEngineCore {
void initialize();
}

// Built for another version of the program, the library would reach into
// toolkit classes of another shape: it answers no maker then.
TQVBrowserModul_Make QVContentBrowser_Modul(const char *version)
{
    if (std::strcmp(version, QV_VERSION_TEXT) != 0)
        return nullptr;
    // Linked into a program, the engine readies the OpenGL context its views share
    // while the application is made; loaded later, it is readied here, before the
    // first view, by the engine's own step and with the graphics interface it picks.
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QtWebEngineCore::initialize();
    return browserMachen;
}

void QVContentBrowser_EditorSeite_Set(const QString &resource_path) { g_editorSeite = resource_path; }

// ---------------------------------------------------------------------------

CQVContentBrowser::CQVContentBrowser(QWidget *AOwner, const QString &Art)
    : CQVContent(AOwner), FArt(Art), m_editor(Art == QLatin1String("EDITOR"))
{
    static const bool registriert = schemaRegistrieren();
    Q_UNUSED(registriert);
    static const bool folgt = (QVContentBrowser_UeberlagerungFolgen_Set(&CQVContentBrowser::alleFolgen), true);
    Q_UNUSED(folgt);
    g_ansichten.append(this);
    vorfahrenBeobachten();
    setFocusPolicy(Qt::ClickFocus);
    FQVFrame->RandFarbe_Set(QStringLiteral("000 000 000"));

    if (m_editor && !QFile::exists(g_editorSeite))
        throw EQV_Exception(QStringLiteral("qvHtmlEditor-Resource nicht vorhanden!") + QV_LF_SERVER +
                            QStringLiteral("<Error:nicht_vorhanden#datei>"));

    RQVBrowserProfil &profil = browserProfil();
    FBrowser = new QWebEngineView();
    FBrowser->setFocusPolicy(Qt::ClickFocus);
    m_page = new _CQVBrowserPage(profil.profile, m_editor, FBrowser);
    FBrowser->setPage(m_page);
    QV_AddChild(FBrowser);
    m_viewerId = QUuid::createUuid().toString(QUuid::Id128);

    QPointer<CQVContentBrowser> self(this);
    connect(FBrowser, &QWebEngineView::printRequested, this, [self] {
        // The page's own print(): chosen and started outside the page's call.
        QTimer::singleShot(0, self, [self] {
            if (self)
                QVDebug_Guarded(ORIGIN + QStringLiteral(".QV_Print"), [self] { self->QV_Print(QString()); });
        });
    });
    connect(FBrowser, &QWebEngineView::printFinished, this, [this](bool ok) {
        m_drucker.reset();
        Q_EMIT druckEnde(ok);
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int code) {
                if (m_editor)
                    editorFehlgeschlagen(QStringLiteral("Seitenprozess beendet (") + QString::number(code) +
                                         QLatin1Char(')'));
            });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        fokusWeiterleiten();
        if (!m_editor)
            return;
        if (!ok) {
            editorFehlgeschlagen(QStringLiteral("Seite nicht geladen: ") + g_editorSeite);
            return;
        }
        scriptAusfuehren(QStringLiteral("var x = document.getElementById(\"qvHtmlEditorInitTxt\");if(x!=null){"
                                        "x.innerHTML = x.innerHTML + \"<br/>Javascript-Test: Erfolg\"};"));
    });

    if (m_editor)
        editorLaden();
}

CQVContentBrowser::~CQVContentBrowser()
{
    g_ansichten.removeOne(this);
    for (const QPointer<QWidget> &w : std::as_const(m_vorfahren))
        if (w)
            w->removeEventFilter(this);
    if (RQVBrowserProfil &profil = profilSpeicher(); profil.profile)
        profil.handler->entfernen(m_viewerId);
    // The view's inner widgets change while it goes; none of that is a focus change.
    if (m_fokusProxy)
        m_fokusProxy->removeEventFilter(this);
    m_fokusProxy = nullptr;
    if (FBrowser) {
        FBrowser->setParent(nullptr);
        delete FBrowser.data();
    }
}

void CQVContentBrowser::editorLaden()
{
    m_bridge = new _CQVBrowserBridge(this);
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("qvBridge"), m_bridge);
    m_page->setWebChannel(channel);
    // With an empty host: the editor library reads addresses as scheme://host/path.
    const QUrl url(QStringLiteral("qrc://") + g_editorSeite.mid(1));
    m_page->setErlaubt(url);
    m_page->load(url);
}

void CQVContentBrowser::editorMeldetBereit(int seq, const QString &html)
{
    if (m_zustand == Zustand::Fehler)
        return;
    m_zustand = Zustand::Bereit;
    if (m_inhaltOffen)
        inhaltSenden();
    else if (seq == m_seq)
        m_inhalt = html;
    const QStringList scripte = std::exchange(m_scripteOffen, {});
    for (const QString &s : scripte)
        scriptAusfuehren(s);
    Q_EMIT editorBereit();
}

void CQVContentBrowser::editorMeldetInhalt(int seq, const QString &html)
{
    // A report of content older than the last one sent is stale.
    if (m_zustand == Zustand::Bereit && seq == m_seq && !m_inhaltOffen)
        m_inhalt = html;
}

void CQVContentBrowser::editorFehlgeschlagen(const QString &reason)
{
    if (m_zustand == Zustand::Fehler)
        return;
    m_zustand = Zustand::Fehler;
    m_fehler = reason;
    QVDebug_Log(QStringLiteral("EXCEPTION"), ORIGIN, QStringLiteral("qvHtmlEditor: ") + reason);
    Q_EMIT editorFehler(reason);
}

void CQVContentBrowser::inhaltSenden()
{
    m_inhaltOffen = false;
    scriptAusfuehren(QStringLiteral("qvSeq = ") + QString::number(m_seq) +
                     QStringLiteral("; tinyMCE.activeEditor.setContent(") + QVHtml_ScriptText(m_inhalt) + QStringLiteral(");"));
}

void CQVContentBrowser::scriptAusfuehren(const QString &jscmd)
{
    // Run as a script of its own (global scope), with its error as the answer.
    const QString wrapped = QStringLiteral("(function(){try{(0,eval)(") + QVHtml_ScriptText(jscmd) +
                            QStringLiteral(");return true;}catch(e){return String(e);}})()");
    QPointer<CQVContentBrowser> self(this);
    m_page->runJavaScript(wrapped, [self](const QVariant &v) {
        if (v.typeId() == QMetaType::Bool && v.toBool())
            return;
        const QString detail = v.typeId() == QMetaType::QString ? v.toString() : QStringLiteral("keine Antwort");
        QVDebug_Log(QStringLiteral("EXCEPTION"), self ? self->objectName() + QLatin1Char('.') + ORIGIN : ORIGIN,
                    JS_FEHLER + QV_LF_SERVER + detail);
    });
}

// ---------------------------------------------------------------------------
// Scripts and content.

void CQVContentBrowser::QV_JSExecute(const QString &jscmd)
{
    if (!m_editor)
        throw EQV_Exception(JS_FEHLER + QV_LF_SERVER + QStringLiteral("Die HTML-Anzeige führt keine Skripte aus"));
    if (m_zustand == Zustand::Fehler)
        throw EQV_Exception(JS_FEHLER + QV_LF_SERVER + m_fehler);
    if (m_zustand == Zustand::Laedt) {
        m_scripteOffen.append(jscmd);
        return;
    }
    scriptAusfuehren(jscmd);
}

QString CQVContentBrowser::QV_JSEval(const QString &jscmd)
{
    if (!m_editor)
        throw EQV_Exception(JS_FEHLER + QV_LF_SERVER + QStringLiteral("Die HTML-Anzeige führt keine Skripte aus"));
    const QString wrapped = QStringLiteral("(function(){try{return {ok:true,v:(0,eval)(") + QVHtml_ScriptText(jscmd) +
                            QStringLiteral(")};}catch(e){return {ok:false,v:String(e)};}})()");
    struct Antwort {
        bool da = false;
        QVariant wert;
    };
    auto antwort = std::make_shared<Antwort>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    m_page->runJavaScript(wrapped, [antwort, loopGuard](const QVariant &v) {
        antwort->da = true;
        antwort->wert = v;
        if (loopGuard)
            loopGuard->quit();
    });
    QTimer::singleShot(JS_EVAL_TIMEOUT_MS, &loop, &QEventLoop::quit);
    QPointer<CQVContentBrowser> self(this);
    if (!antwort->da)
        loop.exec();
    if (!self)
        throw EQV_Exception(JS_FEHLER + QV_LF_SERVER + QStringLiteral("Die HTML-Anzeige wurde geschlossen"));
    if (!antwort->da)
        throw EQV_Exception(JS_FEHLER + QV_LF_SERVER + QStringLiteral("Keine Antwort der Seite"));
    const QVariantMap m = antwort->wert.toMap();
    if (!m.value(QStringLiteral("ok")).toBool())
        throw EQV_Exception(JS_FEHLER + QV_LF_SERVER +
                            (m.isEmpty() ? QStringLiteral("Keine Antwort der Seite") : m.value("v").toString()));
    const QVariant v = m.value(QStringLiteral("v"));
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
    return v.toString();
}

void CQVContentBrowser::QV_Print(const QString &)
{
    if (m_drucker) {
        QVDebug_Log(QStringLiteral("EXCEPTION"), ORIGIN, QStringLiteral("Ein Druck läuft noch"));
        return;
    }
    std::unique_ptr<QPrinter> printer;
    if (g_druckerWahl) {
        printer = g_druckerWahl(this);
    } else {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), this);
        if (dialog.exec() != QDialog::Accepted)
            printer.reset();
    }
    if (!printer || !FBrowser)
        return;
    m_drucker = std::move(printer);
    FBrowser->print(m_drucker.get());
}

QString CQVContentBrowser::QV_HTML_Get()
{
    if (!m_editor)
        return QStringLiteral("<Error:no_success#HTML_Get>Function only for HTML-Editor..");
    if (m_zustand == Zustand::Fehler)
        throw EQV_Exception(QStringLiteral("qvHtmlEditor: Inhalt nicht lesbar") + QV_LF_SERVER + m_fehler);
    // Until the page has taken the content given last, that content is the answer.
    if (m_zustand != Zustand::Bereit || m_inhaltOffen)
        return QVHtml_Zeichenreferenzen(m_inhalt);
    // The page reports edits on its own, but later: what was typed just now
    // (behind a large document, say) is read from the editor itself. A read
    // that fails raises; the copy is no answer then, it may be stale.
    const int seq = m_seq;
    const QString html = QV_JSEval(QStringLiteral("tinyMCE.activeEditor.getContent()"));
    if (seq == m_seq && !m_inhaltOffen)
        m_inhalt = html;
    return QVHtml_Zeichenreferenzen(html);
}

void CQVContentBrowser::QV_HTML_Set(const QString &html)
{
    if (m_editor) {
        m_inhalt = html;
        ++m_seq;
        m_inhaltOffen = true;
        if (m_zustand == Zustand::Bereit)
            inhaltSenden();
        return;
    }
    m_viewerHtml = html;
    const QUrl url(QString::fromLatin1(VIEWER_SCHEME) + QStringLiteral("://") + VIEWER_HOST + QLatin1Char('/') +
                   m_viewerId + QLatin1Char('/') + QString::number(++m_viewerGeneration));
    browserProfil().handler->setInhalt(m_viewerId, url, html.toUtf8());
    m_page->setErlaubt(url);
    m_page->load(url);
}

QString CQVContentBrowser::QV_HTML_GetBase64() { return QVBase64_Encode(QV_HTML_Get()); }

void CQVContentBrowser::QV_HTML_SetBase64(const QString &b64) { QV_HTML_Set(QVBase64_Decode(b64)); }

// ---------------------------------------------------------------------------
// Visibility, placement and the base's operations.

bool CQVContentBrowser::ansichtSoll() const
{
    const RQVBrowserUeberlagerung &u = QVContentBrowser_Ueberlagerung();
    if (u.AktiveBox) {
        if (QWidget *box = u.AktiveBox(); box && !box->isAncestorOf(this))
            return false;
    }
    if (u.StatusSichtbar && u.StatusSichtbar())
        return false;
    if (u.HauptmenueSichtbar && u.HauptmenueSichtbar())
        return false;
    return true;
}

void CQVContentBrowser::ansichtPlatzieren()
{
    if (!FBrowser)
        return;
    const QMarginsF p = QV_Padding();
    const double left = std::ceil(p.left());
    const double top = std::ceil(p.top());
    const double right = width() - p.right();
    const double bottom = height() - p.bottom();
    FBrowser->setGeometry(int(left), int(top), std::max(0, int(right - left)), std::max(0, int(bottom - top)));
}

// The part of the control inside every parent: empty when scrolled out.
bool CQVContentBrowser::ansichtFrei() const
{
    QRect r = rect();
    for (const QWidget *w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget())
        r &= QRect(mapFrom(w->parentWidget(), QPoint(0, 0)), w->parentWidget()->size());
    return isVisible() && !r.isEmpty() && ansichtSoll();
}

// The view follows what may hide it as it happens (the control and its parents
// shown, hidden, moved, resized; an overlay's change) instead of looking again
// and again: an idle window with a view never wakes for it.
void CQVContentBrowser::sichtFolgen()
{
    if (!FBrowser || QV_IsDestroying())
        return;
    const bool visible = ansichtFrei();
    if (visible) {
        ansichtPlatzieren();
        FBrowser->show();
    } else if (!FBrowser->isHidden()) {
        FBrowser->hide();
    }
}

void CQVContentBrowser::vorfahrenBeobachten()
{
    QList<QPointer<QWidget>> neu;
    for (QWidget *w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        neu.append(w);
    for (const QPointer<QWidget> &w : std::as_const(m_vorfahren))
        if (w && !neu.contains(w))
            w->removeEventFilter(this);
    for (const QPointer<QWidget> &w : std::as_const(neu))
        if (!m_vorfahren.contains(w))
            w->installEventFilter(this);
    m_vorfahren = std::move(neu);
}

void CQVContentBrowser::QV_OnPaint()
{
    sichtFolgen();
    CQVContent::QV_OnPaint();
}

// Its own or a parent's: either may take the control out of view or back.
void CQVContentBrowser::sichtEreignis(QEvent::Type typ)
{
    switch (typ) {
    case QEvent::ParentChange:
        vorfahrenBeobachten();
        [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        QVDebug_Guarded(ORIGIN + QStringLiteral(".Sicht"), [this] { sichtFolgen(); });
        break;
    default:
        break;
    }
}

bool CQVContentBrowser::event(QEvent *e)
{
    const bool r = CQVContent::event(e);
    sichtEreignis(e->type());
    return r;
}

void CQVContentBrowser::paintEvent(QPaintEvent *e)
{
    CQVContent::paintEvent(e);
    // Shown again: the view comes back once the paint is done.
    if (FBrowser && FBrowser->isHidden() && !QV_IsDestroying()) {
        QPointer<CQVContentBrowser> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                QVDebug_Guarded(ORIGIN + QStringLiteral(".QV_OnPaint"), [self] { self->sichtFolgen(); });
        });
    }
}

float CQVContentBrowser::QV_DoResize()
{
    const float tastatur = QVVKB_Sichtbar() ? QVVKB_Hoehe() : 0;
    return QVContentBrowser_Hoehe(QVFenster_Hoehe(), tastatur) + QV_Frame_Rand();
}

void CQVContentBrowser::QV_DoFocus()
{
    setFocus(Qt::OtherFocusReason);
    if (!FBrowser)
        return;
    if (FBrowser->isHidden()) {
        ansichtPlatzieren();
        FBrowser->show();
    }
    FBrowser->setFocus(Qt::OtherFocusReason);
    if (m_editor && m_zustand != Zustand::Fehler)
        QV_JSExecute(QStringLiteral("tinyMCE.activeEditor.focus();"));
}

void CQVContentBrowser::QV_DoExit(QObject *) {}

void CQVContentBrowser::QV_ApplyChanges()
{
    fokusWeiterleiten();
    CQVContent::QV_ApplyChanges();
}

SQVScrollBounds CQVContentBrowser::GetScrollBounds()
{
    if (m_editor || !FBrowser)
        return {};
    // The page counts in its own pixels, which the page's zoom enlarges.
    const double zoom = m_page->zoomFactor() > 0 ? m_page->zoomFactor() : 1.0;
    return QVScrollBounds_Von(m_page->scrollPosition(), QSizeF(FBrowser->size()) / zoom, m_page->contentsSize());
}

// The keyboard focus of a web view sits on an inner widget that it creates
// with its page; its focus changes are the view's.
void CQVContentBrowser::fokusWeiterleiten()
{
    QWidget *proxy = FBrowser ? FBrowser->focusProxy() : nullptr;
    if (!proxy || proxy == m_fokusProxy)
        return;
    if (m_fokusProxy)
        m_fokusProxy->removeEventFilter(this);
    m_fokusProxy = proxy;
    // The engine makes its widget a tab stop; the web view is none (a click gives it the focus).
    proxy->setFocusPolicy(Qt::ClickFocus);
    proxy->installEventFilter(this);
}

bool CQVContentBrowser::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != this && watched->isWidgetType() && m_vorfahren.contains(static_cast<QWidget *>(watched)))
        sichtEreignis(e->type());
    // The engine gives the view its inner widget when it shows a page: from then on
    // that widget is the view's focus.
    // (The event's kind first: while the view goes, it is no view any longer.)
    if ((e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) && !QV_IsDestroying() &&
        watched == FBrowser)
        fokusWeiterleiten();
    if (watched == m_fokusProxy && !QV_IsDestroying() && FBrowser) {
        // The page would swallow a wheel step it cannot use: at its edge the
        // step goes to the scroll box around the view instead.
        if (e->type() == QEvent::Wheel) {
            auto *we = static_cast<QWheelEvent *>(e);
            const QPoint a = we->angleDelta();
            bool handled = false;
            QVDebug_Guarded(ORIGIN + QStringLiteral(".QV_OnMouseWheel"), [&] {
                QV_OnMouseWheel(FBrowser, we->modifiers(), a.y() != 0 ? a.y() : a.x(), handled);
            });
            return handled;
        }
        if (e->type() == QEvent::FocusIn)
            QV_OnEnter(FBrowser);
        else if (e->type() == QEvent::FocusOut)
            QV_OnExit(FBrowser);
        return false;
    }
    return CQVContent::eventFilter(watched, e);
}

#include "UQV.Controls.Content.Browser.moc"
