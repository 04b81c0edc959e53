// The containers of a server window: which open container of the window each
// one closes and becomes, its option words and how wide it lays out.
#include "UQV.Controls.Def.h"

#include "UQV.Controls.Vars.h"
#include "UQV.Utils.h"

#include <QResizeEvent>

#include <algorithm>
#include <stdexcept>

namespace {

// Ends every field of the message sent by KlappChanged, the last one included: name, character 2,
// value, character 2.
const QChar FELD(2);
const QString KEIN_KOPF_CONTAINER = QStringLiteral("**CONTAINER**");
const QString KEIN_KOPF_BUTTON = QStringLiteral("**NO_BUTTON**");

// No layout value past what a widget can be.
float gekappt(double v)
{
    // The clamp works in double, before narrowing, so a huge product is cut first. The cap,
    // 16777215, still fits a float exactly. A negative value becomes 0.
    return float(std::clamp(v, 0.0, double(QWIDGETSIZE_MAX)));
}

// OBJBREITE= of a group box: found anywhere in the text, its value up to the next ";".
int objBreiteIrgendwo(const QString &opt)
{
    // Only the first match counts, and without a closing ";" the value runs to the end of the
    // text. "OBJBREITE=3;NO_SPACE;" gives 3, while "OBJBREITE=-2;" and "OBJBREITE=x;" both give 0
    // and raise nothing.
    const QString key = QStringLiteral("OBJBREITE=");
    const qsizetype pos = opt.indexOf(key);
    if (pos < 0)
        return 0;
    QStringView rest = QStringView(opt).mid(pos + key.size());
    const qsizetype ende = rest.indexOf(QLatin1Char(';'));
    bool ok = false;
    const int n = (ende < 0 ? rest : rest.left(ende)).toInt(&ok);
    return ok ? std::max(0, n) : 0;
}

// A count the server must give as a number: missing is 0, anything else unreadable raises.
int zahl(const QString &text, const char *was)
{
    // " 12 " gives 12, while "12x" or a number beyond the range of int raises. Negative numbers
    // pass through unchanged.
    if (text.trimmed().isEmpty())
        return 0;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(std::string(was) + ": '" + text.toStdString() +
                                    "' is not a valid integer value");
    return n;
}

struct RGridMasse {
    int rows = 0, columns = 0, fixrows = 0, fixcolumns = 0;
};

// The grid constructors call this before they close the window's open grid, so a bad count raises
// while that grid is still open. The qint64 products cannot overflow int, and max(1, ...) keeps a
// zero from hiding the other count: 5000000 rows with 0 columns are tested as 5000000.
RGridMasse gridMasse(QString &opt)
{
    RGridMasse m;
    m.rows = zahl(QU_OptionWert(opt, QStringLiteral("ROWS")), "ROWS");
    m.columns = zahl(QU_OptionWert(opt, QStringLiteral("COLUMNS")), "COLUMNS");
    m.fixrows = zahl(QU_OptionWert(opt, QStringLiteral("FIXROWS")), "FIXROWS");
    m.fixcolumns = zahl(QU_OptionWert(opt, QStringLiteral("FIXCOLUMNS")), "FIXCOLUMNS");
    // The product is checked by the grid; a single count past it never gets that far.
    if (qint64(m.rows) * std::max(1, m.columns) > CQVContentGrid::MaxZellen ||
        qint64(m.columns) * std::max(1, m.rows) > CQVContentGrid::MaxZellen)
        throw std::length_error("Grid too large: " + std::to_string(m.rows) + " x " +
                                std::to_string(m.columns));
    return m;
}

// A negative value becomes 0, which the QV_PreResize methods treat like a missing option.
int objZahl(QString &opt, const QString &name)
{
    return std::max(0, QU_OptionInt(opt, name));
}

// The rule's inputs as the window's layout has them now.
float regelBreite(TQVDefBreitenRegel regel, int ObjBreite, const QWidget *ctrl, float breite)
{
    // Elements per row, standard width and gap are asked for on each call and not stored in the
    // container, so its next QV_PreResize follows a change of them.
    return QVDef_RegelBreite(regel, ObjBreite, QVCtrl_ProZeile(), QVCtrl_StdBreite(), QVFlow_HGap(),
                             QU_Ctrl_VerfuegbareBreite(ctrl, 0), breite);
}

// The header words hide the header button; "**CONTAINER**" also the frame.
void kopfWoerter(CQVKlappbox *box, const QString &kopf, const QString &opt, CQVCtrl_Frame_Props *frame)
{
    // The header must equal the marker word exactly. NO_HEADERSPACE counts only while the frame
    // stays, and only with its ";", so as the last word without one it is not found.
    const bool container = kopf == KEIN_KOPF_CONTAINER;
    if (container || kopf == KEIN_KOPF_BUTTON)
        box->KlappButton()->setVisible(false);
    if (container) {
        frame->Hide();
    } else if (opt.contains(QStringLiteral("NO_HEADERSPACE;"))) {
        QMarginsF m = box->KlappButton()->QV_Margins();
        m.setBottom(0);
        box->KlappButton()->QV_SetMargins(m);
    }
}

// The entries of a box description, read before anything of the window changes.
struct RBoxDaten {
    QString name, opt, kopf, offen;
};

// The braces fill RBoxDaten by position, so this order must match its fields. Entry [5] has to
// exist even if it is empty, because a shorter description raises.
RBoxDaten boxLesen(const QV_Fenster *Fenster, const QStringList &data)
{
    return {QVDef_Komponente(Fenster, data), QVDef_Eintrag(data, 3), QVDef_Eintrag(data, 4),
            QVDef_Eintrag(data, 5)};
}

// Name, place, style, header and open state of a box once its open containers are closed.
void boxEinrichten(CQVKlappbox *box, QV_Fenster *Fenster, const RBoxDaten &b, const QString &style,
                   CQVCtrl_Frame_Props *frame, int &ObjBreite)
{
    // ObjBreite comes in by reference because the two box classes each have their own member and
    // share only the CQVKlappbox base.
    box->SetName(b.name);
    Fenster->QV_AddChild(box);
    box->QV_SetStyleName(style);
    box->QV_Text_Get()->Text_Set(b.kopf);
    ObjBreite = objBreiteIrgendwo(b.opt);
    // The header goes before the open state is set: a box without header is always open.
    kopfWoerter(box, b.kopf, b.opt, frame);
    // Both constructors assign FOnKlappChanged after this call, so setting the initial state is
    // not reported to the server as a change by the user.
    box->QV_Value_Set(b.offen);
}

} // namespace

