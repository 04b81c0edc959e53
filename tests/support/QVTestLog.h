#pragma once

#include <QString>

#include <memory>

class CQVDebug;

// Writes the log of one category into the Debug folder of the test binary's
// working folder while it lives, so a test can read what reached the log.
class QVTestLogMitschnitt {
public:
    explicit QVTestLogMitschnitt(const QString &kategorie);
    // The log goes into a working folder made under ordner, which becomes the
    // working folder of the process.
    QVTestLogMitschnitt(const QString &ordner, const QString &kategorie);
    ~QVTestLogMitschnitt();
    QVTestLogMitschnitt(const QVTestLogMitschnitt &) = delete;
    QVTestLogMitschnitt &operator=(const QVTestLogMitschnitt &) = delete;

    // The whole log; ends the capture.
    QString Text();

private:
    QVTestLogMitschnitt(const QString &home, const QString &kategorie, int);
    void beenden();

    std::unique_ptr<CQVDebug> m_logger;
    QString m_pfad;
};
