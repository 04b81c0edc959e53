/*
 * Declares the vocabulary that controls share: byte-sized state sets, interfaces found by
 * dynamic_cast, plain records for a control's state, and the property carriers. A carrier's setter
 * stores a value and, if the carrier was unmarked, calls QV_NeedApplyChanges on its control, which
 * reads the values later in its apply pass. Carriers point to their control without owning it and
 * notice when a QObject behind that pointer is deleted. The records hold the working state of
 * resizing, focus, values, list data and zoom, which the control's own code reads and updates.
 */
#pragma once

#include "UQV.Main.FunktionDef.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class CQVCtrl_Frame_Props;
class CQVCtrl_Tooltip_Props;
class CQVCtrl_Bild_Props;
class CQVCtrl_BildAligned_Props;
class CQVCtrl_Text_Props;

// ---------------------------------------------------------------------------
// Sets stored in one byte: bit n stands for enum member n.

template <typename E> class TQVByteSet {
public:
    constexpr TQVByteSet() = default;
    // Duplicates in the list do no harm, as each member only sets its own bit.
    constexpr TQVByteSet(std::initializer_list<E> members)
    {
        for (E m : members)
            m_bits |= bit(m);
    }
    constexpr bool Has(E m) const { return (m_bits & bit(m)) != 0; }
    constexpr TQVByteSet &operator+=(E m)
    {
        m_bits |= bit(m);
        return *this;
    }
    constexpr TQVByteSet &operator-=(E m)
    {
        // The complement is computed as an int and cut back to a byte. Taking tqvbs_needResize
        // (bit value 8) out of 9 gives 9 & 0xF7 = 1, which leaves tqvbs_NeedApplyChanges.
        m_bits &= quint8(~bit(m));
        return *this;
    }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr quint8 Bits() const { return m_bits; }
    friend constexpr bool operator==(TQVByteSet a, TQVByteSet b) { return a.m_bits == b.m_bits; }

private:
    // Only members 0 to 7 fit. Member 4 gives 16, but member 8 would give 256, which the cast to a
    // byte turns into 0, so the member would be lost without any error.
    static constexpr quint8 bit(E m) { return quint8(1u << unsigned(m)); }
    quint8 m_bits = 0;
};

// The order fixes the bit of each state: tqvbs_NeedApplyChanges is 1 and tqvbs_hovered is 64.
// Seven of the eight bits are taken, so there is room for one more state before the set needs a
// wider type.
enum TQVBaseState : quint8 {
    tqvbs_NeedApplyChanges,
    tqvbs_ApplyChanges,
    tqvbs_ApplyChangesAgain,
    tqvbs_needResize,
    tqvbs_Resizing,
    tqvbs_focussed,
    tqvbs_hovered
};
using SQVBaseStates = TQVByteSet<TQVBaseState>;

// Bit values are 1, 2, 4 and 8 in this order; opposite edges can be set together when the whole
// area fits into the view.
enum TQVScrollBound : quint8 { tqvsb_top, tqvsb_left, tqvsb_bottom, tqvsb_right };
using SQVScrollBounds = TQVByteSet<TQVScrollBound>;
// The edges that a view of the given size at pos touches in a scrolled area
// that ends at end (a fraction of a pixel short counts as there).
SQVScrollBounds QVScrollBounds_Von(const QPointF &pos, const QSizeF &view, const QSizeF &end);

enum TQVZoomBound : quint8 { tqvzb_min, tqvzb_max };
using SQVZoomBounds = TQVByteSet<TQVZoomBound>;

// List separators of the list data: an entry ends with QVData_Trenner, a key is
// followed by QVData_KeyTrenner; QVData_SpaltenTrenner separates columns.
inline constexpr QChar QVData_Trenner = QChar(0x009B);
// The first one in an entry ends the key; further ones stay part of the value, as GetEntry cuts at
// the first position.
inline constexpr QChar QVData_KeyTrenner = QChar(0x009C);
// One occurrence within the first 12 entries is enough for RQVCtrl_Data::DataSet to treat the list
// as having several columns.
inline constexpr QChar QVData_SpaltenTrenner = QChar(0x008B);