float QVDef_RegelBreite(TQVDefBreitenRegel regel, int ObjBreite, int N, float std_breite, float gap,
                        float verfuegbar, float breite)
{
    const int a = ObjBreite;
    switch (regel) {
    case TQVDefBreitenRegel::GruppeBox:
        // With N = 4, standard width 100 and gap 10, a = 2 gives 2 * 100 + 10 = 210. a = 0 and any
        // a from 4 up take the whole available width.
        return a > 0 && a < N ? QVDef_Breite(a, std_breite, gap) : verfuegbar;
    case TQVDefBreitenRegel::Kleiner:
        // With the same numbers a = 6 is first cut to 4, giving 430, and then to 400 if only 400
        // is available. Without a width the given one stays.
        return a > 0 ? std::min(verfuegbar, QVDef_Breite(std::min(a, N), std_breite, gap)) : breite;
    case TQVDefBreitenRegel::GridBox:
        if (a <= 0)
            return breite;
        // Here a is not cut to N: a = 6 gives 650 before the available width limits it. a = N
        // takes the available width itself, so a full row leaves no rest even where 4 elements
        // would need less.
        return std::min(verfuegbar, a == N ? verfuegbar : QVDef_Breite(a, std_breite, gap));
    }
    return breite;
}

// ---------------------------------------------------------------------------

QV_GruppeBox::QV_GruppeBox(QV_Fenster *Fenster_, const QStringList &data)
    : CQVKlappbox(Fenster_, FrameFactory()), Fenster(Fenster_)
{
    const RBoxDaten b = boxLesen(Fenster_, data);
    // Called from this constructor because a virtual call made in the base constructor would not
    // reach the CreateKlappContent of this class. The content must exist before its gaps are set
    // and before it becomes the open flow.
    KlappContentErstellen();

    CQVContentFlow *flow = Fenster_->ContentFlow();
    // Closing the open group box first puts the new one into the window's own flow, on a new row,
    // and not inside its predecessor.
    flow->ContentFlow_Set(nullptr);
    flow->FlowNeueZeile();
    boxEinrichten(this, Fenster_, b, QStringLiteral("GruppeBox"), FQVFrame.get(), ObjBreite);
    if (b.opt.contains(QStringLiteral("NO_SPACE;"))) {
        ContentFlow()->FlowLayout()->Regeln.HorizontalGap = 0;
        ContentFlow()->FlowLayout()->Regeln.VerticalGap = 0;
    }
    FOnKlappChanged = [](CQVKlappbox *box) { KlappChanged(box); };
    // From here on GetActiveContent of the window returns this box's flow.
    flow->ContentFlow_Set(ContentFlow());
}

