/*
 * Implements a selection control that shows its entries either in place as a filterable list or
 * behind a button that opens a popup box, which holds a second control of the same class in list
 * mode. Entry lines are parsed into model rows, the model keeps an ascending index of the rows
 * that pass the filter, and the delegate draws them with the same widths the list used to measure
 * them. Setters only store data and set Changed flags; QV_ApplyChanges then settles the display,
 * the data and the value, in that order. Choices from the list, answers from the popup and the
 * loss of focus all end in Liste_OnItemSelected. Typed searches filter the rows locally unless a
 * search handler is set, in which case a timer passes the text on after a pause.
 */
#include "UQV.Controls.Auswahl.h"

#include "UQV.Controls.Styles.h"
#include "UQV.Controls.Vars.h"
#include "UQV.Debug.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.Compression.h"
#include "UQV.Utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Start value of FFilterText, chosen to differ from any real input, so that the first comparison
// in Liste_OnFilter fails and the filter words get split.
const QString KEINER_SUCHT = QStringLiteral("*HIERNACH_SUCHT_BESTIMMT_KEINER*");
const QString QUERY_BILD = QStringLiteral("IP_32_LIST");

// Height added to each row's text, half above and half below. ZeilenHoehe adds the whole amount
// and paint takes half off at each end, so both must use this one constant or texts get cut.
constexpr float ZEILE_ZUSATZ = 8;
constexpr float ITEM_RAND = 6;

bool isOneOf(int key, std::initializer_list<int> keys)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Key and character are references that go on to the base class after the handlers here, so
// zeroing both is how a handler keeps a key to itself.
void clearKey(int &key, QChar &ch)
{
    key = 0;
    ch = QChar();
}

QString queryText()
{
    return QVSprache_Text(QStringLiteral("AUSWAHL_QUERY"));
}

QColor styleFarbe(CQVCtrl_Base *ctrl, const QString &property, const QString &def)
{
    return QU_TextToColor(ctrl ? ctrl->QV_StyleWert(property, def, false) : def, false);
}

// The static lives inside the function so that it is constructed on first use, whatever the order
// in which other globals are initialised. Until a factory is set it is empty, and QueryButtonClick
// builds a CQVAuswahlPopup itself.
TQVAuswahlPopupFactory &popupFactory()
{
    static TQVAuswahlPopupFactory f;
    return f;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry lines.

RQVAuswahl_Eintrag QVAuswahl_EintragLesen(const QString &eintrag)
{
    // The line is taken apart from the outside in: key, header marker, further columns, then
    // picture and badge markup. With key "7", first column "Rot" and second column "hell", where
    // the first holds no markup, the result is Key "7" and a Text of two lines, "Rot" and "hell".
    RQVAuswahl_Eintrag e;
    QString line = eintrag;
    bool hasKey = false;
    if (const qsizetype sep = line.indexOf(QVData_KeyTrenner); sep >= 0) {
        e.Key = line.left(sep);
        line.remove(0, sep + 1);
        hasKey = true;
    }
    // The marker stands in front of the text; one inside a text is text.
    if (line.startsWith(QVAuswahl_Header)) {
        e.Header = true;
        // Replaces a key read above, so that headers share one key. LV_IstHeader recognises them
        // by it, and Liste_OnItemSelected refuses it as a choice.
        e.Key = QVAuswahl_Header;
        line.remove(0, QVAuswahl_Header.size());
    } else if (!hasKey) {
        // A line without a key separator is its own key, taken from the untouched input, so markup
        // and column separators are part of what a choice reports.
        e.Key = eintrag;
    }
    QString detail;
    // The further columns come off before the markup is parsed, so only the first column can carry
    // a picture or badge. They return below as extra lines of the text.
    if (const qsizetype col = line.indexOf(QVData_SpaltenTrenner); col >= 0) {
        detail = line.mid(col + 1);
        line.truncate(col);
    }
    const RQVWertMarkup m = QVButton_WertZerlegen(line);
    e.Bild = m.Bild;
    e.Badge = m.HatBadge ? std::min(m.Badge, 10) : 0; // more than nine shows as "9+"
    line = m.Text;
    detail.replace(QVData_SpaltenTrenner, QLatin1Char('\n'));
    if (!detail.isEmpty())
        line += QLatin1Char('\n') + detail;
    e.Text = QU_RemoveTrailingLineBreaks(line);
    return e;
}

// ---------------------------------------------------------------------------
// Model.

int CQVAuswahl_Model::rowCount(const QModelIndex &parent) const
{
    // Counts the visible rows only. A row number from the view must go through AlleAus before it
    // may address the full row list.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant CQVAuswahl_Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RQVAuswahl_Eintrag &e = Zeile(index.row()).Eintrag;
    switch (role) {
    case Qt::DisplayRole:
        return e.Text;
    case KeyRole:
        return e.Key;
    case HeaderRole:
        return e.Header;
    case BadgeRole:
        return e.Badge;
    case BildRole:
        return e.Bild;
    default:
        return {};
    }
}

void CQVAuswahl_Model::Leeren()
{
    // The filter goes together with the rows, so whatever Anhaengen adds next is visible until
    // Filtern runs again. The picture cache is dropped too, and pictures are loaded afresh for the
    // new data.
    beginResetModel();
    m_rows.clear();
    m_visible.clear();
    m_filtered = false;
    m_accept = nullptr;
    m_bilder.clear();
    endResetModel();
}

namespace {

CQVAuswahl_Model::Row makeRow(const RQVAuswahl_Eintrag &e)
{
    CQVAuswahl_Model::Row r;
    r.Eintrag = e;
    // Lowered once here rather than for every row on every keystroke. The filter words are lowered
    // by the same locale rule in Liste_OnFilter, so the two can be compared directly.
    r.Lower = QLocale().toLower(e.Text);
    return r;
}

} // namespace

void CQVAuswahl_Model::Anhaengen(const std::vector<RQVAuswahl_Eintrag> &eintraege)
{
    if (eintraege.empty())
        return;
    // Collects the new rows that pass the filter. Their numbers are higher than all existing ones,
    // so appending them keeps m_visible ascending. With 10 rows of which 3 are visible, adding 4
    // of which 2 pass announces the insertion of view rows 3 to 4.
    std::vector<int> neu;
    const int first = int(m_rows.size());
    m_rows.reserve(m_rows.size() + eintraege.size());
    for (size_t i = 0; i < eintraege.size(); ++i) {
        m_rows.push_back(makeRow(eintraege[i]));
        if (!m_filtered || m_accept(m_rows.back().Lower))
            neu.push_back(first + int(i));
    }
    // An insertion of no rows must not be announced: the last row number would lie below the
    // first. The hidden rows are stored all the same and appear when the filter changes.
    if (neu.empty())
        return;
    const int at = int(m_visible.size());
    beginInsertRows({}, at, at + int(neu.size()) - 1);
    m_visible.insert(m_visible.end(), neu.begin(), neu.end());
    endInsertRows();
}

void CQVAuswahl_Model::Setzen(int i, const RQVAuswahl_Eintrag &eintrag)
{
    // The index counts all rows, hidden ones included. A negative index or one past the end
    // appends instead of failing.
    if (i < 0 || i >= AlleZeilen()) {
        Anhaengen({eintrag});
        return;
    }
    // The whole row is replaced, so the height measured for the old text cannot survive.
    m_rows[size_t(i)] = makeRow(eintrag);
    const int v = SichtbarAus(i);
    // Under a filter the new text decides anew whether the row shows.
    const bool zeigen = !m_filtered || m_accept(m_rows[size_t(i)].Lower);
    // Compares the visibility before and after: a row that stays is redrawn, one that no longer
    // passes is removed, one that now passes is inserted. A hidden row that stays hidden is not
    // reported, since the view doesn't know it.
    if (v >= 0 && zeigen) {
        Q_EMIT dataChanged(index(v), index(v));
    } else if (v >= 0) {
        beginRemoveRows({}, v, v);
        m_visible.erase(m_visible.begin() + v);
        endRemoveRows();
    } else if (zeigen) {
        // Finds the place that keeps m_visible ascending. With visible rows {0, 2, 5} and i = 3
        // the place is 2, which gives {0, 2, 3, 5}.
        const int at = int(std::lower_bound(m_visible.begin(), m_visible.end(), i) - m_visible.begin());
        beginInsertRows({}, at, at);
        m_visible.insert(m_visible.begin() + at, i);
        endInsertRows();
    }
}

int CQVAuswahl_Model::SichtbarAus(int alle) const
{
    // The binary search needs m_visible in ascending order, which Anhaengen, Setzen and Filtern
    // each preserve. With {0, 2, 5}, row 2 is view row 1, and row 3 yields -1 because it is
    // hidden.
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), alle);
    return it != m_visible.end() && *it == alle ? int(it - m_visible.begin()) : -1;
}

int CQVAuswahl_Model::AlleAus(int visible) const
{
    return visible >= 0 && visible < rowCount() ? m_visible[size_t(visible)] : -1;
}

