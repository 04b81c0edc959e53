/*
 * Draws a text inside a widget of its own and works out the height that text needs at a given
 * width. applyLabel merges the text carrier with the style into the plain members that painting,
 * measuring and the accessible name read. paintEvent then takes one of three ways: the style's
 * label drawing, piecewise drawing for long texts, or line layout with an ellipsis when trimming
 * is on. QV_DoResize measures with the same font and wrapping and applies the line limit. In HTML
 * mode a child viewer made by the registered factory takes over both the showing and the height.
 */
#include "UQV.Controls.Text.h"

#include "UQV.Debug.h"
#include "UQV.Utils.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Empty until a factory is registered, so HtmlAnzeige_Set tests it before the call.
TQVText_HtmlViewerFactory g_htmlViewerFactory;

// The marker that stands for a control's own text when it is measured.
const QString OWN_TEXT = QString(QChar(0x00FF));

// An unknown or empty letter keeps the horizontal part of the current alignment. Leading and
// trailing are used because they swap sides in a right-to-left text.
Qt::Alignment horizontalOf(const QString &a, Qt::Alignment current)
{
    if (a == QLatin1String("L"))
        return Qt::AlignLeading;
    if (a == QLatin1String("C"))
        return Qt::AlignHCenter;
    if (a == QLatin1String("R"))
        return Qt::AlignTrailing;
    return current & Qt::AlignHorizontal_Mask;
}

// Whether a text has no letter of the other direction, which the beginning of
// a line would place elsewhere than the whole line does.
bool inEinerRichtung(QStringView s, bool rtl)
{
    for (QChar c : s) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        // Arabic digits count as right-to-left here and European digits below as left-to-right, so
        // a right-to-left text with "12" in it is already mixed.
        case QChar::DirAN:
            if (!rtl)
                return false;
            break;
        case QChar::DirL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
        case QChar::DirEN:
            if (rtl)
                return false;
            break;
        // Spaces, punctuation and other neutral characters fit either direction.
        default:
            break;
        }
    }
    return true;
}

// "H" is the top and "T" the bottom. Any other value keeps the vertical part of the current
// alignment.
Qt::Alignment verticalOf(const QString &a, Qt::Alignment current)
{
    if (a == QLatin1String("H"))
        return Qt::AlignTop;
    if (a == QLatin1String("M"))
        return Qt::AlignVCenter;
    if (a == QLatin1String("T"))
        return Qt::AlignBottom;
    return current & Qt::AlignVertical_Mask;
}

} // namespace

// Affects later switches to HTML only: a control that has its viewer keeps it.
void QVText_HtmlViewerFactory_Set(TQVText_HtmlViewerFactory factory)
{
    g_htmlViewerFactory = std::move(factory);
}

// ---------------------------------------------------------------------------

namespace {

// A text is read out as static text whose name is what it shows.
class CQVTextAccessible : public QAccessibleWidget {
public:
    explicit CQVTextAccessible(CQVText *t) : QAccessibleWidget(t, QAccessible::StaticText) {}

    QString text(QAccessible::Text art) const override
    {
        const QString eigener = QAccessibleWidget::text(art);
        auto *t = static_cast<CQVText *>(widget());
        // A name set on the widget itself wins. The drawn text stands in only while it is visible,
        // as otherwise the viewer shows the content.
        if (art == QAccessible::Name && eigener.isEmpty() && t->TextSichtbar())
            return t->QV_ZeichenText();
        return eigener;
    }
};

// Asked for each class of an object in turn, from its own up: the name alone
// decides, as the object may be one still being built or taken apart.
QAccessibleInterface *textAccessible(const QString &klasse, QObject *o)
{
    if (o && klasse == QLatin1String(CQVText::staticMetaObject.className()))
        return new CQVTextAccessible(static_cast<CQVText *>(o));
    return nullptr;
}

} // namespace

