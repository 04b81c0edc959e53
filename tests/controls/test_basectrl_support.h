/*
 * Provides the probe control and window helpers shared by the control tests. The probe notes a
 * call first and then, except on exit, lets the base class do its normal work, so the behaviour
 * under test stays real. Tests set its public fields to steer measuring and focus, and read the
 * counts afterwards.
 */
#pragma once

#include "QVTestWait.h"
#include "UQV.Controls.Base.h"

#include <QApplication>
#include <QImage>

#include <vector>

// A base control that counts the steps the tests watch and records what its
// ancestors are handed.
class TProbeCtrl : public CQVCtrl_Base {
public:
    using CQVCtrl_Base::CQVCtrl_Base;

    int applies = 0;
    int frameApplies = 0;
    int doResizes = 0;
    int exits = 0;
    int doFocus = 0;
    float fixedHeight = -2; // >= -1: QV_DoResize answers this (or widthFactor / width)
    // Wins over fixedHeight when positive: 2000 gives a height of 10 at width 200.
    float widthFactor = 0;
    bool refocusInDoFocus = false;
    // These lists hold plain pointers and own nothing; compare the entries, but do not use them
    // after the sender may have been deleted.
    std::vector<QObject *> mouseDownSenders;
    std::vector<QObject *> mouseUpSenders;
    std::vector<QObject *> keySenders;
    std::vector<int> wheelDeltas;
    std::vector<RQVGestureInfo> gestures;
    std::vector<QWidget *> inView;

    void QV_ApplyChanges() override
    {
        ++applies;
        CQVCtrl_Base::QV_ApplyChanges();
    }
    void QV_Frame_ApplyChanges() override
    {
        ++frameApplies;
        CQVCtrl_Base::QV_Frame_ApplyChanges();
    }
    float QV_DoResize() override
    {
        ++doResizes;
        // ResizeBreite holds the width only during a resize and is 0 otherwise, so this division
        // relies on being called from within one.
        if (widthFactor > 0)
            return widthFactor / FQVBase.ResizeBreite;
        if (fixedHeight >= -1)
            return fixedHeight;
        return CQVCtrl_Base::QV_DoResize();
    }
    // The base class is not called here, so its exit handling does not run for probes.
    void QV_DoExit(QObject *) override { ++exits; }
    void QV_DoFocus() override
    {
        ++doFocus;
        // Asks for the focus again from inside the handler; the count was raised before, so a
        // nested call shows up in it.
        if (refocusInDoFocus)
            QV_Focus_Set();
        CQVCtrl_Base::QV_DoFocus();
    }
    void QV_OnMouseDown(QObject *s, Qt::MouseButton b, Qt::KeyboardModifiers m, float x, float y) override
    {
        mouseDownSenders.push_back(s);
        CQVCtrl_Base::QV_OnMouseDown(s, b, m, x, y);
    }
    void QV_OnMouseUp(QObject *s, Qt::MouseButton b, Qt::KeyboardModifiers m, float x, float y) override
    {
        mouseUpSenders.push_back(s);
        CQVCtrl_Base::QV_OnMouseUp(s, b, m, x, y);
    }
    void QV_OnKeyDown(QObject *s, int &k, QChar &c, Qt::KeyboardModifiers m) override
    {
        keySenders.push_back(s);
        CQVCtrl_Base::QV_OnKeyDown(s, k, c, m);
    }
    void QV_OnMouseWheel(QObject *s, Qt::KeyboardModifiers m, int d, bool &h) override
    {
        wheelDeltas.push_back(d);
        CQVCtrl_Base::QV_OnMouseWheel(s, m, d, h);
    }
    void QV_OnGesture(QObject *s, const RQVGestureInfo &i, bool &h) override
    {
        gestures.push_back(i);
        CQVCtrl_Base::QV_OnGesture(s, i, h);
    }
    void QV_CheckIfChildIsInView(QWidget *c) override
    {
        inView.push_back(c);
        CQVCtrl_Base::QV_CheckIfChildIsInView(c);
    }
    // Clears what was recorded but keeps fixedHeight, widthFactor and refocusInDoFocus.
    void resetCounts()
    {
        applies = frameApplies = doResizes = exits = doFocus = 0;
        mouseDownSenders.clear();
        mouseUpSenders.clear();
        keySenders.clear();
        wheelDeltas.clear();
        gestures.clear();
        inView.clear();
    }
};

inline bool basectrlActivate(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    // Activation can arrive later through the event loop, so the result has to be checked.
    return QVTest_WaitFor([&] { return w.isActiveWindow(); });
}

// Waits until the control has no apply or layout work left (nothing queued, no
// delayed layout pending) and a little longer, so that late work would show.
inline void basectrlSettle(int ms = 60)
{
    QVTest_Pump(ms);
}