void CQVAuswahl_Model::Filtern(const std::function<bool(const QString &lower)> &accept)
{
    // The reset makes the view forget its current row and selection, so callers that want a
    // marking must set it again. An empty function shows every row. The function is kept because
    // Anhaengen and Setzen apply it to later rows.
    beginResetModel();
    m_filtered = bool(accept);
    m_accept = accept;
    m_visible.clear();
    m_visible.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!m_filtered || accept(m_rows[i].Lower))
            m_visible.push_back(int(i));
    endResetModel();
}

void CQVAuswahl_Model::HoehenBreite_Set(float breite)
{
    // The cached heights hold for one width at a time. Style changes pass -1, which no real list
    // width equals, so the next measurement starts afresh. Measuring in turn with two widths would
    // discard the cache each time.
    if (breite == m_hoehenBreite)
        return;
    m_hoehenBreite = breite;
    for (Row &r : m_rows)
        r.Hoehe = -1;
}

QImage CQVAuswahl_Model::Bild(const RQVAuswahl_Eintrag &eintrag) const
{
    if (eintrag.Bild.isEmpty() && eintrag.Badge <= 0)
        return {};
    // One picture per image and count and fill: rows share their few pictures.
    const QString key = QString::number(eintrag.Badge) + QLatin1Char('|') + eintrag.Bild;
    auto it = m_bilder.constFind(key);
    if (it != m_bilder.constEnd())
        return *it;
    QImage img;
    if (!eintrag.Bild.isEmpty())
        QU_BildLaden(&img, eintrag.Bild, false);
    if (eintrag.Badge > 0) {
        // The badge goes onto the picture as the row shows it, at its own size:
        // drawn on the full picture it would shrink with it and its count
        // become unreadable.
        const int seite = TListView_Wrapper::BildBreite;
        // Starts out transparent because an entry may have a badge and no picture; the badge then
        // stands alone in the slot.
        QImage slot(seite, seite, QImage::Format_ARGB32);
        slot.fill(Qt::transparent);
        if (!img.isNull()) {
            const QImage bild = img.scaled(seite, seite, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter p(&slot);
            p.drawImage(QPointF((seite - bild.width()) / 2.0, (seite - bild.height()) / 2.0), bild);
        }
        QV_Badge_ZeichneBitmap(&slot, eintrag.Badge, 1);
        img = slot;
    }
    // A picture that could not be loaded is stored as well, as a null image, so it isn't tried
    // again on each repaint. Leeren clears such entries.
    m_bilder.insert(key, img);
    return img;
}

// ---------------------------------------------------------------------------
// Delegate.

CQVAuswahl_Delegate::CQVAuswahl_Delegate(TListView_Wrapper *list) : QStyledItemDelegate(list), m_list(list) {}

QSize CQVAuswahl_Delegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    CQVAuswahl_Model *m = m_list->Model();
    const int i = m->AlleAus(index.row());
    if (i < 0)
        return {};
    // Measures with the width of the list, not of its viewport. The viewport narrows when the
    // scroll bar appears, and heights that followed it could make the bar come and go.
    const float h = m_list->ZeilenHoehe(m->ZeileAlle(i), float(m_list->width()));
    return QSize(m_list->viewport()->width(), int(h));
}

void CQVAuswahl_Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    CQVAuswahl_Model *m = m_list->Model();
    const int i = m->AlleAus(index.row());
    if (i < 0)
        return;
    const CQVAuswahl_Model::Row &row = m->ZeileAlle(i);
    const RQVAuswahl_Eintrag &e = row.Eintrag;

    // The panel (alternating colour, selection) without text or icon.
    QStyleOptionViewItem opt = option;
    // The style paints only the background and the selection. Text and icon are removed from the
    // option first, because they are drawn below with the margins and wrapping width that
    // ZeilenHoehe measured with; otherwise they would appear twice.
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

    const QMarginsF spaces = m_list->GetFinalItemSpaces(true);
    QRectF r = QRectF(option.rect);
    r.setLeft(r.left() + spaces.left());
    r.setWidth(m_list->TextBreite(float(m_list->width()), row));
    if (!e.Header && m_list->MitBild) {
        const QRectF slot(option.rect.left() + spaces.left(), option.rect.top() + ZEILE_ZUSATZ / 2,
                          TListView_Wrapper::BildBreite, TListView_Wrapper::BildBreite);
        if (const QImage img = m->Bild(e); !img.isNull()) {
            // Fits the picture into the square slot without distortion and enlarges small ones
            // too; the rectangle below then centres it.
            const QSizeF s = QSizeF(img.size()).scaled(slot.size(), Qt::KeepAspectRatio);
            const QRectF target(slot.center() - QPointF(s.width() / 2, s.height() / 2), s);
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, img);
            painter->restore();
        }
        // Only the position moves. TextBreite has already subtracted the picture column, so
        // narrowing the rectangle here would take it off twice and wrap the text earlier than it
        // was measured.
        r.moveLeft(r.left() + TListView_Wrapper::BildBreite + TListView_Wrapper::BildAbstand);
    }
    r.setTop(r.top() + ZEILE_ZUSATZ / 2);
    r.setBottom(r.bottom() - ZEILE_ZUSATZ / 2);

    painter->save();
    painter->setFont(m_list->ZeilenFont(e.Header));
    QColor fg = e.Header ? QU_StyleFarbe(m_list, QStringLiteral("headertext")) : option.palette.color(QPalette::Text);
    // Headers keep their own colour even when the row is selected.
    if ((option.state & QStyle::State_Selected) && !e.Header)
        fg = option.palette.color(QPalette::HighlightedText);
    painter->setPen(fg.isValid() ? fg : option.palette.color(QPalette::Text));
    const int flags = Qt::TextWordWrap | Qt::AlignTop | (e.Header ? Qt::AlignHCenter : Qt::AlignLeft);
    painter->drawText(r, flags, e.Text);
    painter->restore();
}

// ---------------------------------------------------------------------------
// List view.

