// A stand-in for the dialogs the live view's dispatcher opens: it opens none and records each one asked for.
#pragma once

#include "WTS.ActionDispatcher.h"

#include <QStringList>

// Records every dialog the dispatcher opens as "Name(argument,...)".
class TRecordedDialogs : public IWTSDialogs
{
public:
    // Holds the entries in the order of the calls. Nothing here empties it, so a test that checks
    // several steps clears it itself.
    QStringList Opened;

    void ShowEnableDisableRDPDialog(const QString& server) override { Note("EnableDisableRDP", {server}); }
    void ShowUserProfilesDialog(const QString& servers) override { Note("UserProfiles", {servers}); }
    // The password goes into the entry as plain text, so a test can check that it was passed on.
    void ShowRDSPropertiesDialog(const QString& server, const QString& user, const QString& password) override
    {
        Note("RDSProperties", {server, user, password});
    }
    void ShowRDSLicensingDialog(const QString& server, const QString& user, const QString& password) override
    {
        Note("RDSLicensing", {server, user, password});
    }
    void ShowServerActivitiesDialog(const QString& server) override { Note("ServerActivities", {server}); }
    void ShowUserActivitiesDialog(const QString& server, const QString& user) override
    {
        Note("UserActivities", {server, user});
    }
    void ShowFailedLogonsDialog(const QString& server, const QString& user) override
    {
        Note("FailedLogons", {server, user});
    }
    void ShowSessionHistoryDialog(const QString& server, const QString& user) override
    {
        Note("SessionHistory", {server, user});
    }

private:
    // Note("FailedLogons", {"srv01", "amy"}) adds "FailedLogons(srv01,amy)". An empty argument
    // keeps its place, as in "FailedLogons(srv01,)". Commas inside an argument are not escaped, so
    // a server list such as "a,b" reads like two arguments.
    void Note(const char* dialog, const QStringList& arguments)
    {
        Opened << QString::fromLatin1(dialog) + u'(' + arguments.join(u',') + u')';
    }
};
