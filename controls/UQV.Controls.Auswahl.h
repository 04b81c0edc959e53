#pragma once

#include "UQV.Controls.Base.h"
#include "UQV.Controls.Button.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QTimer;
class CQVAuswahl;

// Keys with a meaning of their own; none is ever stored as value or reported
// as a choice.
inline const QString QVAuswahl_NoValue = QStringLiteral("*AC_NO_VALUE*");
inline const QString QVAuswahl_Header = QStringLiteral("*AC_HEADER*");
inline const QString QVAuswahl_NoResults = QStringLiteral("*AC_NO_RESULTS*");
inline const QString QVAuswahl_DoExit = QStringLiteral("*DOEXIT*");
// Answers of the popup that change nothing.
inline const QString QVAuswahl_Cancel = QStringLiteral("CANCEL");
inline const QString QVAuswahl_Release = QStringLiteral("!RELEASE!");

enum class TQVAuswahl_AnzeigeArt : quint8 { Query = 0, Liste = 1, Automatic = 2 };

struct RQVAuswahl {
    TQVAuswahl_AnzeigeArt AnzeigeArt = TQVAuswahl_AnzeigeArt::Query;
    QString QueryBild;
    QString QueryText;
    bool TextMitKey = false;
    bool MehrfachAuswahl = false;
    bool VariInput = false;
    bool AutoReset = false;
    bool MaxHoehe = false;
    bool DefaultInAuswahl = false;
};

// One entry line read: key, header mark, badge count (0 none, 10 stands for
// more than nine), image name and the text with its further columns as lines.
struct RQVAuswahl_Eintrag {
    QString Key;
    bool Header = false;
    int Badge = 0;
    QString Bild;
    QString Text;
};
RQVAuswahl_Eintrag QVAuswahl_EintragLesen(const QString &eintrag);

// ---------------------------------------------------------------------------
// The rows of a list: every entry once, the visible ones in a filtered index.

class CQVAuswahl_Model : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, HeaderRole, BadgeRole, BildRole };

    struct Row {
        RQVAuswahl_Eintrag Eintrag;
        QString Lower; // the text in the locale's lower case, for the filter
        float Hoehe = -1;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void Leeren();
    void Anhaengen(const std::vector<RQVAuswahl_Eintrag> &eintraege);
    // Rewrites row i of all rows; an index past the end appends.
    void Setzen(int i, const RQVAuswahl_Eintrag &eintrag);
    int AlleZeilen() const { return int(m_rows.size()); }
    const Row &Zeile(int visible) const { return m_rows[size_t(m_visible[size_t(visible)])]; }
    Row &ZeileAlle(int i) { return m_rows[size_t(i)]; }
    int SichtbarAus(int alle) const;
    int AlleAus(int visible) const;

    // Keeps the rows the predicate accepts (with their lower-case text); none shows all.
    void Filtern(const std::function<bool(const QString &lower)> &accept);
    bool Gefiltert() const { return m_filtered; }

    // Heights belong to one text width; another width measures anew.
    void HoehenBreite_Set(float breite);
    float HoehenBreite() const { return m_hoehenBreite; }

    // The row's picture: its image with its badge drawn in; none without either.
    QImage Bild(const RQVAuswahl_Eintrag &eintrag) const;

private:
    std::vector<Row> m_rows;
    std::vector<int> m_visible;
    bool m_filtered = false;
    std::function<bool(const QString &lower)> m_accept;
    float m_hoehenBreite = -1;
    mutable QHash<QString, QImage> m_bilder;
};

class TListView_Wrapper;

// Paints a row as plain text (header rows bold and centred), its image or
// badge left of it; measuring and painting share one layout.
class CQVAuswahl_Delegate : public QStyledItemDelegate {
public:
    explicit CQVAuswahl_Delegate(TListView_Wrapper *list);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TListView_Wrapper *m_list;
};

class TListView_Wrapper : public QListView {
    Q_OBJECT

public:
    static constexpr int BildBreite = 24;
    static constexpr int BildAbstand = 4;

    explicit TListView_Wrapper(QWidget *AOwner);
    ~TListView_Wrapper() override;