TListView_Wrapper::TListView_Wrapper(QWidget *AOwner) : QListView(AOwner), m_model(new CQVAuswahl_Model(this))
{
    setModel(m_model);
    setItemDelegate(new CQVAuswahl_Delegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAlternatingRowColors(AlternatingColors);
    // Rows differ in height through wrapping, columns and pictures; with uniform sizes the view
    // would take one row's height for all of them.
    setUniformItemSizes(false);
    setWordWrap(true);
    // The search box belongs to the list; the owning control places it.
    SearchBox = new QLineEdit(AOwner);
    SearchBox->setClearButtonEnabled(true);
    connect(this, &QAbstractItemView::clicked, this,
            [this] { QVDebug_Guarded(QStringLiteral("TListView_Wrapper.LV_OnItemClick"), [this] { LV_OnItemClick(); }); });
}

TListView_Wrapper::~TListView_Wrapper() = default;

// The result is a view row, counted among the visible rows, and -1 when no row is current.
int TListView_Wrapper::ItemIndex() const
{
    const QModelIndex c = currentIndex();
    return c.isValid() ? c.row() : -1;
}

void TListView_Wrapper::ItemIndex_Set(int index)
{
    if (index < 0 || index >= Anzahl()) {
        // Both steps are needed: clearing the selection leaves the current index in place, and
        // that is what ItemIndex reads. Any index out of range ends up here, so -1 is the usual
        // way to unmark.
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    selectionModel()->setCurrentIndex(m_model->index(index), QItemSelectionModel::ClearAndSelect);
}

int TListView_Wrapper::Anzahl() const
{
    return m_model->rowCount();
}

// With ForceIncludeScrollBar the bar's width is reserved even while it is hidden. Text widths, and
// with them the row heights, then stay the same when the bar appears.
QMarginsF TListView_Wrapper::GetFinalItemSpaces(bool ForceIncludeScrollBar) const
{
    float right = ITEM_RAND;
    if (ForceIncludeScrollBar || verticalScrollBar()->isVisible())
        right += float(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    return QMarginsF(ITEM_RAND, 0, right, 0);
}

QFont TListView_Wrapper::ZeilenFont(bool header) const
{
    QFont f = font();
    if (header) {
        f.setBold(true);
        if (const float s = QU_StyleFontGroesse(this, QStringLiteral("headerfont")); s > 0)
            f.setPointSizeF(s);
    }
    return f;
}

float TListView_Wrapper::TextBreite(float list_breite, const CQVAuswahl_Model::Row &row) const
{
    const QMarginsF spaces = GetFinalItemSpaces(true);
    // For a list 300 wide with a scroll bar of 16, the margins are 6 and 22, which leaves 300 - 28
    // - 1 = 271 for a row without a picture. The result never falls below 1, so the wrapping
    // layout gets a positive width even in a collapsed list.
    float w = list_breite - float(spaces.left() + spaces.right()) - 1;
    if (MitBild && !row.Eintrag.Header)
        w -= BildBreite + BildAbstand;
    return std::max(1.0f, w);
}

float TListView_Wrapper::ZeilenHoehe(CQVAuswahl_Model::Row &row, float list_breite) const
{
    // Must come before the cache is read: heights measured for another width are thrown away here.
    // A negative height means not yet measured.
    m_model->HoehenBreite_Set(list_breite);
    if (row.Hoehe >= 0)
        return row.Hoehe;
    const QFontMetricsF fm(ZeilenFont(row.Eintrag.Header));
    const float w = TextBreite(list_breite, row);
    const QString &t = row.Eintrag.Text;
    qreal h;
    // Most rows are one short line; only the others need the wrapping layout.
    if (!t.contains(QLatin1Char('\n')) && fm.horizontalAdvance(t) <= w)
        h = fm.height();
    else
        h = fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft, t).height();
    // Rounded up so that the whole-number size given to the view can't cut off a line. A text
    // height of 18.4 becomes 26.4 with the padding and then 27.
    float hoehe = std::ceil(float(h) + ZEILE_ZUSATZ);
    if (MitBild && !row.Eintrag.Header)
        hoehe = std::max(hoehe, float(BildBreite) + ZEILE_ZUSATZ);
    row.Hoehe = hoehe;
    return hoehe;
}

void TListView_Wrapper::Filter_Set(const QString &text)
{
    m_filterText = text;
    if (text.isEmpty()) {
        if (m_model->Gefiltert())
            m_model->Filtern(nullptr);
        return;
    }
    // The model keeps this function and calls it again for rows added later, so it holds its own
    // copy of the text. Without an OnFilter handler every row passes.
    m_model->Filtern([this, text](const QString &lower) {
        bool accept = true;
        if (OnFilter)
            OnFilter(text, lower, accept);
        return accept;
    });
}

SQVScrollBounds TListView_Wrapper::GetScrollBounds()
{
    // Left and right always count as reached, since the list has no sideways scrolling.
    SQVScrollBounds b{tqvsb_left, tqvsb_right};
    if (verticalScrollBar()->value() <= 0)
        b += tqvsb_top;
    const int n = Anzahl();
    if (n == 0) {
        b += tqvsb_bottom;
        return b;
    }
    // Row positions are valid only once a pending layout has run. With a viewport 200 high, a last
    // row at y 170 and 30 high ends exactly at 200, so the bottom counts as reached.
    executeDelayedItemsLayout();
    const QRect last = visualRect(m_model->index(n - 1));
    if (std::ceil(double(viewport()->height())) >= std::floor(double(last.y() + last.height())))
        b += tqvsb_bottom;
    return b;
}

void TListView_Wrapper::LV_EintragMarkieren(int item)
{
    verticalScrollBar()->setValue(0);
    // Tells currentChanged that the program moves the marking, so no choice is reported. The flag
    // is cleared again below because marking the row that is already current raises no change, and
    // a flag left standing would swallow the user's next choice. The item is a view row; -1
    // removes the marking.
    FIgnoreNextItemChange = true;
    ItemIndex_Set(item);
    FEintragMarkiert = ItemIndex();
    FIgnoreNextItemChange = false;
    LV_EintragZeigen(true);
}

void TListView_Wrapper::LV_EintragSetzen(const QString &eintrag, int item_idx)
{
    const RQVAuswahl_Eintrag e = QVAuswahl_EintragLesen(eintrag);
    if (item_idx < 0)
        m_model->Anhaengen({e});
    else
        m_model->Setzen(item_idx, e);
    // The new text may wrap differently, so the rows below it may have to move.
    scheduleDelayedItemsLayout();
}

void TListView_Wrapper::LV_ResetFilter()
{
    // Leaving early matters: refiltering resets the model and would lose the marking even when
    // there is nothing to undo.
    if (!m_model->Gefiltert())
        return;
    FIgnoreNextItemChange = true;
    Filter_Set(QString());
    FIgnoreNextItemChange = false;
}

bool TListView_Wrapper::LV_IstHeader(int index) const
{
    // Accepts any index, so callers may ask for the row before the first or after the last without
    // checking.
    return index >= 0 && index < Anzahl() && m_model->Zeile(index).Eintrag.Key == QVAuswahl_Header;
}

void TListView_Wrapper::LV_EintragZeigen(bool force)
{
    if (ItemIndex() == -1)
        return;
    // When a header stands directly above the marked row, the header is scrolled into view in its
    // place, so that the first entry of a group shows with its title.
    int b = ItemIndex();
    if (LV_IstHeader(b - 1))
        --b;
    executeDelayedItemsLayout();
    QScrollBar *sb = verticalScrollBar();
    const QRect rect = visualRect(m_model->index(b));
    const int pos = sb->value();
    // visualRect is relative to the viewport, so the scroll position is added. At position 100 a
    // row at -30 lies at 70, and the list scrolls back to 70. A row at 290 that is 30 high ends at
    // 320, beyond 300 in a viewport of 200, so the list scrolls to 120.
    const int top = pos + rect.top();
    if (pos > top || force)
        sb->setValue(top);
    else if (top + rect.height() > pos + viewport()->height())
        sb->setValue(top + rect.height() - viewport()->height());
}

void TListView_Wrapper::LV_OnKeyDown(int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Space || (Key == 0 && KeyChar == QLatin1Char(' '))) {
        Key = Qt::Key_Return;
        KeyChar = QChar();
    }
    const int idx = ItemIndex();
    // Row 1 below a header is also the top, since the header above it can't be chosen.
    const bool at_top = idx == 0 || (idx == 1 && LV_IstHeader(0));
    // These groups serve twice: for the step up into the search box and, further down, for the
    // ignore flag. The flag is not set for up keys on row 0 or down keys on the last row, because
    // the marking doesn't move there and no change would come to use the flag up.
    const bool upKey = isOneOf(Key, {Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Up});
    const bool downKey = isOneOf(Key, {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Down});
    if (((upKey && at_top) || Key == Qt::Key_F1) && SearchBox && SearchVisible && !SearchBox->isHidden()) {
        QU_Ctrl_Focus(QStringLiteral("TListView_Wrapper.LV_OnKeyDown"), SearchBox);
        ItemIndex_Set(-1);
        clearKey(Key, KeyChar);
        return;
    }
    // Moving with the keys marks rows without choosing them.
    if ((upKey && idx != 0) || (downKey && idx != Anzahl() - 1))
        FIgnoreNextItemChange = true;
    // The choice is made when the key comes up, in LV_OnKeyUp. Clearing the key here keeps the
    // base class from acting on the press as well.
    if (isOneOf(Key, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Left, Qt::Key_Right}))
        clearKey(Key, KeyChar);
}

void TListView_Wrapper::LV_OnKeyUp(int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    // Tab arrives as Down and Shift+Tab as Up. Key is a reference, so the base class sees the
    // translated key too.
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab)
        Key = (Shift & Qt::ShiftModifier) || Key == Qt::Key_Backtab ? Qt::Key_Up : Qt::Key_Down;
    if (Key == Qt::Key_Space || (Key == 0 && KeyChar == QLatin1Char(' '))) {
        Key = Qt::Key_Return;
        KeyChar = QChar();
    }
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // The marked row is chosen, whatever the marking itself reported.
        FIgnoreNextItemChange = false;
        LV_OnChange();
    }
}

void TListView_Wrapper::LV_OnChange()
{
    // The flag is good for one change: it is used up here and the row is merely scrolled into
    // view. Without it the current row is reported at once, unlike in wahlMelden, which waits for
    // the event loop.
    if (FIgnoreNextItemChange) {
        FIgnoreNextItemChange = false;
        LV_EintragZeigen(false);
        return;
    }
    const int idx = ItemIndex();
    const QString key = idx >= 0 ? m_model->Zeile(idx).Eintrag.Key : QString();
    if (!key.isEmpty() && FOnItemSelected)
        FOnItemSelected(parentWidget(), key);
}

void TListView_Wrapper::LV_OnItemClick()
{
    // A click on the row that the program marked changes nothing, so no change
    // reported it; it is a choice all the same. A press that moved to the row
    // has reported it already, though the report may have marked it since.
    const bool ohneWechsel = std::exchange(m_pressOhneWechsel, false);
    if (ohneWechsel && ItemIndex() >= 0 && ItemIndex() == FEintragMarkiert && FOnItemSelected)
        FOnItemSelected(parentWidget(), m_model->Zeile(ItemIndex()).Eintrag.Key);
}

void TListView_Wrapper::mousePressEvent(QMouseEvent *e)
{
    const int vorher = ItemIndex();
    m_wahlBeimLoslassen.reset();
    // Must be set before the base class handles the press, because that call moves the current row
    // and currentChanged looks at m_druck. A choice left over from an earlier press has been
    // dropped just above.
    m_druck = e->button() == Qt::LeftButton;
    QListView::mousePressEvent(e);
    m_pressOhneWechsel = ItemIndex() == vorher;
}

void TListView_Wrapper::mouseReleaseEvent(QMouseEvent *e)
{
    // The base class goes first, since it emits the click that LV_OnItemClick handles. The choice
    // held back by the press follows afterwards, so one click is not reported by both ways.
    QListView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    m_druck = false;
    if (std::optional<QString> key = std::exchange(m_wahlBeimLoslassen, std::nullopt))
        wahlMelden(*key);
}

void TListView_Wrapper::focusInEvent(QFocusEvent *e)
{
    // The view makes its first row current when the focus arrives without one
    // (given back by a box, reached by Tab): a marking nobody chose.
    const bool vorher = std::exchange(m_fokusKommt, true);
    QListView::focusInEvent(e);
    m_fokusKommt = vorher;
}

