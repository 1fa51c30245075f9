/*
 * Keeps one list of filter presets in memory and mirrors each edit to a database when one is open;
 * without storage the same methods work in memory only. One of the initialize methods comes first,
 * then edits go through FStorage, FPresets and OnPresetsChanged. FStored remembers each preset's
 * row as last read or written, so a later write can hand over both the old and the new row. Long
 * lists and dialog imports run on a pool worker with its own connection, and their results enter
 * the list only in a completion callback that first checks that they are still wanted.
 */
#include "Filter.Presets.Manager.h"

#include "Common.AsciiText.h"
#include "Common.AtomicFile.h"
#include "Common.Format.h"
#include "Common.ProgressWindow.h"
#include "Common.RunOnPool.h"
#include "Common.UnicodeText.h"
#include "Common.WorkerPools.h"
#include "Filter.Engine.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Serializers.JsonDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <unordered_set>

namespace FilterPresetsManager
{
const QString LogCategory = QStringLiteral("filter_presets_manager");

// Returns a reference to a function-local static, so the hook exists from the first use on,
// whatever the order of static construction, and SetPresetTextLocalizer can assign through it.
TPresetTextLocalizer& Localizer()
{
    static TPresetTextLocalizer localizer;
    return localizer;
}

// The built-in texts the manager itself knows; the live view installs a larger table as a hook.
const QStringList& KnownNames()
{
    static const QStringList names = {
        LANG_TEXT(QStringLiteral("High CPU (>50%)")),      LANG_TEXT(QStringLiteral("High Memory (>100MB)")),
        LANG_TEXT(QStringLiteral("User Processes")),       LANG_TEXT(QStringLiteral("System Processes")),
        LANG_TEXT(QStringLiteral("Many Handles (>1000)")), LANG_TEXT(QStringLiteral("Many Threads (>50)")),
        LANG_TEXT(QStringLiteral("Current User")),         LANG_TEXT(QStringLiteral("High Memory (>500MB)")),
        LANG_TEXT(QStringLiteral("Active Processes"))};
    return names;
}

// Looked up apart from KnownNames, by text and not by position, so the two lists need not keep the
// same order.
const QStringList& KnownDescriptions()
{
    static const QStringList descriptions = {LANG_TEXT(QStringLiteral("Processes using more than 50% CPU")),
                                             LANG_TEXT(QStringLiteral("Processes using more than 100MB of memory")),
                                             LANG_TEXT(QStringLiteral("Processes running in user sessions")),
                                             LANG_TEXT(QStringLiteral("Processes running in session 0")),
                                             LANG_TEXT(QStringLiteral("Processes with more than 1000 handles")),
                                             LANG_TEXT(QStringLiteral("Processes with more than 50 threads")),
                                             LANG_TEXT(QStringLiteral("Processes of current user")),
                                             LANG_TEXT(QStringLiteral("Processes using more than 500MB of memory")),
                                             LANG_TEXT(QStringLiteral("Processes currently using CPU"))};
    return descriptions;
}

// The hook has the first word. Getting the text back unchanged counts as "not known to the hook",
// and the manager's own table is then tried; a text found in neither, such as a user's own preset
// name, comes back as it is.
QString Localized(const QString& text, const QStringList& known)
{
    if (const TPresetTextLocalizer& hook = Localizer())
    {
        QString shown = hook(text);
        if (shown != text)
            return shown;
    }
    return TFilterPresetsManager::LocalizeBuiltInString(text, known);
}

} // namespace FilterPresetsManager

// The hook is one for the whole process, shared by the managers of every filter type. An empty
// function switches it off, since Localized tests it before calling.
void SetPresetTextLocalizer(TPresetTextLocalizer localizer)
{
    FilterPresetsManager::Localizer() = std::move(localizer);
}

// Only stores its arguments; the list stays empty until one of the initialize methods runs.
// FContext is the QObject given to the pool calls as context of their callbacks, and the progress
// messages watch it through a QPointer to learn whether the manager still exists.
TFilterPresetsManager::TFilterPresetsManager(TFilterType filterType, IFilterFieldsProviderPtr fields)
    : FContext(std::make_unique<QObject>()), FFilterType(filterType), FFieldsProvider(std::move(fields))
{
}

// Both workers are told to stop and then waited for, in that order: waiting without cancelling
// first would hold the destructor for the full length of an import or a load.
TFilterPresetsManager::~TFilterPresetsManager()
{
    CancelImport();
    WaitForImport();
    if (FLoadSource)
        FLoadSource->Cancel();
    FLoadTask.waitForFinished();
}

// Runs work between begin and commit, and on a failure rolls back, logs with failureFormat (which
// takes the message as its one %s) and rethrows, so code after the call runs only when the commit
// succeeded. FStorage must be set; the callers check it. Begin stands outside the try because a
// transaction that did not start has nothing to roll back.
void TFilterPresetsManager::RunInTransaction(const QString& failureFormat, const std::function<void()>& work)
{
    FStorage->BeginTransaction();
    try
    {
        work();
        FStorage->Commit();
    }
    catch (const std::exception& e)
    {
        FStorage->Rollback();
        LogError(FilterPresetsManager::LogCategory, TLangChanger::T(failureFormat), {ExceptionMessage(e)});
        throw;
    }
}

// FChanges goes up even when nobody listens: StartInitializeWithDatabase compares it to learn
// whether the list was touched while its worker was reading.
void TFilterPresetsManager::DoPresetsChanged()
{
    ++FChanges;
    if (OnPresetsChanged)
        OnPresetsChanged(this);
}

// Fills the list and rebuilds FStored from it, so both describe the same read. The callers hand it
// an empty FPresets, and they sort and set FNextID afterwards through PrepareLoadedPresets.
void TFilterPresetsManager::LoadFromStorage()
{
    FStorage->LoadPresets(FPresets, FFilterType, FFieldsProvider.get());
    FStored.clear();
    for (const auto& preset : FPresets)
        NoteStored(*preset);
}

// Call this right after a preset was read or saved, while memory and database agree; a row noted
// after an unsaved edit would make the edit look already stored.
void TFilterPresetsManager::NoteStored(const TFilterPreset& preset)
{
    FStored.insert_or_assign(preset.ID, TFilterPresetRow::Of(preset, FFieldsProvider.get()));
}

