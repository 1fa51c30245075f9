#include "ComputerList.Sources.ActiveDirectory.h"

#include "Common.Format.h"
#include "Common.HostNames.h"
#include "Common.OSError.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Directory.h"
#include "Platform.Errors.h"

namespace ComputerListSourcesActiveDirectory
{
constexpr uint32_t AccountDisabled = 0x2;

QString ColumnText(const platform::DirectoryRow& row, const char16_t* name)
{
    platform::DirectoryColumn column;
    if (!platform::ReadDirectoryColumn(row, name, column) || column.Type != platform::AdsType::CaseIgnoreString)
        return QString();
    return Utf16Text(column.Values.front().Text);
}

uint32_t ColumnFlags(const platform::DirectoryRow& row)
{
    platform::DirectoryColumn column;
    if (!platform::ReadDirectoryColumn(row, u"userAccountControl", column) || column.Type != platform::AdsType::Integer)
        return 0;
    return uint32_t(column.Values.front().Number);
}

// No server to ask at all (none configured, none answering, no directory client): a plain sentence
// that says what to do, not a code on a host named after the root object.
bool IsNoDirectoryServer(platform::HResult hr)
{
    return hr == platform::E_DS_SERVER_DOWN || hr == platform::HResultFromWin32(platform::ERROR_NOT_SUPPORTED);
}

// The LDAP client's own words for the last failure, for the log.
QString ProviderText(platform::IDirectory& directory)
{
    uint32_t code = 0;
    std::u16string text;
    std::u16string provider;
    return directory.LastProviderError(code, text, provider) ? Utf16Text(text).trimmed() : QString();
}

// A failed read of the directory's root in words, with what to do about it: the server is named by the
// LDAP client's own configuration, so that is where the user goes.
QString RootFailureText(platform::IDirectory& directory, platform::HResult hr)
{
    if (IsNoDirectoryServer(hr))
        return TLangChanger::T(
            QStringLiteral("No directory server answers. Name one with the LDAPURI environment variable or the URI "
                           "line of ldap.conf (for example ldap://dc01.example.com), then restart the program."));
    // The refusal names the servers this run may not reach.
    if (hr == platform::E_DS_SERVER_NOT_ALLOWED)
        return Format(TLangChanger::T(QStringLiteral(
                          "This run reaches only servers on this computer (KORVANE_NETWORK=loopback), and the "
                          "directory server %s is not on it. Name one on this computer with LDAPURI or the URI line "
                          "of ldap.conf and restart the program, or start it without KORVANE_NETWORK=loopback.")),
                      {ProviderText(directory)});
    // The program binds with the user's Kerberos ticket when there is one, anonymously otherwise: those are the
    // two ways forward.
    if (hr == platform::E_ACCESSDENIED || hr == platform::E_LOGON_FAILURE)
        return TLangChanger::T(QStringLiteral(
            "The directory server refused access. Korvane signs in with your Kerberos ticket when you have one, "
            "otherwise anonymously: get a ticket with kinit and search again, or name another server with LDAPURI or "
            "the URI line of ldap.conf and restart the program."));
    QString reason = DirectoryResultText(hr).trimmed();
    // The reason goes inside a sentence of its own.
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return Format(TLangChanger::T(QStringLiteral("Couldn't read the directory: %s. Check the server named by LDAPURI "
                                                 "or in ldap.conf, then search again.")),
                  {reason});
}
} // namespace ComputerListSourcesActiveDirectory

void TComputerSourceActiveDirectory::StartDiscovery()
{
    const bool includeDisabled = FIncludeDisabled;
    ExecuteDiscovery(
        [includeDisabled](TDiscoveryRun& run)
        {
            using namespace ComputerListSourcesActiveDirectory;
            const std::shared_ptr<ICancellationToken>& token = run.Token();
            RunWithCOM(
                [&]
                {
                    run.LogProgress(QStringLiteral("Connecting to Active Directory..."));
                    const auto directory = platform::DirectoryApi();
                    platform::DirectoryRow root;
                    platform::HResult hr = directory->GetObject(u"LDAP://RootDSE", {u"defaultNamingContext"}, root);
                    if (hr != platform::S_OK)
                    {
                        LogWarning(QStringLiteral("Discovery"),
                                   QStringLiteral("Reading the directory's root failed (code: %d): %s"),
                                   {int64_t(hr), ProviderText(*directory)});
                        throw EDiscoveryException(RootFailureText(*directory, hr));
                    }
                    platform::DirectoryColumn context;
                    if (!platform::ReadDirectoryColumn(root, u"defaultNamingContext", context))
                        throw EDiscoveryException(QString::fromStdString(
                            platform::DirectoryResultMessage(platform::E_ADS_PROPERTY_NOT_FOUND)));
                    const QString namingContext = Utf16Text(context.Values.front().Text);
                    LogDebug(QStringLiteral("Discovery"), QStringLiteral("AD search base: %s"), {namingContext});
                    const QString path = QStringLiteral("LDAP://") + namingContext;
                    std::shared_ptr<platform::IDirectorySearch> search;
                    hr = directory->OpenSearch(path.toStdU16String(), search);
                    if (hr != platform::S_OK || !search)
                        throw EDiscoveryNetworkException(path, QStringLiteral("Can't bind to LDAP path"), int32_t(hr));
                    run.LogProgress(QStringLiteral("Searching for computers..."));
                    if (search->ExecuteSearch(u"(&(objectCategory=computer)(objectClass=computer))",
                                              {u"name", u"description", u"userAccountControl"}) != platform::S_OK)
                        throw EDiscoveryException(QStringLiteral("LDAP search failed"));
                    struct CloseGuard
                    {
                        platform::IDirectorySearch& Search;
                        ~CloseGuard() { Search.CloseSearch(); }
                    } closeGuard{*search};
                    platform::DirectoryRow row;
                    while (search->GetNextRow(row) == platform::S_OK)
                    {
                        token->ThrowIfCancelled();
                        const QString name = ColumnText(row, u"name");
                        QString description = ColumnText(row, u"description");
                        const bool disabled = (ColumnFlags(row) & AccountDisabled) != 0;
                        // Names from the directory are outside input: only host names join the list.
                        if (name.isEmpty() || !IsValidHostName(name) || (disabled && !includeDisabled))
                            continue;
                        if (disabled)
                            description = QStringLiteral("[Disabled] ") + description;
                        run.ComputerDiscovered(TDiscoveredComputer::Create(name, description, QString()));
                    }
                });
        });
}