// ---------------------------------------------------------------------------
// Interfaces. "Supports" is a dynamic_cast: QVCtrl_Supports<IQVCtrl_Text>(obj).

class IQVCtrl_Base {
public:
    // The virtual destructor also makes the class polymorphic, which the cast from the interface
    // to QObject in the carriers relies on.
    virtual ~IQVCtrl_Base() = default;
    virtual void QV_AddChild(QObject *child) = 0;
    // Takes the space on offer and returns a height. A container can add up the results of its
    // children, as the Klappbox does with header and content.
    virtual float QV_Resize(float breite, float hoehe) = 0;
    // A carrier calls this while the new value is not stored yet, so an implementation should only
    // note the request and read the carrier later.
    virtual void QV_NeedApplyChanges() = 0;
    virtual void QV_NeedResize() = 0;
    // The Klappbox passes false when it needs the new layout before it brings a child into view.
    virtual void QV_ResizeNow(bool delayed) = 0;
    virtual void QV_ApplyChanges() = 0;
    virtual void QV_SetStyleName(const QString &style) = 0;
};

class IQVCtrl_Focus {
public:
    virtual ~IQVCtrl_Focus() = default;
    virtual QObject *QV_Focussed_Child() = 0;
    virtual void QV_DoFocus() = 0;
    virtual void QV_Focus_Set() = 0;
    virtual void QV_Focus_Next(bool next) = 0;
};

class IQVCtrl_Frame {
public:
    virtual ~IQVCtrl_Frame() = default;
    virtual void QV_Frame_ApplyChanges() = 0;
    virtual int QV_Frame_Rand() = 0;
    virtual CQVCtrl_Frame_Props *QV_Frame_Get() = 0;
    virtual void QV_Frame_Set(const CQVCtrl_Frame_Props *value) = 0;
};

class IQVCtrl_Tooltip {
public:
    virtual ~IQVCtrl_Tooltip() = default;
    virtual void QV_Tooltip_Anzeigen() = 0;
    virtual CQVCtrl_Tooltip_Props *QV_Tooltip_Get() = 0;
    virtual void QV_Tooltip_Set(const CQVCtrl_Tooltip_Props *value) = 0;
};

class IQVCtrl_Value {
public:
    virtual ~IQVCtrl_Value() = default;
    virtual void QV_ValueApplyChanges() = 0;
    virtual void QV_Value_Set(const QString &value) = 0;
    virtual QString QV_Value_Get() = 0;
};

class IQVCtrl_Bild {
public:
    virtual ~IQVCtrl_Bild() = default;
    virtual void QV_Bild_ApplyChanges() = 0;
    virtual CQVCtrl_Bild_Props *QV_Bild_Get() = 0;
    virtual void QV_Bild_Set(const CQVCtrl_Bild_Props *value) = 0;
};

// Independent of IQVCtrl_Bild despite the equal method names: a control that implements only this
// one is not found by QVCtrl_Supports<IQVCtrl_Bild>.
class IQVCtrl_BildAligned {
public:
    virtual ~IQVCtrl_BildAligned() = default;
    virtual void QV_Bild_ApplyChanges() = 0;
    virtual CQVCtrl_BildAligned_Props *QV_Bild_Get() = 0;
    virtual void QV_Bild_Set(const CQVCtrl_BildAligned_Props *value) = 0;
};

class IQVCtrl_Text {
public:
    virtual ~IQVCtrl_Text() = default;
    virtual CQVCtrl_Text_Props *QV_Text_Get() = 0;
    virtual void QV_Text_Set(const CQVCtrl_Text_Props *value) = 0;
    virtual void QV_Text_ApplyChanges() = 0;
};

class IQVCtrl_Data {
public:
    virtual ~IQVCtrl_Data() = default;
    virtual void QV_DataApplyChanges() = 0;
    virtual void QV_Data_Set(const QString &data) = 0;
    virtual QString QV_Data_Get() = 0;
    virtual void QV_Data_Update(const QString &Updata) = 0;
};