// Writes an edited preset and may change its ID: when the row has vanished, the preset is saved as
// a new one and takes the ID the database gives. Code that remembers presets by ID must read
// preset.ID again afterwards.
void TFilterPresetsManager::WritePreset(TFilterPreset& preset)
{
    // Taken before any write, so the same picture of the edit serves the update and becomes the
    // new FStored entry at the end.
    const TFilterPresetRow now = TFilterPresetRow::Of(preset, FFieldsProvider.get());
    const auto stored = FStored.find(preset.ID);
    // With a remembered row, the storage gets the old and the new one; a preset without an entry
    // is written whole.
    const bool kept = stored != FStored.end() ? FStorage->UpdatePresetColumns(preset.ID, now, stored->second)
                                              : FStorage->UpdatePreset(preset, FFieldsProvider.get());
    if (!kept)
    {
        // Another program sharing the database deleted the row meanwhile: the edit is stored anew.
        FStored.erase(preset.ID);
        preset.ID = FStorage->SavePreset(preset, FFieldsProvider.get());
        // Keeps FNextID above every ID in use: with FNextID 8 and a row saved as 12 it becomes 13,
        // while an ID of 5 leaves it at 8.
        if (preset.ID >= FNextID)
            FNextID = preset.ID + 1;
    }
    // Stands after the possible save, so the entry is filed under the new ID and not the erased
    // one.
    FStored.insert_or_assign(preset.ID, now);
}

void TFilterPresetsManager::PrepareLoadedPresets()
{
    // "%USERNAME%" stays in the stored queries; it is expanded into copies where presets are applied.
    FPresets.SortByDisplayOrder();
    RecalculateNextID();
}

// One above the highest ID in the list: IDs 3 and 7 give 8, and an empty list gives 1. Gaps are
// not filled.
void TFilterPresetsManager::RecalculateNextID()
{
    FNextID = 1;
    for (const auto& preset : FPresets)
        if (preset->ID >= FNextID)
            FNextID = preset->ID + 1;
}

// Reads on the calling thread and does not throw for a standard exception: a failure is logged and
// leaves an empty, initialized manager without storage. The change is announced in both outcomes.
void TFilterPresetsManager::InitializeWithDatabase(const QString& databasePath, const QString& defaultDataPath)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Initializing with database: %s"), {databasePath});
    try
    {
        // An open connection is reused when the path is the same; only another database closes it.
        if (FStorage && FStorage->DatabasePath() != databasePath)
            FStorage.reset();
        if (!FStorage)
            FStorage = std::make_unique<TFilterPresetsStorage>(databasePath, defaultDataPath);
        FDefaultDataPath = defaultDataPath;
        FPresets.Clear();
        LoadFromStorage();
        if (FPresets.Count() == 0)
        {
            // A list emptied by the user gets the built-in presets back at the next start.
            FStorage->ImportDefaultData();
            LoadFromStorage();
        }
        PrepareLoadedPresets();
        FInitialized = true;
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Initialized with %d presets"), {FPresets.Count()});
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsManager::LogCategory,
                 TLangChanger::T(QStringLiteral("Couldn't initialize with database: %s")), {ExceptionMessage(e)});
        // With the storage gone, later edits take the in-memory branches instead of failing one by
        // one on a database that did not open.
        FStorage.reset();
        FPresets.Clear();
        FInitialized = true;
    }
    DoPresetsChanged();
}

namespace FilterPresetsManager
{
// What a worker read of a long list: the presets and their rows as read.
struct TLoadedPresets
{
    // Built whole on the worker and then moved into the manager, so the manager's own list is not
    // touched from the pool thread.
    TFilterPresetList Presets;
    std::unordered_map<int32_t, TFilterPresetRow> Stored;
};
} // namespace FilterPresetsManager

// Chooses between two ways of loading. Up to LoadOnCallerLimit presets are read at once and are
// there on return; for more, the list is empty on return and OnPresetsChanged tells when it is
// filled. Callers must therefore not count on presets right after the call.
void TFilterPresetsManager::StartInitializeWithDatabase(const QString& databasePath, const QString& defaultDataPath)
{
    using FilterPresetsManager::TLoadedPresets;
    int64_t count = 0;
    try
    {
        if (FStorage && FStorage->DatabasePath() != databasePath)
            FStorage.reset();
        if (!FStorage)
            FStorage = std::make_unique<TFilterPresetsStorage>(databasePath, defaultDataPath);
        count = FStorage->CountPresets(FFilterType);
    }
    catch (const std::exception&)
    {
        // Zero sends the call down the synchronous path, where the same trouble is met again,
        // logged and handled.
        count = 0; // told by the reading on this thread
    }
    // A call made while Loading() holds also reads here. InitializeWithDatabase ends in
    // DoPresetsChanged, which raises FChanges, so a result still on its way no longer matches its
    // count and is not taken over as it is.
    if (count <= LoadOnCallerLimit || Loading())
    {
        InitializeWithDatabase(databasePath, defaultDataPath);
        return;
    }
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Reading %d presets behind the window"), {count});
    FDefaultDataPath = defaultDataPath;
    FPresets.Clear();
    // Cleared together with FPresets, as rows remembered from an earlier load would otherwise be
    // compared with edits of another one.
    FStored.clear();
    // Besides carrying the cancellation, the source identifies this load: the callback compares it
    // with FLoadSource to see whether it is still the current one.
    auto source = std::make_shared<TCancellationTokenSource>();
    const std::shared_ptr<ICancellationToken> token = source->GetToken();
    FLoadSource = source;
    // Taken before the worker starts. If it is 4 here and a preset is added meanwhile, FChanges is
    // 5 when the callback runs, and the worker's picture counts as outdated.
    const int changesBefore = FChanges;
    FLoadTask = RunOnPool(
        ActionPool(), FContext.get(), token,
        [databasePath, defaultDataPath, token, fields = FFieldsProvider, type = FFilterType]
        {
            // The worker opens its own connection from the copied paths; FStorage stays with the
            // manager's thread, which may save edits during the read.
            TFilterPresetsStorage storage(databasePath, defaultDataPath);
            auto loaded = std::make_shared<TLoadedPresets>();
            storage.LoadPresets(loaded->Presets, type, fields.get(), [&token] { return token->IsCancelled(); });
            token->ThrowIfCancelled();
            for (const auto& preset : loaded->Presets)
            {
                // Making the rows here spares the window's thread a second pass over a long list.
                loaded->Stored.insert_or_assign(preset->ID, TFilterPresetRow::Of(*preset, fields.get()));
                // Looks for a cancel once in 256 rows, at sizes 256, 512 and so on, to keep the
                // check cheap and the destructor's wait short.
                if (loaded->Stored.size() % 256 == 0)
                    token->ThrowIfCancelled();
            }
            return loaded;
        },
        [this, source, changesBefore](std::optional<std::shared_ptr<TLoadedPresets>> loaded, const QString& error)
        {
            // A result whose source has been dropped or exchanged belongs to no current load and
            // is thrown away before anything is changed.
            if (FLoadSource != source)
                return;
            FLoadSource.reset();
            if (!loaded || FChanges != changesBefore)
            {
                // The list changed meanwhile (or the worker could not read it): read it here, with the changes.
                if (!loaded)
                    LogError(FilterPresetsManager::LogCategory,
                             TLangChanger::T(QStringLiteral("Couldn't initialize with database: %s")), {error});
                // Reload reads through the manager's own connection and announces the change
                // itself, which is why this branch returns without DoPresetsChanged.
                Reload();
                FInitialized = true;
                return;
            }
            FPresets.Clear();
            FPresets = std::move((*loaded)->Presets);
            FStored = std::move((*loaded)->Stored);
            // Sorting and FNextID are left to this thread, so the worker's result goes through the
            // same last step as a synchronous load.
            PrepareLoadedPresets();
            FInitialized = true;
            LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Initialized with %d presets"),
                     {FPresets.Count()});
            DoPresetsChanged();
        });
}