    CQVAuswahl_Model *Model() const { return m_model; }
    // Left and right spaces of the row text; with the scroll bar reserved on demand.
    QMarginsF GetFinalItemSpaces(bool ForceIncludeScrollBar) const;
    SQVScrollBounds GetScrollBounds();
    void LV_EintragMarkieren(int item);
    void LV_EintragSetzen(const QString &eintrag, int item_idx);
    void LV_ResetFilter();
    bool LV_IstHeader(int index) const;
    void LV_EintragZeigen(bool force);
    void LV_OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void LV_OnKeyUp(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void LV_OnChange();
    void LV_OnItemClick();
    void LV_OnApplyStyleLookup();

    int ItemIndex() const;
    void ItemIndex_Set(int index);
    int Anzahl() const;
    // The text width of a row in a list of this width.
    float TextBreite(float list_breite, const CQVAuswahl_Model::Row &row) const;
    // The height of one row (text + 8, whole units) in a list of this width;
    // measuring and painting use it, and the model keeps it per width.
    float ZeilenHoehe(CQVAuswahl_Model::Row &row, float list_breite) const;
    QFont ZeilenFont(bool header) const;
    bool MitBild = false;
    void Filter_Set(const QString &text);
    QString Filter() const { return m_filterText; }

    bool FIgnoreNextItemChange = false;
    PQVCtrl_OnValueChanged FOnItemSelected;
    int FEintragMarkiert = -1;
    QLineEdit *SearchBox = nullptr;
    bool SearchVisible = true;
    // The filter predicate: filter text, row text (lower case), accept.
    std::function<void(const QString &filter, const QString &text, bool &accept)> OnFilter;
    bool AlternatingColors = true;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    // Typing never moves the marking: only Return, Space and a click choose.
    void keyboardSearch(const QString &) override {}

private:
    CQVAuswahl_Model *m_model;
    QString m_filterText;
    // The last press left the current row as it was: its click is the only
    // report of the choice.
    bool m_pressOhneWechsel = false;
    // The view is taking the focus: the row it makes current is marked, not chosen.
    bool m_fokusKommt = false;
    // The left button is down on the view; the row it made current is chosen when it comes up.
    bool m_druck = false;
    std::optional<QString> m_wahlBeimLoslassen;
    void wahlMelden(const QString &key);
};

// ---------------------------------------------------------------------------
// The popup behind the query button: a selection box of its own, in its own
// window. The shell may bring its own box; the built-in one serves otherwise.

class IQVAuswahlPopup {
public:
    virtual ~IQVAuswahlPopup() = default;
    // Attaches the box below (or above) ctrl instead of centring it.
    virtual void SetSnapToCtrl(QWidget *ctrl) = 0;
    // Shows the box; answered runs once on the main thread with its answer.
    virtual void WarteAufBoxAntwort_Async(std::function<void(const QString &antwort)> answered) = 0;
    // Removes the box from view; it stays for the next opening.
    virtual void DeleteBox() = 0;
    // Ends the wait with this answer (once; later answers are ignored).
    virtual void SetBoxAntwort(const QString &antwort) = 0;
    // The box's own selection list; none before it was first shown.
    virtual CQVAuswahl *AuswahlListe() = 0;
    // Lays the box out anew, also larger than before.
    virtual void ForceResize() = 0;
};

using TQVAuswahlPopupFactory = std::function<std::unique_ptr<IQVAuswahlPopup>(
    CQVAuswahl *owner, const QString &titel, const QString &daten, const QString &eintrag, const QString &suche,
    const QString &spezial)>;
// An empty factory restores the built-in box.
void QVAuswahl_PopupFactory_Set(TQVAuswahlPopupFactory factory);

// The built-in box: title, list with search and a cancel button in a window
// that keeps the input from the window behind it.
class CQVAuswahlPopup : public QWidget, public IQVAuswahlPopup {
    Q_OBJECT

public:
    CQVAuswahlPopup(const QString &titel, const QString &daten, const QString &eintrag, const QString &suche,
                    const QString &spezial);
    ~CQVAuswahlPopup() override;

    void SetSnapToCtrl(QWidget *ctrl) override;
    void WarteAufBoxAntwort_Async(std::function<void(const QString &antwort)> answered) override;
    void DeleteBox() override;
    void SetBoxAntwort(const QString &antwort) override;
    CQVAuswahl *AuswahlListe() override { return m_liste; }
    void ForceResize() override;

    QString Titel() const { return m_titel; }
    CQVButton *AbbruchButton() const { return m_abbruch; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void erstellen();
    void layoutBox();

    QString m_titel;
    QString m_daten;
    QString m_eintrag;
    QString m_suche;
    QString m_abbruchText;
    QPointer<QWidget> m_snap;
    QPointer<CQVAuswahl> m_auswSnap;
    bool m_sucheImmerSichtbar = true;
    QWidget *m_titelLabel = nullptr;
    CQVAuswahl *m_liste = nullptr;
    CQVButton *m_abbruch = nullptr;
    float m_lastH = 0;
    bool m_wartet = false;
    std::function<void(const QString &)> m_answered;
};

// ---------------------------------------------------------------------------

class CQVAuswahl : public CQVCtrl_Base, public IQVCtrl_Data, public IQVCtrl_Value, public IQVCtrl_ScrollBounds {
    Q_OBJECT

public:
    explicit CQVAuswahl(QWidget *AOwner = nullptr);
    ~CQVAuswahl() override;

