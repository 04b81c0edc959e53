/*
 * Holds the property values of the controls and the helpers around them: scroll edges, the shared
 * send hook, list data and the carriers for frame, tooltip, image and text. A setter of a
 * control-linked carrier compares the new value with the stored one and, on the first difference,
 * asks the control for an apply pass through Changed_Set; while the mark is up, later changes are
 * only stored. Assign and AssignPropString feed values through these setters almost throughout, so
 * overrides and the mark take part. Tooltip carriers stand apart and store texts without a mark.
 * The send hook is global state behind a mutex, and readers get a copy of it.
 */
#include "UQV.Controls.Interfaces.h"

#include "UQV.Utils.h"

#include <cmath>
#include <limits>
#include <mutex>

SQVScrollBounds QVScrollBounds_Von(const QPointF &pos, const QSizeF &view, const QSizeF &end)
{
    SQVScrollBounds b;
    // Each edge is tested on its own, so a view at least as large as the area reports opposite
    // edges together: with pos 0, view height 500 and end height 300, both top and bottom are set.
    if (pos.y() <= 0)
        b += tqvsb_top;
    if (pos.x() <= 0)
        b += tqvsb_left;
    // Rounding the view's end up and the area's end down absorbs fractions of a pixel. With pos
    // 199.2, view height 100 and end 300.7, ceil(299.2) = 300 meets trunc(300.7) = 300 and counts
    // as the bottom; with pos 198.9, ceil(298.9) = 299 does not.
    if (std::ceil(pos.y() + view.height()) >= std::trunc(end.height()))
        b += tqvsb_bottom;
    if (std::ceil(pos.x() + view.width()) >= std::trunc(end.width()))
        b += tqvsb_right;
    return b;
}

namespace {

std::mutex g_sendMutex;
// Read and written only with g_sendMutex held; empty until a hook is set.
TQVCtrl_SendOnChangeEvent g_sendOnChange;

QString serverText(const QString &text)
{
    return QU_ServerTextBereinigen(text, false);
}

// Option helpers normalise their argument in place; every read works on its own copy.
QString optionWert(const QString &props, const QString &name)
{
    QString copy = props;
    return QU_OptionWert(copy, name);
}

} // namespace

void QVCtrl_SendOnChange_Set(TQVCtrl_SendOnChangeEvent hook)
{
    std::lock_guard<std::mutex> lock(g_sendMutex);
    g_sendOnChange = std::move(hook);
}

// The copy lets the caller run the hook after the lock is released. Calling it under the lock
// would deadlock as soon as the hook used one of these three functions, because std::mutex is not
// recursive.
TQVCtrl_SendOnChangeEvent QVCtrl_SendOnChange()
{
    std::lock_guard<std::mutex> lock(g_sendMutex);
    return g_sendOnChange;
}

// The answer holds only for the moment of the call, since another thread may replace the hook
// right after. Code that wants to call the hook should fetch a copy and test that instead.
bool QVCtrl_SendOnChange_Assigned()
{
    std::lock_guard<std::mutex> lock(g_sendMutex);
    return bool(g_sendOnChange);
}

// ---------------------------------------------------------------------------

void RQVCtrl_Base::AssignPropString(const QString &props, bool)
{
    QString copy = props;
    // Overwritten on each call whatever the second argument says, so a property string without the
    // option switches the flag off again.
    SendRKlickToServer = QU_HatOption(copy, QStringLiteral("RKLICK"));
}

