// Value types shared by the actions, the confirmation dialog and the dispatcher.
#pragma once

#include "SendMessage.Types.h"

#include <QString>
#include <QStringList>

#include <cstdint>

enum class TShutdownAction
{
    saLogOff = 0,
    saReboot = 1,
    saPowerOff = 2
};

// "Restart", "Shut down", else "Log off" (translated).
QString ShutdownActionCaption(TShutdownAction action);
// The flag of the system's shutdown call: 4 restart, 8 power off, else 1 (log every user off).
uint32_t ShutdownActionFlag(TShutdownAction action);

enum class TShadowMode
{
    smViewOnly = 0,
    smControl = 1
};

// What a confirmation is about: a short summary for the caption and one line per target.
struct TActionTarget
{
    QString Summary;
    QStringList Lines;
};

struct TMessageParams
{
    QString Title;
    QString Text;
    TMsgType MessageType = TMsgType::msgtNone;
    int32_t Timeout = 0; // seconds, passed to the system as they are

    static TMessageParams Create(const QString& title, const QString& text, TMsgType type, int32_t timeout)
    {
        return {title, text, type, timeout};
    }
};

struct TShadowParams
{
    TShadowMode Mode = TShadowMode::smViewOnly;
    bool ConsentPrompt = true;
    QString ExtraParams;

    static TShadowParams Create(TShadowMode mode, bool consentPrompt, const QString& extraParams)
    {
        return {mode, consentPrompt, extraParams};
    }
};

struct TConnectParams
{
    QString Password;
    bool UseMultimon = false;
    QString ExtraParams;

    static TConnectParams Create(const QString& password, bool useMultimon, const QString& extraParams)
    {
        return {password, useMultimon, extraParams};
    }
};