    // --- IQVCtrl_Data / IQVCtrl_Value / IQVCtrl_ScrollBounds ----------------------
    void QV_DataApplyChanges() override;
    void QV_Data_Set(const QString &data) override;
    QString QV_Data_Get() override;
    void QV_Data_Update(const QString &Updata) override;
    void QV_ValueApplyChanges() override;
    void QV_Value_Set(const QString &value) override;
    QString QV_Value_Get() override { return FQVValue.Value; }
    SQVScrollBounds GetScrollBounds() override;

    void QV_Data_Set_Liste(const QStringList &ausw_daten);
    void ResetFilter();
    void QV_QueryData_Set(const QString &data);
    void QV_AnzeigeArt_Set(const QString &art);
    bool QV_AutoReset_Get() const { return FQVAuswahl.AutoReset; }
    void QV_AutoReset_Set(bool flag) { FQVAuswahl.AutoReset = flag; }
    void QV_OnSearchChanged_Set(PQVCtrl_OnValueChanged event);
    bool QV_SearchChanged_Assigned() const { return bool(FQV_OnSearchChanged); }
    // Raises the search-changed event now (a box forwards its own search).
    void QV_SearchChanged_Melden(const QString &text);
    QString QV_SuchText_Get() const;
    void QV_SuchText_Set(const QString &text);
    void SucheSichtbar_Set(bool flag);
    bool SucheSichtbar_Get() const;

    // --- overridden operations of the base, in slot order ------------------------
    void QV_OnGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled) override;
    void QV_OnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void QV_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void QV_DoExit(QObject *Sender) override;
    void QV_PreResize() override;
    float QV_DoResize() override;
    void QV_DoFocus() override;
    void QV_ApplyChanges() override;
    QObject *QV_Focussed_Child() override;

    // The click of the query button: opens the popup and waits for its answer.
    void QueryButtonClick();
    // A row's key, the popup's answer or "*DOEXIT*".
    void Liste_OnItemSelected(QObject *Sender, const QString &text);

    // --- parts, for the owner and for tests ---------------------------------------
    QWidget *FAnzeigeCtrl = nullptr;
    CQVButton *FQueryButton = nullptr;
    TListView_Wrapper *FListView = nullptr;
    QLineEdit *FSuchEingabe = nullptr;
    IQVAuswahlPopup *QueryAuswahl() const { return FQueryAuswahl.get(); }
    const QTimer *SucheTimer() const { return FTaskSearchChanged; }

    RQVCtrl_Value FQVValue;
    RQVCtrl_Data FQVData;
    RQVAuswahl FQVAuswahl;
    bool FSearchFirstFokus = true;
    bool FSnap_AuswahlPopUp = false;
    bool FAuswInBox = false;
    bool SucheImmerSichtbar = false;
    bool FListeMitBild = false;
    PQVCtrl_OnValueChanged FQV_OnValueChanged;
    QString FSearchValue;
    QString FSearchEintrag;
    QString FSearchOrigData;

    // Wait of the server search before it asks, and after a key release.
    static constexpr int SucheWarteMs = 1000;
    static constexpr int SucheWarteKurzMs = 400;

private:
    void ListeErstellen();
    void ListeFuellen();
    void ListeStyleSetzen();
    float ListeHoeheBerechnen();
    void CheckAnzeigeCtrl();
    void Suche_OnChangeTracking();
    void Suche_OnKeyDown(int &Key, QChar &KeyChar);
    void Suche_OnKeyUp(int &Key, QChar &KeyChar);
    void Liste_OnFilter(const QString &filter, const QString &text, bool &accept);
    void Popup_OnAntwort(const QString &antwort);
    void PopupFreigeben();
    bool ListeSichtbar() const;

    std::unique_ptr<IQVAuswahlPopup> FQueryAuswahl;
    bool FPopupWartet = false;
    bool FPopupFreigeben = false;
    PQVCtrl_OnValueChanged FQV_OnSearchChanged;
    QString FFilterText;
    QStringList FFilterWoerter;
    QTimer *FTaskSearchChanged = nullptr;
};
