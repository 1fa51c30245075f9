/*
 * Asks a local or remote Windows computer through WMI to shut down, restart or log off, and makes
 * its answer readable. The action is checked first, then comes the connection, the lookup of the
 * primary operating system and the method call on it. WMI failures become exceptions, whereas a
 * code returned by the method itself goes back to the caller.
 */
#include "CommandList.Shutdown.h"

#include "Common.Format.h"
#include "Common.OSError.h"
#include "LangChanger.Core.h"
#include "NetworkUtils.LocalHost.h"
#include "Platform.Errors.h"
#include "Platform.Wmi.h"

namespace ShutdownDetail
{
[[noreturn]] void RaiseFailed(platform::HResult hr)
{
    throw Exception(QString::fromStdString(platform::HResultMessage(hr)));
}

bool IsConnectionLost(platform::HResult hr)
{
    return hr == 0x80010108u || hr == 0x800706BAu || hr == 0x800706BEu;
}
} // namespace ShutdownDetail

int32_t PowerActionFlags(int action, bool force)
{
    int32_t flags = 0;
    switch (action)
    {
    case 0:
        flags = 8;
        break;
    case 1:
        flags = 2;
        break;
    case 2:
        flags = 0;
        break;
    default:
        throw Exception(TLangChanger::T(QStringLiteral("Unsupported power action")));
    }
    // A forced restart gives 2 + 4 = 6, a forced log-off 0 + 4 = 4.
    return force ? flags + 4 : flags;
}

int32_t ShutdownViaWmi(const QString& computer, const QString& user, const QString& password, int action, bool force)
{
    using namespace ShutdownDetail;
    // Worked out first, so an unsupported action fails before any computer is contacted.
    const int32_t flags = PowerActionFlags(action, force);
    platform::WmiConnectParams params;
    params.Namespace = u"root\\cimv2";
    // This machine is reached with the current account.
    if (!IsLocalHost(computer))
    {
        params.Server = computer.toStdU16String();
        // With an empty user both credentials stay unset and the password is ignored.
        if (!user.isEmpty())
        {
            params.User = user.toStdU16String();
            params.Password = password.toStdU16String();
        }
    }
    std::shared_ptr<platform::IWmiServices> services;
    if (const platform::HResult hr = platform::WmiApi()->ConnectServer(params, services); platform::Failed(hr))
        RaiseFailed(hr);
    std::vector<platform::WmiObject> objects;
    if (const platform::HResult hr =
            services->ExecQuery(u"SELECT * FROM Win32_OperatingSystem WHERE Primary=True", objects);
        platform::Failed(hr))
        RaiseFailed(hr);
    if (objects.empty())
        throw Exception(TLangChanger::T(QStringLiteral("Couldn't find the operating system on the target computer")));
    platform::WmiObject out;
    const platform::HResult hr = services->ExecMethod(objects.front().Path, u"Win32Shutdown",
                                                      {{u"Flags", int64_t(flags)}, {u"Reserved", int64_t(0)}}, out);
    // Comes before the general failure check, because these codes are failures too. The target may
    // have closed the connection while obeying, so the outcome is unknown. From ConnectServer or
    // ExecQuery the same codes count as plain failures, as no command has been sent by then.
    if (IsConnectionLost(hr))
        throw EShutdownUnconfirmed(
            TLangChanger::T(QStringLiteral("The connection closed before the command result was received")));
    if (platform::Failed(hr))
        RaiseFailed(hr);
    const platform::WmiValue* returned = out.Property(u"ReturnValue");
    // A missing or unconvertible ReturnValue yields no code and is returned as 0.
    const std::optional<uint64_t> code = returned ? platform::WmiValueToUInt64(*returned) : std::nullopt;
    return code ? int32_t(*code) : 0;
}

QString FormatShutdownError(int32_t code)
{
    if (code <= 0)
        return {};
    return Format(QStringLiteral("%s (%d)"), {SystemErrorText(uint32_t(code)), code});
}