// Starts a list that lives in memory only. Unlike the database variants it does not call
// OnPresetsChanged.
void TFilterPresetsManager::Initialize()
{
    FPresets.Clear();
    FInitialized = true;
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Initialized without database (no presets)"));
}

// Replaces every preset object, so TFilterPreset pointers taken earlier are invalid afterwards.
// Without storage it returns before clearing, since the presets in memory could not be read back.
// A failure is logged and not passed on.
void TFilterPresetsManager::Reload()
{
    if (!FStorage)
        return;
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Reloading presets"));
    try
    {
        FPresets.Clear();
        LoadFromStorage();
        PrepareLoadedPresets();
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Reloaded %d presets"), {FPresets.Count()});
        DoPresetsChanged();
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsManager::LogCategory, TLangChanger::T(QStringLiteral("Couldn't reload presets: %s")),
                 {ExceptionMessage(e)});
    }
}

// Returns a pointer that the list owns, valid until the preset is deleted or the list is reloaded.
// A blank or taken name throws before anything is changed. Trimming serves the blank check only: "
// " is refused, but " CPU " is stored with its spaces.
TFilterPreset* TFilterPresetsManager::AddPreset(const QString& name, const QString& description,
                                                const TFilterQuery& query)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Adding preset: %s"), {name});
    if (name.trimmed().isEmpty())
        throw EArgumentException(TLangChanger::T(QStringLiteral("Preset name can't be empty")));
    if (PresetNameExists(name))
        throw EArgumentException(
            Format(TLangChanger::T(QStringLiteral("Preset with name \"%s\" already exists")), {name}));

    // Stays null until the list owns the preset, so the catch below takes out of the list only
    // what really got in.
    TFilterPreset* added = nullptr;
    try
    {
        auto preset = std::make_unique<TFilterPreset>();
        preset->FilterType = FFilterType;
        preset->Name = name;
        preset->Description = description;
        // The count before the insertion puts it at the end: with three presets at 0, 1 and 2 the
        // new one gets 3.
        preset->DisplayOrder = FPresets.Count();
        preset->Query = query;
        preset->ShowButton = false;
        if (FStorage)
        {
            // Saved before it enters the list, so a failing database leaves the list as it was.
            // The database chooses the ID here; without one it comes from FNextID.
            preset->ID = FStorage->SavePreset(*preset, FFieldsProvider.get());
            if (preset->ID >= FNextID)
                FNextID = preset->ID + 1;
            NoteStored(*preset);
        }
        else
            preset->ID = FNextID++;
        // Ownership moves into the list, and from here on only the returned pointer may be used.
        added = FPresets.Add(std::move(preset));
        FPresets.SortByDisplayOrder();
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Preset added with ID: %d"), {added->ID});
        DoPresetsChanged();
    }
    catch (const std::exception& e)
    {
        LogError(FilterPresetsManager::LogCategory, TLangChanger::T(QStringLiteral("Couldn't add preset %s: %s")),
                 {name, ExceptionMessage(e)});
        if (added)
            FPresets.Remove(added);
        throw;
    }
    return added;
}

// The caller has already changed the object; this stores it and announces the change. Names are
// not checked here, so test a new one with PresetNameExists first. The ID may differ afterwards,
// see WritePreset.
void TFilterPresetsManager::UpdatePreset(TFilterPreset* preset)
{
    if (!preset)
        return;
    if (FStorage)
        WritePreset(*preset);
    DoPresetsChanged();
}

// The pointer is dead after this call. The database row goes first: if that throws, the list still
// holds the preset.
void TFilterPresetsManager::DeletePreset(TFilterPreset* preset)
{
    if (!preset)
        return;
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Deleting preset ID %d: %s"),
             {preset->ID, preset->Name});
    if (FStorage)
    {
        FStorage->DeletePreset(preset->ID);
        FStored.erase(preset->ID);
    }
    // Destroys the object, so the log line and the database calls that read its ID must stay
    // above.
    FPresets.Remove(preset);
    DoPresetsChanged();
}

// Compares without regard to case for ASCII letters only: "cpu" equals "CPU", while "é" and "É"
// differ. excludedID lets a preset being edited keep its own name without clashing with itself.
bool TFilterPresetsManager::PresetNameExists(const QString& name, int32_t excludedID) const
{
    for (const auto& preset : FPresets)
        if (preset->ID != excludedID && SameTextAscii(preset->Name, name))
            return true;
    return false;
}

// Returns the base name when it is free, otherwise numbers it from 2: with "CPU" and "CPU (2)"
// taken the result is "CPU (3)". The name is not reserved; it counts as taken only once a preset
// bearing it is in the list.
QString TFilterPresetsManager::GenerateUniqueName(const QString& baseName) const
{
    if (!PresetNameExists(baseName))
        return baseName;
    for (int n = 2;; ++n)
    {
        QString candidate = Format(QStringLiteral("%s (%d)"), {baseName, n});
        if (!PresetNameExists(candidate))
            return candidate;
    }
}

