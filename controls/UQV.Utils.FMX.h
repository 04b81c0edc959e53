#pragma once

#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

// Helpers that the toolkit and the shell share. Main thread only, except the
// two focus requests, which hand their work to the main thread.

// ---------------------------------------------------------------------------
// The toolkit's own geometry in logical units (floating point). Toolkit
// controls implement it; a plain widget answers with its widget geometry and
// its contents margins as padding.

class IQVCtrl_Geometrie {
public:
    virtual ~IQVCtrl_Geometrie() = default;
    virtual QRectF QV_Bounds() const = 0; // position in the parent and size
    virtual QMarginsF QV_Padding() const = 0;
    virtual QMarginsF QV_Margins() const = 0;
    // Pixels per logical unit inside the control (its zoom).
    virtual float QV_Zoom() const { return 1; }
};

// A control that draws a text itself, without a widget for it: the text, the
// font it is drawn in (before and after the control's zoom) and its format, as
// the text helpers below measure it.
class IQVCtrl_TextZeichnung {
public:
    virtual ~IQVCtrl_TextZeichnung() = default;
    virtual QString QV_ZeichenText() const = 0;
    virtual QFont QV_ZeichenFontLogisch() const = 0;
    virtual QFont QV_ZeichenFont() const = 0;
    virtual Qt::Alignment QV_ZeichenAusrichtung() const = 0;
    virtual bool QV_ZeichenUmbruch() const = 0;
};

QRectF QU_Ctrl_Bounds(const QWidget *ctrl);
QMarginsF QU_Ctrl_Padding(const QWidget *ctrl);
QMarginsF QU_Ctrl_Margins(const QWidget *ctrl);
// Pixels per logical unit of the coordinates that ctrl is placed in (the zoom
// of its nearest toolkit ancestor).
float QU_Ctrl_ParentZoom(const QWidget *ctrl);
// The font a control's code gave a widget, before the zoom enlarged it; what
// text is measured with, since the layout is in logical units. For a control
// that draws its text itself, that text's font.
QFont QU_Ctrl_Font(const QWidget *ctrl);
// Where a zoomed widget keeps that font.
inline constexpr const char *QVZoom_LogicalFontProperty = "qvLogicalFont";
// A property set on obj by name (never a declared one); invalid when not set.
QVariant QU_DynEigenschaft(const QObject *obj, const char *name);
// A pixel coordinate or size as a widget can take it: within the largest
// widget size either way, 0 for a value that is not a number. Geometry passes
// through here before it becomes an int.
double QU_PixelBegrenzt(double v);

// ---------------------------------------------------------------------------
// Objects and controls.

// obj is assigned and not being destroyed (neither it nor an ancestor). Main thread.
bool QU_Ctrl_Gueltig(const QObject *obj);
// Marks obj as being destroyed; a control calls it first thing in its destructor.
void QU_Ctrl_FreigabeBeginnt(QObject *obj);

// The tag object of a control: parts such as a header button point to the
// control that owns them this way. Held weakly.
void QU_Ctrl_TagObject_Set(QWidget *ctrl, QObject *tag);
QObject *QU_Ctrl_TagObject(const QWidget *ctrl);

// Sets all four sides of a margin or padding.
struct TBoundsHelper {
    static void QV_Set(QMarginsF &bounds, float s) { bounds = QMarginsF(s, s, s, s); }
};

class CQV_FMX_Helper {
public:
    // obj when it is a usable visual control, otherwise none.
    QWidget *GetTControlOfObject(QObject *obj) const;

    // Walks from obj up the parents: the first step that is a T, or carries a
    // T as its tag object, is the result; an unusable step ends the search, and
    // so does a window (a popup or dialog box belongs to no control of its owner).
    template <class T> T *FindCtrlOfType(QObject *obj) const
    {
        QWidget *w = qobject_cast<QWidget *>(obj);
        while (w) {
            if (!QU_Ctrl_Gueltig(w))
                return nullptr;
            if (T *t = dynamic_cast<T *>(w))
                return t;
            if (T *t = dynamic_cast<T *>(QU_Ctrl_TagObject(w)))
                return t;
            if (w->isWindow())
                return nullptr;
            w = w->parentWidget();
        }
        return nullptr;
    }
};
extern const CQV_FMX_Helper QVFMXHelper;

// Detaches the control from its parent, frees it and clears the variable.
void QU_Ctrl_Freigeben(QWidget *&ctrl);
template <class T> void QU_Ctrl_Freigeben(T *&ctrl)
{
    QWidget *w = ctrl;
    ctrl = nullptr;
    QU_Ctrl_Freigeben(w);
}

// Whether a part is written when its window is saved; parts that a control
// makes for itself are not. Controls are stored unless marked otherwise.
void QU_Ctrl_Stored_Set(QWidget *ctrl, bool stored);
bool QU_Ctrl_Stored(const QWidget *ctrl);

// ctrl when it has the focus, else its focused descendant, else none.
QWidget *QU_Ctrl_FindFocused(QWidget *ctrl);

// ---------------------------------------------------------------------------
// Sizes, in logical units.

float QU_Ctrl_InnenBreite(const QWidget *ctrl, float breite);
float QU_Ctrl_InnenHoehe(const QWidget *ctrl, float hoehe);
float QU_Ctrl_VerfuegbareBreite(const QWidget *ctrl, float breite);
QPointF QU_Ctrl_AbsPos(const QWidget *ctrl);
QPointF QU_LocalToAbsolute(const QObject *obj, float x, float y);
QPointF QU_AbsoluteToLocal(const QObject *obj, const QPointF &point);

// ---------------------------------------------------------------------------
// Focus (category "FOC_SET").

