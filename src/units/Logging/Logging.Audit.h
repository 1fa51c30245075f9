// The audit trail of administrative changes on managed servers: one record per action in the log
// category "Audit", a translated sentence for people and fixed key/value data for machines.
#pragma once

#include "Common.LangText.h"

#include <QString>

#include <cstdint>

enum class TAuditResult
{
    arSucceeded,
    arFailed,
    arPartlyFailed,
    arNothingToDo
};

enum class TAuditTargetKind
{
    atServer,
    atSession,
    atProcess,
    atProfile
};

struct TAuditTarget
{
    TAuditTargetKind Kind = TAuditTargetKind::atServer;
    QString Server;
    uint32_t ID = 0; // session id or process id
    QString Name;    // user (session), process name (process), owner (profile)
    QString Detail;  // optional extra text

    static TAuditTarget OfServer(const QString& server, const QString& detail = QString());
    static TAuditTarget OfSession(const QString& server, uint32_t sessionId, const QString& userName);
    static TAuditTarget OfProcess(const QString& server, uint32_t processId, const QString& processName);
    static TAuditTarget OfProfile(const QString& server, const QString& owner);

    // Translated: "alice (session 3) on TS01", "PID 42 on TS01", "Profile of bob on TS01", ...,
    // with " (detail)" when there is a detail.
    QString ToText() const;
    // The same, made again in the language of the moment.
    TLangText ToLangText() const;
};

// "succeeded", "failed", "partly-failed", "nothing-to-do"; "failed" for any other value.
QString AuditResultWord(TAuditResult result);
// The translated caption of an action key ("end-task": "End task"); an unknown key comes back as it is.
QString AuditActionCaption(const QString& actionKey);
// The same, made again in the language of the moment.
TLangText AuditActionCaptionText(const QString& actionKey);

// The account running the program, read from the system once on first use: the login name of the
// process's user, else the name the system gives for the session; empty when neither is known.
QString AuditOperatorName();
// Replaces the operator name for the rest of the process (tests); returns the previous one.
QString SetAuditOperatorName(const QString& name);

// Logs one audit record: Info for success and nothing to do, Warning for failures. Any thread.
void WriteAuditRecord(const QString& actionKey, const TAuditTarget& target, TAuditResult result, int32_t durationMs);
void WriteAuditRecord(const QString& actionKey, const TAuditTarget& target, bool succeeded, int32_t durationMs);