void TListView_Wrapper::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Sorts the change by its cause, and the order of the tests counts: arriving focus only marks,
    // a marking by program or keys uses up the ignore flag, a left press waits for its release,
    // and what remains is reported as a choice.
    QListView::currentChanged(current, previous);
    if (m_fokusKommt) {
        FEintragMarkiert = ItemIndex();
        LV_EintragZeigen(false);
        return;
    }
    if (FIgnoreNextItemChange) {
        LV_OnChange();
        return;
    }
    if (!current.isValid())
        return;
    const QString key = m_model->Zeile(current.row()).Eintrag.Key;
    // A click chooses when the button comes up, as a tap does: the press only marks.
    if (m_druck) {
        // Overwritten by each further change while the button is down, so after a drag across rows
        // the last one reached is chosen.
        m_wahlBeimLoslassen = key;
        return;
    }
    wahlMelden(key);
}

void TListView_Wrapper::wahlMelden(const QString &key)
{
    // The choice runs after the view has finished its own change: it may
    // refill or refilter the list.
    QPointer<TListView_Wrapper> self(this);
    // Passes the key and not the row number, which could mean another row after a refill. The list
    // is the timer's receiver, so the report is dropped if the list is destroyed first.
    QTimer::singleShot(0, this, [self, key] {
        if (!self || !QU_Ctrl_Gueltig(self))
            return;
        QVDebug_Guarded(QStringLiteral("TListView_Wrapper.LV_OnChange"), [&] {
            if (!key.isEmpty() && self->FOnItemSelected)
                self->FOnItemSelected(self->parentWidget(), key);
        });
    });
}

void TListView_Wrapper::LV_OnApplyStyleLookup()
{
    // Gives null when the list does not sit in a CQVCtrl_Base; styleFarbe then uses the default
    // colours.
    auto *owner = dynamic_cast<CQVCtrl_Base *>(parentWidget());
    bool changed = false;
    if (AlternatingColors) {
        // The results are joined with |= because it still calls every setter. A short-circuiting
        // "or" would stop applying styles after the first one that changed.
        changed |= QU_StyleFarbeSetzen(this, QStringLiteral("itembackground"),
                                       styleFarbe(owner, QStringLiteral("Item_FuellFarbe"),
                                                  QStringLiteral("255 255 220")));
        changed |= QU_StyleFarbeSetzen(this, QStringLiteral("alternatingitembackground"),
                                       styleFarbe(owner, QStringLiteral("Item_FuellFarbe2"),
                                                  QStringLiteral("255 255 250")));
    }
    changed |= QU_StyleFontGroesseSetzen(this, QStringLiteral("font"), 12);
    changed |= QU_StyleFarbeSetzen(this, QStringLiteral("foreground"),
                                   styleFarbe(owner, QStringLiteral("Text_Farbe"), QStringLiteral("000 000 000")));
    changed |= QU_StyleFontGroesseSetzen(this, QStringLiteral("headerfont"), 13);
    changed |= QU_StyleFarbeSetzen(this, QStringLiteral("headertext"),
                                   styleFarbe(owner, QStringLiteral("HeaderText_Farbe"), QStringLiteral("31 187 166")));
    if (changed) {
        // A new font size makes the measured heights wrong, so they are discarded before the
        // repaint.
        m_model->HoehenBreite_Set(-1);
        viewport()->update();
    }
}

// ---------------------------------------------------------------------------
// Popup.

void QVAuswahl_PopupFactory_Set(TQVAuswahlPopupFactory factory)
{
    // Affects only boxes created from now on. An empty function brings back the built-in box.
    popupFactory() = std::move(factory);
}

CQVAuswahlPopup::CQVAuswahlPopup(const QString &titel, const QString &daten, const QString &eintrag,
                                 const QString &suche, const QString &spezial)
    : QWidget(nullptr, Qt::Dialog), m_daten(daten), m_eintrag(eintrag), m_suche(suche)
{
    setObjectName(QStringLiteral("AuswahlBox"));
    m_titel = titel.isEmpty() ? QVSprache_Text(QStringLiteral("CHOOSE_OPT")) + QLatin1Char(':') : titel;
    m_titel.replace(QV_LF_SERVER, QLatin1Char('\n'));
    QString opts = spezial;
    const QString cancel = QU_OptionWert(opts, QStringLiteral("CANCEL_TEXT"));
    m_abbruchText =
        (cancel.isEmpty() ? QVSprache_Text(QStringLiteral("CANCEL")) : cancel) + QStringLiteral(" (F4)");
    // The box is a window of its own: its input never reaches the window behind it.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(m_titel);
    // CQVAuswahl owns the box through a smart pointer and may open it again, so Qt must not delete
    // it on closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    for (QKeySequence k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F4), QKeySequence(Qt::Key_Cancel)}) {
        auto *sc = new QShortcut(k, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this] { SetBoxAntwort(QVAuswahl_Cancel); });
    }
}

CQVAuswahlPopup::~CQVAuswahlPopup()
{
    // Whoever still waits gets an answer even when the box is destroyed. SetBoxAntwort hands over
    // copies, so nothing of the box is used when the answer arrives.
    if (m_wartet)
        SetBoxAntwort(QVAuswahl_Release);
}

void CQVAuswahlPopup::SetSnapToCtrl(QWidget *ctrl)
{
    // A server-searched control keeps the box centred with its title and
    // receives the searches typed into it; any other control carries the box.
    auto *ausw = qobject_cast<CQVAuswahl *>(ctrl);
    if (ausw && ausw->QV_SearchChanged_Assigned()) {
        m_auswSnap = ausw;
        m_snap = nullptr;
    } else {
        m_snap = ctrl;
    }
    m_sucheImmerSichtbar = false;
}

void CQVAuswahlPopup::erstellen()
{
    // The contents are built on the first opening and kept, so a box opened again still has its
    // rows and search text.
    if (m_liste)
        return;
    auto *titel = new QLabel(this);
    titel->setTextFormat(Qt::PlainText);
    titel->setWordWrap(true);
    titel->setText(m_titel);
    QFont f = titel->font();
    f.setBold(true);
    titel->setFont(f);
    m_titelLabel = titel;

    m_liste = new CQVAuswahl(this);
    m_liste->setObjectName(QStringLiteral("AuswahlBox_ausw"));
    m_liste->FAuswInBox = true;
    m_liste->FQVFocus.FocusNextDisabled = true;
    m_liste->FQVFocus.NeedExitDelay = false;
    m_liste->SucheImmerSichtbar = m_sucheImmerSichtbar;
    m_liste->QV_AnzeigeArt_Set(QStringLiteral("LISTE"));
    m_liste->QV_Data_Set(m_daten);
    m_liste->QV_Value_Set(m_eintrag);
    QPointer<CQVAuswahlPopup> self(this);
    // The inner list reports the default entry as an empty value. It is turned back into
    // QVAuswahl_NoValue here so that the answer still names an entry; the outer control's
    // Liste_OnItemSelected makes it empty again.
    m_liste->FQV_OnValueChanged = [self](QObject *, const QString &value) {
        if (self)
            self->SetBoxAntwort(value.isEmpty() ? QVAuswahl_NoValue : value);
    };
    // A server-searched control keeps searching while its box is open; the
    // server learns it from the control's name with the box's prefix.
    if (m_auswSnap) {
        QPointer<CQVAuswahl> target(m_auswSnap);
        m_liste->QV_OnSearchChanged_Set([target, self](QObject *, const QString &value) {
            if (!target)
                return;
            if (self)
                self->m_suche = value;
            const QString name = target->objectName();
            // The prefix is on the name only while the handler runs. The handler may destroy the
            // control, hence the second check of the guarded pointer before the name is restored.
            target->setObjectName(QStringLiteral("AUSWBOX_") + name);
            target->QV_SearchChanged_Melden(value);
            if (target)
                target->setObjectName(name);
        });
    }

    auto *bt = new CQVButton(this);
    bt->SetName(QStringLiteral("AuswahlBox_abbruch"));
    bt->QV_Value_Set(m_abbruchText);
    bt->QV_Text_Get()->ZeilenBegrenzung_Set(1);
    bt->setFocusPolicy(Qt::NoFocus);
    bt->FOnButtonClick = [this](CQVButton *) { SetBoxAntwort(QVAuswahl_Cancel); };
    bt->show();
    m_abbruch = bt;
}