// Holds until the next applyLabel, which sets the trimming again from the carrier's line limit.
void CQVText::Trimming_Set(TQVTextTrimming value)
{
    if (m_trimming == value)
        return;
    m_trimming = value;
    update();
}

QRect CQVText::TextRect() const
{
    return QV_ClientPixelRect();
}

// Called for painting and for measuring, so the zoomed font is kept until the zoom changes.
// applyLabel sets the stored factor to 0 when m_font changes, which forces a new one here.
QFont CQVText::QV_ZeichenFont() const
{
    const float z = QV_Zoom();
    if (z == 1)
        return m_font;
    if (m_fontZoomFaktor != z) {
        m_fontZoom = QVZoom_Font(m_font, z);
        m_fontZoomFaktor = z;
    }
    return m_fontZoom;
}

QColor CQVText::TextFarbe() const
{
    // The palette answers for the widget's present state, so a disabled control gets the disabled
    // colour unless a colour of its own is set.
    return m_farbe.isValid() ? m_farbe : palette().color(QPalette::WindowText);
}

void CQVText::paintEvent(QPaintEvent *e)
{
    CQVCtrl_Base::paintEvent(e);
    if (m_textVerborgen || m_text.isEmpty())
        return;
    const QRect area = TextRect();
    // Only the part to be repainted is clipped and drawn; paintStuecke also uses it to leave out
    // pieces beyond it.
    const QRect sicht = e->rect() & area;
    if (sicht.isEmpty())
        return;
    const QFont f = QV_ZeichenFont();
    QPainter p(this);
    p.setFont(f);
    p.setClipRect(sicht);
    // Trimmed texts need no piecewise drawing, as paintGekuerzt stops its layout at the first line
    // that does not fit.
    if (m_trimming == TQVTextTrimming::None && m_text.size() > QU_TextStueckMax) {
        p.setPen(TextFarbe());
        paintStuecke(p, area, sicht, f);
        return;
    }
    if (m_trimming == TQVTextTrimming::None) {
        // Setting the colour without a group sets it for the enabled and the disabled state alike.
        QPalette pal = palette();
        if (m_farbe.isValid())
            pal.setColor(QPalette::WindowText, m_farbe);
        style()->drawItemText(&p, area, QU_LabelTextFlags(m_text, m_align, m_wrap), pal, isEnabled(), m_text,
                              QPalette::WindowText);
        return;
    }
    p.setPen(TextFarbe());
    paintGekuerzt(p, area, f);
}

