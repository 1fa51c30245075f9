#include "Platform.Shell.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform
{
namespace PlatformShell
{
class TXdgShell : public IShell
{
public:
    bool OpenDocument(const std::string& target, uint32_t& error) override
    {
        if (target.empty())
        {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        QString argument = QString::fromStdString(target);
        // A relative name that starts with "-" would be read as an option of xdg-open.
        if (argument.startsWith(QLatin1Char('-')))
            argument.prepend(QStringLiteral("./"));
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{argument}))
        {
            error = ERROR_FILE_NOT_FOUND;
            return false;
        }
        error = ERROR_SUCCESS;
        return true;
    }
};

ProviderSlot<IShell>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot = new ProviderSlot<IShell>([] { return CreateXdgShell(); });
    return *slot;
}
} // namespace PlatformShell

std::shared_ptr<IShell> CreateXdgShell()
{
    return std::make_shared<PlatformShell::TXdgShell>();
}

std::shared_ptr<IShell> Shell()
{
    return PlatformShell::Slot().Get();
}

std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> provider)
{
    return PlatformShell::Slot().Set(std::move(provider));
}
} // namespace platform