// Exchanges the two order values and leaves all other presets alone, so neighbours at 3 and 4
// become 4 and 3 with two small writes. Null for either one does nothing.
void TFilterPresetsManager::SwapPresetOrder(TFilterPreset* preset, TFilterPreset* neighbour)
{
    if (!preset || !neighbour)
        return;
    std::swap(preset->DisplayOrder, neighbour->DisplayOrder);
    if (FStorage)
        for (const TFilterPreset* moved : {preset, neighbour})
        {
            FStorage->UpdatePresetOrder(moved->ID, moved->DisplayOrder);
            // Keeps the remembered row in step with the order just written; otherwise the next
            // WritePreset would start from an outdated one.
            if (const auto stored = FStored.find(moved->ID); stored != FStored.end())
                stored->second.DisplayOrder = moved->DisplayOrder;
        }
    FPresets.SortByDisplayOrder();
    DoPresetsChanged();
}

void TFilterPresetsManager::MovePresetUp(TFilterPreset* preset)
{
    const int i = FPresets.IndexOf(preset);
    // Covers both the first preset and one that is not in the list, whose index is negative.
    if (i > 0)
        SwapPresetOrder(preset, FPresets.At(i - 1));
}

void TFilterPresetsManager::MovePresetDown(TFilterPreset* preset)
{
    const int i = FPresets.IndexOf(preset);
    // The last preset has no neighbour below: with five presets, index 4 stops here.
    if (i >= 0 && i < FPresets.Count() - 1)
        SwapPresetOrder(preset, FPresets.At(i + 1));
}

// position is the index the preset shall have in the finished list. Moving B in A B C D to 2 takes
// it out (A C D) and puts it back at 2 (A C B D). A negative position, or one past the end, puts
// it last.
void TFilterPresetsManager::MovePresetToPosition(TFilterPreset* preset, int position)
{
    const int current = FPresets.IndexOf(preset);
    if (current < 0 || current == position)
        return;
    // Extract hands over ownership without destroying the object, so the caller's pointer stays
    // good through the move.
    std::unique_ptr<TFilterPreset> taken = FPresets.Extract(preset);
    if (position >= 0 && position < FPresets.Count())
        FPresets.Insert(position, std::move(taken));
    else
        FPresets.Add(std::move(taken));
    // Only the presets whose place changed are written, and of them only the order.
    std::vector<const TFilterPreset*> moved;
    // Numbers the list by place and collects only the differences: in the example C goes from 2 to
    // 1 and B from 1 to 2, while A and D are not written.
    for (int i = 0; i < FPresets.Count(); ++i)
        if (FPresets.At(i)->DisplayOrder != i)
        {
            FPresets.At(i)->DisplayOrder = i;
            moved.push_back(FPresets.At(i));
        }
    StoreOrder(moved);
    DoPresetsChanged();
}

// Writes the new orders in one transaction, so the database does not keep half of a move. It works
// from values already set in the presets, and does nothing without storage or when no place
// changed.
void TFilterPresetsManager::StoreOrder(const std::vector<const TFilterPreset*>& moved)
{
    if (!FStorage || moved.empty())
        return;
    RunInTransaction(QStringLiteral("Couldn't reorder presets: %s"),
                     [&]
                     {
                         for (const TFilterPreset* preset : moved)
                             FStorage->UpdatePresetOrder(preset->ID, preset->DisplayOrder);
                     });
    // Reached only after the commit, since RunInTransaction rethrows; after a rollback the
    // remembered rows still match the database.
    for (const TFilterPreset* preset : moved)
        if (const auto stored = FStored.find(preset->ID); stored != FStored.end())
            stored->second.DisplayOrder = preset->DisplayOrder;
}

// --- Exchange file ---

void TFilterPresetsManager::ExportToFile(const QString& fileName)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Exporting presets to file: %s"), {fileName});
    TJsonValue array = TJsonValue::Array();
    for (const auto& preset : FPresets)
    {
        TJsonValue& object = array.Append(TJsonValue::Object());
        object.Add(QStringLiteral("name"), preset->Name);
        object.Add(QStringLiteral("description"), preset->Description);
        object.Add(QStringLiteral("showButton"), preset->ShowButton);
        // The query goes in as a nested object and not as a string holding JSON; ImportElement
        // accepts only the object form.
        object.Add(QStringLiteral("query"), FilterQueryToJSONValue(preset->Query, FFieldsProvider.get()));
    }
    TJsonWriteOptions options;
    options.IndentWidth = 2;
    // A UTF-8 byte-order mark, which ReadAsUtf8 skips again on import.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += JsonToString(array, options).toUtf8();

    try
    {
        WriteFileAtomically(fileName, bytes);
    }
    catch (const EFileWriteError& e)
    {
        // Turned into the general exception type with the same text, so callers need not know the
        // file writer's own.
        throw Exception(e.Message()); // it names the file
    }
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Exported %d presets to file"), {FPresets.Count()});
}

// --- Import ---
//
// The file is read as UTF-8 a piece at a time: each element of its array is parsed alone and processed against a
// hash of the names the list and the import hold, and written (with a database) inside one transaction. Nothing
// of the list changes until the import is done; then its presets go in at once.

struct TPresetImportResult
{
    bool ArrayRead = false; // the file held an array: the list is announced as changed, success or not
    bool Completed = false;
    QString Error;            // why it failed, in words for the user
    bool FormatFault = false; // the file is not JSON, or not an array
    TPresetImportStatistics Statistics;
    std::vector<std::unique_ptr<TFilterPreset>> Added;       // in file order; null where a later one replaced it
    std::unordered_map<int32_t, TFilterPresetRow> AddedRows; // by ID, the rows written (with a database)
    std::unordered_set<int32_t> Replaced;                    // IDs of the list's presets the import deleted
    // Starts from the manager's FNextID and rises with each preset added; ApplyImport takes it
    // over when the import completed.
    int32_t NextID = 1;
};

// Holds copies of all that an import needs, so that the worker can run without reading the
// manager's list while the window's thread changes it.
struct TFilterPresetsManager::TImportSnapshot
{
    QString FileName;
    TPresetImportAction Action = TPresetImportAction::piaSkip;
    TFilterType FilterType = TFilterType::ftProcess;
    IFilterFieldsProviderPtr Fields;
    std::vector<std::pair<QString, int32_t>> Existing; // the list's names and IDs
    int32_t NextID = 1;
    QString DatabasePath; // empty without a database
    QString DefaultDataPath;
};

namespace FilterPresetsManager
{
// What the worker's import reports on its way; each may be empty.
struct TImportHooks
{
    std::shared_ptr<ICancellationToken> Token;
    std::function<void(int done, int total)> Progress;
    std::function<void()> Waiting;