// A null list is allowed and leaves DataList existing but empty. Changed is raised even when the
// new entries equal the old ones, because nothing is compared.
void RQVCtrl_Data::DataSet(const QStringList *liste)
{
    HasKey = false;
    Mehrspaltig = false;
    if (!DataList)
        DataList = std::make_unique<TQVStringList>();
    else
        DataList->clear();
    // Only the string list part is assigned here, so the separators are set separately afterwards.
    if (liste)
        static_cast<QStringList &>(*DataList) = *liste;
    DataList->NameValueSeparator = QVData_KeyTrenner;
    DataList->LineBreak = QVData_Trenner;
    // The list's form is read from its head only; large lists are not scanned.
    const int n = std::min<int>(12, DataList->size());
    // Both flags are decided by the first 12 entries at most, one hit being enough for each. A key
    // separator that first appears in entry 13 leaves HasKey false, and GetEntry then compares
    // whole lines.
    for (int i = 0; i < n; ++i) {
        const QString &e = DataList->at(i);
        if (e.contains(QVData_SpaltenTrenner))
            Mehrspaltig = true;
        if (e.contains(QVData_KeyTrenner))
            HasKey = true;
    }
    Changed = true;
}

// Finds the first matching entry. The index tells the outcomes apart: 0 or higher is a hit, while
// -1 comes with an empty text for an empty entry and with a message in txt for an unknown one.
void RQVCtrl_Data::GetEntry(const QString &entry, int &index, QString &txt) const
{
    index = -1;
    txt.clear();
    if (entry.isEmpty())
        return;
    // Entries and keys compare without regard to case, as the list's names do.
    if (DataList) {
        for (int i = 0; i < DataList->size(); ++i) {
            const QString &line = DataList->at(i);
            if (HasKey) {
                const int sep = line.indexOf(QVData_KeyTrenner);
                // Lines without a separator are skipped in a list with keys. For a line made of
                // "A", the separator and "Apfel", the entry "a" matches the part left of sep = 1,
                // and txt becomes "Apfel".
                if (sep >= 0 && QStringView(line).left(sep).compare(entry, Qt::CaseInsensitive) == 0) {
                    index = i;
                    txt = line.mid(sep + 1);
                    return;
                }
            } else if (line.compare(entry, Qt::CaseInsensitive) == 0) {
                index = i;
                // The text comes back in the caller's spelling, which may differ in case from the
                // stored line.
                txt = entry;
                return;
            }
        }
    }
    txt = QStringLiteral("Unbekannter Eintrag '") + entry + QLatin1Char('\'');
}

// GetEntry copes with the missing list and reports each non-empty entry as unknown; the next
// DataSet creates a new list.
void RQVCtrl_Data::DataFree()
{
    DataList.reset();
}

// A carrier property whose setter only marks a real change.
#define QV_CARRIER_ACCESSORS(Class, Name, ParamType, ValueType, Field)                                       \
    void Class::Name##_Set(ParamType value)                                                                  \
    {                                                                                                        \
        setValue(Field, value);                                                                              \
    }                                                                                                        \
    ValueType Class::Name##_Get() const                                                                      \
    {                                                                                                        \
        return Field;                                                                                        \
    }

// ---------------------------------------------------------------------------

CQVCtrl_Base_Props::CQVCtrl_Base_Props(IQVCtrl_Base *base_ctrl)
{
    // The control is still being built and already waits for its first apply
    // pass, so the new carrier is marked without calling it.
    attach(base_ctrl);
    // With the mark already up, the setters stay silent towards the control until someone calls
    // Changed_Set(false).
    FChanged = true;
}

// The QPointer is null both for a control that is no QObject and for one that was deleted.
// m_ctrlIsObject keeps the two cases apart for BaseCtrl_Get.
void CQVCtrl_Base_Props::attach(IQVCtrl_Base *ctrl)
{
    FBaseCtrl = ctrl;
    QObject *obj = dynamic_cast<QObject *>(ctrl);
    m_ctrlObject = obj;
    m_ctrlIsObject = obj != nullptr;
}

void CQVCtrl_Base_Props::Changed_Set(bool value)
{
    // Only the step from clear to marked reaches the control, so ten setter calls in a row cause
    // one request. The request goes out before FChanged is set; clearing the mark tells nobody.
    if (value && !FChanged) {
        if (IQVCtrl_Base *ctrl = BaseCtrl_Get())
            ctrl->QV_NeedApplyChanges();
    }
    FChanged = value;
}