void CQVText::paintStuecke(QPainter &p, const QRect &bereich, const QRect &sichtbar, const QFont &f)
{
    const QRectF area(bereich);
    const int art = QU_LabelTextFlags(m_text, m_align, m_wrap);
    const Qt::Alignment h = Qt::Alignment(art & Qt::AlignHorizontal_Mask);
    const bool rtl = art & Qt::TextForceRightToLeft;
    // The flags hold the alignment as seen, already mirrored for the text's direction: a leading
    // right-to-left text has AlignRight here and still counts as starting at its leading edge.
    const bool fuehrend = rtl ? bool(h & Qt::AlignRight) : bool(h & Qt::AlignLeft);
    const float breite = float(area.width());
    // Comparing the buffer's address spares a comparison of the long text's characters. It is
    // reliable because m_stueckeText shares the buffer: it can be neither freed and reused nor
    // changed in place while held here.
    if (m_stueckeText.constData() != m_text.constData() || m_stueckeText.size() != m_text.size() ||
        m_stueckeFont != f || m_stueckeBreite != breite || m_stueckeArt != art) {
        m_stuecke = QU_TextStuecke(m_text, f, h, m_wrap, breite, art);
        m_stueckeText = m_text;
        m_stueckeFont = f;
        m_stueckeBreite = breite;
        m_stueckeArt = art;
    }
    // The shared pointer in the member keeps the pieces alive even after the cache in
    // QU_TextStuecke has dropped them.
    const std::vector<RQVTextStueck> &stuecke = *m_stuecke;
    if (stuecke.empty())
        return;
    const qreal height = stuecke.back().y + stuecke.back().hoehe;
    qreal top = area.top();
    // A text higher than the area gets a negative offset: 300 high in an area of 100 starts 100
    // above it, so its middle shows.
    if (m_align & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (m_align & Qt::AlignBottom)
        top += area.height() - height;

    const QRectF sicht(sichtbar);
    // Pieces are stored from top to bottom, so a binary search finds the first one in view without
    // walking through those above.
    auto it = std::partition_point(stuecke.begin(), stuecke.end(), [&](const RQVTextStueck &st) {
        return top + st.y + st.hoehe < sicht.top();
    });
    QTextLayout layout(QString(), f);
    // Slack of one widest character, so that the end of a partly laid out word falls outside the
    // visible width.
    const qreal rand = QFontMetricsF(f).maxWidth();
    for (; it != stuecke.end() && top + it->y <= sicht.bottom(); ++it) {
        const qreal x = area.left() + it->x;
        // A piece at x 0 may be shifted by its alignment within the width, so only pieces further
        // along a line are dropped for ending left of the view. The loop goes on rather than
        // stopping, since the next line starts at x 0 again.
        if (x > sicht.right() || (it->x > 0 && x + it->breite < sicht.left()))
            continue;
        bool gelegt = false;
        // The trial length starts at the width in pixels plus 64 characters and doubles: for a
        // width of 200 it tries 264, 528, 1056 and so on while that is shorter than the piece.
        if (m_wrap && fuehrend && it->zeilen == 1 && it->breite > breite) {
            // A word wider than the text that starts at the leading edge shows
            // only its beginning: that is laid out, as far as is seen, and the
            // rest never shaped again.
            for (qsizetype n = qsizetype(breite) + 64; n < it->laenge && !gelegt; n *= 2) {
                RQVTextStueck anfang = *it;
                // The cut must not split a surrogate pair, so it moves one back when it would end
                // on the first half.
                anfang.laenge = m_text.at(it->start + n - 1).isHighSurrogate() ? n - 1 : n;
                // In mixed directions the beginning alone could be placed differently than within
                // the whole line, so the full piece is laid out instead.
                if (!inEinerRichtung(QStringView(m_text).mid(anfang.start, anfang.laenge), rtl))
                    break;
                QU_TextStueckLayout(layout, m_text, anfang, h, m_wrap, breite, art);
                // Accepted only when it stays on one line and overruns the width by the slack;
                // otherwise twice as much is tried.
                gelegt = layout.lineCount() == 1 && layout.lineAt(0).naturalTextWidth() > breite + rand;
            }
        }
        if (!gelegt)
            QU_TextStueckLayout(layout, m_text, *it, h, m_wrap, breite, art);
        layout.draw(&p, QPointF(x, top + it->y));
    }
}

void CQVText::paintGekuerzt(QPainter &p, const QRect &bereich, const QFont &f)
{
    // The lines that fit are drawn; the last of them ends in an ellipsis when
    // text is left over, so a cut text shows that it goes on.
    const QRectF area(bereich);
    QString t = m_text;
    // QTextLayout breaks lines at the line separator, not at "\n". Both are one character, so
    // positions stay the same.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption opt(m_align & Qt::AlignHorizontal_Mask);
    opt.setWrapMode(m_wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    QTextLayout layout(t, f);
    layout.setTextOption(opt);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The first line that does not fit ends what is drawn: a long text is
        // never laid out whole.
        if (y > area.height() + 0.01)
            break;
    }
    layout.endLayout();

    int shown = 0;
    qreal height = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine l = layout.lineAt(i);
        if (shown > 0 && l.y() + l.height() > area.height() + 0.01)
            break;
        ++shown;
        height = l.y() + l.height();
    }
    qreal top = area.top();
    if (m_align & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (m_align & Qt::AlignBottom)
        top += area.height() - height;

    const QFontMetrics fm(f);
    for (int i = 0; i < shown; ++i) {
        const QTextLine l = layout.lineAt(i);
        const bool last = i == shown - 1;
        // Only the last shown line can be cut: because more lines follow, or because it is itself
        // wider than the area, as happens without wrapping.
        const bool cut = last && (shown < layout.lineCount() || l.naturalTextWidth() > area.width() + 0.01);
        if (!cut) {
            // The line adds its own y when drawn, so only the top is passed; the drawText call
            // below has to add it by hand.
            l.draw(&p, QPointF(area.left(), top));
            continue;
        }
        // What the line can show at most (no character is narrower than a pixel).
        QString rest = t.mid(l.textStart(), qsizetype(area.width()) + 16);
        // The excerpt runs on past the line's end, so the following text is there for elidedText
        // to cut; line breaks in it become spaces.
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString elided = fm.elidedText(rest, Qt::ElideRight, int(area.width()));
        const qreal w = fm.horizontalAdvance(elided);
        qreal x = area.left();
        // drawText at a point does not align, so the shortened text is placed by its measured
        // width.
        const Qt::Alignment h = QStyle::visualAlignment(layoutDirection(), m_align);
        if (h & Qt::AlignHCenter)
            x += (area.width() - w) / 2;
        else if (h & Qt::AlignRight)
            x += area.width() - w;
        p.drawText(QPointF(x, top + l.y() + l.ascent()), elided);
    }
}

// ---------------------------------------------------------------------------

CQVText::CQVText(QWidget *AOwner) : CQVCtrl_Base(AOwner)
{
    // A static initializer runs once, so the accessibility factory is installed with the first
    // text control and not again for each further one.
    static const bool lesbar = (QAccessible::installFactory(textAccessible), true);
    Q_UNUSED(lesbar);
    FQVText = std::make_unique<CQVCtrl_Text_Props>(this);
    setFocusPolicy(Qt::NoFocus);
    m_font = QApplication::font();
    QV_SetStyleName(QStringLiteral("Text"));
}

CQVText::~CQVText() = default;

// The viewer's name is derived from this one and has to follow each renaming; an empty name clears
// it too.
void CQVText::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    if (FObjHtmlBrowser)
        FObjHtmlBrowser->SetName(name.isEmpty() ? QString() : name + QStringLiteral("_browser"));
}