    // Ends a cancelled import by throwing from wherever it stands, which unwinds to the rollback
    // in Run. Without a token, as in the synchronous import, it does nothing.
    void Checkpoint() const
    {
        if (Token)
            Token->ThrowIfCancelled();
    }
};

// A fault of the file's JSON or text, found while it is read: the whole import fails with the message.
struct EImportFileFault : Exception
{
    EImportFileFault(const QString& message, bool ofFormat) : Exception(message), OfFormat(ofFormat) {}
    bool OfFormat; // the file is not JSON, or not an array: its format is the trouble
};

// The file as UTF-8. A byte-order mark selects its encoding and is skipped, and so is a U+FEFF after it; UTF-8
// faults become U+FFFD, as a decoder of the whole file would make them. Read in pieces between checkpoints.
QByteArray ReadAsUtf8(const QByteArray& bytes, const TImportHooks& hooks)
{
    // At most four bytes are looked at, fewer for a shorter file, because first() may not reach
    // past the data. No mark gives no value, which is then taken as UTF-8.
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 4)));
    if (encoding.value_or(QStringConverter::Utf8) != QStringConverter::Utf8)
    {
        // UTF-16 and UTF-32 files are decoded in one go, without checkpoints, and then brought to
        // UTF-8, so the JSON reader meets only one encoding.
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text.toUtf8();
    }
    QByteArrayView rest(bytes);
    // Two rounds at most: one for the mark of the file and one for a U+FEFF right after it. A
    // third would be kept as text.
    for (int marks = 0; marks < 2 && rest.startsWith("\xEF\xBB\xBF"); ++marks)
        rest = rest.sliced(3);
    constexpr qsizetype Piece = qsizetype(1) << 20;
    QByteArray utf8;
    utf8.reserve(rest.size());
    // Stateless, as each piece is complete in itself. ConvertInitialBom keeps a U+FEFF that
    // happens to open a later piece; by default the decoder would drop it as a mark.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    while (!rest.isEmpty())
    {
        hooks.Checkpoint();
        // A piece ends before a byte that starts a sequence, so no sequence is split between two pieces.
        qsizetype size = std::min(Piece, rest.size());
        // Bytes of the form 10xxxxxx continue a character. If the cut falls inside "é" (C3 A9),
        // the next byte is A9, so the piece grows by one and takes it in.
        while (size < rest.size() && (uchar(rest[size]) & 0xC0) == 0x80)
            ++size;
        // The way through UTF-16 and back is what turns malformed bytes into U+FFFD.
        utf8 += QString(decoder.decode(rest.first(size))).toUtf8();
        rest = rest.sliced(size);
    }
    return utf8;
}

// One import over the snapshot, writing through storage when there is one (inside one transaction of it).
class TPresetImport
{
public:
    // Snapshot and hooks are kept by reference and must outlive the object. storage may be null,
    // which makes an import in memory only. The name table is filled here, so each element later
    // needs a hash lookup and no walk over the list.
    TPresetImport(const TFilterPresetsManager::TImportSnapshot& snapshot, TFilterPresetsStorage* storage,
                  const TImportHooks& hooks)
        : FSnapshot(snapshot), FStorage(storage), FHooks(hooks), FCount(int32_t(snapshot.Existing.size()))
    {
        FResult.NextID = snapshot.NextID;
        for (const auto& [name, id] : snapshot.Existing)
            FNames.insert(LowerAscii(name), TNameEntry{id, -1});
    }

    TPresetImportResult Run();

private:
    // Tells where the holder of a name lives, which decides how a replacement removes it: by ID
    // from the user's list, or by index from the presets added in this run.
    struct TNameEntry
    {
        int32_t ID = 0;
        int AddedIndex = -1; // -1: a preset of the list
    };

    void ReadElements(const QByteArray& utf8);
    void ImportElement(const QJsonValue& element);
    void ReplaceExisting(TNameEntry existing, const QString& key);
    QString UniqueName(const QString& baseName);
    // Records the reason and counts one error; it does not throw, so the caller goes on to return
    // the result.
    void Fail(const QString& error)
    {
        FResult.Error = error;
        ++FResult.Statistics.Errors;
    }

    const TFilterPresetsManager::TImportSnapshot& FSnapshot;
    TFilterPresetsStorage* FStorage;
    const TImportHooks& FHooks;
    TPresetImportResult FResult;
    QHash<QString, TNameEntry> FNames; // lower-cased (ASCII) name -> preset
    QHash<QString, int> FNextSuffix;   // lower-cased base name -> the first number a rename tries
    int32_t FCount;                    // presets in the list as the import goes on
};

