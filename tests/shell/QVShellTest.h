#pragma once

#include "UQV.Boxes.h"
#include "UQV.Navi.Menue.Def.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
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

#include "QVFakeServer.h"
#include "QVMorvatTestUmgebung.h"
#include "UQV.Controls.h"
#include "UQV.Navi.Top.h"
#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "QVTestWait.h"

#include <atomic>

// The main form as the shell sees it: 1024 x 800 with the navigation bar and
// the bottom line, the main menu's settings, and the object manager.
struct QVShellForm {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    CQVNaviTop *navi = nullptr;
    QWidget *bottom = nullptr;
    std::unique_ptr<CQVObjCtrl> oc;

    explicit QVShellForm(bool mitManager = true)
    {
        form->resize(1024, 800);
        QU_Hauptform_Set(form.get());
        QVMainMenue_Startup();
        navi = new CQVNaviTop();
        bottom = new QWidget(form.get());
        bottom->setObjectName(QStringLiteral("BottomInfo"));
        bottom->setGeometry(0, 780, 1024, 20);
        if (mitManager)
            oc = std::make_unique<CQVObjCtrl>();
    }
    ~QVShellForm()
    {
        oc.reset();
        QVMainMenue_Shutdown();
        QVBox_Shutdown();
        form.reset();
        QU_Hauptform_Set(nullptr);
    }
    QString befehl(const QString &name, const QStringList &p) { return oc->TCPFunctions(name, p); }
};

inline QString qvTest_F(const QString &t)
{
    return t + QVTCP_Feld;
}

// A server function call and the client's answer to it, as whole messages.
inline QByteArray qvTest_FunkMsg(const QString &name, const QStringList &p)
{
    return qvTest_Msg(qvTest_Funk(name, p));
}

inline QByteArray qvTest_FunkAntwortMsg(const QString &name, const QString &antwort)
{
    return qvTest_Msg(qvTest_FunkAntwort(name, antwort));
}

// A connected protocol client on the fake server with the real dispatcher, a
// poll timer that never polls and no reconnect; it is the process's client.
struct QVShellSitzung {
    QVMorvatTestUmgebung u;
    QVFakeServer srv;
    std::unique_ptr<CTCP_morvat_Client> c;

    QVShellSitzung()
    {
        auto fakePing = u.konfig.hooks->pingTimer;
        QVTCP_morvat_SessionHooks(*u.konfig.hooks);
        u.konfig.hooks->pingTimer = fakePing;
        u.konfig.hooks->tryReconnect = nullptr;
        u.serverAnmelden(srv);
    }
    // Starts the script and connects.
    bool verbinden()
    {
        srv.Start();
        c = u.client();
        QVTCP_SetCtrl(c.get());
        return c->TCPClientConnect() == QLatin1String("OK");
    }
    // The change "OC" "X" from a task, as a user's change starts the exchange in
    // which the server calls its commands: 1 when it ended well, -1 when it never ended.
    int aenderungX()
    {
        std::atomic<int> ok{-1};
        QVTask_NeuerTask(
            QStringLiteral("test|OC"),
            [&] {
                ok = CTCP_morvat_SendeVorgang::Direkt(
                    *c, qvTest_F(QStringLiteral("OC")) + qvTest_F(QStringLiteral("X")),
                    CTCP_morvat_Send_Typ::tstOCDaten);
            },
            nullptr, true, 0);
        QVTest_WaitFor([&] { return ok.load() >= 0; }, 10000);
        return ok.load();
    }
    ~QVShellSitzung()
    {
        u.beenden = true;
        if (c)
            c->Reset();
        QVTCP_SetCtrl(nullptr);
        c.reset();
        QVFunctions_Reset();
    }
};

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

// A key as a person types it on the X11 platform, where the platform sends it:
// the focused widget, else the active window. Press and release come apart,
// with the platform's own events between them. taste is a Qt::Key or a character.
// Shift+Tab comes as Qt::Key_Backtab with Qt::ShiftModifier, as the X11 platform gives it.
template <typename Taste> void qvTest_Tippen(Taste taste, Qt::KeyboardModifiers mod = Qt::NoModifier)
{
    QWidget *z = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(z, nullptr);
    QTest::keyPress(z, taste, mod);
    QTest::qWait(60);
    // The press may have moved the focus: the release goes where the platform sends it then.
    z = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(z, nullptr);
    QTest::keyRelease(z, taste, mod);
    QTest::qWait(60);
}

// Tab (vor) or Shift+Tab as the X11 platform gives them.
inline void qvTest_TabTippen(bool vor)
{
    if (vor)
        qvTest_Tippen(Qt::Key_Tab);
    else
        qvTest_Tippen(Qt::Key_Backtab, Qt::ShiftModifier);
}

// The one of namen whose widget holds the keyboard focus, itself or by a part inside
// it; "" when none does.
inline QString qvTest_FokusElement(const QStringList &namen)
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (namen.contains(w->objectName()))
            return w->objectName();
    return QString();
}

// The tab stop schritte steps on (back when negative) from von in the round of
// stopps; from none ("") the first step forward is the first stop, back the last.
inline QString qvTest_StoppNach(const QStringList &stopps, const QString &von, int schritte)
{
    const qsizetype n = stopps.size();
    qsizetype i = stopps.indexOf(von);
    if (i < 0)
        i = schritte > 0 ? -1 : 0;
    return stopps.at(((i + schritte) % n + n) % n);
}

// A left click at wo in the widget, given to its window at that place: the window
// decides which widget takes it. druckMs: how long the button stays down (a tap is short).
inline void qvTest_Klicken(QWidget *ziel, QPoint wo, int druckMs = 60)
{
    QWindow *fenster = ziel->window()->windowHandle();
    const QPoint p = ziel->mapTo(ziel->window(), wo);
    QTest::mouseMove(fenster, p);
    QTest::qWait(30);
    QTest::mousePress(fenster, Qt::LeftButton, {}, p);
    QTest::qWait(druckMs);
    QTest::mouseRelease(fenster, Qt::LeftButton, {}, p);
    QTest::qWait(60);
}

// At the middle of the widget.
inline void qvTest_Klicken(QWidget *ziel)
{
    qvTest_Klicken(ziel, ziel->rect().center());
}
