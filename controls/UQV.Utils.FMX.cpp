#include "UQV.Utils.FMX.h"

#include "UQV.Controls.Interfaces.h"
#include "UQV.Debug.JumpH.h"
#include "UQV.Debug.h"
#include "UQV.Utils.FileSystem.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyle>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

const CQV_FMX_Helper QVFMXHelper;

namespace {

// Objects whose destruction has begun; read from the focus requests on any thread.
std::mutex g_freigabeMutex;
QSet<const QObject *> g_freigabe;

std::mutex g_focusMutex;
IQVTaskPtr g_focusTask; // QU_FocusTask
// A move on asked for while the delayed focus still lands (a click's press starts it, the
// release chooses): it follows that focus, so that a quick click or a slow machine does
// not lose it. Belongs to the running delayed focus only.
std::optional<bool> g_focusNextDanach;

QPointer<QWidget> g_hauptform;

const char *const TAG_PROPERTY = "qvTagObject";
const char *const STYLE_PROPERTY_PREFIX = "qvStyle_";

void logFocus(const QString &origin, const QString &text)
{
    QVDebug_Log(QStringLiteral("FOC_SET"), origin, text);
}

} // namespace

// ---------------------------------------------------------------------------

QRectF QU_Ctrl_Bounds(const QWidget *ctrl)
{
    if (!ctrl)
        return {};
    if (auto *g = dynamic_cast<const IQVCtrl_Geometrie *>(ctrl))
        return g->QV_Bounds();
    const QRectF px(ctrl->geometry());
    const float z = QU_Ctrl_ParentZoom(ctrl);
    return z == 1 ? px : QRectF(px.topLeft() / z, px.size() / z);
}

float QU_Ctrl_ParentZoom(const QWidget *ctrl)
{
    for (const QWidget *w = ctrl; w && !w->isWindow();) {
        w = w->parentWidget();
        if (auto *g = dynamic_cast<const IQVCtrl_Geometrie *>(w))
            return g->QV_Zoom();
    }
    return 1;
}

double QU_PixelBegrenzt(double v)
{
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX));
}

QVariant QU_DynEigenschaft(const QObject *obj, const char *name)
{
    // Asked by name, the object searches its class's declared properties
    // first, far dearer than its own short list of set ones.
    const QList<QByteArray> names = obj->dynamicPropertyNames();
    for (const QByteArray &n : names)
        if (n == name)
            return obj->property(name);
    return {};
}

QFont QU_Ctrl_Font(const QWidget *ctrl)
{
    if (auto *z = dynamic_cast<const IQVCtrl_TextZeichnung *>(ctrl))
        return z->QV_ZeichenFontLogisch();
    const QVariant v = QU_DynEigenschaft(ctrl, QVZoom_LogicalFontProperty);
    return v.isValid() ? v.value<QFont>() : ctrl->font();
}

QMarginsF QU_Ctrl_Padding(const QWidget *ctrl)
{
    if (!ctrl)
        return {};
    if (auto *g = dynamic_cast<const IQVCtrl_Geometrie *>(ctrl))
        return g->QV_Padding();
    return QMarginsF(ctrl->contentsMargins());
}

QMarginsF QU_Ctrl_Margins(const QWidget *ctrl)
{
    if (auto *g = dynamic_cast<const IQVCtrl_Geometrie *>(ctrl))
        return g->QV_Margins();
    return {};
}

// ---------------------------------------------------------------------------

bool QU_Ctrl_Gueltig(const QObject *obj)
{
    if (!obj)
        return false;
    std::lock_guard<std::mutex> lock(g_freigabeMutex);
    if (g_freigabe.isEmpty())
        return true;
    // A control whose owner is being torn down is going too.
    for (const QObject *o = obj; o; o = o->parent())
        if (g_freigabe.contains(o))
            return false;
    return true;
}

void QU_Ctrl_FreigabeBeginnt(QObject *obj)
{
    if (!obj)
        return;
    {
        std::lock_guard<std::mutex> lock(g_freigabeMutex);
        if (g_freigabe.contains(obj))
            return;
        g_freigabe.insert(obj);
    }
    // Removed when the object is really gone, so that its address can be reused.
    QObject::connect(obj, &QObject::destroyed, [obj] {
        std::lock_guard<std::mutex> lock(g_freigabeMutex);
        g_freigabe.remove(obj);
    });
}

void QU_Ctrl_TagObject_Set(QWidget *ctrl, QObject *tag)
{
    if (ctrl)
        ctrl->setProperty(TAG_PROPERTY, QVariant::fromValue(QPointer<QObject>(tag)));
}

QObject *QU_Ctrl_TagObject(const QWidget *ctrl)
{
    if (!ctrl)
        return nullptr;
    const QVariant v = ctrl->property(TAG_PROPERTY);
    return v.isValid() ? v.value<QPointer<QObject>>().data() : nullptr;
}