void CQVText::QV_Text_Set(const CQVCtrl_Text_Props *value)
{
    // Changes the carrier only. What is drawn comes from m_text and its companions, which
    // applyLabel refreshes.
    FQVText->Assign(value);
}

void CQVText::HtmlAnzeige_Set(bool value)
{
    FIsHtmlAnzeige = value;
    if (!value)
        return;
    // The mark makes QV_Text_ApplyChanges hand the text to the viewer even if the text itself is
    // unchanged.
    FQVText->Changed_Set(true);
    QV_NeedApplyChanges();
    // An existing viewer is reused. The QPointer turns null when the viewer is deleted, so a later
    // switch can make a new one.
    if (FObjHtmlBrowser)
        return;
    CQVCtrl_Base *viewer = g_htmlViewerFactory ? g_htmlViewerFactory(this, QStringLiteral("VIEWER")) : nullptr;
    if (!viewer) {
        // Without a viewer the text stays readable as plain text.
        QVDebug_Log(QStringLiteral("EXCEPTION"), QStringLiteral("CQVText.HtmlAnzeige"),
                    QStringLiteral("Keine HTML-Anzeige verfuegbar: ") + objectName());
        return;
    }
    FObjHtmlBrowser = viewer;
    if (!objectName().isEmpty())
        viewer->SetName(objectName() + QStringLiteral("_browser"));
    QV_AddChild(viewer);
    viewer->SetAlign(TQVAlign::Client);
    // Set only once the viewer is in place, so the failure above leaves the text drawn.
    m_textVerborgen = true;
    update();
}