// The main form that receives the Tab keys of QU_Ctrl_FocusNext; the shell sets it.
void QU_Hauptform_Set(QWidget *form);
QWidget *QU_Hauptform();

// A short description of a control for the log.
QString QU_Ctrl_Text(const QObject *obj);

// Both may be called on any thread while ctrl is alive at the call; the
// control is then held weakly and tested and focused on the main thread.
void QU_Ctrl_Focus(const QString &origin, QWidget *ctrl);
void QU_Ctrl_Focus_Task(const QString &origin, QWidget *ctrl);
void QU_Ctrl_Focus_TaskBeenden();
bool QU_Ctrl_Focus_TaskLaeuft();
// Tab (next) or Shift+Tab to the main form; asked for while a delayed focus runs, it
// follows that focus once it landed.
void QU_Ctrl_FocusNext(bool next);
// The tab stop of the form that follows (next) or precedes the one that holds the
// focus, in the order the form's widgets were made; none when the form has no other.
// A toolkit control that takes the focus is one stop: what lies inside it never is.
QWidget *QU_Ctrl_TabNachbar(QWidget *form, bool next);

// ---------------------------------------------------------------------------
// Text measuring; server text is plain text.

enum class TQVTextTrimming { None, Character, Word };

// A size of 0 on entry is measured; the other limits the layout. zeilenhoehe
// is the height of one line "AXgj" plus 5. flags: 0, or a label's rules
// (QU_LabelTextFlags).
void QU_TextMessen(float &hoehe, float &breite, float &zeilenhoehe, const QString &text, const QFont *font,
                   Qt::Alignment vert, Qt::Alignment horz, bool word_wrap, TQVTextTrimming trimming,
                   int flags = 0);
// What measured texts are kept: by their characters and a fixed part per text,
// at most QU_TextMessCacheMax.
inline constexpr qsizetype QU_TextMessCacheMax = 1 << 20;
qsizetype QU_TextMessCacheZeichen();
// How a label draws plain text, as text flags for QPainter::drawText: aligned
// as seen in the text's own direction, tabs to tab stops where it starts at its
// leading edge (else spaces), wrapped at words when asked.
int QU_LabelTextFlags(const QString &text, Qt::Alignment align, bool word_wrap);
float QU_TextHoeheMin(const QString &text);

// A plain text (line breaks as '\n') laid out piece by piece: each line on its
// own, and a line longer than QU_TextStueckMax in pieces ended at a space where
// one is near, so that no layout of a whole large text is ever held. A piece of
// a line that does not wrap stands beside the one before it (x), the others
// below (y); all in pixels of font from the text's top left.
struct RQVTextStueck {
    qsizetype start = 0;
    qsizetype laenge = 0;
    float x = 0;
    float y = 0;
    float hoehe = 0;
    float breite = 0;
    int zeilen = 0;
};
inline constexpr qsizetype QU_TextStueckMax = 4096;
// The pieces, wrapped at breite when word_wrap and breite > 0; flags as for
// QU_TextMessen. A long text's pieces are kept for the next asker (the layout
// measures, the label draws).
using TQVTextStuecke = std::shared_ptr<const std::vector<RQVTextStueck>>;
TQVTextStuecke QU_TextStuecke(const QString &text, const QFont &font, Qt::Alignment align, bool word_wrap,
                              float breite, int flags = 0);
// The layout of one piece as QU_TextStuecke measured it, for drawing at (x, y).
void QU_TextStueckLayout(QTextLayout &layout, const QString &text, const RQVTextStueck &stueck,
                         Qt::Alignment align, bool word_wrap, float breite, int flags = 0);
// The text U+00FF stands for the control's own text; breite -1 = the control's width.
float QU_Ctrl_TextHoehe(QWidget *ctrl, const QString &text, float breite);
float QU_Ctrl_TextHoeheStd(QWidget *ctrl, const QString &text);
// The most lines a line limit counts: more never show on a screen.
inline constexpr int QU_ZeilenMax = 1000;
// The height of n lines of one line's height (zeile, a single line), n at most
// QU_ZeilenMax, rounded up to whole pixels: one line measured, not n.
float QU_Ctrl_ZeilenHoehe(QWidget *ctrl, const QString &zeile, float breite, int n);

// ---------------------------------------------------------------------------
// Named colours and font sizes of a control's look ("itembackground",
// "alternatingitembackground", "foreground", "headertext"; "font",
// "headerfont"). True when something changed.

bool QU_StyleFarbeSetzen(QWidget *ctrl, const QString &resource_name, const QColor &color);
bool QU_StyleFontGroesseSetzen(QWidget *ctrl, const QString &resource_name, float size);
// The value set for a name that is not a palette role or the widget font (for delegates).
QColor QU_StyleFarbe(const QWidget *ctrl, const QString &resource_name);
float QU_StyleFontGroesse(const QWidget *ctrl, const QString &resource_name);

// ---------------------------------------------------------------------------
// Images named by the server: built-in names or regular files that the
// server-path resolver confines to the application folders, with caps on file
// size and decoded pixels.

inline constexpr qint64 QU_BildMaxDateiGroesse = 16 * 1024 * 1024;
inline constexpr qint64 QU_BildMaxPixel = 25 * 1000 * 1000;

// The canonical path of the confined regular image file that a server name
// means; empty when there is none or it is refused.
QString QU_BildDatei(const QString &name);
void QU_BildLaden(QImage *bitmap, const QString &name, bool transparent);
void QU_BildTransparent(QImage *bitmap);

// ---------------------------------------------------------------------------
// Virtual keyboard (nothing where the platform has none).

void QU_VKB_Show(QWidget *ctrl);
bool QU_VKB_Hide();
