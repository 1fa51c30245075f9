// The last used message (title, text, type, time-out), kept as the defaults of the next message in section
// "Defaults" of the settings. The text is stored in its delimited form: the lines joined by commas, a line
// with a blank, a control character, a comma or a double quote enclosed in double quotes (inner quotes
// doubled), a message of one empty line as "".
#pragma once

#include "SendMessage.Types.h"

#include <QString>
#include <QStringList>

class ISettingsStorage;

struct TSendMessageOptions
{
    QString Title;
    QString Text; // delimited form
    TMsgType MessageType = TMsgType::msgtNone;
    int32_t Timeout = 0; // seconds; 0 = the message stays

    void SetDefaults();
    static TSendMessageOptions CreateDefault();
    bool IsValid() const { return !Text.isEmpty(); }
    // Missing keys keep the defaults; a type outside 0..3 reads as msgtNone; the time-out is read as stored.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};

// The lines in their delimited form, and back.
QString LinesToDelimitedText(const QStringList& lines);
QStringList DelimitedTextToLines(const QString& text);
