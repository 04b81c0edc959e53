#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The built-in demo peer: a TLS server on an ephemeral loopback port, with a CA
// and a "localhost"/127.0.0.1 certificate made when it starts, that holds one
// window's conversation with the client. It writes into the working folder the
// deployment settings that point the client at it (and at its CA file), so the
// client connects and verifies it exactly as it would a real server.
//
// Every connection gets the same reactive conversation: it answers what arrives,
// without a run limit or a bound on how long the user takes (the polls that come
// while a box waits are acknowledged), until Stop(). At the start it delivers the
// pictures the client lacks into the client's resources folder.
class QVDemoServer {
public:
    struct Optionen {
        // Lines about messages the demo does not know; default: standard error.
        std::function<void(const QString &)> log;
        // How many of the last messages Nachrichten() keeps (at least one).
        int behalten = 200;
    };

    // Starts listening and writes "morvat.ini" and the CA file into ordner (made when missing).
    // Throws std::runtime_error when the folder or a file cannot be written.
    QVDemoServer(const QString &ordner, Optionen opt);
    explicit QVDemoServer(const QString &ordner) : QVDemoServer(ordner, Optionen()) {}
    ~QVDemoServer();
    QVDemoServer(const QVDemoServer &) = delete;
    QVDemoServer &operator=(const QVDemoServer &) = delete;

    int Port() const;
    QString CaDatei() const;
    // "quelvix-demo 127.0.0.1:PORT": what the program prints once it serves.
    QString Zeile() const;
    // Ends every conversation and closes the listener; waits for the server's thread.
    void Stop();

    // The messages received, as text without their end mark, in the order of arrival: those
    // from the ab-th (counted from 0 over the server's life) on, of those kept.
    QStringList Nachrichten(qint64 ab = 0) const;
    // How many messages arrived in the server's life.
    qint64 AnzahlNachrichten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A picture the demo delivers: its place as the demo names it ("*Resources*" + the path
// below the client's resources folder) and its bytes (a PNG).
struct QVDemo_Bild {
    QString ziel;
    QByteArray daten;
};
QList<QVDemo_Bild> QVDemo_Bilder();

// The window's name and the descriptions of its elements, as FENSTER_OBJEKTE_ERSTELLEN carries them.
inline const QString QVDemo_Fenster = QStringLiteral("DEMO");
QStringList QVDemo_Elemente();