QV_GruppeBox::~QV_GruppeBox() = default;

CQVContent *QV_GruppeBox::CreateKlappContent()
{
    // ContentFlow() casts Content() to this type without a check, so the two must be changed
    // together.
    return new CQVContentFlow(this);
}

void QV_GruppeBox::QV_PreResize()
{
    CQVKlappbox::QV_PreResize();
    // The base runs first, since its ResizeBreite is the input that this line replaces.
    FQVBase.ResizeBreite = regelBreite(TQVDefBreitenRegel::GruppeBox, ObjBreite, this, FQVBase.ResizeBreite);
    // The content never gets more elements per row than the window has: OBJBREITE=6 in a window
    // with 4 per row gives 4.
    ContentFlow()->AnzCtrlsProZeile = ObjBreite > 0 ? std::min(ObjBreite, QVCtrl_ProZeile()) : 0;
}

// Static and limited to the CQVKlappbox interface, because QV_VertGruppeBox uses it too and is not
// derived from this class.
void QV_GruppeBox::KlappChanged(CQVKlappbox *box)
{
    QVDef_Senden(box, box->objectName() + FELD + box->QV_Value_Get() + FELD);
}

// ---------------------------------------------------------------------------

QV_VertGruppeBox::QV_VertGruppeBox(QV_Fenster *Fenster_, const QStringList &data)
    : CQVKlappbox(Fenster_, FrameFactory()), Fenster(Fenster_)
{
    const RBoxDaten b = boxLesen(Fenster_, data);
    KlappContentErstellen();

    CQVContentFlow *flow = Fenster_->ContentFlow();
    // Only the vertical container is closed. An open group box stays open, so this box can be
    // placed inside it.
    flow->ContentVert_Set(nullptr);
    boxEinrichten(this, Fenster_, b, QStringLiteral("VertGruppeBox"), FQVFrame.get(), ObjBreite);
    if (b.opt.contains(QStringLiteral("NO_SPACE;")))
        ContentVert()->VerticalCap = 0;
    FOnKlappChanged = [](CQVKlappbox *box) { QV_GruppeBox::KlappChanged(box); };
    flow->ContentVert_Set(ContentVert());
}

QV_VertGruppeBox::~QV_VertGruppeBox() = default;

CQVContent *QV_VertGruppeBox::CreateKlappContent()
{
    // ContentVert() relies on this type through its unchecked cast.
    return new CQVContentVertical(this);
}

void QV_VertGruppeBox::QV_PreResize()
{
    CQVKlappbox::QV_PreResize();
    FQVBase.ResizeBreite = regelBreite(TQVDefBreitenRegel::Kleiner, ObjBreite, this, FQVBase.ResizeBreite);
}

// ---------------------------------------------------------------------------

QV_VertGruppe::QV_VertGruppe(QV_Fenster *Fenster_, const QStringList &data)
    : CQVContentVertical(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    // A reference into data, so it must not outlive the constructor. The entry has to be present
    // even when there are no options.
    const QString &opt = QVDef_Eintrag(data, 3);
    if (opt.contains(QStringLiteral("NO_SPACE;")))
        VerticalCap = 0;
    // Sized before it is placed, so the window's flow is not realigned for it.
    QV_SetWidth(100);
    // Placed where an open vertical container would not take it, then it is that container.
    Fenster_->ContentFlow()->ContentVert_Set(nullptr);
    Fenster_->QV_AddChild(this);
    Fenster_->ContentFlow()->ContentVert_Set(this);
}

QV_VertGruppe::~QV_VertGruppe() = default;

// ---------------------------------------------------------------------------

QV_ElGruppe::QV_ElGruppe(QV_Fenster *Fenster_, const QStringList &data)
    : CQVContentGrid(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    const int spalten = zahl(QVDef_Eintrag(data, 3), "column count");
    const QString &breiten = QVDef_Eintrag(data, 4);
    // A copy, because objZahl takes a modifiable string and data is const.
    QString opt = QVDef_Eintrag(data, 5);
    // Closed before placing, so the new group does not land in a cell of the previous grid. It
    // becomes the open grid itself only at the end, once its columns are set up.
    Fenster_->ContentFlow()->ContentGrid_Set(nullptr);
    Fenster_->QV_AddChild(this);
    QV_SetDimension(1, spalten);
    QV_SetColumnsWidth(breiten);
    setFocusPolicy(Qt::NoFocus);
    MaxBreite = QU_HatOption(opt, QStringLiteral("MAXBREITE"));
    if (QU_HatOption(opt, QStringLiteral("BORDER")))
        FQVFrame->RandFarbe_Set(QStringLiteral("000 000 000"));
    if (QU_HatOption(opt, QStringLiteral("RESIZABLE")))
        Resizeable_Set(true);
    if (QU_HatOption(opt, QStringLiteral("RESIZE_LIVE")))
        ResizeLiveUpdate_Set(true);
    ObjBreite = objZahl(opt, QStringLiteral("OBJBREITE"));
    Fenster_->ContentFlow()->ContentGrid_Set(this);
}