// With HTML on but no viewer, this falls through to applyLabel, which is what keeps the text
// readable. An unchanged carrier returns early, so the viewer is not given the same page again.
void CQVText::QV_Text_ApplyChanges()
{
    if (FIsHtmlAnzeige && FObjHtmlBrowser) {
        if (!FQVText->Changed_Get())
            return;
        if (!objectName().isEmpty())
            FObjHtmlBrowser->SetName(objectName() + QStringLiteral("_browser"));
        // The viewer is held as a toolkit control; the HTML interface is separate from that class
        // and has to be asked for at run time.
        if (auto *html = dynamic_cast<IQVCtrl_HtmlAnzeige *>(FObjHtmlBrowser.data()))
            html->QV_HTML_Set(FQVText->Text_Get());
        return;
    }
    applyLabel();
}

void CQVText::applyLabel()
{
    // A working copy: what the carrier leaves open follows the style, and the
    // carrier itself keeps following it.
    CQVCtrl_Text_Props t(nullptr);
    t.Assign(FQVText.get());
    if (t.Text_Get().isEmpty())
        t.Text_Set(QV_StyleWert(QStringLiteral("Text"), QString(), true));
    if (t.Schriftart_Get().isEmpty())
        t.Schriftart_Set(QV_StyleWert(QStringLiteral("Text_Schriftart"), QString(), true));
    if (t.Groesse_Get().isEmpty())
        t.Groesse_Set(QV_StyleWert(QStringLiteral("Text_Groesse"), QStringLiteral("1"), true));
    if (t.Farbe_Get().isEmpty())
        t.Farbe_Set(QV_StyleWert(QStringLiteral("Text_Farbe"), QString(), false));
    // False counts as left open for bold, italic and underline, so a carrier can switch them on
    // but not off against the style.
    if (!t.Fett_Get())
        t.Fett_Set(QV_StyleWertBool(QStringLiteral("Text_Fett"), false));
    if (!t.Kursiv_Get())
        t.Kursiv_Set(QV_StyleWertBool(QStringLiteral("Text_Kursiv"), true));
    if (!t.Unterstrichen_Get())
        t.Unterstrichen_Set(QV_StyleWertBool(QStringLiteral("Text_Unterstrichen"), true));
    if (t.Ausrichtung_Get().isEmpty())
        t.Ausrichtung_Set(QV_StyleWert(QStringLiteral("Text_Ausrichtung"), QStringLiteral("L"), false));
    if (t.VertAusrichtung_Get().isEmpty())
        t.VertAusrichtung_Set(QV_StyleWert(QStringLiteral("Text_VertAusrichtung"), QStringLiteral("H"), true));
    // Only 0 is open to the style. A negative limit, as the text field sets it, means no limit
    // whatever the style says.
    if (t.ZeilenBegrenzung_Get() == 0)
        t.ZeilenBegrenzung_Set(QV_StyleWertInt(QStringLiteral("Text_ZeilenBegrenzung"), 0, true));

    bool neu = false;
    // Assigns only on a real difference and remembers it, so that applying unchanged values causes
    // no repaint.
    auto setzen = [&neu](auto &feld, const auto &wert) {
        if (feld == wert)
            return;
        feld = wert;
        neu = true;
    };
    // Wrapping and trimming follow the carrier's own limit, not the style's: 0 wraps without
    // trimming, 1 is a single line cut with an ellipsis, 3 wraps and trims. A limit from the style
    // only caps the height below.
    const int own_limit = FQVText->ZeilenBegrenzung_Get();
    setzen(m_wrap, own_limit != 1);
    setzen(m_trimming, own_limit < 1 ? TQVTextTrimming::None : TQVTextTrimming::Character);
    if (m_text != t.Text_Get()) {
        m_text = t.Text_Get();
        neu = true;
        // Sent after m_text is set, because a screen reader answering the event asks for the name
        // and gets the drawn text.
        if (QAccessible::isActive()) {
            QAccessibleEvent ev(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&ev);
        }
    }

    const QFont platform = QApplication::font();
    // Starts from the application font each time, so nothing of an earlier format lingers.
    QFont f = platform;
    if (!t.Schriftart_Get().isEmpty())
        f.setFamily(t.Schriftart_Get());
    // A positive size is a factor on the platform font, a negative one is pixels: 1.5 on 12 pixels
    // gives 18, and -20 gives 20 pixels. 0 keeps the platform's size.
    const double groesse = QU_StrToFloat(t.Groesse_Get(), true, 0);
    if (groesse > 0) {
        // pixelSize is -1 for a font set in points, which is then scaled in points.
        if (platform.pixelSize() > 0)
            f.setPixelSize(std::max(1, int(std::lround(platform.pixelSize() * groesse))));
        else
            f.setPointSizeF(std::max(1.0, platform.pointSizeF() * groesse));
    } else if (groesse < 0) {
        f.setPixelSize(std::max(1, int(std::lround(-groesse))));
    }
    f.setBold(t.Fett_Get());
    f.setItalic(t.Kursiv_Get());
    f.setUnderline(t.Unterstrichen_Get());
    if (m_font != f) {
        m_font = f;
        // 0 differs from the zoom in use, so QV_ZeichenFont builds the zoomed font anew.
        m_fontZoomFaktor = 0;
        neu = true;
    }

    setzen(m_farbe, t.Farbe_Get().isEmpty() ? QColor() : QU_TextToColor(t.Farbe_Get(), false));
    const QString horz = t.Ausrichtung_Get().isEmpty() ? QStringLiteral("L") : t.Ausrichtung_Get();
    setzen(m_align, horizontalOf(horz, m_align) | verticalOf(t.VertAusrichtung_Get(), m_align));
    if (neu)
        update();

    // A focus or hover look keeps the line limit of the normal look.
    if (!FQVBase.StyleAktiv) {
        // This limit is the merged one, style included. It is measured with m_font, so it must
        // come after the font is set.
        const int n = t.ZeilenBegrenzung_Get();
        m_limitZeilen = n >= 1 ? n : 0;
        FMaxTextHoehe = limitHoehe();
        QV_NeedResize();
    }
}