void CQVAuswahlPopup::layoutBox()
{
    if (!m_liste)
        return;
    constexpr int rand = 8;
    const QRect screen = (m_snap && m_snap->screen() ? m_snap->screen() : QGuiApplication::primaryScreen())
                             ->availableGeometry();
    // At least 420 wide, as wide as a wider control it is attached to, but never wider than the
    // screen. At 420 the contents get 404, and the button 150 of them.
    int breite = 420;
    if (m_snap)
        breite = std::max(breite, m_snap->width());
    breite = std::min(breite, screen.width());
    const int inner = breite - 2 * rand;
    const int titelH = m_titelLabel->heightForWidth(inner);
    const int btW = std::min(inner, 150);
    const int btH = int(std::ceil(m_abbruch->QV_Resize(float(btW), -1)));
    // Four margins are counted: above the title, between title and list, between list and button,
    // and below the button. On a screen 1000 high with a title of 20 and a button of 30, the list
    // may take 800 - 50 - 32 = 718.
    float maxListe = 0.8f * float(screen.height()) - float(titelH + btH + 4 * rand);
    if (const float fh = QVFenster_Hoehe(); fh > 0)
        maxListe = std::min(maxListe, 0.8f * fh);
    // The lower limit of 60 keeps the list usable when title and button leave hardly any room or
    // the limit above turns negative.
    const float h = m_liste->QV_Resize(float(inner), std::max(60.0f, maxListe));
    // The content never shrinks while the user filters: the box does not jump.
    m_lastH = std::max(m_lastH, h);
    const int listeH = int(std::ceil(m_lastH));
    m_titelLabel->setGeometry(rand, rand, inner, titelH);
    m_liste->QV_SetBounds(QRectF(rand, 2 * rand + titelH, inner, listeH));
    const int btY = 3 * rand + titelH + listeH;
    m_abbruch->QV_SetBounds(QRectF((breite - btW) / 2, btY, btW, btH));
    resize(breite, btY + btH + rand);
    if (m_snap && m_snap->isVisible()) {
        // Below the control, or above it when the screen ends first.
        const QPoint below = m_snap->mapToGlobal(QPoint(0, m_snap->height()));
        QPoint at = below;
        if (below.y() + height() > screen.bottom())
            at = m_snap->mapToGlobal(QPoint(0, 0)) - QPoint(0, height());
        // The upper bound is raised to the left edge when the box is wider than the space, because
        // std::clamp requires the lower bound not to exceed the upper one.
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - width())));
        at.setY(std::max(at.y(), screen.top()));
        move(at);
    } else {
        const QWidget *anchor = QU_Hauptform() ? QU_Hauptform() : QApplication::activeWindow();
        const QRect area = anchor && anchor != this ? anchor->frameGeometry() : screen;
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void CQVAuswahlPopup::ForceResize()
{
    // New results lay the box out again; it grows, but never shrinks under the user.
    if (isVisible())
        layoutBox();
}

void CQVAuswahlPopup::WarteAufBoxAntwort_Async(std::function<void(const QString &)> answered)
{
    m_answered = std::move(answered);
    // Set before anything is shown, since SetBoxAntwort discards answers while nobody waits.
    m_wartet = true;
    const bool erstes = !m_liste;
    erstellen();
    layoutBox();
    show();
    activateWindow();
    // Only a newly built box takes over the given search; one opened again keeps what the user
    // typed. This has to follow the layout, because QV_SuchText_Set drops the text while the
    // search box is hidden.
    if (erstes) {
        m_liste->QV_SuchText_Set(m_suche);
        m_liste->QV_ApplyChanges();
    }
    m_liste->QV_Focus_Set();
}

void CQVAuswahlPopup::DeleteBox()
{
    hide();
}

void CQVAuswahlPopup::SetBoxAntwort(const QString &antwort)
{
    // Only the first answer counts. A choice followed by Escape or by closing the window, or the
    // hiding of a box already answered, reports nothing more.
    if (!m_wartet)
        return;
    m_wartet = false;
    // The answer reaches the waiting side as a posted call of its own, so the
    // box may be freed there without anything of it on the stack.
    auto answered = std::move(m_answered);
    m_answered = nullptr;
    hide();
    // The timer's receiver is the application and not the box, so an answer given from the box's
    // destructor is still delivered.
    if (answered)
        QTimer::singleShot(0, qApp, [answered, antwort] {
            QVDebug_Guarded(QStringLiteral("CQVAuswahl.QueryButtonClick"), [&] { answered(antwort); });
        });
}

void CQVAuswahlPopup::closeEvent(QCloseEvent *e)
{
    // Closing the window is cancelling the box.
    e->ignore();
    SetBoxAntwort(QVAuswahl_Cancel);
}

// ---------------------------------------------------------------------------
// The selection control.

CQVAuswahl::CQVAuswahl(QWidget *AOwner) : CQVCtrl_Base(AOwner)
{
    // Takes a name from the owner only when there is none yet or just the "_child" one: below
    // "Box" the control becomes "Box_ausw". The names of button, list and search box are built
    // from it.
    if (AOwner && !AOwner->objectName().isEmpty() &&
        (objectName().isEmpty() || objectName() == AOwner->objectName() + QStringLiteral("_child")))
        setObjectName(AOwner->objectName() + QStringLiteral("_ausw"));
    setFocusPolicy(Qt::StrongFocus);
    FSearchFirstFokus = true;
    FQVFocus.NeedExitDelay = true;
    FSnap_AuswahlPopUp = false;
    FAuswInBox = false;
    FQVData.DataSet(nullptr);

    FQueryButton = new CQVButton(this);
    FQueryButton->SetName(objectName() + QStringLiteral("_querybt"));
    QV_AddChild(FQueryButton);
    FQueryButton->FIgnoreMinHoehe = true;
    FQueryButton->FOnButtonClick = [this](CQVButton *) {
        QVDebug_Guarded(QStringLiteral("CQVAuswahl.QueryButtonClick"), [this] { QueryButtonClick(); });
    };
    FQueryButton->SetAlign(TQVAlign::Top);
    FQueryButton->hide();
    FQueryButton->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    if (QVStyle_Wert(QStringLiteral("Query_Button*..*.StyleAktiv"), true) == QLatin1String("J"))
        FQueryButton->QV_SetStyleName(QStringLiteral("Query_Button"));
    else
        FQueryButton->QV_Text_Get()->Ausrichtung_Set(QStringLiteral("L"));

    FQVAuswahl.QueryBild = QUERY_BILD;
    FQVAuswahl.QueryText = queryText();
    FQVAuswahl.AutoReset = false;
    FQVAuswahl.AnzeigeArt = TQVAuswahl_AnzeigeArt::Query;
    FQVAuswahl.MaxHoehe = false;
    FQVAuswahl.DefaultInAuswahl = false;
    QV_SetStyleName(QStringLiteral("Auswahl"));

    FTaskSearchChanged = new QTimer(this);
    FTaskSearchChanged->setSingleShot(true);
    // A coarse timer may fire early; the pause in typing is a promise.
    FTaskSearchChanged->setTimerType(Qt::PreciseTimer);
    connect(FTaskSearchChanged, &QTimer::timeout, this, [this] {
        // A failing search is dropped; the next pause in typing asks again.
        try {
            if (FQV_OnSearchChanged)
                FQV_OnSearchChanged(this, QU_OhneRahmenzeichen(FSearchValue));
        } catch (const std::exception &e) {
            QVDebug_Log(QStringLiteral("TASK"), QStringLiteral("CQVAuswahl.Suche_OnChangeTracking|Callback"),
                        QString::fromUtf8(e.what()));
        } catch (...) {
        }
    });
}

CQVAuswahl::~CQVAuswahl()
{
    QU_Ctrl_FreigabeBeginnt(this);
    if (FTaskSearchChanged)
        FTaskSearchChanged->stop();
    if (FQueryAuswahl) {
        // The waiting side hears "!RELEASE!" and finds this control gone.
        FQueryAuswahl->SetBoxAntwort(QVAuswahl_Release);
        FQueryAuswahl->DeleteBox();
        FQueryAuswahl.reset();
    }
    FQVData.DataFree();
}

// Tells whether the list is the chosen display, not whether it can be seen on the screen; a list
// in a hidden window counts as well.
bool CQVAuswahl::ListeSichtbar() const
{
    return FListView && FAnzeigeCtrl == FListView;
}

// --- data -------------------------------------------------------------------

void CQVAuswahl::QV_Data_Set(const QString &data)
{
    const QString text = QU_DecodePayload(data);
    // One "{" anywhere in the data reserves the picture column for all rows except headers, so
    // that their texts line up.
    FListeMitBild = text.contains(QLatin1Char('{'));
    QV_Data_Set_Liste(QU_TextToList(text));
}

void CQVAuswahl::QV_Data_Set_Liste(const QStringList &ausw_daten)
{
    QStringList l = ausw_daten;
    // A first line with an empty key is the default entry, and its text also labels the button.
    // After the separator, "{X}Bitte" gives the picture "X" and the text "Bitte". The line then
    // gets QVAuswahl_NoValue as its key, so that it can be found and chosen like any other.
    // Without a picture name, QV_ApplyChanges puts the standard picture back.
    if (!l.isEmpty() && l.first().startsWith(QVData_KeyTrenner)) {
        RQVAuswahl &a = FQVAuswahl;
        a.QueryBild.clear();
        a.QueryText = l.first().mid(1);
        if (a.QueryText.startsWith(QLatin1Char('{'))) {
            if (const qsizetype p = a.QueryText.indexOf(QLatin1Char('}')); p > 0) {
                a.QueryBild = a.QueryText.mid(1, p - 1);
                a.QueryText = a.QueryText.mid(p + 1);
            }
        }
        l.first().prepend(QVAuswahl_NoValue);
        a.DefaultInAuswahl = true;
    }
    FQVData.DataSet(&l);
    // An existing box holds a copy of the old data, so it is given up and the next click builds a
    // new one.
    PopupFreigeben();
    QV_NeedApplyChanges();
    QV_NeedResize();
}

QString CQVAuswahl::QV_Data_Get()
{
    if (!FQVData.DataList)
        return {};
    QString out;
    for (const QString &line : std::as_const(*FQVData.DataList))
        out += line + QVData_Trenner;
    return out;
}

void CQVAuswahl::QV_Data_Update(const QString &Updata)
{
    if (!FQVData.DataList)
        FQVData.DataSet(nullptr);
    TQVStringList &dl = *FQVData.DataList;
    const QStringList pairs = QU_TextToList(Updata);
    for (const QString &pair : pairs) {
        const qsizetype sep = pair.indexOf(QVData_KeyTrenner);
        const QString name = sep >= 0 ? pair.left(sep) : QString();
        const QString value = sep >= 0 ? pair.mid(sep + 1) : pair;
        dl.UpdatePair(name, value);
        // The row of that key is drawn again; a new key gets a row of its own.
        if (ListeSichtbar()) {
            // Rows were added in the order of the data list, so its index is also the model's
            // number among all rows. A new key has an index beyond the last row and is passed as
            // -1, which appends it.
            const int idx = dl.IndexOfName(name);
            if (idx >= 0)
                FListView->LV_EintragSetzen(dl.at(idx), idx < FListView->Model()->AlleZeilen() ? idx : -1);
        }
    }
    // An open box is updated in place and stays open, whereas setting new data releases it.
    if (FQueryAuswahl)
        if (CQVAuswahl *pl = FQueryAuswahl->AuswahlListe())
            pl->QV_Data_Update(Updata);
    // The button shows the chosen entry's text, which may be the one updated;
    // the list keeps its marking and its filter.
    if (FAnzeigeCtrl == FQueryButton)
        FQVValue.Changed = true;
    QV_NeedApplyChanges();
    QV_NeedResize();
}

void CQVAuswahl::QV_DataApplyChanges()
{
    // The list is filled only while it is the chosen display. CheckAnzeigeCtrl sets the flag again
    // when it switches, so data that arrived behind the button is not missed.
    if (!FQVData.Changed)
        return;
    if (ListeSichtbar()) {
        ListeFuellen();
        QV_NeedResize();
    }
    FQVData.Changed = false;
    // Filling the list has removed its marking, and the button's text may come from a changed
    // entry, so the value must be applied again even if it is the same.
    FQVValue.Changed = true;
}

void CQVAuswahl::QV_QueryData_Set(const QString &data)
{
    if (!FQueryAuswahl)
        return;
    // Reaches only the list in the box. The control's own data stays as it is until
    // Popup_OnAntwort takes the results over along with a choice.
    if (CQVAuswahl *pl = FQueryAuswahl->AuswahlListe())
        pl->QV_Data_Set(data);
    FQueryAuswahl->ForceResize();
}

void CQVAuswahl::PopupFreigeben()
{
    if (!FQueryAuswahl)
        return;
    if (FPopupWartet) {
        // Its answer is still awaited: release it now, free it once the answer arrived.
        FPopupFreigeben = true;
        FQueryAuswahl->SetBoxAntwort(QVAuswahl_Release);
        return;
    }
    FQueryAuswahl.reset();
}

// --- value ------------------------------------------------------------------

void CQVAuswahl::QV_Value_Set(const QString &value)
{
    // Setting a value only marks it for QV_ApplyChanges and does not call FQV_OnValueChanged; that
    // handler is called from Liste_OnItemSelected.
    if (value != FQVValue.Value) {
        FQVValue.Value = value;
        FQVValue.Changed = true;
        QV_NeedApplyChanges();
    }
    if (FQueryAuswahl)
        if (CQVAuswahl *pl = FQueryAuswahl->AuswahlListe())
            pl->QV_Value_Set(value);
}

void CQVAuswahl::QV_ValueApplyChanges()
{
    if (!FQVValue.Changed)
        return;
    QString v = FQVValue.Value;
    // An empty value stands for the default entry, which is stored in the data under the key
    // QVAuswahl_NoValue.
    if (v.isEmpty() && FQVAuswahl.DefaultInAuswahl)
        v = QVAuswahl_NoValue;
    int index = -1;
    QString txt;
    FQVData.GetEntry(v, index, txt);
    // Keeps the chosen line, separator included, as a complete data text of one entry. When the
    // focus leaves a server-searched control, the list is cut down to it.
    if (index >= 0 && FQV_OnSearchChanged)
        FSearchEintrag = FQVData.DataList->at(index) + QVData_Trenner;
    if (FAnzeigeCtrl == FQueryButton) {
        if (txt.isEmpty())
            txt = QLatin1Char('{') + FQVAuswahl.QueryBild + QLatin1Char('}') + FQVAuswahl.QueryText;
        txt.replace(QVData_SpaltenTrenner, QLatin1Char('\n'));
        FQueryButton->QV_Value_Set(txt);
    }
    if (ListeSichtbar()) {
        // The filter has to go first: index counts all data lines while the marking counts visible
        // rows, and the two agree only without a filter.
        FListView->LV_ResetFilter();
        FListView->LV_EintragMarkieren(index);
    }
    FQVValue.Changed = false;
}

// --- display ----------------------------------------------------------------

void CQVAuswahl::QV_AnzeigeArt_Set(const QString &art)
{
    if (art == QLatin1String("LISTE"))
        FQVAuswahl.AnzeigeArt = TQVAuswahl_AnzeigeArt::Liste;
    else if (art == QLatin1String("AUTO"))
        FQVAuswahl.AnzeigeArt = TQVAuswahl_AnzeigeArt::Automatic;
    else
        FQVAuswahl.AnzeigeArt = TQVAuswahl_AnzeigeArt::Query;
    QV_NeedApplyChanges();
}

void CQVAuswahl::ListeErstellen()
{
    // The list is built when it is first needed, so a control that only ever shows its button has
    // neither a list nor a search box.
    if (FListView)
        return;
    FListView = new TListView_Wrapper(this);
    FListView->setObjectName(objectName() + QStringLiteral("_liste"));
    FListView->hide();
    FListView->setFocusPolicy(Qt::ClickFocus);
    FListView->OnFilter = [this](const QString &f, const QString &t, bool &a) { Liste_OnFilter(f, t, a); };
    FListView->FOnItemSelected = [this](QObject *s, const QString &k) { Liste_OnItemSelected(s, k); };
    FFilterText = KEINER_SUCHT;
    FFilterWoerter.clear();
    FSuchEingabe = FListView->SearchBox;
    if (FSuchEingabe) {
        FSuchEingabe->setObjectName(objectName() + QStringLiteral("_suche"));
        FSuchEingabe->hide();
        QV_AddChild(FSuchEingabe);
        QVAlign_Set(FSuchEingabe, TQVAlign::Top);
        FSuchEingabe->setPlaceholderText(QVSprache_Text(QStringLiteral("SEARCH_PLS")) + QStringLiteral(" ..."));
        QFont f = FSuchEingabe->font();
        f.setFamily(QStringLiteral("Arial"));
        f.setPointSizeF(12);
        FSuchEingabe->setFont(f);
        FSuchEingabe->setFocusPolicy(Qt::ClickFocus);
        connect(FSuchEingabe, &QLineEdit::textChanged, this, [this] {
            QVDebug_Guarded(QStringLiteral("CQVAuswahl.Suche_OnChangeTracking"), [this] { Suche_OnChangeTracking(); });
        });
    }
    QV_AddChild(FListView);
    QVAlign_Set(FListView, TQVAlign::Client);
    FListView->LV_OnApplyStyleLookup();
}

void CQVAuswahl::CheckAnzeigeCtrl()
{
    TQVAuswahl_AnzeigeArt k = FQVAuswahl.AnzeigeArt;
    // Automatic shows the list while nothing is chosen and the button once there is a value, so a
    // choice folds the list away.
    if (k == TQVAuswahl_AnzeigeArt::Automatic)
        k = FQVValue.Value.isEmpty() ? TQVAuswahl_AnzeigeArt::Liste : TQVAuswahl_AnzeigeArt::Query;
    QWidget *target = nullptr;
    if (k == TQVAuswahl_AnzeigeArt::Query) {
        target = FQueryButton;
        FQVFrame->RandAbstand_Set(0);
    } else if (k == TQVAuswahl_AnzeigeArt::Liste) {
        ListeErstellen();
        target = FListView;
        FQVFrame->RandAbstand_Set(-1);
    }
    if (!target)
        throw EQV_Exception(QStringLiteral("CQVAuswahl.CheckAnzeigeCtrl: Kein Anzeigeelement definiert"));
    if (target == FAnzeigeCtrl)
        return;
    // Has to be read before the old display is hidden, because hiding a widget takes the focus
    // from it. The new display gets the focus only if the control had it before.
    const bool focusInside = !FQVFocus.FocusNextDisabled && QV_Focussed_Child() != nullptr;
    if (FAnzeigeCtrl) {
        FAnzeigeCtrl->hide();
        if (FAnzeigeCtrl == FListView && FSuchEingabe)
            FSuchEingabe->hide();
    }
    FAnzeigeCtrl = target;
    target->show();
    FQVData.Changed = true;
    QV_NeedResize();
    if (focusInside)
        QV_Focus_Set();
}

void CQVAuswahl::QV_ApplyChanges()
{
    if (FQVAuswahl.QueryBild.isEmpty())
        FQVAuswahl.QueryBild = QUERY_BILD;
    if (FQVAuswahl.QueryText.isEmpty())
        FQVAuswahl.QueryText = queryText();
    // The order is binding: the display decides where data and value go, and applying data marks
    // the value as changed, which the last step then picks up in the same run.
    CheckAnzeigeCtrl();
    if (FQVData.Changed)
        QV_DataApplyChanges();
    if (FQVValue.Changed)
        QV_ValueApplyChanges();
    CQVCtrl_Base::QV_ApplyChanges();
}

void CQVAuswahl::ListeStyleSetzen()
{
    // The property remembers that the list has been styled once; after that, only a change of the
    // picture column brings it back here. That column alters the text width, so the heights are
    // discarded at the end.
    if (FListView->MitBild == FListeMitBild && FListView->property("qv_stil").toBool())
        return;
    FListView->MitBild = FListeMitBild;
    FListView->setProperty("qv_stil", true);
    FListView->setWordWrap(true);
    QU_StyleFontGroesseSetzen(FListView, QStringLiteral("font"), 12);
    QU_StyleFarbeSetzen(FListView, QStringLiteral("foreground"),
                        styleFarbe(this, QStringLiteral("Text_Farbe"), QStringLiteral("000 000 000")));
    QU_StyleFontGroesseSetzen(FListView, QStringLiteral("headerfont"), 13);
    QU_StyleFarbeSetzen(FListView, QStringLiteral("headertext"),
                        styleFarbe(this, QStringLiteral("HeaderText_Farbe"), QStringLiteral("31 187 166")));
    FListView->Model()->HoehenBreite_Set(-1);
}

void CQVAuswahl::ListeFuellen()
{
    CQVAuswahl_Model *m = FListView->Model();
    m->Leeren();
    ListeStyleSetzen();
    FListView->LV_OnApplyStyleLookup();
    ResetFilter();
    FListView->verticalScrollBar()->setValue(0);
    if (!FQVData.DataList)
        return;
    // All rows are handed over in one call, so the view sees a single insertion instead of one per
    // line.
    std::vector<RQVAuswahl_Eintrag> rows;
    rows.reserve(size_t(FQVData.DataList->size()));
    for (const QString &line : std::as_const(*FQVData.DataList))
        rows.push_back(QVAuswahl_EintragLesen(line));
    m->Anhaengen(rows);
}

void CQVAuswahl::ResetFilter()
{
    // With a search handler the text stays, since it is the question that the new data answers.
    // Otherwise the old text would not match a list that shows everything.
    if (!FQV_OnSearchChanged && FSuchEingabe && !FSuchEingabe->text().isEmpty())
        FSuchEingabe->clear();
    if (ListeSichtbar())
        FListView->LV_ResetFilter();
}

// --- layout -----------------------------------------------------------------

void CQVAuswahl::QV_PreResize()
{
    // A height of 0 with MaxHoehe set becomes four fifths of the window height: 480 for a window
    // of 600.
    if (FQVBase.ResizeHoehe == 0 && FQVAuswahl.MaxHoehe)
        FQVBase.ResizeHoehe = 0.8f * QVFenster_Hoehe();
}

float CQVAuswahl::ListeHoeheBerechnen()
{
    // Every row counts, also those a filter hides now; the rows are measured
    // directly, so neither the filter nor the marking changes meanwhile.
    const float breite = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    CQVAuswahl_Model *m = FListView->Model();
    float sum = 0;
    for (int i = 0; i < m->AlleZeilen(); ++i)
        sum += FListView->ZeilenHoehe(m->ZeileAlle(i), breite);
    return sum;
}

float CQVAuswahl::QV_DoResize()
{
    float h = 0;
    if (FAnzeigeCtrl == FQueryButton)
        h = FQueryButton->QV_Resize(QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite), -1);
    else if (ListeSichtbar())
        h = ListeHoeheBerechnen();
    // The search box appears when it is always wanted, when a handler is set or when the rows
    // don't fit. With rows of 900, a frame of 4 and 480 allowed, 904 is too much, so the search
    // box is shown, and the result is capped at 480.
    h += float(QV_Frame_Rand());
    if (FSuchEingabe && ListeSichtbar() &&
        (SucheImmerSichtbar || h > FQVBase.ResizeHoehe || FQV_OnSearchChanged)) {
        SucheSichtbar_Set(true);
        const int sh = FSuchEingabe->sizeHint().height();
        FSuchEingabe->resize(FSuchEingabe->width(), sh);
        h += float(sh);
    } else if (FSuchEingabe) {
        SucheSichtbar_Set(false);
    }
    return std::min(h, FQVBase.ResizeHoehe);
}