class IQVCtrl_ScrollBounds {
public:
    virtual ~IQVCtrl_ScrollBounds() = default;
    virtual SQVScrollBounds GetScrollBounds() = 0;
};

// A control with this interface also answers a query for IQVCtrl_ScrollBounds, from which it
// inherits GetScrollBounds and the virtual destructor.
class IQVCtrl_Scroll : public IQVCtrl_ScrollBounds {
public:
    virtual void ScrollToStart() = 0;
    virtual void ScrollToTop() = 0;
    virtual float GetContentWidth() = 0;
};

class IQVCtrl_Zoom {
public:
    virtual ~IQVCtrl_Zoom() = default;
    virtual void SetZoomFaktor(float factor) = 0;
    virtual SQVZoomBounds GetZoomBounds() = 0;
};

// Gives null for a null object and for one without the interface, so the result needs a test
// before use. It points into the same object and passes on no ownership.
template <class I> I *QVCtrl_Supports(QObject *obj)
{
    return dynamic_cast<I *>(obj);
}

// ---------------------------------------------------------------------------
// Method types.

using PQVBaseProc = std::function<void()>;
using PQVCtrl_OnValueChanged = std::function<void(QObject *Sender, const QString &Value)>;
using TQVCtrl_SendOnChangeEvent = std::function<void(QWidget *oc_ctrl, const QString &oc_data)>;

// The send hook through which controls report changes to the server; the
// object manager fills it. A copy is handed out, so a call never races a reset.
void QVCtrl_SendOnChange_Set(TQVCtrl_SendOnChangeEvent hook);
// The copy may be empty, and calling an empty std::function throws std::bad_function_call, so test
// it first.
TQVCtrl_SendOnChangeEvent QVCtrl_SendOnChange();
bool QVCtrl_SendOnChange_Assigned();

// ---------------------------------------------------------------------------
// Records.

struct RQVCtrl_Base {
    bool ResizeNotSetUpdating = false;
    // Width and height on offer for the current layout. The Klappbox reads them in QV_DoResize and
    // treats a height of 0 as no height given.
    float ResizeBreite = 0;
    float ResizeHoehe = 0;
    float ResizeLastCalcBreite = 0;
    float ResizeLastCalcHoehe = 0;
    IQVTaskPtr ResizeDelayTask;
    // Both requests are pending from the start, so a new control gets its first apply pass and
    // layout without a setter call. That is why a carrier can be created already marked without
    // notifying it.
    SQVBaseStates State{tqvbs_NeedApplyChanges, tqvbs_needResize};
    QString StyleName = QStringLiteral("Basis");
    QString StyleZusatz;
    bool StyleAktiv = false;
    bool SendRKlickToServer = false;

    // Only the right-click option is read here; assign_all has no effect.
    void AssignPropString(const QString &props, bool assign_all);
};

struct RQVCtrl_Focus {
    bool NoInternFocusOnEnter = false;
    bool DoingInternFocus = false;
    // Resets itself to null when the child is deleted, so a stored focus target cannot dangle.
    QPointer<QObject> NextChildFocus;
    bool NeedExitDelay = false;
    IQVTaskPtr TaskExitFocus;
    bool FocusNextDisabled = false;
};

struct RQVCtrl_Value {
    bool Changed = false;
    QString Value;
};

struct RQVCtrl_Data {
    bool Changed = false;
    // Null before the first DataSet and after DataFree; in between it exists, even if empty.
    std::unique_ptr<TQVStringList> DataList;
    // Decides how GetEntry searches: with keys it compares the part before the separator, without
    // them the whole line.
    bool HasKey = false;
    bool Mehrspaltig = false;

    void DataSet(const QStringList *liste);
    void GetEntry(const QString &entry, int &index, QString &txt) const;
    void DataFree();
};

struct RQVCtrl_Zoom {
    bool Enabled = false;
    float Scale = 1;
    float LastDistance = 0;
    float MinScale = 0;
    float MaxScale = 0;
    bool ResetToMinScale = false;
};

// ---------------------------------------------------------------------------
// Property carriers. A carrier remembers that something changed and asks its
// control once for an apply pass; the control applies all marked carriers at
// its next paint.