QWidget *CQV_FMX_Helper::GetTControlOfObject(QObject *obj) const
{
    QWidget *w = qobject_cast<QWidget *>(obj);
    return QU_Ctrl_Gueltig(w) ? w : nullptr;
}

void QU_Ctrl_Freigeben(QWidget *&ctrl)
{
    QWidget *w = ctrl;
    ctrl = nullptr;
    if (!w)
        return;
    QU_Ctrl_FreigabeBeginnt(w);
    w->hide();
    w->setParent(nullptr);
    delete w;
}

QWidget *QU_Ctrl_FindFocused(QWidget *ctrl)
{
    if (!ctrl)
        return nullptr;
    // The window's own focus child, as each form keeps its focused control
    // also while another window is active.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != ctrl->window())
        focus = ctrl->window()->focusWidget();
    if (!focus)
        return nullptr;
    if (focus == ctrl || ctrl->isAncestorOf(focus))
        return focus;
    return nullptr;
}

// ---------------------------------------------------------------------------

float QU_Ctrl_InnenBreite(const QWidget *ctrl, float breite)
{
    if (!QU_Ctrl_Gueltig(ctrl))
        return breite <= 0 ? 1 : breite;
    if (breite == 0)
        breite = float(QU_Ctrl_Bounds(ctrl).width());
    const QMarginsF p = QU_Ctrl_Padding(ctrl);
    return std::max(1.0f, breite - float(p.left() + p.right()));
}

float QU_Ctrl_InnenHoehe(const QWidget *ctrl, float hoehe)
{
    if (!QU_Ctrl_Gueltig(ctrl))
        return hoehe <= 0 ? 1 : hoehe;
    if (hoehe == 0)
        hoehe = float(QU_Ctrl_Bounds(ctrl).height());
    else if (hoehe == -1)
        hoehe = 0;
    const QMarginsF p = QU_Ctrl_Padding(ctrl);
    return std::max(1.0f, hoehe - float(p.top() + p.bottom()));
}

float QU_Ctrl_VerfuegbareBreite(const QWidget *ctrl, float breite)
{
    if (!QU_Ctrl_Gueltig(ctrl))
        return breite;
    const QWidget *parent = ctrl->parentWidget();
    if (!QU_Ctrl_Gueltig(parent))
        return breite;
    if (breite == 0) {
        const QWidget *grand = parent->parentWidget();
        const bool toolkit = dynamic_cast<const IQVCtrl_Base *>(parent) != nullptr;
        breite = (!toolkit && grand) ? QU_Ctrl_InnenBreite(grand, 0) : float(QU_Ctrl_Bounds(parent).width());
    }
    if (breite != 0) {
        const QMarginsF p = QU_Ctrl_Padding(parent);
        const QMarginsF m = QU_Ctrl_Margins(ctrl);
        breite -= float(p.left() + p.right() + m.left() + m.right());
    }
    return breite;
}

QPointF QU_Ctrl_AbsPos(const QWidget *ctrl)
{
    QPointF pos;
    for (const QWidget *w = ctrl; w && !w->isWindow(); w = w->parentWidget())
        pos += QU_Ctrl_Bounds(w).topLeft();
    return pos;
}

QPointF QU_LocalToAbsolute(const QObject *obj, float x, float y)
{
    auto *w = qobject_cast<const QWidget *>(obj);
    if (!w)
        return QPointF(x, y);
    return QU_Ctrl_AbsPos(w) + QPointF(x, y);
}

QPointF QU_AbsoluteToLocal(const QObject *obj, const QPointF &point)
{
    auto *w = qobject_cast<const QWidget *>(obj);
    if (!w)
        return point;
    return point - QU_Ctrl_AbsPos(w);
}

// ---------------------------------------------------------------------------

void QU_Hauptform_Set(QWidget *form)
{
    g_hauptform = form;
}

QWidget *QU_Hauptform()
{
    return g_hauptform.data();
}

QString QU_Ctrl_Text(const QObject *obj)
{
    if (!obj)
        return QStringLiteral("nil");
    return QString::fromLatin1(obj->metaObject()->className()) + QStringLiteral(" '") + obj->objectName() +
           QStringLiteral("' ") + QVDebug_HandleText(QStringLiteral("Ctrl"), obj);
}

