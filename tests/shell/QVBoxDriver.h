#pragma once

#include "QVException.h"
#include "UQV.Boxes.Basic.h"
#include "UQV.Utils.Task.h"

#include "QVTestWait.h"

#include <QTest>

#include <atomic>
#include <thread>

// The user at a dialog box: waits until a box is shown, then clicks one of its
// buttons (box name + "_bt_" + id) or types a key into it.
struct QVBoxDriver {
    static CQVBox *warteAufBox(int timeout_ms = 5000)
    {
        CQVBox *b = nullptr;
        QVTest_WaitFor(
            [&] {
                b = dynamic_cast<CQVBox *>(_QVBox_GetActive());
                return b != nullptr;
            },
            timeout_ms);
        return b;
    }
    // Clicks the named button of the shown box; false when there is none.
    static bool klicke(const QString &button)
    {
        CQVBox *b = warteAufBox();
        if (!b)
            return false;
        auto *bt = b->findChild<CQVButton *>(button);
        if (!bt || !bt->isVisible())
            return false;
        const QPoint mitte = bt->rect().center();
        QTest::mousePress(bt, Qt::LeftButton, {}, mitte);
        QTest::qWait(20);
        QTest::mouseRelease(bt, Qt::LeftButton, {}, mitte);
        return true;
    }
    // Press and release of a key on the focused part of the shown box (else the frame's first button).
    static bool taste(Qt::Key key, const QString &text = {})
    {
        CQVBox *b = warteAufBox();
        if (!b)
            return false;
        QWidget *ziel = QApplication::focusWidget();
        if (!ziel || !b->isAncestorOf(ziel))
            ziel = b->findChild<CQVButton *>();
        if (!ziel)
            return false;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(ziel, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(ziel, &release);
        return true;
    }
};

// A front-end call on a worker task; the answer once it is known.
struct QVBoxAufruf {
    std::atomic<bool> fertig{false};
    QString antwort;
    QString fehler;
    IQVTaskPtr task;

    explicit QVBoxAufruf(std::function<QString()> f, int delay_ms = 0)
    {
        task = QVTask_NeuerTask(
            QStringLiteral("test|Box"),
            [this, f] {
                try {
                    antwort = f();
                } catch (const EQV_Exception &e) {
                    fehler = e.message();
                }
                fertig = true;
            },
            nullptr, true, delay_ms);
    }
    bool warten(int ms = 8000)
    {
        return QVTest_WaitFor([&] { return fertig.load(); }, ms);
    }
};
