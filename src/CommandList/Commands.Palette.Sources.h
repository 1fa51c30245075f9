// Where the palette's entries come from: the main window's actions and the user tools, each turned into
// uniform entries that carry their own way to run.
#pragma once

#include "Commands.Palette.Entries.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class TCommand;
class TCommandsManager;

class IPaletteSource
{
public:
    virtual ~IPaletteSource() = default;
    virtual void Collect(std::vector<TPaletteEntry>& entries) = 0;
};
using TPaletteSourcePtr = std::shared_ptr<IPaletteSource>;

// An action's category for the palette is the dynamic property of this name.
inline constexpr const char* PaletteCategoryProperty = "paletteCategory";

class TActionPaletteSource : public IPaletteSource
{
public:
    // Refreshes the enabled state of every action before they are read.
    using TUpdateActions = std::function<void()>;

    // Records the captions the actions have now as their English titles: create it before translating.
    TActionPaletteSource(QList<QAction*> actions, TUpdateActions update);
    void Collect(std::vector<TPaletteEntry>& entries) override;

private:
    QList<QAction*> FActions;
    TUpdateActions FUpdate;
    QHash<const QAction*, QString> FEnglish;
};

class TCommandPaletteSource : public IPaletteSource
{
public:
    // Empty when the tool can run for the current selection, else why not.
    using TCommandUnavailableReason = std::function<QString(const TCommand& command)>;

    TCommandPaletteSource(TCommandsManager* manager, TCommandUnavailableReason reason);
    void Collect(std::vector<TPaletteEntry>& entries) override;

private:
    TCommandsManager* FManager;
    TCommandUnavailableReason FReason;
};

// Every source's entries, in the order of the sources.
std::vector<TPaletteEntry> CollectPaletteEntries(const std::vector<TPaletteSourcePtr>& sources);
std::function<void()> RunAction(QAction* action);
std::function<void()> RunCommand(TCommandsManager* manager, TCommand* command);
// The caption without its accelerator marks ("&&" stays one "&").
QString StripAccelerators(const QString& caption);
