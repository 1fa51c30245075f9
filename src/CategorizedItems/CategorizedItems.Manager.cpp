/*
 * Message boxes, log entries and the format error that the manager template calls, none of which
 * depends on its type parameters. They hold no state; the template decides when each one runs.
 */
#include "CategorizedItems.Manager.h"

#include "Logging.Logger.h"
#include "SerializerFactory.h"

namespace CategorizedItems
{
QString LowerExtension(const QString& fileName)
{
    return SerializerRegistry::FileExtension(fileName);
}

void RaiseUnsupportedFormat(const QString& extension)
{
    // The translated text must not contain a %s of its own, since it fills the first one: ".xyz"
    // gives "Unsupported file format: .xyz".
    throw Exception(
        Format(QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unsupported file format")), extension}));
}

void ShowImportSummary(const QString& text)
{
    ShowMessagePrompt(TMessageKind::mkInformation, QString(), text);
}

bool AskResetToDefaults()
{
    const QString text = TLangChanger::T(QStringLiteral(
        "Do you really want to reset all categories to defaults? This will remove all custom categories and items."));
    // Any answer but Yes counts as a refusal, and the caller then leaves storage and collection
    // untouched.
    return ShowMessagePrompt(TMessageKind::mkWarning, QString(), text, pbYes | pbNo) == mrYes;
}

void ShowOperationFailed(const QString& caption, const std::exception& e)
{
    ShowMessagePrompt(TMessageKind::mkError, QString(), caption + QStringLiteral(": ") + ExceptionMessage(e));
}

void LogImportCancelled(const QString& fileName)
{
    // Logged when the cancel is requested, so a worker that had already finished may still have
    // its result applied.
    LogInfo(QStringLiteral("CategorizedItems"), QStringLiteral("Import cancelled: %s"), {fileName});
}

void LogReadingOnWorker(int64_t items)
{
    LogDebug(QStringLiteral("CategorizedItems"), QStringLiteral("Reading %d items behind the window"), {items});
}

void LogReadFailed(const QString& error)
{
    // Translated before the error is filled in, so a translation has to keep the %s.
    LogError(QStringLiteral("CategorizedItems"), TLangChanger::T(QStringLiteral("Couldn't read the stored items: %s")),
             {error});
}

void ShowExportCompleted()
{
    ShowMessagePrompt(TMessageKind::mkInformation, QString(),
                      TLangChanger::T(QStringLiteral("Export completed successfully")));
}
} // namespace CategorizedItems