class CQVCtrl_Base_Props {
public:
    // A null control is allowed: changes are then marked but reported to nobody, until
    // BaseCtrl_Set links one.
    explicit CQVCtrl_Base_Props(IQVCtrl_Base *base_ctrl);
    virtual ~CQVCtrl_Base_Props() = default;
    // A copy would take over the control link and the mark along with the values; Assign transfers
    // values only.
    CQVCtrl_Base_Props(const CQVCtrl_Base_Props &) = delete;
    CQVCtrl_Base_Props &operator=(const CQVCtrl_Base_Props &) = delete;

    // True asks the control for a pass if the mark was clear; false clears it, after which the
    // next real change is reported again.
    virtual void Changed_Set(bool value);
    virtual bool Changed_Get() const;
    virtual void CurrentStyle_Set(const QString &style);
    virtual QString CurrentStyle_Get() const;

    // Linking another control marks the carrier anew and asks that control for a pass; passing the
    // current one does nothing.
    void BaseCtrl_Set(IQVCtrl_Base *ctrl);
    // The attached control, or none once a widget behind it is gone.
    IQVCtrl_Base *BaseCtrl_Get() const;

    // Copies the values of a carrier of the same kind through the setters;
    // any other source copies nothing.
    virtual void Assign(const CQVCtrl_Base_Props *source);

protected:
    // Stores the value after raising the mark, so the control is notified while the field still
    // holds the old content. Setting 5 over 5 on an unmarked carrier does nothing visible; setting
    // 6 marks it, calls the control once and then stores 6.
    template <typename T> void setValue(T &field, const T &value)
    {
        // With the mark up the comparison is skipped, and Changed_Set(true) does nothing further
        // in this class. An override of Changed_Set still sees each such call.
        if (FChanged || !(field == value))
            Changed_Set(true);
        field = value;
    }

    bool FChanged = false;
    QString FCurrentStyle;

private:
    // Sets the three link fields below together; writing one of them alone would break the check
    // in BaseCtrl_Get.
    void attach(IQVCtrl_Base *ctrl);

    // Not owned. Read it through BaseCtrl_Get, because the raw pointer keeps its old address after
    // the control is deleted.
    IQVCtrl_Base *FBaseCtrl = nullptr;
    // Set when the control is a QObject, so that a carrier that outlives it
    // (re-linked to a grid cell) never calls a deleted control.
    QPointer<QObject> m_ctrlObject;
    bool m_ctrlIsObject = false;
};

class CQVCtrl_Frame_Props : public CQVCtrl_Base_Props {
public:
    explicit CQVCtrl_Frame_Props(IQVCtrl_Base *base_ctrl);

    // Hide, Assign and AssignPropString go through these setters, so an override in a derived
    // frame sees their values too.
    virtual void RandFarbe_Set(const QString &value);
    virtual QString RandFarbe_Get() const;
    virtual void RandAbstand_Set(int value);
    virtual int RandAbstand_Get() const;
    virtual void FuellFarbe_Set(const QString &value);
    virtual QString FuellFarbe_Get() const;
    virtual void FuellFarbeVerlauf_Set(const QString &value);
    virtual QString FuellFarbeVerlauf_Get() const;
    virtual void Transparenz_Set(int value);
    virtual int Transparenz_Get() const;

    void RandDicke_Set(const QString &value);
    QString RandDicke() const { return FRandDicke; }
    void RandSichtbar_Set(const QString &value);
    QString RandSichtbar() const { return FRandSichtbar; }

    // The border thickness as a number: server numbers use "." as decimal point;
    // empty or unreadable gives 1.
    float RandDicke_Zahl() const;

    void Hide();
    void Assign(const CQVCtrl_Base_Props *source) override;
    void AssignPropString(const QString &props, bool assign_all);

private:
    // Kept as the text that was set; RandDicke_Zahl converts it on each read, so an unreadable
    // value survives here unchanged.
    QString FRandDicke;
    QString FRandFarbe;
    // Never below -1, because the setter turns each negative input into -1.
    int FRandAbstand = -1;
    QString FRandSichtbar;
    QString FFuellFarbe;
    QString FFuellFarbeVerlauf;
    int FTransparenz = 0;
};