// Can be called once, as it moves the result out. Faults of the file and of the database come back
// inside the result; a cancel while the elements are read is rolled back and leaves as an
// exception, so the caller gets no result to apply.
TPresetImportResult TPresetImport::Run()
{
    TPresetImportStatistics& statistics = FResult.Statistics;
    const QString& fileName = FSnapshot.FileName;
    QFile file(fileName);
    if (!QFileInfo::exists(fileName) || !file.open(QIODevice::ReadOnly))
    {
        // Neither ArrayRead nor Completed is set, so ApplyImport reports the error and leaves the
        // list unannounced.
        FResult.Error = Format(TLangChanger::T(QStringLiteral("Import file not found: %s")), {fileName});
        return std::move(FResult);
    }
    LogDebug(LogCategory, QStringLiteral("Importing presets from file: %s"), {fileName});
    // The inner block frees the raw bytes before parsing starts, so a large file is not held twice
    // during the long part.
    QByteArray utf8;
    {
        QByteArray bytes;
        bytes.reserve(file.size());
        while (!file.atEnd())
        {
            FHooks.Checkpoint();
            const QByteArray piece = file.read(qint64(1) << 22);
            // An empty read ends the loop even when atEnd() does not yet say so; without this it
            // could turn forever.
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
        utf8 = ReadAsUtf8(bytes, FHooks);
    }
    // Begun only after the file is read and converted, so the database is not held during the slow
    // disk part.
    if (FStorage)
        FStorage->BeginTransaction();
    try
    {
        ReadElements(utf8);
        if (FStorage)
            FStorage->Commit();
        FResult.Completed = true;
        FResult.ArrayRead = true;
    }
    catch (const EOperationCancelledException&)
    {
        // Caught ahead of the general handler, which would otherwise present the user's own cancel
        // as a failed import.
        if (FStorage)
            FStorage->Rollback();
        throw;
    }
    catch (const EImportFileFault& fault)
    {
        // The file as a whole is refused: nothing of it counts.
        if (FStorage)
            FStorage->Rollback();
        FResult.Added.clear();
        FResult.AddedRows.clear();
        FResult.Replaced.clear();
        // Cleared before Fail, so a refused file shows exactly one error and no presets counted
        // before the fault was met.
        statistics.Clear();
        Fail(fault.Message());
        FResult.FormatFault = fault.OfFormat;
    }
    catch (const std::exception& e)
    {
        if (FStorage)
            FStorage->Rollback();
        FResult.Added.clear();
        FResult.AddedRows.clear();
        FResult.Replaced.clear();
        FResult.ArrayRead = true;
        Fail(Format(TLangChanger::T(QStringLiteral("Import transaction failed: %s")), {ExceptionMessage(e)}));
    }
    return std::move(FResult);
}

// Walks the top-level array and imports each element before reading the next. A fault near the end
// is thus found after many presets were handled; Run's rollback and the clearing of its result
// undo them.
void TPresetImport::ReadElements(const QByteArray& utf8)
{
    const QByteArrayView text(utf8);
    const auto parseFault = [](const QString& reason)
    {
        return EImportFileFault(Format(QStringLiteral("%s (%s)"),
                                       {TLangChanger::T(QStringLiteral("Couldn't parse JSON from file")), reason}),
                                true);
    };
    // The elements are read and imported one at a time (a large file stays cancellable at every preset); a fault
    // anywhere still refuses the whole file, as the import runs in one transaction.
    try
    {
        TJsonReader elements(text);
        // The reader calls this while it works, so a cancel is also noticed inside one very long
        // element and not only between two.
        elements.SetCheckpoint([this] { FHooks.Checkpoint(); });
        if (elements.PeekKind() != TJsonReader::TKind::jkArray)
        {
            // A whole value of another kind is no preset list; anything else is no JSON.
            elements.SkipValue();
            elements.ExpectEnd();
            throw EImportFileFault(TLangChanger::T(QStringLiteral("Invalid JSON format: expected array")), true);
        }
        elements.BeginArray();
        int read = 0;
        while (elements.NextElement())
        {
            // Taken before the element is read, so progress tells what is already behind.
            const int64_t start = elements.Offset();
            const QJsonValue element = ReadJsonValue(elements);
            // The database would hand such a text back changed: refuse the file rather than import it altered.
            if (JsonHoldsUnstorableText(element))
                throw EImportFileFault(
                    TLangChanger::T(QStringLiteral("The file holds a character that cannot be stored")), false);
            // Counted before the import, so skipped and faulty elements are part of the total too.
            ++FResult.Statistics.TotalInFile;
            ImportElement(element);
            // Reports once in 512 elements to keep the window's thread from being flooded. The
            // numbers are KiB, so that sizes beyond the range of int in bytes still fit: an offset
            // of 3145728 is reported as 3072.
            if (FHooks.Progress && ++read % 512 == 0)
                FHooks.Progress(int(start >> 10), int(text.size() >> 10));
        }
        // Text after the closing bracket refuses the file, even though all elements have been
        // imported by then.
        elements.ExpectEnd();
    }
    catch (const EJsonSyntaxError& e)
    {
        throw parseFault(e.Reason());
    }
    // Small files may not reach 512 elements; this brings the bar to its end for them too.
    if (FHooks.Progress)
        FHooks.Progress(int(text.size() >> 10), int(text.size() >> 10));
}

// Makes room for an element of the same name. A preset of the user's list is only noted in
// Replaced, as the list itself changes in ApplyImport. The entry comes by value because the table
// slot it was read from is removed here.
void TPresetImport::ReplaceExisting(TNameEntry existing, const QString& key)
{
    // A failure here fails the whole import (the transaction rolls back).
    if (FStorage)
        FStorage->DeletePreset(existing.ID);
    if (existing.AddedIndex < 0)
        FResult.Replaced.insert(existing.ID);
    else
    {
        // The slot is emptied and not erased, as AddedIndex of later entries counts on fixed
        // places. With "A" and then "a" in one file under piaReplace, slot 0 becomes null and slot
        // 1 holds the second.
        FResult.Added[size_t(existing.AddedIndex)].reset();
        FResult.AddedRows.erase(existing.ID);
    }
    FNames.remove(key);
    --FCount;
}

// Finds a free "name (n)" and remembers where it stopped. A fresh entry is 0 and is raised to 2,
// so a third "CPU" tries from the last number handed out and not from 2 again; many equal names
// would otherwise cost ever longer searches.
QString TPresetImport::UniqueName(const QString& baseName)
{
    // Names only come in during a renaming import, so the first free number never goes down.
    int& next = FNextSuffix[LowerAscii(baseName)];
    for (next = std::max(next, 2);; ++next)
    {
        QString candidate = Format(QStringLiteral("%s (%d)"), {baseName, next});
        if (!FNames.contains(LowerAscii(candidate)))
            return candidate;
    }
}

// Handles one element: look up its name, act on a clash, build the preset, store it, then enter it
// in the name table. An element that is not an object or has no usable name costs one error and
// the import goes on.
void TPresetImport::ImportElement(const QJsonValue& element)
{
    FHooks.Checkpoint();
    TPresetImportStatistics& statistics = FResult.Statistics;
    if (!element.isObject())
    {
        ++statistics.Errors;
        return;
    }
    const QJsonObject object = element.toObject();
    const QJsonValue nameValue = object.value(QStringLiteral("name"));
    // A name of another type, such as 5, is treated like a missing one and not turned into text.
    QString name = nameValue.isString() ? nameValue.toString() : QString();
    if (name.isEmpty())
    {
        ++statistics.Errors;
        return;
    }
    // Keeps the counters apart: a replaced or renamed preset is counted as such and not again
    // under Imported.
    bool existed = false;
    if (const auto existing = FNames.constFind(LowerAscii(name)); existing != FNames.constEnd())
    {
        existed = true;
        switch (FSnapshot.Action)
        {
        case TPresetImportAction::piaSkip:
            ++statistics.Skipped;
            return;
        case TPresetImportAction::piaReplace:
            // Both arguments are made before the call removes the entry; the iterator must not be
            // used after it.
            ReplaceExisting(existing.value(), LowerAscii(name));
            ++statistics.Replaced;
            break;
        case TPresetImportAction::piaRename:
            name = UniqueName(name);
            ++statistics.Renamed;
            break;
        }
    }
    // From here a failure concerns this preset alone, unless it also ended the transaction.
    try
    {
        auto preset = std::make_unique<TFilterPreset>();
        preset->FilterType = FSnapshot.FilterType;
        preset->Name = name;
        const QJsonValue description = object.value(QStringLiteral("description"));
        preset->Description = description.isString() ? description.toString() : QString();
        const QJsonValue showButton = object.value(QStringLiteral("showButton"));
        // Only a JSON true switches the button on; "true" as a string, 1 or a missing value leave
        // it off.
        preset->ShowButton = showButton.isBool() && showButton.toBool();
        // Places it after the presets counted so far: for a list of three, the first two new ones
        // get 3 and 4.
        preset->DisplayOrder = FCount;
        const QJsonValue query = object.value(QStringLiteral("query"));
        // Without a query object the preset keeps the empty query it was created with and is still
        // imported.
        if (query.isObject())
        {
            const QString json = QString::fromUtf8(QJsonDocument(query.toObject()).toJson(QJsonDocument::Compact));
            int dropped = 0;
            preset->Query = FilterQueryFromJSON(json, FSnapshot.Fields.get(), &dropped);
            if (dropped > 0)
            {
                // Moving a condition to another field would change what the preset selects.
                LogWarning(LogCategory, QStringLiteral("Preset %s: %d conditions on unknown fields were left out"),
                           {name, dropped});
                // Each dropped condition counts as an error though the preset itself is kept, so
                // one preset can add several.
                statistics.Errors += dropped;
            }
        }
        if (FStorage)
        {
            preset->ID = FStorage->SavePreset(*preset, FSnapshot.Fields.get());
            FResult.NextID = std::max(FResult.NextID, preset->ID + 1);
            FResult.AddedRows.insert_or_assign(preset->ID, TFilterPresetRow::Of(*preset, FSnapshot.Fields.get()));
        }
        else
            preset->ID = FResult.NextID++;
        // The index is the size before push_back, which is the place the preset takes on the next
        // line. Entering the name only after a successful save leaves it free when the save fails.
        FNames.insert(LowerAscii(name), TNameEntry{preset->ID, int(FResult.Added.size())});
        FResult.Added.push_back(std::move(preset));
        ++FCount;
        if (!existed)
            ++statistics.Imported;
    }
    catch (const std::exception& e)
    {
        // The database ended the import's transaction (a full disk, an I/O error): what follows would be
        // stored one by one outside it, so the whole import fails here with that reason.
        if (FStorage && !FStorage->TransactionOpen())
            throw;
        ++statistics.Errors;
        LogError(LogCategory, TLangChanger::T(QStringLiteral("Couldn't import preset %s: %s")),
                 {name, ExceptionMessage(e)});
    }
}
} // namespace FilterPresetsManager