QV_ElGruppe::~QV_ElGruppe() = default;

void QV_ElGruppe::QV_PreResize()
{
    CQVContentGrid::QV_PreResize();
    // MAXBREITE moves the group to the left edge and offers it the full available width. An
    // OBJBREITE above 0 still wins, because the rule below then ignores the width set here.
    if (MaxBreite) {
        QV_SetPosition(QPointF(0, QV_Bounds().y()));
        FQVBase.ResizeBreite = QU_Ctrl_VerfuegbareBreite(this, 0);
    }
    FQVBase.ResizeBreite = regelBreite(TQVDefBreitenRegel::Kleiner, ObjBreite, this, FQVBase.ResizeBreite);
}

// ---------------------------------------------------------------------------

QV_Grid::QV_Grid(QV_Fenster *Fenster_, const QStringList &data) : CQVGrid(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    const QString &breiten = QVDef_Eintrag(data, 3);
    QString opt = QVDef_Eintrag(data, 4);
    const RGridMasse m = gridMasse(opt);
    Fenster_->ContentFlow()->ContentGrid_Set(nullptr);
    Fenster_->QV_AddChild(this);
    TabDown_Set(QU_HatOption(opt, QStringLiteral("TABDOWN")));
    QV_SetDimension(m.rows, m.columns, m.fixrows, m.fixcolumns);
    QV_SetColumnsWidth(breiten);
    // The counter is raised before it is read. It starts at 5, so a grid that is the first to
    // count gets 6.
    Fenster_->TabOrder += 1;
    TabOrder = Fenster_->TabOrder;
    setFocusPolicy(Qt::NoFocus);
    if (QU_HatOption(opt, QStringLiteral("OHNE_RAND")))
        FQVFrame->RandFarbe_Set(QStringLiteral("NONE"));
    if (QU_HatOption(opt, QStringLiteral("RESIZABLE")))
        Resizeable_Set(true);
    if (QU_HatOption(opt, QStringLiteral("RESIZE_LIVE")))
        ResizeLiveUpdate_Set(true);
    ObjBreite = objZahl(opt, QStringLiteral("OBJBREITE"));
    ObjHoehe = objZahl(opt, QStringLiteral("OBJHOEHE"));
    Fenster_->ContentFlow()->ContentGrid_Set(this);
}

QV_Grid::~QV_Grid() = default;

void QV_Grid::QV_PreResize()
{
    // The sizes are set before the base method runs, so that it already works with them. With
    // OBJBREITE=3, standard width 100 and gap 10, GridBreite_Set gets 300 without gaps, while the
    // rule yields 320 if that much is available.
    if (ObjBreite > 0) {
        GridBreite_Set(gekappt(double(ObjBreite) * QVCtrl_StdBreite()));
        FQVBase.ResizeBreite =
            regelBreite(TQVDefBreitenRegel::Kleiner, ObjBreite, this, FQVBase.ResizeBreite);
    }
    // OBJHOEHE is a percentage of the window height: 50 at a height of 800 gives 400.
    if (ObjHoehe > 0)
        GridHoehe_Set(gekappt(double(ObjHoehe) / 100.0 * QVFenster_Hoehe()));
    CQVGrid::QV_PreResize();
}

// ---------------------------------------------------------------------------