// Tooltip texts: no change mark (a tooltip is shown with the values of the moment).
class CQVCtrl_Tooltip_Props {
public:
    CQVCtrl_Tooltip_Props() = default;
    virtual ~CQVCtrl_Tooltip_Props() = default;
    CQVCtrl_Tooltip_Props(const CQVCtrl_Tooltip_Props &) = delete;
    CQVCtrl_Tooltip_Props &operator=(const CQVCtrl_Tooltip_Props &) = delete;

    // Both setters clean the text before storing it, so the getters return the cleaned form and
    // not the exact input.
    virtual void Text_Set(const QString &value);
    virtual QString Text_Get() const;
    virtual void Hinweis_Set(const QString &value);
    virtual QString Hinweis_Get() const;
    virtual void Assign(const CQVCtrl_Tooltip_Props *source);

private:
    QString FText;
    QString FHinweis;
};

class CQVCtrl_Bild_Props : public CQVCtrl_Base_Props {
public:
    explicit CQVCtrl_Bild_Props(IQVCtrl_Base *base_ctrl) : CQVCtrl_Base_Props(base_ctrl) {}

    virtual void Bild_Set(const QString &value);
    virtual QString Bild_Get() const;
    virtual void Transparent_Set(bool value);
    virtual bool Transparent_Get() const;
    void Assign(const CQVCtrl_Base_Props *source) override;

private:
    QString FBild;
    bool FTransparent = false;
};

class CQVCtrl_BildAligned_Props : public CQVCtrl_Bild_Props {
public:
    explicit CQVCtrl_BildAligned_Props(IQVCtrl_Base *base_ctrl) : CQVCtrl_Bild_Props(base_ctrl) {}

    virtual void Ausrichtung_Set(const QString &value);
    virtual QString Ausrichtung_Get() const;
    // Also takes a source without alignment, in which case only the values of the base class are
    // copied.
    void Assign(const CQVCtrl_Base_Props *source) override;

private:
    QString FAusrichtung;
};

class CQVCtrl_Text_Props : public CQVCtrl_Base_Props {
public:
    explicit CQVCtrl_Text_Props(IQVCtrl_Base *base_ctrl);

    virtual void Text_Set(const QString &value);
    virtual QString Text_Get() const;
    virtual void Schriftart_Set(const QString &value);
    virtual QString Schriftart_Get() const;
    virtual void Groesse_Set(const QString &value);
    virtual QString Groesse_Get() const;
    virtual void Farbe_Set(const QString &value);
    virtual QString Farbe_Get() const;
    virtual void Fett_Set(bool value);
    virtual bool Fett_Get() const;
    virtual void Kursiv_Set(bool value);
    virtual bool Kursiv_Get() const;
    virtual void Unterstrichen_Set(bool value);
    virtual bool Unterstrichen_Get() const;
    virtual void Ausrichtung_Set(const QString &value);
    virtual QString Ausrichtung_Get() const;
    virtual void VertAusrichtung_Set(const QString &value);
    virtual QString VertAusrichtung_Get() const;
    virtual void ZeilenBegrenzung_Set(int value);
    virtual int ZeilenBegrenzung_Get() const;

    // Applies a string of single letters on top of the current format: L, C, R and H, M, T choose
    // the alignments, B, K and U switch on bold, italic and underline. What has no letter stays as
    // it is.
    void SchnellFormat(const QString &format);
    void Assign(const CQVCtrl_Base_Props *source) override;

    // A plain field: writing it raises no mark, and Assign does not copy it. The constructor
    // replaces this false with the result of QVCtrl_RKExportDefault().
    bool RK_Export = false;

private:
    QString FText;
    QString FSchriftart;
    QString FGroesse;
    QString FFarbe;
    bool FFett = false;
    bool FKursiv = false;
    bool FUnterstrichen = false;
    QString FAusrichtung;
    QString FVertAusrichtung;
    int FZeilenBegrenzung = 0;
};