bool CQVCtrl_Base_Props::Changed_Get() const
{
    return FChanged;
}

// Can only raise the mark: an equal style name leaves a mark that the setters raised in place.
void CQVCtrl_Base_Props::CurrentStyle_Set(const QString &style)
{
    // Called inside an apply pass: mark without asking the control again.
    if (style != FCurrentStyle)
        FChanged = true;
    FCurrentStyle = style;
}

QString CQVCtrl_Base_Props::CurrentStyle_Get() const
{
    return FCurrentStyle;
}

void CQVCtrl_Base_Props::BaseCtrl_Set(IQVCtrl_Base *ctrl)
{
    if (ctrl == BaseCtrl_Get())
        return;
    attach(ctrl);
    // Clearing first forces a fresh step to marked. If the mark were still up from the old
    // control, Changed_Set(true) alone would not ask the new one for a pass.
    Changed_Set(false);
    Changed_Set(true);
}

// A control that is no QObject cannot be watched and is returned as stored, so it has to outlive
// the link or be detached with BaseCtrl_Set(nullptr).
IQVCtrl_Base *CQVCtrl_Base_Props::BaseCtrl_Get() const
{
    if (m_ctrlIsObject && !m_ctrlObject)
        return nullptr;
    return FBaseCtrl;
}

void CQVCtrl_Base_Props::Assign(const CQVCtrl_Base_Props *) {}

// ---------------------------------------------------------------------------

CQVCtrl_Frame_Props::CQVCtrl_Frame_Props(IQVCtrl_Base *base_ctrl) : CQVCtrl_Base_Props(base_ctrl)
{
    FRandAbstand = -1;
}

QV_CARRIER_ACCESSORS(CQVCtrl_Frame_Props, RandFarbe, const QString &, QString, FRandFarbe)

void CQVCtrl_Frame_Props::RandAbstand_Set(int value)
{
    // All negative values are stored as -1, so going from -1 to -7 is no change and raises no
    // mark.
    setValue(FRandAbstand, value < 0 ? -1 : value);
}
int CQVCtrl_Frame_Props::RandAbstand_Get() const
{
    return FRandAbstand;
}

void CQVCtrl_Frame_Props::FuellFarbe_Set(const QString &value)
{
    // Both spellings end up as "NONE", so readers need to test for one only. The comparison is
    // case-sensitive: "transp" is stored as it is.
    setValue(FFuellFarbe, value == QLatin1String("TRANSP") ? QStringLiteral("NONE") : value);
}
QString CQVCtrl_Frame_Props::FuellFarbe_Get() const
{
    return FFuellFarbe;
}

QV_CARRIER_ACCESSORS(CQVCtrl_Frame_Props, FuellFarbeVerlauf, const QString &, QString, FFuellFarbeVerlauf)

QV_CARRIER_ACCESSORS(CQVCtrl_Frame_Props, Transparenz, int, int, FTransparenz)

void CQVCtrl_Frame_Props::RandDicke_Set(const QString &value)
{
    setValue(FRandDicke, value);
}
void CQVCtrl_Frame_Props::RandSichtbar_Set(const QString &value)
{
    setValue(FRandSichtbar, value);
}

float CQVCtrl_Frame_Props::RandDicke_Zahl() const
{
    if (FRandDicke.isEmpty())
        return 1;
    // A result of 1e39 exceeds the largest float, about 3.4e38, and gives 1. Negative finite
    // numbers pass through, so -2 stays -2.
    const double d = QU_StrToFloat(FRandDicke, true, 1);
    // A number that no float holds is as unreadable as one that is no number.
    return std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max()) ? float(d) : 1.0f;
}

