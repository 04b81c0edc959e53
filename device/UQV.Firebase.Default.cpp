/*
 * Answers push-token and automatic-login queries from a replaceable platform part held in one
 * shared pointer under a mutex. When none is set, the next query creates one that answers empty
 * texts.
 */
#include "UQV.Firebase.Default.h"

#include <mutex>

namespace {

class KeinDienst final : public IQVFirebase_Plattform {
public:
    QString Token() override { return {}; }
    QString AutoLoginBenutzer() override { return {}; }
    QString AutoLoginPasswort() override { return {}; }
};

std::mutex g_lock;
std::shared_ptr<IQVFirebase_Plattform> g_plattform;

// The copied pointer keeps the part alive through a call, even if QVFirebase_SetPlattform replaces
// it meanwhile.
std::shared_ptr<IQVFirebase_Plattform> plattform()
{
    std::lock_guard g(g_lock);
    if (!g_plattform)
        g_plattform = std::make_shared<KeinDienst>();
    return g_plattform;
}

} // namespace

void QVFirebase_SetPlattform(std::shared_ptr<IQVFirebase_Plattform> p)
{
    std::lock_guard g(g_lock);
    g_plattform = std::move(p);
}

QString QVFirebase_Default_Token()
{
    return plattform()->Token();
}

QString QVFirebase_Default_AutoLoginBenutzer()
{
    return plattform()->AutoLoginBenutzer();
}

QString QVFirebase_Default_AutoLoginPasswort()
{
    return plattform()->AutoLoginPasswort();
}