float CQVText::limitHoehe()
{
    // Noted even without a limit, so that QV_DoResize does not ask again at the same zoom.
    m_limitZoom = QV_Zoom();
    if (m_limitZeilen == 0)
        return 0;
    // One line measured and multiplied: a limit of any size costs one line.
    return QU_Ctrl_ZeilenHoehe(this, QStringLiteral("Ajgh"), 100, m_limitZeilen);
}

float CQVText::QV_DoResize()
{
    const float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    float h;
    if (FIsHtmlAnzeige && FObjHtmlBrowser) {
        h = FObjHtmlBrowser->QV_Resize(w, -1);
    } else {
        // A zoom since the limit was measured has changed the font it is drawn in.
        if (QV_Zoom() != m_limitZoom)
            FMaxTextHoehe = limitHoehe();
        // The marker makes the measuring read the control's own text, font and wrapping instead of
        // a given string.
        h = QU_Ctrl_TextHoehe(this, OWN_TEXT, w);
        if (FMaxTextHoehe != 0)
            h = std::min(h, FMaxTextHoehe);
        // Applied after the cap, so the minimum wins: an empty text measures 5 at zoom 1 and still
        // gets 10.
        h = std::max(h, 10.0f);
    }
    // The width was taken without the padding, so the frame's margin is added back to the height,
    // for text and viewer alike.
    return h + float(QV_Frame_Rand());
}