namespace {

// The usability test, the log line and the focusing all run on the main
// thread: a worker must not read a control that the main thread may be
// deleting at that moment. On the main thread the hand-over runs at once.
void focusNow(const QString &origin, const QPointer<QWidget> &target)
{
    QVTask_SyncToMain(QStringLiteral("QU_Ctrl_Focus") + origin, [origin, target] {
        QWidget *ctrl = target.data();
        if (!QU_Ctrl_Gueltig(ctrl))
            return;
        if (QVDebug_Enabled(QStringLiteral("FOC_SET")))
            logFocus(QStringLiteral("QU_Ctrl_Focus"), origin + QStringLiteral(" >> ") + QU_Ctrl_Text(ctrl));
        if (auto *f = dynamic_cast<IQVCtrl_Focus *>(ctrl))
            f->QV_Focus_Set();
        else
            ctrl->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace

void QU_Ctrl_Focus(const QString &origin, QWidget *ctrl)
{
    if (!ctrl)
        return;
    focusNow(origin, QPointer<QWidget>(ctrl));
}

bool QU_Ctrl_Focus_TaskLaeuft()
{
    std::lock_guard<std::mutex> lock(g_focusMutex);
    return g_focusTask && QVTask_IsRunning(g_focusTask);
}

void QU_Ctrl_Focus_Task(const QString &origin, QWidget *ctrl)
{
    if (!ctrl)
        return;
    std::lock_guard<std::mutex> lock(g_focusMutex);
    if (g_focusTask && QVTask_IsRunning(g_focusTask))
        return;
    QPointer<QWidget> target(ctrl);
    if (QVDebug_Enabled(QStringLiteral("FOC_SET")) && QVTask_IsMainThread())
        logFocus(QStringLiteral("QU_Ctrl_Focus_Task"), origin + QStringLiteral(" > ") + QU_Ctrl_Text(ctrl));
    g_focusNextDanach.reset();
    g_focusTask = QVTask_NeuerTask(
        QStringLiteral("QU_Ctrl_Focus_Task|") + origin,
        [origin, target] {
            focusNow(origin, target);
            QVTask_SyncToMain(QStringLiteral("QU_Ctrl_Focus_Task|RELEASE|") + origin, [] {
                std::optional<bool> danach;
                {
                    std::lock_guard<std::mutex> l(g_focusMutex);
                    g_focusTask.reset();
                    danach = std::exchange(g_focusNextDanach, std::nullopt);
                }
                if (danach)
                    QU_Ctrl_FocusNext(*danach);
            });
        },
        nullptr, true, 50);
}

void QU_Ctrl_Focus_TaskBeenden()
{
    IQVTaskPtr task;
    {
        std::lock_guard<std::mutex> lock(g_focusMutex);
        task = g_focusTask;
    }
    QVTask_Warten(task, 10);
    std::lock_guard<std::mutex> lock(g_focusMutex);
    g_focusNextDanach.reset();
}

void QU_Ctrl_FocusNext(bool next)
{
    QWidget *form = QU_Hauptform();
    if (!form)
        return;
    {
        std::lock_guard<std::mutex> lock(g_focusMutex);
        if (g_focusTask && QVTask_IsRunning(g_focusTask)) {
            g_focusNextDanach = next;
            return;
        }
    }
    if (QVDebug_Enabled(QStringLiteral("FOC_SET"))) {
        QWidget *cur = form->focusWidget();
        logFocus(QStringLiteral("QU_Ctrl_FocusNext"), cur ? QStringLiteral("CurrFocus ") + QU_Ctrl_Text(cur)
                                                          : QStringLiteral("!! NO Current Fokus !!!"));
    }
    // The form's own Tab handling follows the platform's tab order.
    QKeyEvent ev(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                 next ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(form, &ev);
}

namespace {

// The place of w in the form's tab chain: the outermost toolkit control around
// it (w included) that takes the focus, else w itself. The inner editor, list,
// search box or web view of a control is that control's place.
QWidget *tabPlatz(QWidget *form, QWidget *w)
{
    QWidget *platz = w;
    for (QWidget *p = w; p && p != form && !p->isWindow(); p = p->parentWidget())
        if (p->focusPolicy() != Qt::NoFocus && dynamic_cast<IQVCtrl_Focus *>(p))
            platz = p;
    return platz;
}

bool istTabStopp(QWidget *form, QWidget *w)
{
    return w != form && !w->isWindow() && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
           w->isVisibleTo(form) && tabPlatz(form, w) == w;
}

} // namespace

QWidget *QU_Ctrl_TabNachbar(QWidget *form, bool next)
{
    if (!form)
        return nullptr;
    QWidget *f = form->focusWidget();
    // The chain runs in the order the widgets joined the form; a part that a control
    // made later (its list on first use) lies elsewhere in it than its control.
    QWidget *start = f && f != form ? tabPlatz(form, f) : form;
    for (QWidget *w = start;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return nullptr;
        if (istTabStopp(form, w))
            return w;
    }
}

// ---------------------------------------------------------------------------

namespace {

struct Gemessen {
    float hoehe = 0;
    float breite = 0;
    int zeilen = 0;
};

// Where the piece of a line that starts at start ends: at most QU_TextStueckMax
// characters, after the last space of its second half when there is one, and
// never between the halves of a surrogate pair.
qsizetype stueckEnde(const QString &text, qsizetype start, qsizetype zeilenEnde)
{
    if (zeilenEnde - start <= QU_TextStueckMax)
        return zeilenEnde;
    qsizetype ende = start + QU_TextStueckMax;
    for (qsizetype i = ende - 1; i > start + QU_TextStueckMax / 2; --i)
        if (text.at(i) == QLatin1Char(' '))
            return i + 1;
    if (text.at(ende - 1).isHighSurrogate())
        --ende;
    return ende;
}

// One piece laid out: its height, the width of its widest line and its lines.
Gemessen stueckMessen(QTextLayout &layout, float zeilenBreite)
{
    layout.beginLayout();
    qreal y = 0;
    qreal w = 0;
    int zeilen = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(zeilenBreite);
        line.setPosition(QPointF(0, y));
        y += line.height();
        w = std::max(w, line.naturalTextWidth());
        ++zeilen;
    }
    layout.endLayout();
    return {float(y), float(w), zeilen};
}

constexpr int RICHTUNG_FLAGS = Qt::TextForceLeftToRight | Qt::TextForceRightToLeft;

// Whether a label's tabs go to tab stops: only in a text that starts at its
// leading edge.
bool tabStops(int flags)
{
    const bool rtl = flags & Qt::TextForceRightToLeft;
    return (flags & Qt::TextExpandTabs) &&
           ((!rtl && (flags & Qt::AlignLeft)) || (rtl && (flags & Qt::AlignRight)));
}

void stueckVorbereiten(QTextLayout &layout, const QString &text, qsizetype start, qsizetype laenge,
                       Qt::Alignment align, bool wrap, int flags)
{
    // An empty line is as high as a line of a space.
    QString stueck = laenge > 0 ? text.mid(start, laenge) : QStringLiteral(" ");
    QTextOption opt(align);
    if (flags & RICHTUNG_FLAGS) {
        // As a label lays out plain text: in the text's own direction, aligned
        // as seen in it; tabs go to stops eight "x" apart where the text
        // starts at its leading edge, elsewhere they are spaces.
        opt.setTextDirection(flags & Qt::TextForceRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        opt.setAlignment(Qt::Alignment(flags & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
        if (stueck.contains(QLatin1Char('\t'))) {
            if (tabStops(flags))
                opt.setTabStopDistance(
                    qRound(QFontMetricsF(layout.font()).horizontalAdvance(QLatin1Char('x')) * 8));
            else
                stueck.replace(QLatin1Char('\t'), QLatin1Char(' '));
        }
    }
    layout.setText(stueck);
    opt.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(opt);
}

Gemessen layoutText(const QString &text, const QFont &font, Qt::Alignment align, bool word_wrap,
                    float max_breite, int flags)
{
    if (text.isEmpty())
        return {};
    Gemessen g;
    // Held here: a range over the pieces of a temporary holder would outlive them.
    const TQVTextStuecke stuecke = QU_TextStuecke(text, font, align, word_wrap, max_breite, flags);
    for (const RQVTextStueck &st : *stuecke) {
        g.hoehe = std::max(g.hoehe, st.y + st.hoehe);
        g.breite = std::max(g.breite, st.x + st.breite);
    }
    return g;
}

// A text as measured or laid out: once per font, alignment, wrapping, width
// and the label's rules (flags). The key holds the text, so an equal text
// behind the same pointer is the same one.
struct MessSchluessel {
    QString text;
    QFont font;
    int align = 0;
    bool wrap = false;
    float breite = 0;
    int flags = 0;
    bool operator==(const MessSchluessel &o) const
    {
        return align == o.align && wrap == o.wrap && breite == o.breite && flags == o.flags &&
               text.size() == o.text.size() && font == o.font &&
               (text.constData() == o.text.constData() || text == o.text);
    }
};

size_t qHash(const MessSchluessel &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.align, k.wrap, k.breite, k.flags);
}

struct MessWert {
    Gemessen g;
    float zeilenhoehe = 0;
};

// Bounded by what it holds: its texts count by their characters (a text
// shared with its control is counted all the same, as the cache may be the
// last to hold it) and each entry by a fixed part. A long text is not kept:
// the last ones' pieces are (QU_TextStuecke), and measuring them again is a
// sum over them.
constexpr qsizetype MESS_CACHE_EINTRAG = 64;
constexpr qsizetype MESS_CACHE_TEXT_MAX = 16384;
QHash<MessSchluessel, MessWert> g_messCache;
qsizetype g_messCacheZeichen = 0;

const MessWert *messCacheSuchen(const MessSchluessel &k)
{
    if (k.text.size() > MESS_CACHE_TEXT_MAX)
        return nullptr;
    auto it = g_messCache.constFind(k);
    return it == g_messCache.constEnd() ? nullptr : &*it;
}

void messCacheMerken(const MessSchluessel &k, const MessWert &w)
{
    if (k.text.size() > MESS_CACHE_TEXT_MAX)
        return;
    const qsizetype zeichen = k.text.size() + MESS_CACHE_EINTRAG;
    if (g_messCacheZeichen + zeichen > QU_TextMessCacheMax) {
        g_messCache.clear();
        g_messCacheZeichen = 0;
    }
    if (!g_messCache.contains(k))
        g_messCacheZeichen += zeichen;
    g_messCache.insert(k, w);
}

struct TextSettings {
    QString text;
    QFont font;
    Qt::Alignment align;
    bool wordWrap = false;
    // A label's rules for plain text (QU_LabelTextFlags) apply.
    bool label = false;
};

bool textSettings(QWidget *ctrl, TextSettings &ts)
{
    ts.font = QU_Ctrl_Font(ctrl);
    if (auto *z = dynamic_cast<const IQVCtrl_TextZeichnung *>(ctrl)) {
        ts.text = z->QV_ZeichenText();
        ts.align = z->QV_ZeichenAusrichtung();
        ts.wordWrap = z->QV_ZeichenUmbruch();
        ts.label = true;
    } else if (auto *l = qobject_cast<QLabel *>(ctrl)) {
        ts.text = l->text();
        ts.align = l->alignment();
        ts.wordWrap = l->wordWrap();
        ts.label = true;
    } else if (auto *e = qobject_cast<QLineEdit *>(ctrl)) {
        ts.text = e->text();
        ts.align = e->alignment();
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(ctrl)) {
        ts.text = m->toPlainText();
        ts.align = Qt::AlignLeft | Qt::AlignTop;
        ts.wordWrap = m->lineWrapMode() != QPlainTextEdit::NoWrap;
    } else if (auto *m = qobject_cast<QTextEdit *>(ctrl)) {
        ts.text = m->toPlainText();
        ts.align = m->alignment();
        ts.wordWrap = m->lineWrapMode() != QTextEdit::NoWrap;
    } else if (auto *b = qobject_cast<QAbstractButton *>(ctrl)) {
        ts.text = b->text();
        ts.align = Qt::AlignCenter;
    } else {
        return false;
    }
    return true;
}

} // namespace

namespace {

// The last long texts laid out; each keeps its text alive, so they are few.
std::vector<std::pair<MessSchluessel, TQVTextStuecke>> g_stueckeCache;
constexpr size_t STUECKE_CACHE_MAX = 4;

std::vector<RQVTextStueck> stueckeLegen(const QString &text, const QFont &font, Qt::Alignment align,
                                        bool wrap, float breite, int flags);

// What of the label's rules changes the pieces' sizes: the direction, and
// whether tabs go to stops (which the alignment decides).
int stueckArt(int flags)
{
    return (flags & RICHTUNG_FLAGS) | (tabStops(flags) ? int(Qt::TextExpandTabs) : 0);
}

} // namespace

int QU_LabelTextFlags(const QString &text, Qt::Alignment align, bool word_wrap)
{
    const Qt::LayoutDirection richtung = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    return int(QStyle::visualAlignment(richtung, align)) | Qt::TextExpandTabs |
           (richtung == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft) |
           (word_wrap ? Qt::TextWordWrap : 0);
}

TQVTextStuecke QU_TextStuecke(const QString &text, const QFont &font, Qt::Alignment align, bool word_wrap,
                              float breite, int flags)
{
    const bool wrap = word_wrap && breite > 0;
    // Only the horizontal alignment places text within its lines.
    align &= Qt::AlignHorizontal_Mask;
    if (text.size() <= QU_TextStueckMax)
        return std::make_shared<const std::vector<RQVTextStueck>>(
            stueckeLegen(text, font, align, wrap, breite, flags));
    // The pieces' sizes do not depend on where lines stand within the width:
    // measured and drawn, a text is laid out once.
    MessSchluessel k{text, font, 0, wrap, wrap ? breite : 0, stueckArt(flags)};
    for (const auto &e : g_stueckeCache)
        if (e.first == k)
            return e.second;
    auto neu = std::make_shared<const std::vector<RQVTextStueck>>(
        stueckeLegen(text, font, align, wrap, breite, flags));
    if (g_stueckeCache.size() >= STUECKE_CACHE_MAX)
        g_stueckeCache.erase(g_stueckeCache.begin());
    g_stueckeCache.emplace_back(std::move(k), neu);
    return neu;
}

namespace {

std::vector<RQVTextStueck> stueckeLegen(const QString &text, const QFont &font, Qt::Alignment align,
                                        bool wrap, float breite, int flags)
{
    std::vector<RQVTextStueck> stuecke;
    QTextLayout layout(QString(), font);
    float y = 0;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start <= n) {
        qsizetype zeilenEnde = text.indexOf(QLatin1Char('\n'), start);
        if (zeilenEnde < 0)
            zeilenEnde = n;
        float x = 0, zeilenHoehe = 0;
        qsizetype a = start;
        do {
            const qsizetype e = stueckEnde(text, a, zeilenEnde);
            stueckVorbereiten(layout, text, a, e - a, align, wrap, flags);
            // Without a width limit a line is as wide as its text (no wrapping).
            const Gemessen g = stueckMessen(layout, wrap ? breite : 1.0e7f);
            RQVTextStueck st;
            st.start = a;
            st.laenge = e - a;
            st.x = wrap ? 0 : x;
            st.y = y;
            st.hoehe = g.hoehe;
            st.breite = e > a ? g.breite : 0;
            st.zeilen = g.zeilen;
            stuecke.push_back(st);
            if (wrap) {
                y += g.hoehe;
            } else {
                x += st.breite;
                zeilenHoehe = std::max(zeilenHoehe, g.hoehe);
            }
            a = e;
        } while (a < zeilenEnde);
        if (!wrap)
            y += zeilenHoehe;
        start = zeilenEnde + 1;
    }
    return stuecke;
}

} // namespace

void QU_TextStueckLayout(QTextLayout &layout, const QString &text, const RQVTextStueck &stueck,
                         Qt::Alignment align, bool word_wrap, float breite, int flags)
{
    const bool wrap = word_wrap && breite > 0;
    stueckVorbereiten(layout, text, stueck.start, stueck.laenge, align, wrap, flags);
    // Drawn, a line that does not wrap is aligned within the width it has.
    stueckMessen(layout, breite > 0 ? breite : 1.0e7f);
}

qsizetype QU_TextMessCacheZeichen()
{
    return g_messCacheZeichen;
}

void QU_TextMessen(float &hoehe, float &breite, float &zeilenhoehe, const QString &text, const QFont *font,
                   Qt::Alignment vert, Qt::Alignment horz, bool word_wrap, TQVTextTrimming, int flags)
{
    // Trimming only shortens what is shown inside a fixed box; the measured
    // size of the whole text is the same.
    const QFont f = font ? *font : QApplication::font();
    const Qt::Alignment align = (vert & Qt::AlignVertical_Mask) | (horz & Qt::AlignHorizontal_Mask);
    const float max_breite = (hoehe == 0 && breite != 0) ? breite : 0;
    MessSchluessel k{text, f, int(align), word_wrap, max_breite, flags};
    const MessWert *m = messCacheSuchen(k);
    MessWert neu;
    if (!m) {
        neu.zeilenhoehe = layoutText(QStringLiteral("AXgj"), f, align, false, 0, 0).hoehe + 5;
        neu.g = layoutText(QU_ServerTextBereinigen(text, false), f, align, word_wrap, max_breite, flags);
        messCacheMerken(k, neu);
        m = &neu;
    }
    zeilenhoehe = m->zeilenhoehe;
    const Gemessen g = m->g;
    if (hoehe == 0)
        hoehe = g.hoehe;
    if (breite == 0)
        breite = g.breite;
}

float QU_TextHoeheMin(const QString &text)
{
    float h = 0, b = 0, z = 0;
    QU_TextMessen(h, b, z, text, nullptr, Qt::AlignTop, Qt::AlignLeft, false, TQVTextTrimming::None);
    return std::max(16.0f, h);
}

namespace {

// The text's height as drawn: in pixels of the font the widget draws with when
// it is zoomed (z != 1), whose lines do not grow by the factor exactly and wrap
// elsewhere, at the narrowest width the projection gives the widget; else in
// logical units. Below 0: nothing to measure.
float textHoeheGezeichnet(QWidget *ctrl, const QString &text, float breite, float &z)
{
    z = 1;
    if (!QU_Ctrl_Gueltig(ctrl))
        return -10;
    TextSettings ts;
    if (!textSettings(ctrl, ts))
        return -10;
    const QString messText = text == QString(QChar(0x00FF)) ? ts.text : text;
    // A control drawing its own text draws it at its own zoom, inside its padding.
    auto *zeichnung = dynamic_cast<const IQVCtrl_TextZeichnung *>(ctrl);
    if (breite == -1)
        breite = zeichnung ? QU_Ctrl_InnenBreite(ctrl, 0) : float(QU_Ctrl_Bounds(ctrl).width());
    auto *geometrie = zeichnung ? dynamic_cast<const IQVCtrl_Geometrie *>(ctrl) : nullptr;
    const float zoom = geometrie ? geometrie->QV_Zoom() : QU_Ctrl_ParentZoom(ctrl);
    float h = 0, zh = 0;
    const int flags = ts.label ? QU_LabelTextFlags(messText, ts.align, ts.wordWrap) : 0;
    if (zoom == 1 || !(zoom > 0)) {
        QU_TextMessen(h, breite, zh, messText, &ts.font, ts.align, ts.align, ts.wordWrap,
                      TQVTextTrimming::None, flags);
        return h == 0 ? -5 : h;
    }
    z = zoom;
    const QFont drawn = zeichnung ? zeichnung->QV_ZeichenFont() : ctrl->font();
    float px = breite > 0 ? std::floor(breite * z + 0.001f) : breite;
    QU_TextMessen(h, px, zh, messText, &drawn, ts.align, ts.align, ts.wordWrap, TQVTextTrimming::None, flags);
    return h == 0 ? -5 * z : h;
}

// Back to logical units: whole pixels and a little more, so that projecting the
// height onto pixels again is never a pixel short.
float logischeHoehe(float h, float z)
{
    return z == 1 ? h : (std::ceil(h) + 0.01f) / z;
}

} // namespace

float QU_Ctrl_TextHoehe(QWidget *ctrl, const QString &text, float breite)
{
    float z = 1;
    const float h = textHoeheGezeichnet(ctrl, text, breite, z);
    return h < 0 ? -h / z : logischeHoehe(h, z);
}

float QU_Ctrl_ZeilenHoehe(QWidget *ctrl, const QString &zeile, float breite, int n)
{
    n = std::clamp(n, 0, QU_ZeilenMax);
    float z = 1;
    const float h = textHoeheGezeichnet(ctrl, zeile, breite, z);
    return h < 0 ? -h / z : logischeHoehe(std::ceil(h * float(n)), z);
}

float QU_Ctrl_TextHoeheStd(QWidget *ctrl, const QString &text)
{
    return QU_Ctrl_TextHoehe(ctrl, text, -1);
}

// ---------------------------------------------------------------------------

namespace {

bool paletteRole(const QString &name, QPalette::ColorRole &role)
{
    if (name == QLatin1String("itembackground"))
        role = QPalette::Base;
    else if (name == QLatin1String("alternatingitembackground"))
        role = QPalette::AlternateBase;
    else if (name == QLatin1String("foreground"))
        role = QPalette::Text;
    else
        return false;
    return true;
}

QByteArray styleProperty(const QString &name)
{
    return QByteArray(STYLE_PROPERTY_PREFIX) + name.toLatin1();
}

} // namespace

bool QU_StyleFarbeSetzen(QWidget *ctrl, const QString &resource_name, const QColor &color)
{
    if (!ctrl)
        return false;
    QPalette::ColorRole role;
    if (paletteRole(resource_name, role)) {
        QPalette pal = ctrl->palette();
        if (pal.color(role) == color)
            return false;
        pal.setColor(role, color);
        ctrl->setPalette(pal);
        return true;
    }
    if (resource_name != QLatin1String("headertext"))
        return false;
    if (QU_StyleFarbe(ctrl, resource_name) == color)
        return false;
    ctrl->setProperty(styleProperty(resource_name), color);
    return true;
}

QColor QU_StyleFarbe(const QWidget *ctrl, const QString &resource_name)
{
    return ctrl ? ctrl->property(styleProperty(resource_name)).value<QColor>() : QColor();
}

bool QU_StyleFontGroesseSetzen(QWidget *ctrl, const QString &resource_name, float size)
{
    if (!ctrl || size <= 0)
        return false;
    if (resource_name == QLatin1String("font")) {
        QFont f = QU_Ctrl_Font(ctrl);
        if (f.pointSizeF() == size)
            return false;
        f.setPointSizeF(size);
        ctrl->setFont(f);
        return true;
    }
    if (resource_name != QLatin1String("headerfont"))
        return false;
    if (QU_StyleFontGroesse(ctrl, resource_name) == size)
        return false;
    ctrl->setProperty(styleProperty(resource_name), size);
    return true;
}

float QU_StyleFontGroesse(const QWidget *ctrl, const QString &resource_name)
{
    return ctrl ? ctrl->property(styleProperty(resource_name)).toFloat() : 0;
}

// ---------------------------------------------------------------------------

namespace {

bool readImage(QIODevice *dev, QImage &out)
{
    QImageReader reader(dev);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > QU_BildMaxPixel)
        return false;
    QImage img;
    if (!reader.read(&img))
        return false;
    out = std::move(img);
    return true;
}

} // namespace

// A server-named image file: confined by the server-path resolver (placeholders,
// no NUL or ".." component, symlinks resolved, inside an application folder),
// then a regular file within the size cap. A pipe or device would block the
// main thread for good. Answers the canonical path, or empty when refused.
QString QU_BildDatei(const QString &name)
{
    QString canonical;
    try {
        canonical = QVFile_ResolveServerPath(name);
    } catch (const std::exception &) {
        return {};
    }
    const QFileInfo ci(canonical);
    if (!ci.isFile() || ci.size() > QU_BildMaxDateiGroesse)
        return {};
    return canonical;
}

namespace {

// The built-in pictures made last, as they were handed out: the same picture
// in every window (a navigation icon) is decoded once. (A file on disk is read
// each time: it may have been replaced meanwhile.)
constexpr size_t BILD_CACHE_ANZAHL = 16;

struct RQVBildCacheEintrag {
    QString key;
    QImage bild;
};

std::mutex g_bildCacheLock;
std::vector<RQVBildCacheEintrag> g_bildCache; // the most recent last

bool bildAusCache(const QString &key, QImage *out)
{
    std::lock_guard g(g_bildCacheLock);
    for (auto it = g_bildCache.begin(); it != g_bildCache.end(); ++it) {
        if (it->key != key)
            continue;
        *out = it->bild;
        std::rotate(it, it + 1, g_bildCache.end());
        return true;
    }
    return false;
}

void bildInCache(const QString &key, const QImage &bild)
{
    std::lock_guard g(g_bildCacheLock);
    if (g_bildCache.size() >= BILD_CACHE_ANZAHL)
        g_bildCache.erase(g_bildCache.begin());
    g_bildCache.push_back({key, bild});
}

} // namespace

void QU_BildLaden(QImage *bitmap, const QString &name, bool transparent)
{
    QVJUMP("QU_BildLaden");
    if (!bitmap)
        return;
    if (name.isEmpty()) {
        bitmap->fill(QColor(0xFF, 0xFF, 0xFF, 0xFF));
        return;
    }
    // The decoder refuses images whose pixels would need more than this (MB).
    QImageReader::setAllocationLimit(int(QU_BildMaxPixel * 4 / (1024 * 1024)) + 1);

    const QString res = QVFile_ResourcesPfad();
    QStringList candidates{name};
    if (!res.isEmpty()) {
        const QString icons = res + QStringLiteral("IMAGES/ICONS/") + name;
        candidates << res + name << icons + QStringLiteral(".PNG") << icons + QStringLiteral(".png");
    }
    // An undecodable or oversized picture counts as missing: the built-in
    // picture of that name or the default picture stands in.
    QImage img;
    bool done = false;
    QString key; // of the built-in picture read
    for (const QString &c : candidates) {
        const QString file = QU_BildDatei(c);
        if (file.isEmpty())
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || f.isSequential())
            continue;
        done = readImage(&f, img);
        if (!done)
            QVDebug_Log(QStringLiteral("EXCEPTION"), QStringLiteral("QU_BildLaden"),
                        QStringLiteral("Bild nicht lesbar: ") + file);
        break;
    }
    for (const QString &r : QStringList{QStringLiteral(":/") + name, QStringLiteral(":/IW_TORLIK")}) {
        if (done)
            break;
        key = (transparent ? QStringLiteral("T") : QStringLiteral("O")) + r;
        if (bildAusCache(key, bitmap))
            return;
        QFile f(r);
        if (f.open(QIODevice::ReadOnly))
            done = readImage(&f, img);
    }
    if (done) {
        *bitmap = img.convertToFormat(QImage::Format_ARGB32);
        if (transparent)
            QU_BildTransparent(bitmap);
        if (!key.isEmpty())
            bildInCache(key, *bitmap);
    } else {
        bitmap->fill(QColor(0xFF, 0xFF, 0xFF, 0xFF));
    }
}

void QU_BildTransparent(QImage *bitmap)
{
    if (!bitmap || bitmap->isNull())
        return;
    if (bitmap->format() != QImage::Format_ARGB32)
        *bitmap = bitmap->convertToFormat(QImage::Format_ARGB32);
    const QRgb corner = bitmap->pixel(0, 0);
    if (qAlpha(corner) == 0)
        return;
    for (int y = 0; y < bitmap->height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap->scanLine(y));
        for (int x = 0; x < bitmap->width(); ++x)
            if (line[x] == corner)
                line[x] = 0;
    }
}

// ---------------------------------------------------------------------------

void QU_VKB_Show(QWidget *ctrl)
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (!im || !ctrl)
        return;
    if (im->isVisible())
        im->hide();
    im->show();
}

bool QU_VKB_Hide()
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (!im || !im->isVisible())
        return false;
    im->hide();
    return true;
}

// ---------------------------------------------------------------------------

namespace {
const char *const NOT_STORED_PROPERTY = "qvNotStored";
}

void QU_Ctrl_Stored_Set(QWidget *ctrl, bool stored)
{
    if (ctrl)
        ctrl->setProperty(NOT_STORED_PROPERTY, stored ? QVariant() : QVariant(true));
}

bool QU_Ctrl_Stored(const QWidget *ctrl)
{
    return ctrl && !ctrl->property(NOT_STORED_PROPERTY).toBool();
}
