#pragma once

#include <QString>

#include <zip.h>

#include <functional>

// Progress handler for archive operations: shows "file (n %)" as the status
// line's additional text, at most once per second.
class CQVFile_Zip_Dummy {
public:
    void OnZipProgress(void *Sender, const QString &FileName, const zip_stat_t &Header, qint64 Position);

    // Seconds since start-up; replaceable so that the throttle can be tested.
    std::function<double()> Clock;

private:
    double m_lastShown = -1.0;
    bool m_shown = false;
};
