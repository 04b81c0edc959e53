/*
 * Passes badge and service calls to a replaceable platform part, kept in a shared pointer under a
 * mutex. When none is set, the next call creates one that does nothing.
 */
#include "UQV.Notification.Default.h"

#include <mutex>

namespace {

class KeinDienst final : public IQVNotification_Plattform {
public:
    void BadgeAn() override {}
    void BadgeAus() override {}
    void SetService(const QString &, const QString &) override {}
};

std::mutex g_lock;
std::shared_ptr<IQVNotification_Plattform> g_plattform;

// A copy is handed out, so a call never races a replacement.
std::shared_ptr<IQVNotification_Plattform> plattform()
{
    std::lock_guard g(g_lock);
    if (!g_plattform)
        g_plattform = std::make_shared<KeinDienst>();
    // The lock ends here, before the part is called, so a slow part does not hold up
    // QVNotification_SetPlattform.
    return g_plattform;
}

} // namespace

void QVNotification_SetPlattform(std::shared_ptr<IQVNotification_Plattform> p)
{
    std::lock_guard g(g_lock);
    g_plattform = std::move(p);
}

void QVNotification_Default_BadgeAn()
{
    plattform()->BadgeAn();
}

void QVNotification_Default_BadgeAus()
{
    plattform()->BadgeAus();
}

void QVNotification_Default_SetService(const QString &p1, const QString &p2)
{
    plattform()->SetService(p1, p2);
}
