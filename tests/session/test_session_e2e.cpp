#include "QVMorvatTestUmgebung.h"
#include "QVPingTestUhr.h"

#include "UQV.DeviceInfo.Linux.h"
#include "UQV.Utils.FileSystem.h"

#include "UQV.Tcp.morvat.Functions.h"
#include "UQV.Tcp.morvat.Recovery.h"
#include "UQV.Utils.Task.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <thread>

namespace {

using T = CTCP_morvat_Send_Typ;

QByteArray msg(const QString &body)
{
    return qvTest_Msg(body);
}
QString f(const QString &t)
{
    return t + QVTCP_Feld;
}

} // namespace

// A whole session against the fake server: connect with cluster selection,
// INIT, polls with rising idle seconds, a server function answered inside a
// poll, the connection dropped during an element change, the reconnect with the
// identifier, the change resent with REPEAT, and RELEASE at the end.
TEST(SessionE2E, ConnectPollCallReconnectRepeatRelease)
{
    QVMorvatTestUmgebung u;
    QVTCP_morvat_SessionHooks(*u.konfig.hooks);
    // The process's real device-info list, as every real connection writes it.
    QTemporaryDir daten;
    QVFile_SetDatenPfad(daten.path() + QLatin1Char('/'));
    CDeviceInfo_Linux plattform;
    CDeviceInfo info(plattform, QVDeviceInfo_AppAktuell());
    QVDeviceInfo_SetInstance(&info);
    // Also when an assertion leaves early: later tests must not reach this list or folder.
    const auto aufraeumen = qScopeGuard([] {
        QVDeviceInfo_SetInstance(nullptr);
        QVFile_SetDatenPfad(QString());
    });
    u.konfig.hooks->deviceInfo = QVTCP_morvat_RegistrierteHooks().deviceInfo;
    auto uhr = std::make_shared<QVPingTestUhr>(500.0);
    QVTCP_morvat_SetPingUhr(uhr);
    QVMain_SetSessionID(QStringLiteral("SESS-7"));
    QVFunc_SetHauptmenue([](const QString &, const QStringList &p) -> QString {
        return QStringLiteral("Menü ") + p.value(0);
    });

    std::atomic<int> stufe{0};
    const auto erreicht = [&stufe](int n) { return [&stufe, n](QVFakeConn &) { stufe = n; }; };
    QVFakeServer srv;
    u.serverAnmelden(srv); // cluster selection: the client stays on this server
    srv.Expect(msg(f("INIT") + f("quelvix")))
        .Send(msg(f("Ign")))
        .Expect(msg(f("*") + f("1")))
        .Send(msg(f("Ign")))
        .Do(erreicht(1))
        .Expect(msg(f("*") + f("2")))
        .Send(msg(f("FUNK") + f("HAUPTMENUE") + f(QStringLiteral("Start") + QChar(3))))
        .Expect(msg(f("FUNK") + f("HAUPTMENUE") + f("Menü Start")))
        .Send(msg(f("Ign")))
        .Do(erreicht(2))
        .Expect(msg(f("*") + f("3")))
        .Send(msg(f("*")))
        .Do(erreicht(3))
        // the element change: the connection drops instead of an answer
        .Expect(msg(f("OC") + f("Feld1")))
        .Close()
        .Accept()
        .Expect(msg(QVTCP_morvat_ReconnectAnfrage("SESS-7")))
        .Send(msg(f("RECONNECT") + f("GET_SECURE_ID")))
        .Expect(msg("SEC-1"))
        .Send(msg(f("RECONNECT") + f("OK") + "SEC-2"))
        .Expect(msg(f("REPEAT") + f("OC") + f("Feld1")))
        .Send(msg(f("Ign")))
        .Do(erreicht(4))
        // the server ends the session in the answer to the next poll
        .Expect(msg(f("*") + f("1")))
        .Send(msg(f("FUNK") + f("RELEASE") +
                  f(QStringLiteral("Ende") + QChar(3) + "Auf Wiedersehen" + QChar(3))))
        .Expect(msg(f("FUNK") + f("RELEASE") + f("!FEHLER!")))
        .Send(msg(f("Ign")))
        .Do(erreicht(5));
    srv.Start();

    auto c = u.client();
    c->Start();
    ASSERT_TRUE(QVTest_WaitFor([&] {
        const auto t = QVTCP_morvat_PingTimer(*c);
        return t && t->IstAktiv();
    })) << (u.Enden().isEmpty() ? std::string()
                                : QString(u.Enden()[0].titel + u.Enden()[0].text).toStdString());
    // The connection lines hold "=" of their own: the certificate subject and the connect log.
    EXPECT_TRUE(info.Wert(QStringLiteral("SSL_X509_Subject")).contains(QLatin1String("CN=")));
    EXPECT_TRUE(info.Wert(QStringLiteral("TCP_CONNECT_Protocol")).contains(QLatin1Char('=')));
    c->SetReconnect(QStringLiteral("SEC-1"));

    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        uhr->grenze = n * 10 + 1;
        ASSERT_TRUE(QVTest_WaitFor([&] { return stufe.load() == n; }))
            << srv.Errors().join(';').toStdString() << " | "
            << QString::fromLatin1(srv.Received()).replace(QChar(2), "#2").toStdString() << " | "
            << (u.Enden().isEmpty() ? std::string()
                                    : QString(u.Enden()[0].titel + u.Enden()[0].text).toStdString());
    }

    std::atomic<int> ergebnis{-1};
    IQVTaskPtr aenderung = QVTask_NeuerTask(
        QStringLiteral("test|Aenderung"),
        [&] { ergebnis = CTCP_morvat_SendeVorgang::Direkt(*c, f("OC") + f("Feld1"), T::tstOCDaten); },
        nullptr, true, 0);
    ASSERT_TRUE(QVTest_WaitFor([&] { return ergebnis.load() >= 0; }, 10000))
        << srv.Errors().join(';').toStdString();
    EXPECT_EQ(ergebnis.load(), 1);
    EXPECT_EQ(stufe.load(), 4);
    EXPECT_EQ(c->GetReconnectSecID(), QStringLiteral("SEC-2"));
    // the poll timer runs again after the repeated change
    EXPECT_TRUE(QVTest_WaitFor([&] { return QVTCP_morvat_PingTimer(*c)->IstAktiv(); }));

    // the poll timer counts again from the repeated change
    uhr->grenze = uhr->schritte.load() + 11;
    ASSERT_TRUE(QVTest_WaitFor([&] { return stufe.load() == 5; })) << srv.Errors().join(';').toStdString();
    ASSERT_TRUE(QVTest_WaitFor([&] { return srv.WaitDone(1); }));
    EXPECT_EQ(srv.Errors(), QStringList());
    EXPECT_EQ(srv.Connections(), 2);
    const auto enden = u.Enden();
    ASSERT_EQ(enden.size(), 1);
    EXPECT_EQ(enden[0].titel, QStringLiteral("Ende"));
    EXPECT_EQ(enden[0].text, QStringLiteral("Auf Wiedersehen"));
    EXPECT_TRUE(enden[0].restart);
    EXPECT_FALSE(c->GetTryReconnect()); // a released session is not recovered

    u.beenden = true;
    c->Reset();
    EXPECT_FALSE(QVTCP_morvat_PingTimer(*c)->IstAktiv());
    c.reset();
    QVTCP_morvat_SetPingUhr(nullptr);
    QVFunctions_Reset();
    QVMain_SetSessionID(QString());
}
