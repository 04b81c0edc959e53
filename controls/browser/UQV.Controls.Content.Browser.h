#pragma once

#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Controls.Content.h"
#include "UQV.Controls.Eingabe.h"
#include "UQV.Controls.Text.h"

#include <QPointer>
#include <QStringList>
#include <QWebEngineView>

#include <functional>
#include <memory>

class QPrinter;

class _CQVBrowserPage;
class _CQVBrowserBridge;

// Height of an HTML view for the height available to a window and the height
// of the shown virtual keyboard (0: none): 70 % of the window, at least 500,
// and with a keyboard at most what the keyboard leaves less 50, never below 100.
float QVContentBrowser_Hoehe(float verfuegbar, float tastatur);

// Chooses the printer a page is printed on (the print dialog); none cancels.
using TQVBrowser_DruckerWahl = std::function<std::unique_ptr<QPrinter>(QWidget *parent)>;
void QVContentBrowser_DruckerWahl_Set(TQVBrowser_DruckerWahl choose);

// The editor page, a resource built into the program; replaceable for tests.
QString QVContentBrowser_EditorSeite();
void QVContentBrowser_EditorSeite_Set(const QString &resource_path);

// Makes the texts that show HTML use this viewer and the inputs of the kind
// "HTML" this editor, in a program that links this library.
void QVContentBrowser_Anbinden();

// The library's entry point for a program that loads it (QVContentBrowser_ModulAnbinden).
extern "C" Q_DECL_EXPORT TQVBrowserModul_Make QVContentBrowser_Modul(const char *version);

// Shows HTML through a web view, as a viewer that shows the HTML it is given
// (any kind but "EDITOR") or as an HTML editor (kind "EDITOR") whose page runs
// the rich-text editor built into the program.
//
// The viewer runs no script, loads nothing but its own content and inline
// data, and follows no link. The editor page runs its scripts but reaches no
// file and no remote address. The editor reports its content to the control
// whenever it changes, so reading it needs no script call: content set before
// the page is ready is held, answered by reads and put into the page when it
// is ready.
class CQVContentBrowser : public CQVContent,
                          public IQVCtrl_HtmlAnzeige,
                          public IQVCtrl_HtmlEditor,
                          public IQVCtrl_HtmlDruck,
                          public IQVCtrl_ScrollBounds {
    Q_OBJECT

public:
    CQVContentBrowser(QWidget *AOwner, const QString &Art);
    ~CQVContentBrowser() override;

    bool IstEditor() const { return m_editor; }
    QString Art() const { return FArt; }
    // The editor page has reported that its editor is ready.
    bool EditorBereit() const { return m_zustand == Zustand::Bereit; }
    QWebEngineView *Browser() const { return FBrowser; }

    // Runs a script in the page; a script error is logged when it is known.
    // The viewer runs no scripts: there it raises.
    void QV_JSExecute(const QString &jscmd);
    // Runs a script and answers its result as text (waits at most a few
    // seconds, serving events meanwhile); raises on a script error.
    QString QV_JSEval(const QString &jscmd);
    // Prints the page on the printer chosen by the user; the argument is unused.
    void QV_Print(const QString &pdf) override;

    // The editor's HTML (every character above U+007F as a numeric character
    // reference). Raises when the editor failed, so that its owner keeps the
    // value it has. A viewer answers the error markup.
    QString QV_HTML_Get() override;
    void QV_HTML_Set(const QString &html) override;
    QString QV_HTML_GetBase64();
    void QV_HTML_SetBase64(const QString &b64);

    void QV_OnPaint() override;
    void QV_DoExit(QObject *Sender) override;
    float QV_DoResize() override;
    void QV_DoFocus() override;
    void QV_ApplyChanges() override;
    // The edges of its page that the viewer shows. The editor's text scrolls
    // inside its page, where its edges are not known: it touches none.
    SQVScrollBounds GetScrollBounds() override;

Q_SIGNALS:
    // The editor page is ready, or failed to load (then with the reason).
    void editorBereit();
    void editorFehler(const QString &reason);
    // A print started by QV_Print ended.
    void druckEnde(bool success);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    enum class Zustand { Laedt, Bereit, Fehler };
    friend class _CQVBrowserBridge;
    // Every view looks again whether what lies above covers it.
    static void alleFolgen();

    void editorLaden();
    void editorMeldetBereit(int seq, const QString &html);
    void editorMeldetInhalt(int seq, const QString &html);
    void editorFehlgeschlagen(const QString &reason);
    void inhaltSenden();
    void scriptAusfuehren(const QString &jscmd);
    void ansichtPlatzieren();
    bool ansichtSoll() const;
    bool ansichtFrei() const;
    void sichtFolgen();
    void vorfahrenBeobachten();
    void sichtEreignis(QEvent::Type typ);
    void fokusWeiterleiten();

    QString FArt;
    bool m_editor = false;
    QPointer<QWebEngineView> FBrowser;
    _CQVBrowserPage *m_page = nullptr;
    _CQVBrowserBridge *m_bridge = nullptr;
    // The parents up to the window, whose moves and resizes (scrolling among
    // them) may take the control out of view.
    QList<QPointer<QWidget>> m_vorfahren;
    QPointer<QWidget> m_fokusProxy;

    // Viewer: the content and the address it is served at.
    QString m_viewerHtml;
    QString m_viewerId;
    quint64 m_viewerGeneration = 0;

    // Editor: the control's copy of the content, the number of the last
    // content sent (reports of an older one are stale), whether the copy is
    // still to be sent, and scripts held until the page is ready.
    Zustand m_zustand = Zustand::Laedt;
    QString m_fehler;
    QString m_inhalt;
    int m_seq = 0;
    bool m_inhaltOffen = false;
    QStringList m_scripteOffen;

    std::unique_ptr<QPrinter> m_drucker;
};
