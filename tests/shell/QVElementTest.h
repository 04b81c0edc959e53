#pragma once

#include "QVShellTest.h"

#include <gtest/gtest.h>

// The form with an empty window W; the elements are built into it, then it is shown.
struct QVElementFenster : ::testing::Test {
    QVShellForm f;
    QV_Fenster *w = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(f.befehl("FENSTER_ERSTELLEN", {"W", "W", ""}), "OK");
        w = f.oc->Window(0);
    }
    void zeigen()
    {
        f.form->show();
        ASSERT_EQ(f.befehl("FENSTER_ANZEIGEN", {"W"}), "OK");
        w->QV_ResizeNow(false);
    }
};

// A change as the server reads it, and the server's plain acknowledgement of it.
inline QByteArray qvTest_OC(const QString &daten)
{
    return qvTest_Msg(qvTest_F(QStringLiteral("OC")) + daten + QVTCP_Feld);
}

inline QByteArray qvTest_OCAck()
{
    return qvTest_Msg(qvTest_Ack());
}
