/*
 * Shows the process-wide status as an overlay with a turning indicator and an optional action
 * button. SetStatus works in both directions: a text shows the box and starts the indicator, an
 * empty text hides it and gives the focus back. A flag for the whole process records whether a
 * status is showing, and the content browser is told when that changes.
 */
#include "UQV.Boxes.Status.h"

#include "UQV.Controls.Content.Browser.Modul.h"
#include "UQV.Debug.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

bool g_statusSichtbar = false;

constexpr int STATUS_ANZEIGE = 20;
constexpr int STATUS_KNOPF_INNEN = 8;
constexpr float STATUS_KNOPF_ABSTAND = 12;

void statusSichtbarSetzen(bool sichtbar)
{
    // Only a real change is announced, so a run of status texts does not notify the browser each
    // time.
    if (g_statusSichtbar == sichtbar)
        return;
    g_statusSichtbar = sichtbar;
    QVContentBrowser_UeberlagerungGeaendert();
}

} // namespace

bool QVBox_StatusSichtbar()
{
    return g_statusSichtbar;
}

CQVAktivitaet::CQVAktivitaet(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 960 ms.
        m_schritt = (m_schritt + 1) % 12;
        update();
    });
}

void CQVAktivitaet::setAnimating(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
    // When stopping, this repaint clears the strokes, as paintEvent draws nothing while the timer
    // rests.
    update();
}

bool CQVAktivitaet::isAnimating() const
{
    return m_timer->isActive();
}

void CQVAktivitaet::paintEvent(QPaintEvent *)
{
    if (!isAnimating())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF m = QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0 - 1;
    for (int i = 0; i < 12; ++i) {
        // Age of stroke i in steps; adding 12 keeps the remainder from going negative. At step 0,
        // stroke 0 has age 0 and is opaque, stroke 11 has age 1 and alpha 12/13, and stroke 1 has
        // age 11 and alpha 2/13.
        const int alter = (m_schritt - i + 12) % 12;
        QColor c(60, 60, 60);
        c.setAlphaF(1.0 - alter / 13.0);
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        const double w = i * M_PI / 6;
        p.drawLine(m + QPointF(std::cos(w), std::sin(w)) * r * 0.45,
                   m + QPointF(std::cos(w), std::sin(w)) * r);
    }
}

CQVStatusBox::CQVStatusBox() : CQVBoxOverlayed(QString())
{
    SetName(QStringLiteral("StatusBox"));
    BoxArt = QStringLiteral("Status");
    hide();
    FBoxAlignKeepCenter = true;
    FTitelLabel->QV_Text_Get()->Groesse_Set(QStringLiteral("0.95"));

    FAbbruchButton = NeuerFooterButton(QStringLiteral("CANCEL"), QString(QChar(0x00FF)));
    FAbbruchButton->SetAlign(TQVAlign::HorzCenter);
    FAbbruchButton->QV_Text_Get()->ZeilenBegrenzung_Set(1);
    // As tall as the other boxes' buttons, its text clear of its border.
    FAbbruchButton->QV_Frame_Get()->RandAbstand_Set(STATUS_KNOPF_INNEN);
    FAbbruchButton->FOnButtonClick = [](CQVButton *) { QVMain_StatusAktionAusfuehren(); };

    FIndicator = new CQVAktivitaet(FTitelLayout);
    QVAlign_Set(FIndicator, TQVAlign::MostLeft);
    FIndicator->resize(STATUS_ANZEIGE, STATUS_ANZEIGE);
    FIndicator->setAnimating(false);

    FResizeFooter = [this](float breite, float &max_hoehe) {
        // isHidden tells the button's own state even while the box itself is not shown yet, which
        // isVisible would not. Without a button the footer takes no height.
        if (FAbbruchButton->isHidden()) {
            max_hoehe = 0;
            return;
        }
        // The one-line button sits apart from the title.
        const float h = FAbbruchButton->QV_Resize(std::min(breite, 150.0f), -1);
        FAbbruchButton->QV_SetMargins(QMarginsF(0, STATUS_KNOPF_ABSTAND, 0, 0));
        max_hoehe = h + STATUS_KNOPF_ABSTAND;
    };
}

// Freed while it shows (a session that ends takes it away without hiding it
// first), it no longer lies over anything.
CQVStatusBox::~CQVStatusBox()
{
    if (m_zeigt)
        statusSichtbarSetzen(false);
}

void CQVStatusBox::SetStatus(const QString &stxt, const QString &atxt)
{
    if (stxt.isEmpty()) {
        hide();
        m_zeigt = false;
        statusSichtbarSetzen(false);
        FIndicator->setAnimating(false);
        QWidget *merk = QVBox_MerkFokus();
        // While a dialog box is visible, the kept focus stays stored and the focus is not moved.
        if (merk && !_QVBox_GetActive()) {
            QVBox_MerkFokus_Set(nullptr);
            if (QU_Ctrl_Gueltig(merk) && merk->isVisible())
                merk->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    m_zeigt = true;
    statusSichtbarSetzen(true);
    focusMerken();
    FIndicator->setAnimating(true);
    SetTitel(stxt, QString());
    FAbbruchButton->QV_Value_Set(atxt);
    // Set before the resize below, because the footer's height depends on whether the button is
    // hidden.
    FAbbruchButton->setVisible(!atxt.isEmpty());
    FForceResize = true;
    show();
    QV_Resize(-1, -1);
    raise();
}