// Thickness, visibility and transparency keep their values. The virtual setters are used so that
// an override reacts too: the Klappbox frame takes the margins of its header and content back to
// 0.
void CQVCtrl_Frame_Props::Hide()
{
    RandFarbe_Set(QStringLiteral("NONE"));
    RandAbstand_Set(0);
    FuellFarbe_Set(QStringLiteral("NONE"));
    FuellFarbeVerlauf_Set(QStringLiteral("NONE"));
}

void CQVCtrl_Frame_Props::Assign(const CQVCtrl_Base_Props *source)
{
    // The cast gives null for a null source as well as for a carrier of another kind, so both copy
    // nothing.
    auto *src = dynamic_cast<const CQVCtrl_Frame_Props *>(source);
    if (!src)
        return;
    RandDicke_Set(src->RandDicke());
    RandFarbe_Set(src->RandFarbe_Get());
    RandAbstand_Set(src->RandAbstand_Get());
    RandSichtbar_Set(src->RandSichtbar());
    FuellFarbe_Set(src->FuellFarbe_Get());
    FuellFarbeVerlauf_Set(src->FuellFarbeVerlauf_Get());
    Transparenz_Set(src->Transparenz_Get());
}

// With assign_all false, an option that yields an empty value leaves its field alone; with true,
// it overwrites the field. RandSichtbar and Transparenz are not read from the string.
void CQVCtrl_Frame_Props::AssignPropString(const QString &props, bool assign_all)
{
    QString v = optionWert(props, QStringLiteral("RANDFARBE"));
    if (!v.isEmpty() || assign_all)
        RandFarbe_Set(v);
    v = optionWert(props, QStringLiteral("RANDDICKE"));
    if (!v.isEmpty() || assign_all)
        RandDicke_Set(v);
    v = optionWert(props, QStringLiteral("HINTERGRUNDFARBE"));
    if (!v.isEmpty() || assign_all)
        FuellFarbe_Set(v);
    v = optionWert(props, QStringLiteral("HINTERGRUNDVERLAUF"));
    if (!v.isEmpty() || assign_all)
        FuellFarbeVerlauf_Set(v);
    v = optionWert(props, QStringLiteral("RANDABSTAND"));
    if (!v.isEmpty() || assign_all) {
        // Server numbers: "." is the decimal point whatever the device's locale.
        const double d = QU_StrToFloat(v, true, 0);
        // Limiting comes before the conversion because a double outside the range of int has no
        // defined result there. 5e7 becomes 1000000, -3 becomes -1 and infinity becomes 0. In the
        // default rounding mode halves go to the even number, so 2.5 gives 2.
        const double r = std::isfinite(d) ? std::nearbyint(std::clamp(d, -1.0, 1.0e6)) : 0.0;
        RandAbstand_Set(int(r));
    }
}

// ---------------------------------------------------------------------------

void CQVCtrl_Tooltip_Props::Text_Set(const QString &value)
{
    FText = serverText(value);
}
QString CQVCtrl_Tooltip_Props::Text_Get() const
{
    return FText;
}
void CQVCtrl_Tooltip_Props::Hinweis_Set(const QString &value)
{
    FHinweis = serverText(value);
}
QString CQVCtrl_Tooltip_Props::Hinweis_Get() const
{
    return FHinweis;
}

void CQVCtrl_Tooltip_Props::Assign(const CQVCtrl_Tooltip_Props *source)
{
    if (!source)
        return;
    // Stored directly, since the setters of this class have already run the source's texts through
    // serverText.
    FText = source->Text_Get();
    FHinweis = source->Hinweis_Get();
}

// ---------------------------------------------------------------------------

QV_CARRIER_ACCESSORS(CQVCtrl_Bild_Props, Bild, const QString &, QString, FBild)
QV_CARRIER_ACCESSORS(CQVCtrl_Bild_Props, Transparent, bool, bool, FTransparent)

