#pragma once

#include "UQV.Boxes.h"
#include "UQV.Navi.Menue.Def.h"

#include <QStringList>
#include <QWidget>

#include <memory>

// A box that the slot can hold: visible once shown, recording what reaches it.
class QVTestBox : public IQVBox {
public:
    QVTestBox() : w(std::make_unique<QWidget>()) {}
    void ShowBox() override { gezeigt = true; }
    bool BoxIsVisible() override { return gezeigt; }
    void BringToFront() override { ++nachVorn; }
    void LogoutUpdate(const QString &t) override { logout << t; }
    QString WarteAufBoxAntwort_Async() override { return antwort; }
    void BoxOnKeyDown(QObject *, int &Key, QChar &KeyChar, Qt::KeyboardModifiers) override
    {
        tasten << Key;
        Key = 0;
        KeyChar = QChar();
    }
    void BoxOnKeyUp(QObject *, int &Key, QChar &KeyChar, Qt::KeyboardModifiers) override
    {
        tasten << -Key;
        Key = 0;
        KeyChar = QChar();
    }
    void DeleteBox() override { gezeigt = false; }
    void CheckFokus() override { ++fokusChecks; }
    void SetBoxAntwort(const QString &a) override
    {
        if (antwort.isEmpty())
            antwort = a;
    }
    QWidget *GetObject() override { return w.get(); }

    std::unique_ptr<QWidget> w;
    bool gezeigt = false;
    int nachVorn = 0;
    int fokusChecks = 0;
    QStringList logout;
    QList<int> tasten;
    QString antwort;
};

// A menu that builds its list as the drawer does, counting the builds.
class QVTestMenue : public IQVMainMenue {
public:
    void SetMasterButton(QWidget *b) override { master = b; }
    QWidget *GetMasterButton() override { return master; }
    void ShowMenue() override { offen = true; }
    void HideMenue() override
    {
        offen = false;
        logoutZeile.clear();
    }
    void ShowHideSwitch() override { offen = !offen; }
    void RefreshMenueListe(bool force) override
    {
        const RQVMainMenue_Settings s = QVMainMenue_Settings();
        if (!force && gebautFuer == s.Stand)
            return;
        liste = QVMainMenue_ListeText(QStringLiteral("quelvix"), s);
        gebautFuer = s.Stand;
        ++builds;
    }
    void SetLogoutTimer(const QString &t) override { logoutZeile = t; }

    QWidget *master = nullptr;
    bool offen = false;
    QString liste;
    QString logoutZeile;
    quint64 gebautFuer = quint64(-1);
    int builds = 0;
};