SQVScrollBounds CQVAuswahl::GetScrollBounds()
{
    if (ListeSichtbar())
        return FListView->GetScrollBounds();
    // The button has nothing to scroll, so every edge counts as reached.
    return SQVScrollBounds{tqvsb_top, tqvsb_left, tqvsb_bottom, tqvsb_right};
}

// --- search -----------------------------------------------------------------

void CQVAuswahl::QV_OnSearchChanged_Set(PQVCtrl_OnValueChanged event)
{
    FQV_OnSearchChanged = std::move(event);
    // A handler moves the filtering out of this control, so its search box must be there even for
    // a short list. An empty handler restores the local filter but leaves both settings as they
    // are.
    if (FQV_OnSearchChanged) {
        SucheImmerSichtbar = true;
        FSnap_AuswahlPopUp = true;
    }
}

void CQVAuswahl::QV_SearchChanged_Melden(const QString &text)
{
    if (FQV_OnSearchChanged)
        FQV_OnSearchChanged(this, QU_OhneRahmenzeichen(text));
}

QString CQVAuswahl::QV_SuchText_Get() const
{
    return FSuchEingabe ? FSuchEingabe->text() : QString();
}

bool CQVAuswahl::SucheSichtbar_Get() const
{
    // Asks for isHidden and not isVisible, so the answer is also right before the window itself is
    // shown.
    return FSuchEingabe && ListeSichtbar() && !FSuchEingabe->isHidden();
}