// Must run on the thread that owns the list. An empty DatabasePath later tells the worker that
// there is no database to open.
TFilterPresetsManager::TImportSnapshot TFilterPresetsManager::TakeImportSnapshot(const QString& fileName,
                                                                                 TPresetImportAction action) const
{
    TImportSnapshot snapshot;
    snapshot.FileName = fileName;
    snapshot.Action = action;
    snapshot.FilterType = FFilterType;
    snapshot.Fields = FFieldsProvider;
    snapshot.Existing.reserve(size_t(FPresets.Count()));
    for (const auto& preset : FPresets)
        snapshot.Existing.emplace_back(preset->Name, preset->ID);
    snapshot.NextID = FNextID;
    if (FStorage)
    {
        snapshot.DatabasePath = FStorage->DatabasePath();
        snapshot.DefaultDataPath = FDefaultDataPath;
    }
    return snapshot;
}

// The one place where an import enters the list, used by both the synchronous and the background
// way. It moves the contents out of result, so the caller must copy what it still needs first.
// Error and format flag are set on every outcome.
bool TFilterPresetsManager::ApplyImport(TPresetImportResult& result)
{
    FLastImportError = result.Error;
    FLastImportFailedOnFormat = result.FormatFault;
    if (!result.Error.isEmpty())
        LogError(FilterPresetsManager::LogCategory, result.Error);
    if (result.Completed)
    {
        // Removal comes before adding because a database may give a freed ID to a new row; the
        // other way round, the new preset would be removed with the old one.
        if (!result.Replaced.empty())
            FPresets.RemoveWhere([&](const TFilterPreset& preset) { return result.Replaced.contains(preset.ID); });
        // Must precede the merge below: merge leaves keys that already exist alone, so an old row
        // under a reused ID would win over the new one.
        for (const int32_t id : result.Replaced)
            FStored.erase(id);
        // The rows were made on the worker; their entries move over whole.
        FStored.merge(result.AddedRows);
        FPresets.Reserve(FPresets.Count() + int(result.Added.size()));
        // Null slots are presets that a later element of the same file replaced.
        for (std::unique_ptr<TFilterPreset>& preset : result.Added)
            if (preset)
                FPresets.Add(std::move(preset));
        // The larger of the two, so that IDs handed out since the snapshot do not pull the counter
        // back.
        FNextID = std::max(FNextID, result.NextID);
    }
    if (result.ArrayRead)
    {
        const TPresetImportStatistics& statistics = result.Statistics;
        FPresets.SortByDisplayOrder();
        LogDebug(FilterPresetsManager::LogCategory,
                 QStringLiteral("Import complete: %d imported, %d skipped, %d replaced, %d renamed, %d errors"),
                 {statistics.Imported, statistics.Skipped, statistics.Replaced, statistics.Renamed, statistics.Errors});
        DoPresetsChanged();
    }
    return result.Completed;
}

// Blocks until the import is done and uses the manager's own connection. While a background import
// runs it refuses with false, zero statistics and an empty error text.
bool TFilterPresetsManager::ImportFromFile(const QString& fileName, TPresetImportAction action,
                                           TPresetImportStatistics& statistics)
{
    statistics.Clear();
    FLastImportError.clear();
    FLastImportFailedOnFormat = false;
    if (IsImportRunning())
        return false;
    const TImportSnapshot snapshot = TakeImportSnapshot(fileName, action);
    // The empty hooks mean no cancel and no progress. That temporary is held by reference and
    // lives to the end of this statement, so Run must stay in the same expression.
    TPresetImportResult result = FilterPresetsManager::TPresetImport(snapshot, FStorage.get(), {}).Run();
    statistics = result.Statistics;
    return ApplyImport(result);
}