void CQVCtrl_Bild_Props::Assign(const CQVCtrl_Base_Props *source)
{
    auto *src = dynamic_cast<const CQVCtrl_Bild_Props *>(source);
    if (!src)
        return;
    Bild_Set(src->Bild_Get());
    Transparent_Set(src->Transparent_Get());
}

QV_CARRIER_ACCESSORS(CQVCtrl_BildAligned_Props, Ausrichtung, const QString &, QString, FAusrichtung)

void CQVCtrl_BildAligned_Props::Assign(const CQVCtrl_Base_Props *source)
{
    // A plain CQVCtrl_Bild_Props is accepted as source too: it hands over image and transparency
    // and leaves FAusrichtung alone.
    CQVCtrl_Bild_Props::Assign(source);
    if (auto *src = dynamic_cast<const CQVCtrl_BildAligned_Props *>(source))
        FAusrichtung = src->Ausrichtung_Get();
}

// ---------------------------------------------------------------------------

CQVCtrl_Text_Props::CQVCtrl_Text_Props(IQVCtrl_Base *base_ctrl) : CQVCtrl_Base_Props(base_ctrl)
{
    // The default is read once per carrier, so a later change of it does not reach carriers that
    // already exist.
    RK_Export = QVCtrl_RKExportDefault();
}

void CQVCtrl_Text_Props::Text_Set(const QString &value)
{
    // The cleaned text is what gets compared, so a raw text that differs only in what serverText
    // removes raises no mark.
    setValue(FText, serverText(value));
}
QString CQVCtrl_Text_Props::Text_Get() const
{
    return FText;
}
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, Schriftart, const QString &, QString, FSchriftart)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, Groesse, const QString &, QString, FGroesse)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, Farbe, const QString &, QString, FFarbe)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, Fett, bool, bool, FFett)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, Kursiv, bool, bool, FKursiv)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, Unterstrichen, bool, bool, FUnterstrichen)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, Ausrichtung, const QString &, QString, FAusrichtung)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, VertAusrichtung, const QString &, QString, FVertAusrichtung)
QV_CARRIER_ACCESSORS(CQVCtrl_Text_Props, ZeilenBegrenzung, int, int, FZeilenBegrenzung)

void CQVCtrl_Text_Props::SchnellFormat(const QString &format)
{
    // Tested in this order, so R wins over C over L and T over M over H.
    for (const char *letter : {"L", "C", "R"})
        if (format.contains(QLatin1String(letter)))
            Ausrichtung_Set(QLatin1String(letter));
    // Without one of these letters the vertical alignment stays as it was. Letters may stand
    // anywhere in the format but must be upper case.
    for (const char *letter : {"H", "M", "T"})
        if (format.contains(QLatin1String(letter)))
            VertAusrichtung_Set(QLatin1String(letter));
    // The three flags are only switched on here, never off. "RK" followed by "CB" ends with
    // alignment C, bold and italic.
    if (format.contains(QLatin1Char('B')))
        Fett_Set(true);
    if (format.contains(QLatin1Char('K')))
        Kursiv_Set(true);
    if (format.contains(QLatin1Char('U')))
        Unterstrichen_Set(true);
}

void CQVCtrl_Text_Props::Assign(const CQVCtrl_Base_Props *source)
{
    auto *src = dynamic_cast<const CQVCtrl_Text_Props *>(source);
    if (!src)
        return;
    Text_Set(src->Text_Get());
    Schriftart_Set(src->Schriftart_Get());
    Groesse_Set(src->Groesse_Get());
    Farbe_Set(src->Farbe_Get());
    Fett_Set(src->Fett_Get());
    Kursiv_Set(src->Kursiv_Get());
    Unterstrichen_Set(src->Unterstrichen_Get());
    Ausrichtung_Set(src->Ausrichtung_Get());
    VertAusrichtung_Set(src->VertAusrichtung_Get());
    // RK_Export is left out, so the target keeps its own setting.
    ZeilenBegrenzung_Set(src->ZeilenBegrenzung_Get());
}