void CQVAuswahl::SucheSichtbar_Set(bool flag)
{
    if (!FSuchEingabe)
        return;
    FSuchEingabe->setVisible(flag);
    // The list needs its own copy because LV_OnKeyDown decides by it whether Up on the first row
    // leads into the search box.
    if (FListView)
        FListView->SearchVisible = flag;
}

void CQVAuswahl::QV_SuchText_Set(const QString &text)
{
    // Stays empty when the search box is not showing: the text is then ignored and a filter still
    // in force is removed, as no one could see or clear it.
    QString t;
    if (SucheSichtbar_Get()) {
        t = text;
        if (FSuchEingabe->text() != t)
            FSuchEingabe->setText(t);
    }
    if (t.isEmpty() && FListView)
        FListView->LV_ResetFilter();
    FQVValue.Changed = true;
    QV_NeedApplyChanges();
}

void CQVAuswahl::Liste_OnFilter(const QString &filter, const QString &text, bool &accept)
{
    // The handler's results are already the answer to the search, so no row is hidden here.
    if (FQV_OnSearchChanged) {
        accept = true;
        return;
    }
    // Called once per row with the same filter, so the words are split only when the filter text
    // changes. Each word must occur somewhere in the row, in any order: with "rot" and "au" the
    // text "auto, rot" passes, while "rot" alone does not.
    if (filter != FFilterText) {
        FFilterText = filter;
        FFilterWoerter = QU_TextToList(QLocale().toLower(filter) + QLatin1Char(' '));
    }
    accept = true;
    for (const QString &w : std::as_const(FFilterWoerter)) {
        if (!w.isEmpty() && !text.contains(w)) {
            accept = false;
            return;
        }
    }
}

void CQVAuswahl::Suche_OnChangeTracking()
{
    FSearchValue = FSuchEingabe->text();
    // Typing takes back the marking, since the marked row may be about to vanish. The value itself
    // stays.
    if (!FSearchValue.isEmpty() && ListeSichtbar())
        FListView->LV_EintragMarkieren(-1);
    if (!FQV_OnSearchChanged) {
        if (FListView)
            FListView->Filter_Set(FSearchValue);
        return;
    }
    // The list waits collapsed for the server's answer.
    QV_SetHeight(float(FSuchEingabe->height() + QV_Frame_Rand()));
    // Each keystroke starts the pause over, so a search goes out only once typing rests. Without
    // an argument the timer keeps its current interval, which may be the one Suche_OnKeyUp has
    // set.
    if (FTaskSearchChanged->isActive())
        FTaskSearchChanged->start(); // waits again from now
    else
        FTaskSearchChanged->start(SucheWarteMs);
}

void CQVAuswahl::Suche_OnKeyDown(int &Key, QChar &KeyChar)
{
    if (QVDebug_Enabled(QStringLiteral("TASK")))
        QVDebug_Log(QStringLiteral("TASK"), QStringLiteral("Suche_OnKeyDown"), QV_SuchText_Get());
    if (!FSuchEingabe || FSuchEingabe->isHidden())
        clearKey(Key, KeyChar);
}

