// Message variables ("%date%", "%user_name%", ...) replaced in a message's title and text just before it is
// sent. Process-wide: the built-in variables are registered on first use. Names include their percent signs
// and match in text as plain substrings, ASCII letters compared case-insensitively.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

using TVariableProviderFunc = std::function<QString()>;

class TMessageVariableParser
{
public:
    TMessageVariableParser() = delete;

    // The text with every registered variable replaced (in registration order). Serialised by the class lock,
    // provider calls included; never fails on text content.
    static QString ParseVariables(const QString& text);

    // Adds or replaces a provider and drops a cached value of that name. Raises "Variable name can't be empty"
    // and "Variable provider function cannot be nil".
    static void RegisterVariable(const QString& variableName, TVariableProviderFunc provider, bool useCaching);
    static void UnregisterVariable(const QString& variableName);
    static bool IsVariableRegistered(const QString& variableName);
    // The stored flag; true when none is stored.
    static bool IsVariableCacheable(const QString& variableName);
    static QStringList GetRegisteredVariables();
    static void ClearCache();
    // Switching the cache off also empties it.
    static void SetCacheEnabled(bool enabled);
    static int GetVariableCount();
    static int GetCachedCount();
    // Registers the built-in variables: %computer_name%, %user_name% (cached), %time_now%, %time%, %date%.
    static void InitializeVariables();
};