// Returns at once and brings the outcome through onDone on a later callback. onDone is not called
// when an import is already running, or when this one is cancelled or overtaken, so callers must
// not wait for it as the only sign of the end.
void TFilterPresetsManager::StartImportFromFile(const QString& fileName, TPresetImportAction action,
                                                TPresetImportDone onDone)
{
    if (IsImportRunning())
        return;
    WaitForImport(); // a cancelled one may still be rolling back
    FLastImportError.clear();
    FLastImportFailedOnFormat = false;
    // Shared and const: the worker holds its own reference and reads it without a lock.
    auto snapshot = std::make_shared<const TImportSnapshot>(TakeImportSnapshot(fileName, action));
    auto source = std::make_shared<TCancellationTokenSource>();
    const std::shared_ptr<ICancellationToken> token = source->GetToken();
    // Set before the window and the worker exist, so that a cancel from the window finds something
    // to cancel.
    FImportSource = source;
    FImportWindow =
        ShowProgressWindow(TLangChanger::T(QStringLiteral("Import filter presets")), [this] { CancelImport(); });
    // What the worker reports reaches the window only while this manager and the import live.
    const auto toWindow = [this, guard = QPointer<QObject>(FContext.get()), token](auto tell)
    {
        RunOnMain(QCoreApplication::instance(),
                  [this, guard, token, tell = std::move(tell)]
                  {
                      if (guard && !token->IsCancelled() && FImportWindow)
                          tell(*FImportWindow);
                  });
    };
    FilterPresetsManager::TImportHooks hooks;
    hooks.Token = token;
    hooks.Progress = [toWindow](int done, int total)
    { toWindow([done, total](IProgressWindow& window) { window.SetProgress(done, total); }); };
    hooks.Waiting = [toWindow] { toWindow([](IProgressWindow& window) { window.SetWaiting(); }); };
    FImportTask = RunOnPool(
        ActionPool(), FContext.get(), token,
        [snapshot, hooks]
        {
            // A connection of its own: the window's thread keeps using the manager's.
            // Another program's long write holds the database: wait for it, saying so, until cancelled.
            std::unique_ptr<TFilterPresetsStorage> storage;
            // Opened on the worker, since this can wait for a long time. The callback answers each
            // attempt: true to go on waiting, false to give up after a cancel, and only attempt 0
            // switches the window to its waiting state.
            if (!snapshot->DatabasePath.isEmpty())
                storage = std::make_unique<TFilterPresetsStorage>(snapshot->DatabasePath, snapshot->DefaultDataPath,
                                                                  [&hooks](int attempt)
                                                                  {
                                                                      if (hooks.Token->IsCancelled())
                                                                          return false;
                                                                      if (attempt == 0)
                                                                          hooks.Waiting();
                                                                      return true;
                                                                  });
            return std::make_shared<TPresetImportResult>(
                FilterPresetsManager::TPresetImport(*snapshot, storage.get(), hooks).Run());
        },
        [this, source, onDone = std::move(onDone)](std::optional<std::shared_ptr<TPresetImportResult>> result,
                                                   const QString& error)
        {
            // CancelImport drops the source, and a later import sets another; in both cases this
            // result no longer belongs to the list.
            if (FImportSource != source)
                return;
            // Source and window are cleared before ApplyImport, whose change event, like onDone,
            // may run code that looks at them.
            FImportSource.reset();
            FImportWindow.reset();
            TPresetImportResult failed;
            if (!result)
            {
                // The worker could not even begin (the database did not open): nothing was imported.
                failed.Error = Format(TLangChanger::T(QStringLiteral("Import transaction failed: %s")), {error});
                failed.Statistics.Errors = 1;
            }
            // A worker that threw is given a made-up failed result, so both outcomes take the same
            // path through logging and onDone.
            TPresetImportResult& done = result ? **result : failed;
            const TPresetImportStatistics statistics = done.Statistics;
            const bool completed = ApplyImport(done);
            if (onDone)
                onDone(completed, statistics);
        });
}

// Signals the worker and returns without waiting; it stops at its next checkpoint. Dropping the
// source also makes the callback ignore whatever still arrives. Calling it with no import running
// does nothing.
void TFilterPresetsManager::CancelImport()
{
    if (!FImportSource)
        return;
    FImportSource->Cancel();
    FImportSource.reset();
    FImportWindow.reset();
    LogInfo(FilterPresetsManager::LogCategory, QStringLiteral("Import cancelled"));
}

// Waits for the worker only and not for its callback, so a result may still be undelivered
// afterwards. The validity test covers a manager that has not started an import.
void TFilterPresetsManager::WaitForImport()
{
    if (FImportTask.isValid())
        FImportTask.waitForFinished();
}

// Deletes and restores in one transaction, so a failure while the built-in presets are written
// brings the deleted ones back. Such a failure is rethrown, and the list is then not reloaded.
void TFilterPresetsManager::ResetToDefaults(bool keepUserPresets)
{
    LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("Resetting presets to defaults (keep user: %s)"),
             {keepUserPresets ? QStringLiteral("True") : QStringLiteral("False")});
    if (!FStorage)
    {
        LogDebug(FilterPresetsManager::LogCategory, QStringLiteral("No storage - cannot reset to defaults"));
        return;
    }
    // The presets this program read or wrote are the ones in its list; what another program added since stays.
    std::vector<int32_t> known;
    // With keepUserPresets the list of IDs stays empty, so none of the presets held here is named
    // for deletion.
    if (!keepUserPresets)
        for (const auto& preset : FPresets)
            known.push_back(preset->ID);
    RunInTransaction(QStringLiteral("Couldn't reset presets: %s"),
                     [&]
                     {
                         FStorage->DeleteAllPresets(FFilterType, known);
                         FStorage->ImportDefaultData();
                     });
    // Rebuilds the list from the database and announces the change; preset pointers held by
    // callers are invalid afterwards.
    Reload();
}

// --- Shown texts ---

QString TFilterPresetsManager::LocalizeBuiltInString(const QString& text, const QStringList& knownTexts)
{
    // Matches the whole text with its case: "Current User" is translated, "current user" is not. A
    // user's preset that bears exactly a built-in name is shown translated as well.
    return knownTexts.contains(text, Qt::CaseSensitive) ? TLangChanger::T(text) : text;
}

// For display only: the stored name stays untranslated, and name checks, export and import work
// with that one.
QString TFilterPresetsManager::GetLocalizedPresetName(const QString& name)
{
    return FilterPresetsManager::Localized(name, FilterPresetsManager::KnownNames());
}

QString TFilterPresetsManager::GetLocalizedPresetDescription(const QString& description)
{
    return FilterPresetsManager::Localized(description, FilterPresetsManager::KnownDescriptions());
}
