// The WMI access of the user-profile tool for one server: reads its profiles and deletes single ones.
// Lives on one background thread; logs and raises what it cannot handle.
#pragma once

#include "Common.Exception.h"
#include "Tools.UserProfiles.Types.h"

#include <QString>

#include <memory>

namespace platform
{
class IWmiServices;
}

class EUserProfileException : public Exception
{
public:
    EUserProfileException(const QString& message, const QString& serverName, const QString& sid)
        : Exception(message), FServerName(serverName), FSID(sid)
    {
    }
    const QString& ServerName() const { return FServerName; }
    const QString& SID() const { return FSID; }

private:
    QString FServerName;
    QString FSID;
};

// A deletion refused because the profile is loaded.
class EProfileInUseException : public EUserProfileException
{
public:
    using EUserProfileException::EUserProfileException;
};

// The WMI connection to the server failed.
class EWMIConnectionException : public EUserProfileException
{
public:
    using EUserProfileException::EUserProfileException;
};

// A SID in its text form as a server may report it: "S-1-", the authority, then one to fifteen
// sub-authorities, digits only.
bool IsValidProfileSid(const QString& sid);
// A WQL string literal in single quotes, with backslashes and single quotes escaped.
QString WqlStringLiteral(const QString& text);

class TUserProfileService
{
public:
    explicit TUserProfileService(const QString& serverName);
    ~TUserProfileService();
    TUserProfileService(const TUserProfileService&) = delete;
    TUserProfileService& operator=(const TUserProfileService&) = delete;

    const QString& ServerName() const { return FServerName; }
    // Appends the server's non-special profiles; raises on failure (profiles read before stay).
    void RetrieveProfiles(TUserProfileCollection& profiles);
    // Deletes the one profile of that SID; raises EProfileInUseException for a loaded profile, and
    // EUserProfileException for a malformed SID or a SID that several profiles share. A profile gone in
    // the meantime is nothing to do. Audited in every case.
    void DeleteProfile(const TUserProfile& profile);

private:
    void Connect();
    void Disconnect() { FServices.reset(); }
    static QString LookupAccountNameBySid(const QString& sid);

    QString FServerName;
    std::shared_ptr<platform::IWmiServices> FServices;
};
