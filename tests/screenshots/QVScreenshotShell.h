#pragma once

// Server windows on a main form for the pictures: the navigation bar, a menu
// button without drawer and the object manager living as long as the form.
#include "UQV.Controls.h"
#include "UQV.Navi.Menue.Def.h"
#include "UQV.Navi.Top.h"

#include <memory>

namespace qvshot {

// The drawer is not part of these pictures; a registered menu shows its button.
class Menue : public IQVMainMenue {
public:
    void SetMasterButton(QWidget *b) override { m_button = b; }
    QWidget *GetMasterButton() override { return m_button; }
    void ShowMenue() override {}
    void HideMenue() override {}
    void ShowHideSwitch() override {}
    void RefreshMenueListe(bool) override {}
    void SetLogoutTimer(const QString &) override {}

private:
    QWidget *m_button = nullptr;
};

// The manager lives as long as the form it shows its windows on.
class Halter : public QObject {
public:
    Halter(QWidget *form) : QObject(form), oc(std::make_unique<CQVObjCtrl>())
    {
        QVMainMenue_SetActive(&menue);
    }
    ~Halter() override
    {
        QVMainMenue_SetActive(nullptr);
        oc.reset();
        QVMainMenue_Shutdown();
        QU_Hauptform_Set(nullptr);
    }
    Menue menue;
    std::unique_ptr<CQVObjCtrl> oc;
};

struct Szene {
    std::unique_ptr<QWidget> form;
    CQVNaviTop *navi = nullptr;
    CQVObjCtrl *oc = nullptr;
};

inline Szene form(const QString &fenster, const QString &titel, const QString &optionen, int breite = 640,
                  int hoehe = 460)
{
    Szene s;
    auto *f = new CQVFrame();
    s.form.reset(f);
    f->resize(breite, hoehe);
    f->QV_SetBounds(QRectF(0, 0, breite, hoehe));
    f->QV_Frame_Get()->FuellFarbe_Set(QStringLiteral("255 255 255"));
    QU_Hauptform_Set(f);
    QVMainMenue_Startup();
    s.navi = new CQVNaviTop();
    auto *h = new Halter(f);
    s.oc = h->oc.get();
    s.oc->TCPFunctions(QStringLiteral("FENSTER_ERSTELLEN"), {fenster, titel, optionen});
    return s;
}

inline void zeigen(Szene &s, const QString &fenster)
{
    s.oc->TCPFunctions(QStringLiteral("FENSTER_ANZEIGEN"), {fenster});
    s.navi->QV_Resize(float(s.form->width()), -1);
    static_cast<CQVCtrl_Base *>(s.form.get())->QV_Resize(float(s.form->width()), float(s.form->height()));
}

} // namespace qvshot
