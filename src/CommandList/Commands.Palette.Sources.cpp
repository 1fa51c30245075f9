/*
 * Builds the palette's entry list from sources that share one interface. CollectPaletteEntries
 * lets each source append to the same vector; one source reads window actions, the other walks the
 * categories of the tool manager. Each entry gets a prefixed key, its texts, whether it can run
 * now, and a function that runs it later. That function finds its target anew when called, because
 * the entry may outlive the action or tool it was made from.
 */
#include "Commands.Palette.Sources.h"

#include "CommandList.Manager.h"
#include "LangChanger.h"
#include "Logging.Logger.h"

#include <QAction>
#include <QPointer>

// A single mark is dropped and a pair becomes one "&": "&Save && E&xit" gives "Save & Exit". A
// mark at the very end is dropped too.
QString StripAccelerators(const QString& caption)
{
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i)
    {
        if (caption[i] == u'&')
        {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
            {
                result += u'&';
                ++i;
            }
            continue;
        }
        result += caption[i];
    }
    return result;
}

// The captions are stored by action pointer. Collect reads the actions again each time, so they
// must live as long as this source; null ones are passed over.
TActionPaletteSource::TActionPaletteSource(QList<QAction*> actions, TUpdateActions update)
    : FActions(std::move(actions)), FUpdate(std::move(update))
{
    for (const QAction* action : FActions)
        if (action)
            FEnglish.insert(action, StripAccelerators(action->text()));
}

void TActionPaletteSource::Collect(std::vector<TPaletteEntry>& entries)
{
    if (FUpdate)
        FUpdate();
    for (QAction* action : FActions)
    {
        // Separators and submenu holders are no commands.
        if (!action || action->isSeparator() || action->menu() || action->text().isEmpty())
            continue;
        TPaletteEntry entry;
        entry.Kind = TPaletteEntryKind::pekAction;
        // The key rests on the object name, not on the caption, so it stays the same when the
        // language changes. Two actions with the same object name would share one key.
        entry.Key = QStringLiteral("action:") + action->objectName();
        entry.Title = StripAccelerators(action->text());
        entry.EnglishTitle = FEnglish.value(action, entry.Title);
        entry.Category = StripAccelerators(TLangChanger::T(action->property(PaletteCategoryProperty).toString()));
        if (!action->shortcut().isEmpty())
            entry.ShortCut = action->shortcut().toString(QKeySequence::NativeText);
        entry.Available = action->isEnabled();
        if (!entry.Available)
            entry.UnavailableReason = TLangChanger::T(QStringLiteral("Not available right now"));
        // Actions have no level of their own. RankEntries gives its focus level bonus to tools
        // alone, so this value does not affect their rank.
        entry.Level = TCommandLevel::lvComputer;
        entry.Run = RunAction(action);
        entries.push_back(std::move(entry));
    }
}

TCommandPaletteSource::TCommandPaletteSource(TCommandsManager* manager, TCommandUnavailableReason reason)
    : FManager(manager), FReason(std::move(reason))
{
}

void TCommandPaletteSource::Collect(std::vector<TPaletteEntry>& entries)
{
    if (!FManager)
        return;
    const TCommandCategories& categories = FManager->Categories();
    for (int c = 0; c < categories.Count(); ++c)
    {
        const TCommandCategory* category = categories[c];
        for (const auto& item : category->Items())
        {
            TCommand* command = item.get();
            TPaletteEntry entry;
            entry.Kind = TPaletteEntryKind::pekCommand;
            entry.Key = QStringLiteral("command:") + QString::number(command->ID());
            entry.Title = command->Name();
            entry.EnglishTitle = command->Name();
            entry.Category = category->Name();
            entry.Level = command->Level();
            // The reason doubles as the availability flag: an empty text means the tool can run.
            // Without a reason function every tool counts as available.
            entry.UnavailableReason = FReason ? FReason(*command) : QString();
            entry.Available = entry.UnavailableReason.isEmpty();
            entry.Run = RunCommand(FManager, command);
            entries.push_back(std::move(entry));
        }
    }
}

// The order of sources matters beyond this list, because RankEntries can settle equal ranks by
// index. Null sources are skipped.
std::vector<TPaletteEntry> CollectPaletteEntries(const std::vector<TPaletteSourcePtr>& sources)
{
    std::vector<TPaletteEntry> entries;
    for (const TPaletteSourcePtr& source : sources)
        if (source)
            source->Collect(entries);
    LogDebug(QStringLiteral("Palette"), QStringLiteral("Collected %d entries"), {int(entries.size())});
    return entries;
}

std::function<void()> RunAction(QAction* action)
{
    // The action may go with its window while a queued choice is pending.
    return [guard = QPointer<QAction>(action)]
    {
        if (guard)
            guard->trigger();
    };
}

// The function keeps the tool's ID but a plain pointer to the manager, which must therefore be
// non-null and outlive every entry made here. If the ID is no longer found, the call does nothing.
std::function<void()> RunCommand(TCommandsManager* manager, TCommand* command)
{
    // Looked up again when it runs: the tool may have been removed since the palette opened.
    return [manager, id = command->ID()]
    {
        if (TCommand* current = manager->FindCommandByID(id))
            manager->RunCommand(current);
    };
}