QV_GridBox::QV_GridBox(QV_Fenster *Fenster_, const QStringList &data)
    : CQVGridBox(Fenster_), Fenster(Fenster_)
{
    SetName(QVDef_Komponente(Fenster_, data));
    // The open state comes before the header text here, the reverse of the order in a group box.
    const QString &offen = QVDef_Eintrag(data, 3);
    const QString &kopf = QVDef_Eintrag(data, 4);
    const QString &breiten = QVDef_Eintrag(data, 5);
    QString opt = QVDef_Eintrag(data, 6);
    const RGridMasse m = gridMasse(opt);
    Fenster_->ContentFlow()->ContentGrid_Set(nullptr);
    Fenster_->QV_AddChild(this);
    QV_Text_Get()->Text_Set(kopf);
    QV_Value_Set(offen);
    Grid()->TabDown_Set(QU_HatOption(opt, QStringLiteral("TABDOWN")));
    Grid()->QV_SetDimension(m.rows, m.columns, m.fixrows, m.fixcolumns);
    Grid()->QV_SetColumnsWidth(breiten);
    if (QU_HatOption(opt, QStringLiteral("RESIZABLE")))
        Grid()->Resizeable_Set(true);
    if (QU_HatOption(opt, QStringLiteral("RESIZE_LIVE")))
        Grid()->ResizeLiveUpdate_Set(true);
    setFocusPolicy(Qt::NoFocus);
    if (QU_HatOption(opt, QStringLiteral("OHNE_RAND"))) {
        FQVFrame->RandAbstand_Set(2);
        Grid()->QV_Frame_Get()->RandFarbe_Set(QStringLiteral("NONE"));
    }
    ObjBreite = objZahl(opt, QStringLiteral("OBJBREITE"));
    ObjHoehe = objZahl(opt, QStringLiteral("OBJHOEHE"));
    // The inner grid, not the box around it, becomes the open container, so the following elements
    // go into its cells.
    Fenster_->ContentFlow()->ContentGrid_Set(Grid());
}

QV_GridBox::~QV_GridBox() = default;

void QV_GridBox::QV_PreResize()
{
    CQVGridBox::QV_PreResize();
    if (ObjBreite > 0) {
        const int N = QVCtrl_ProZeile();
        const float verfuegbar = QU_Ctrl_VerfuegbareBreite(this, 0);
        const float breite =
            ObjBreite == N ? verfuegbar : gekappt(QVDef_Breite(ObjBreite, QVCtrl_StdBreite(), QVFlow_HGap()));
        // The grid's width is not limited to the available width, but the box's is. With the
        // numbers above, OBJBREITE=6 makes the grid 650 wide inside a box of at most the available
        // width.
        Grid()->GridBreite_Set(breite);
        FQVBase.ResizeBreite =
            regelBreite(TQVDefBreitenRegel::GridBox, ObjBreite, this, FQVBase.ResizeBreite);
    }
    // Without OBJHOEHE the box asks for the whole window height, replacing what the base method
    // set.
    FQVBase.ResizeHoehe =
        ObjHoehe > 0 ? gekappt(double(ObjHoehe) / 100.0 * QVFenster_Hoehe()) : QVFenster_Hoehe();
}

// ---------------------------------------------------------------------------

QV_KoordLayout::QV_KoordLayout(QV_Fenster *window, const QStringList &koord_data)
    : QWidget(nullptr), Fenster(window)
{
    const QString name = QVDef_Komponente(window, koord_data);
    const auto wert = [&](int n) { return QU_StrToFloat(QVDef_Eintrag(koord_data, n), true, 1); };
    const auto lage = [&](int n) {
        return std::clamp(wert(n), -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX));
    };
    // The position may be negative, the size may not: x = -20 stays, a width of -20 becomes 0.
    // Koord() keeps the fractions that toRect rounds away for the geometry.
    FKoord = QRectF(lage(3), lage(4), gekappt(wert(5)), gekappt(wert(6)));
    window->QV_AddChild(this);
    QVAlign_Set(this, TQVAlign::None);
    setObjectName(name);
    setGeometry(FKoord.toRect());
}

QV_KoordLayout::~QV_KoordLayout() = default;

void QV_KoordLayout::AddChild(QWidget *ctrl)
{
    // CheckResize finds the child through this tag and skips it unless this widget is its parent,
    // so both are set before the call. Qt hides a widget when its parent changes, hence the show
    // at the end.
    QU_Ctrl_TagObject_Set(this, ctrl);
    ctrl->setParent(this);
    CheckResize();
    ctrl->show();
}

void QV_KoordLayout::CheckResize()
{
    QWidget *c = qobject_cast<QWidget *>(QU_Ctrl_TagObject(this));
    if (!c || c->parentWidget() != this)
        return;
    QVAlign_Set(c, TQVAlign::Client);
    c->setGeometry(rect());
    // Other widgets need only the geometry. A control with this interface is also told its new
    // size so that it can lay out its content.
    if (auto *b = dynamic_cast<IQVCtrl_Base *>(c))
        b->QV_Resize(float(width()), float(height()));
}

void QV_KoordLayout::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // This changes the geometry of the child only, so it does not trigger another resize of this
    // widget.
    CheckResize();
}