void CQVAuswahl::Suche_OnKeyUp(int &Key, QChar &KeyChar)
{
    if (!FSuchEingabe || FSuchEingabe->isHidden() || !ListeSichtbar()) {
        clearKey(Key, KeyChar);
        return;
    }
    // The release of a key replaces the running wait with SucheWarteKurzMs; while a key is held
    // down and repeats, the wait from Suche_OnChangeTracking applies.
    if (FTaskSearchChanged->isActive())
        FTaskSearchChanged->start(SucheWarteKurzMs);
    // With no rows the focus stays in the search box, as there would be nothing to mark.
    if (FListView->Anzahl() > 0 &&
        isOneOf(Key, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Down})) {
        FQVFocus.NextChildFocus = FListView;
        QV_Focus_Set();
    }
}

// --- choosing ---------------------------------------------------------------

void CQVAuswahl::Liste_OnItemSelected(QObject *, const QString &text)
{
    QPointer<CQVAuswahl> self(this);
    const QString t = text == QVAuswahl_NoValue ? QString() : text;
    const bool exit = t == QVAuswahl_DoExit;
    // Headers, the "no results" row and the loss of focus change no value and are not reported.
    const bool choice = !exit && t != QVAuswahl_Header && t != QVAuswahl_NoResults;
    const bool serverSuche = FQV_OnSearchChanged && !FAuswInBox;
    // With AutoReset the value is left alone and the choice is only reported at the end.
    if (!FQVAuswahl.AutoReset && choice) {
        QV_Value_Set(t);
        // Applied at once, while the data still contains the chosen entry, so that FSearchEintrag
        // holds it when the focus leaves.
        if (serverSuche)
            QV_ValueApplyChanges();
    }
    if (exit && ListeSichtbar() && FQVValue.Value.isEmpty())
        FListView->LV_EintragMarkieren(-1);
    if (exit && serverSuche)
        QV_Data_Set(FSearchEintrag);
    QV_ApplyChanges();
    if (FQVBase.State.Has(tqvbs_needResize))
        QV_ResizeNow(false);
    // The steps above may lead to this control being destroyed, so no member is touched again
    // without this check.
    if (!self)
        return;
    if (!exit)
        QV_Focus_Next(true);
    if (choice && FQV_OnValueChanged)
        FQV_OnValueChanged(this, t);
}

// --- popup ------------------------------------------------------------------

void CQVAuswahl::QueryButtonClick()
{
    if (!FQueryAuswahl) {
        QString data = QV_Data_Get();
        QString search;
        // The box was freed since the last search, so the new one starts with the results and the
        // text that Popup_OnAntwort saved instead of the control's own data.
        if (FQV_OnSearchChanged && !FSearchOrigData.isEmpty()) {
            data = FSearchOrigData;
            search = FSearchValue;
        }
        const TQVAuswahlPopupFactory &f = popupFactory();
        if (f)
            FQueryAuswahl = f(this, FQVAuswahl.QueryText, data, QV_Value_Get(), search, QString());
        else
            FQueryAuswahl = std::make_unique<CQVAuswahlPopup>(FQVAuswahl.QueryText, data, QV_Value_Get(), search,
                                                              QString());
        if (!FQueryAuswahl)
            return;
        if (FSnap_AuswahlPopUp)
            FQueryAuswahl->SetSnapToCtrl(this);
    }
    // One wait per box: a second click while it is open changes nothing.
    if (FPopupWartet)
        return;
    FPopupWartet = true;
    QPointer<CQVAuswahl> self(this);
    FQueryAuswahl->WarteAufBoxAntwort_Async([self](const QString &antwort) {
        if (self && !self->QV_IsDestroying())
            self->Popup_OnAntwort(antwort);
    });
}

void CQVAuswahl::Popup_OnAntwort(const QString &antwort)
{
    // Cleared first: QV_Data_Set further down calls PopupFreigeben, which then finds nobody
    // waiting and frees the box at once.
    FPopupWartet = false;
    if (!FQueryAuswahl)
        return;
    FQueryAuswahl->DeleteBox();
    if (FQV_OnSearchChanged)
        if (CQVAuswahl *pl = FQueryAuswahl->AuswahlListe()) {
            // Text and results are read before the box can be freed below, because the list
            // belongs to it. They are kept after a cancel as well.
            FSearchValue = pl->QV_SuchText_Get();
            FSearchOrigData = pl->QV_Data_Get();
        }
    if (FPopupFreigeben) {
        FPopupFreigeben = false;
        FQueryAuswahl.reset();
    }
    if (antwort == QVAuswahl_Cancel || antwort == QVAuswahl_Release)
        return;
    QPointer<CQVAuswahl> self(this);
    // The control takes over the search results before the choice is applied; otherwise the chosen
    // key might not be among its data and the button would find no text for it.
    if (FQV_OnSearchChanged)
        QV_Data_Set(FSearchOrigData);
    Liste_OnItemSelected(this, antwort);
    // The value handler called above may have destroyed this control.
    if (self)
        QTimer::singleShot(100, this, [this] {
            QVDebug_Guarded(QStringLiteral("CQVAuswahl.QueryButtonClick|FokusNext"), [this] { QV_Focus_Next(true); });
        });
}

// --- keys, focus, gestures ----------------------------------------------------

void CQVAuswahl::QV_OnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    // The handler for the sending child goes first and may change or clear the key; the base class
    // then works with what is left of it.
    if (FSuchEingabe && Sender == FSuchEingabe)
        Suche_OnKeyDown(Key, KeyChar);
    else if (FListView && Sender == FListView)
        FListView->LV_OnKeyDown(Key, KeyChar, Shift);
    CQVCtrl_Base::QV_OnKeyDown(Sender, Key, KeyChar, Shift);
}

void CQVAuswahl::QV_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (FSuchEingabe && Sender == FSuchEingabe)
        Suche_OnKeyUp(Key, KeyChar);
    else if (FListView && Sender == FListView)
        FListView->LV_OnKeyUp(Key, KeyChar, Shift);
    CQVCtrl_Base::QV_OnKeyUp(Sender, Key, KeyChar, Shift);
}

QObject *CQVAuswahl::QV_Focussed_Child()
{
    QWidget *f = QApplication::focusWidget();
    if (!f)
        return nullptr;
    // A focused widget nested inside the list or the button counts as that child, so callers get
    // one of the control's own parts and not an inner widget.
    const auto inside = [f](QWidget *w) { return w && (w == f || w->isAncestorOf(f)); };
    if (inside(FListView))
        return FListView;
    if (FSuchEingabe && f == FSuchEingabe)
        return FSuchEingabe;
    if (inside(FQueryButton))
        return FQueryButton;
    if (f == this)
        return this;
    return nullptr;
}

void CQVAuswahl::QV_DoFocus()
{
    if (FSuchEingabe)
        FSuchEingabe->setReadOnly(false);
    // The target is found in steps: a child asked for beforehand, the child that already has the
    // focus, a visible search box, and last the current display. Focus on the control itself
    // doesn't count as a child.
    if (!FQVFocus.NextChildFocus) {
        QObject *c = QV_Focussed_Child();
        FQVFocus.NextChildFocus = c == this ? nullptr : c;
    }
    if (!FQVFocus.NextChildFocus) {
        if (FSearchFirstFokus && ListeSichtbar() && SucheSichtbar_Get())
            FQVFocus.NextChildFocus = FSuchEingabe;
        else
            FQVFocus.NextChildFocus = FAnzeigeCtrl;
    }
    QObject *target = FQVFocus.NextChildFocus.data();
    if (FSuchEingabe && target == FSuchEingabe) {
        // The cursor goes to the end with nothing selected, so further typing extends the search
        // instead of replacing it.
        FSuchEingabe->deselect();
        FSuchEingabe->end(false);
    } else if (FListView && target == FListView && !FListView->hasFocus()) {
        // Marks a row without choosing it. With nothing marked and a header in row 0, i goes from
        // 0 to 1, the first real entry. If a header is the only row, 1 is out of range and nothing
        // is marked.
        int i = std::max(0, FListView->ItemIndex());
        if (FListView->LV_IstHeader(i))
            ++i;
        FListView->LV_EintragMarkieren(i);
    }
    CQVCtrl_Base::QV_DoFocus();
}

void CQVAuswahl::QV_DoExit(QObject *)
{
    // Undone by QV_DoFocus when the focus returns.
    if (FSuchEingabe)
        FSuchEingabe->setReadOnly(true);
    // Leaving runs through the same path as a choice, with a key that sets no value: an unchosen
    // marking is removed and a server-searched list shrinks to the chosen entry.
    Liste_OnItemSelected(this, QVAuswahl_DoExit);
}

void CQVAuswahl::QV_OnGesture(QObject *Sender, const RQVGestureInfo &EventInfo, bool &Handled)
{
    if (!ListeSichtbar())
        return;
    CQVCtrl_Base::QV_OnGesture(Sender, EventInfo, Handled);
    // While the list is displayed, a gesture counts as handled whatever the base class decided. In
    // button mode Handled is left as the caller passed it.
    Handled = true;
}
