#pragma once

#include "UQV.Controls.Auswahl.h"
#include "UQV.Controls.Text.h"
#include "UQV.Navi.Menue.Def.h"

#include <QPointer>

class QVariantAnimation;

// The main menu: a drawer that slides in from the right edge of the main form
// over a shade that closes it again. It lists the header, the fixed entries the
// shown window offers and the server's point lines; the remaining session time
// stands at its bottom. Its master button (the navigation bar's menu button)
// opens and closes it; without one it stays closed. A chosen entry closes the
// drawer and then goes to the menu action as a navigation key.
class CQVMainMenue : public CQVCtrl_Base, public IQVMainMenue {
    Q_OBJECT

public:
    // The drawer lives on form (owner and parent); without one it raises.
    explicit CQVMainMenue(QWidget *form, const QString &titel = QStringLiteral("quelvix"));
    ~CQVMainMenue() override;

    // --- IQVMainMenue ----------------------------------------------------------
    void SetMasterButton(QWidget *button) override;
    QWidget *GetMasterButton() override { return FMasterButton.data(); }
    void ShowMenue() override;
    void HideMenue() override;
    void ShowHideSwitch() override;
    void RefreshMenueListe(bool force) override;
    void SetLogoutTimer(const QString &time_left) override;

    // The drawer takes its size from the form (its own width, the form's
    // height) and its place from the slide: a layout of the form that reaches
    // it changes neither.
    float QV_Resize(float breite, float hoehe) override;
    float QV_DoResize() override;

    // The drawer's width when the form leaves room for it.
    static constexpr float Breite = 300;
    // The form keeps at least this much of its width beside the drawer.
    static constexpr float FormRand = 50;
    // How long the drawer takes to slide in or out.
    static constexpr int SlideMs = 150;

    // Open or opening (until hiding starts).
    bool Offen() const { return m_zustand == Zustand::Oeffnet || m_zustand == Zustand::Offen; }
    // Slid in completely (the shown step ran).
    bool Gezeigt() const { return m_zustand == Zustand::Offen; }
    // Closed completely.
    bool Zu() const { return m_zustand == Zustand::Zu; }

    QString Titel() const { return FTitel; }
    CQVText *LogoutTimer() const { return FLogoutTimer; }
    CQVAuswahl *Liste() const { return MenueListe; }
    QWidget *Schatten() const { return m_schatten; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    enum class Zustand : quint8 { Zu, Oeffnet, Offen, Schliesst };

    // Width of drawer and list on the form as it is now.
    float listenBreite() const;
    // Places shade and drawer on the form (drawer at its slide position).
    void anordnen();
    void gleiten(bool rein);
    void gezeigt();
    void geschlossen();
    void layoutInnen();
    void eintragGewaehlt(const QString &key);
    void masterLoesen();

    QString FTitel;
    CQVText *FLogoutTimer = nullptr;
    quint64 FLastChange = quint64(-1);
    CQVAuswahl *MenueListe = nullptr;

    QPointer<QWidget> m_form;
    QPointer<QWidget> FMasterButton;
    // The click of a toolkit master button as it was before the drawer took it.
    PQVButton_Click m_masterKlickVorher;
    QPointer<QWidget> m_schatten;
    QVariantAnimation *m_slide = nullptr;
    // How far the drawer is in: 0 closed, 1 open.
    double m_anteil = 0;
    Zustand m_zustand = Zustand::Zu;
};
