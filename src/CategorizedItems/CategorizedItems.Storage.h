// SQLite persistence of one collection of categorized items in the program's database file. A concrete
// storage supplies its table names, module name, schema version, table creation and upgrade steps, the insert
// of one row and the columns of an item row; the base opens the connection, keeps the module's row in the
// shared table db_version, loads a whole collection and saves what this program changed in it, runs SQL scripts
// and deletes rows. Two programs may share the file: a row keeps its ID for its life, and a save writes only the
// columns its own program changed of the rows it added, changed or removed (by row id), never its whole copy
// over the other's; a reset deletes only the rows it knows.
//
// Tables the base expects: a categories table with id (INTEGER PRIMARY KEY), name, image_name and
// display_order; an items table with id (INTEGER PRIMARY KEY) and category_id. A category with ID 0 has no
// row yet; an item with an ID below 1 has none.
//
// Create a storage with TCategorizedStorageBase::Open<TConcreteStorage>(...): it constructs the object and
// then runs BeforeCreateTables and CreateTables, which a constructor cannot dispatch to the subclass.
#pragma once

#include "CategorizedItems.Model.h"
#include "SQLiteTable3.h"

#include <QScopeGuard>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace CategorizedItems
{
// One column of a stored row and the value this program holds for it (a QString or an int).
struct TColumnValue
{
    QString Column;
    QVariant Value;
};
using TRowValues = std::vector<TColumnValue>;
// The values of a row as this program last read or wrote them, in the order of its TRowValues.
using TStoredValues = std::vector<QVariant>;

TStoredValues ValuesOf(const TRowValues& row);
// The indexes of the columns whose values differ from the stored ones (all when the columns differ in number).
std::vector<int> ChangedColumns(const TStoredValues& stored, const TRowValues& now);
std::vector<int> AllColumns(const TRowValues& row);
// Whether the columns name more than the order column: an edit of the row's values, not only of its place.
bool EditsContent(const std::vector<int>& columns, const TRowValues& row);
} // namespace CategorizedItems

class TCategorizedStorageBase
{
public:
    virtual ~TCategorizedStorageBase();
    TCategorizedStorageBase(const TCategorizedStorageBase&) = delete;
    TCategorizedStorageBase& operator=(const TCategorizedStorageBase&) = delete;

    // Constructs the storage, then creates or upgrades its tables. An exception from any step frees
    // what was opened and passes on.
    template <typename TStorage, typename... TArgs> static std::unique_ptr<TStorage> Open(TArgs&&... args)
    {
        std::unique_ptr<TStorage> storage(new TStorage(std::forward<TArgs>(args)...));
        static_cast<TCategorizedStorageBase*>(storage.get())->Initialize();
        return storage;
    }

    TSQLiteDatabase& Database() const { return *FDatabase; }
    const QString& DatabasePath() const { return FDatabasePath; }
    const QString& DefaultDataPath() const { return FDefaultDataPath; }
    void SetDefaultDataPath(const QString& value) { FDefaultDataPath = value; }
    bool DatabaseExists() const;

    // Runs the seed script (UTF-8, a leading byte-order mark skipped) when the path names an existing file.
    // Opens no transaction: the caller's covers it.
    virtual void ImportDefaultData();
    // Runs a UTF-8 SQL script file in one transaction of its own (the script's BEGIN and COMMIT are
    // skipped); refuses a script holding a text the database would change.
    void ImportFromSQL(const QString& fileName);
    virtual void ExportToSQL(const QString& fileName) = 0;

    void DeleteCategory(int categoryID);
    void DeleteItem(int itemID);
    // Deletes every row of both tables in one transaction.
    void ClearAll();
    // Deletes the rows this program read or wrote (rows another program added since stay, and so does a
    // category that still holds one of them) and runs ImportDefaultData (with whatever a subclass adds to it),
    // in one transaction, so a failing seed leaves the user's rows as they were.
    void ResetToDefaults();

    virtual QString StorageModuleName() const = 0;
    virtual int GetSchemaVersion() const = 0;
    virtual QString GetCategoriesTableName() const = 0;
    virtual QString GetItemsTableName() const = 0;

    // The module's stored schema version; 0 without the table or the row, and on any error.
    int GetDatabaseVersion();
    // The rows of the items table, counted without reading them.
    int64_t CountItemRows();

    // While set, a read of the collection asks stop as it goes (in the query's steps, then every 256 items it
    // makes or notes) and raises once it answers true: a read on a worker ends soon after it is no longer wanted.
    // Asked on the reading thread; an empty function removes the check.
    void SetReadStop(std::function<bool()> stop);

protected:
    // Stores the paths, creates the database folder and opens (or creates) the file.
    TCategorizedStorageBase(const QString& databasePath, const QString& defaultDataPath);

    virtual void BeforeCreateTables() {}
    // Creates or upgrades the module's tables; run once when the storage opens.
    virtual void CreateTables() = 0;
    // Runs the module's upgrade steps from the stored to the expected version; the base records ToVersion.
    virtual void MigrateSchema(int fromVersion, int toVersion);

    void DropTableIfExists(const QString& tableName);
    // Writes the module's row of db_version; opens no transaction of its own.
    void SetDatabaseVersion(int version);
    // When the stored version is below GetSchemaVersion: MigrateSchema in one transaction.
    void UpgradeDatabase();

    // The text of a UTF-8 script file without a leading byte-order mark.
    static QString ReadScriptFile(const QString& fileName);
    // Runs body in one transaction. A failure to begin passes on unchanged; a failure inside rolls back,
    // runs onRollback and raises context + ": " + the cause, or the cause itself when context is empty.
    void RunInTransaction(const QString& context, const std::function<void()>& body,
                          const std::function<void()>& onRollback = {});
    // "DELETE FROM <table> WHERE id = :id".
    void DeleteRowByID(const QString& tableName, int id);
    // Deletes a category row unless an item row still refers to it (one another program added).
    void DeleteCategoryRowUnlessHeld(int id);
    // "UPDATE <table> SET <the given columns> WHERE id = :id", also category_id when categoryID is above 0;
    // returns the rows changed (0: another program deleted the row). Nothing to write counts as one row.
    int UpdateColumns(const QString& tableName, int id, const CategorizedItems::TRowValues& values,
                      const std::vector<int>& columns, int categoryID = 0);
    // The rows this program read or wrote, for ResetToDefaults.
    virtual void DeleteKnownRows() = 0;
    // For the loops of a read: raises EOperationCancelledException at every 256th count once the read stop
    // (SetReadStop) answers true.
    void CheckReadStop(size_t count) const;

private:
    void Initialize();

    std::unique_ptr<TSQLiteDatabase> FDatabase;
    QString FDatabasePath;
    QString FDefaultDataPath;
    std::function<bool()> FReadStop;
};

template <typename TItem, typename TCategory, typename TCategories>
class TBaseCategorizedStorage : public TCategorizedStorageBase
{
public:
    using TItemList = typename TCategory::TItemList;
    using TRowValues = CategorizedItems::TRowValues;

    // Clears the collection and fills it from the database. Nothing for null.
    void LoadCategories(TCategories* categories)
    {
        if (!categories)
            return;
        categories->Clear();
        LoadCategoryRows(*categories);
        NoteAllStored(*categories);
    }

    // Writes what this program changed since it loaded or last saved the collection, in one transaction. Every
    // row keeps its ID for its life: a new category or item is inserted; of a row this program changed only the
    // columns it changed are written (a renumbering writes only the order column of the rows that moved); the
    // rows of what it removed are deleted, one by one. Rows it did not touch stay as they are, so what another
    // program sharing the file added, edited or deleted meanwhile survives this save.
    // A row another program deleted comes back only with an edit of this program's own: an item whose values
    // (not only its place) this program changed is inserted again under a new ID, together with its category
    // when that row went too; the category's other items stay gone. A removed category whose row still holds
    // items another program added keeps its row. A new category whose name another program stored meanwhile
    // takes that row. Items without a name are not written (their rows go), nor are categories without a name
    // (with their items). After a rollback the IDs given out during the save are reset, so the next save inserts
    // again. checkpoint, when given, runs before each item; what it throws rolls the whole save back.
    void SaveCategories(TCategories* categories, const std::function<void()>& checkpoint = {})
    {
        if (!categories)
            return;
        WriteCategories(*categories, checkpoint);
        NoteAllStored(*categories);
    }

    // The closing save: writes what SaveCategories writes, without taking note of every row again for a next save,
    // since none follows (at a few hundred thousand items the notes cost as much as the comparison).
    void SaveCategoriesForTheLastTime(TCategories* categories)
    {
        if (categories)
            WriteCategories(*categories, {});
    }

    // Writes the changes of one category and its items (as SaveCategories does) in one transaction; its items
    // this program removed lose their rows. Nothing for null or a category without a name.
    void SaveCategory(TCategory* category)
    {
        if (!category || !CanStore(*category))
            return;
        TIDJournal journal(FJournal);
        RunInTransaction(
            TLangChanger::T(QStringLiteral("Couldn't save category")),
            [&]
            {
                std::unordered_set<int> present;
                for (const auto& item : category->Items())
                    if (item->IsValid() && item->ID() >= 1)
                        present.insert(item->ID());
                if (category->ID() > 0)
                    for (const auto& [id, row] : FStoredItems)
                        if (row.CategoryID == category->ID() && !present.contains(id))
                            DeleteRowByID(GetItemsTableName(), id);
                std::unordered_set<int> others;
                for (const auto& [id, row] : FStoredCategories)
                    if (id != category->ID())
                        others.insert(id);
                StoreCategoryChanges(*category, others);
            },
            [&] { journal.Restore(); });
        std::erase_if(FStoredItems, [&](const auto& entry) { return entry.second.CategoryID == category->ID(); });
        NoteStored(*category);
    }

    // Takes over what another storage of the same file read with LoadCategories (a worker's own connection), as
    // if this one had read it: the base of the next save's comparison and of a reset.
    void TakeReadRowsFrom(TBaseCategorizedStorage& reader)
    {
        FStoredCategories = std::move(reader.FStoredCategories);
        FStoredItems = std::move(reader.FStoredItems);
        reader.ForgetReadRows();
    }
    // Forgets every row read or written, as for a collection emptied without deleting its rows: a save then
    // inserts what the collection holds and deletes nothing.
    void ForgetReadRows()
    {
        FStoredCategories.clear();
        FStoredItems.clear();
    }

    // The rows this program read or wrote and still holds, by ID (a reset deletes only these).
    size_t KnownCategoryRows() const { return FStoredCategories.size(); }
    size_t KnownItemRows() const { return FStoredItems.size(); }

protected:
    using TCategorizedStorageBase::TCategorizedStorageBase;

    virtual int InsertCategoryRow(const TCategory& category) = 0;
    virtual int InsertItemRow(const TItem& item, int categoryID) = 0;
    // Appends the category's items, read in display order, without renumbering.
    virtual void LoadItemRows(int categoryID, TItemList& items) = 0;
    // Every column of the item's row but id and category_id, in a fixed order, with the item's values (texts as
    // QString, numbers as int). A save compares them with what this program last read or wrote and updates
    // the columns that differ.
    virtual TRowValues ItemRowValues(const TItem& item) const = 0;
    // The same for a category row: name, image_name and display_order.
    virtual TRowValues CategoryRowValues(const TCategory& category) const
    {
        return {{QStringLiteral("name"), category.Name()},
                {QStringLiteral("image_name"), category.ImageName()},
                {QStringLiteral("display_order"), category.DisplayOrder()}};
    }

    // A category row is written when its trimmed name is not empty; its items are checked one by one.
    static bool CanStore(const TCategory& category) { return CategorizedItems::HasTrimmedText(category.Name()); }

    // Deletes the rows this program read or wrote (items, then the categories that hold no other row), not the
    // rows another program added since; run by ResetToDefaults before the seed.
    void DeleteKnownRows() override
    {
        for (const auto& [id, row] : FStoredItems)
            DeleteRowByID(GetItemsTableName(), id);
        for (const auto& [id, row] : FStoredCategories)
            DeleteCategoryRowUnlessHeld(id);
    }

    // Writes the category row when it is new or changed, and its items that are new, changed or moved into it;
    // see SaveCategories for the rows another program deleted. otherCategoryIDs: the rows other categories of
    // this program hold (a new category adopts none of them).
    void StoreCategoryChanges(TCategory& category, const std::unordered_set<int>& otherCategoryIDs)
    {
        const int previousID = category.ID();
        const TRowValues categoryValues = CategoryRowValues(category);
        const auto storedCategory = previousID > 0 ? FStoredCategories.find(previousID) : FStoredCategories.end();
        const bool categoryKnown = storedCategory != FStoredCategories.end();
        const std::vector<int> categoryColumns =
            categoryKnown ? CategorizedItems::ChangedColumns(storedCategory->second, categoryValues)
                          : CategorizedItems::AllColumns(categoryValues);
        bool categoryEdited = !categoryKnown || CategorizedItems::EditsContent(categoryColumns, categoryValues);

        std::vector<TPendingItem> pending;
        bool itemsEdited = false;
        for (const auto& item : category.Items())
        {
            if (FCheckpoint)
                FCheckpoint();
            if (!item->IsValid())
                continue;
            TPendingItem change{item.get(), ItemRowValues(*item), {}, false, true};
            const auto stored = item->ID() >= 1 ? FStoredItems.find(item->ID()) : FStoredItems.end();
            if (stored == FStoredItems.end())
            {
                change.Columns = CategorizedItems::AllColumns(change.Values);
                change.Moved = item->ID() >= 1; // a row this program never read: its category is written too
            }
            else
            {
                change.Moved = previousID == 0 || stored->second.CategoryID != previousID;
                change.Columns = CategorizedItems::ChangedColumns(stored->second.Values, change.Values);
                change.Edited = change.Moved || CategorizedItems::EditsContent(change.Columns, change.Values);
                if (!change.Moved && change.Columns.empty())
                    continue;
            }
            itemsEdited = itemsEdited || change.Edited;
            pending.push_back(std::move(change));
        }

        if (previousID == 0)
            InsertOrAdoptCategoryRow(category, categoryValues, otherCategoryIDs);
        else if (!categoryColumns.empty())
        {
            // A row another program deleted comes back only for an edit of this program's own.
            if (UpdateColumns(GetCategoriesTableName(), previousID, categoryValues, categoryColumns) == 0 &&
                (categoryEdited || itemsEdited))
                RecreateCategoryRow(category, categoryValues, otherCategoryIDs);
        }
        else if (itemsEdited && !RowExists(GetCategoriesTableName(), previousID))
            RecreateCategoryRow(category, categoryValues, otherCategoryIDs);

        // Under a new row the category holds none of its old item rows: those went with the old row.
        const bool newCategoryRow = category.ID() != previousID;
        for (TPendingItem& change : pending)
        {
            TItem& item = *change.Item;
            if (item.ID() >= 1)
            {
                if (newCategoryRow && !change.Edited)
                    continue;
                const bool setCategory = change.Moved || newCategoryRow;
                if (UpdateColumns(GetItemsTableName(), item.ID(), change.Values, change.Columns,
                                  setCategory ? category.ID() : 0) == 0)
                {
                    if (!change.Edited)
                        continue; // only its place changed, and another program deleted it
                    SetItemID(item, 0);
                }
            }
            if (item.ID() < 1)
                SetItemID(item, InsertItemRow(item, category.ID()));
        }
    }

    void RecreateCategoryRow(TCategory& category, const TRowValues& values,
                             const std::unordered_set<int>& otherCategoryIDs)
    {
        SetCategoryID(category, 0);
        InsertOrAdoptCategoryRow(category, values, otherCategoryIDs);
    }

    // Gives a category without a row the row of the same name another program stored meanwhile (names are
    // unique in the stored tables), with this program's values written into it, else a new row.
    void InsertOrAdoptCategoryRow(TCategory& category, const TRowValues& values,
                                  const std::unordered_set<int>& otherCategoryIDs)
    {
        TSQLiteDatabase& db = Database();
        db.ParamsClear();
        db.AddParamText(QStringLiteral(":name"), category.Name());
        const TSQLiteTable found = db.GetTable(QStringLiteral("SELECT id FROM ") + GetCategoriesTableName() +
                                               QStringLiteral(" WHERE name = :name"));
        if (!found.Eof() && !otherCategoryIDs.contains(int(found.FieldAsInteger(0))))
        {
            SetCategoryID(category, int(found.FieldAsInteger(0)));
            UpdateColumns(GetCategoriesTableName(), category.ID(), values, CategorizedItems::AllColumns(values));
            return;
        }
        SetCategoryID(category, InsertCategoryRow(category));
    }

    bool RowExists(const QString& tableName, int id)
    {
        TSQLiteDatabase& db = Database();
        db.ParamsClear();
        db.AddParamInt(QStringLiteral(":id"), id);
        return !db.GetTable(QStringLiteral("SELECT 1 FROM ") + tableName + QStringLiteral(" WHERE id = :id")).Eof();
    }

    // What this program read or wrote of the category and its items: the base of the next save's comparison.
    void NoteStored(const TCategory& category)
    {
        if (category.ID() <= 0)
            return;
        FStoredCategories[category.ID()] = CategorizedItems::ValuesOf(CategoryRowValues(category));
        for (const auto& item : category.Items())
            if (item->IsValid() && item->ID() >= 1)
            {
                CheckReadStop(FStoredItems.size());
                FStoredItems[item->ID()] = TStoredItem{category.ID(), CategorizedItems::ValuesOf(ItemRowValues(*item))};
            }
    }

    void NoteAllStored(const TCategories& categories)
    {
        FStoredCategories.clear();
        FStoredItems.clear();
        for (const auto& category : categories.Categories())
            if (category && CanStore(*category))
            {
                CheckReadStop(0);
                NoteStored(*category);
            }
    }

    virtual void LoadCategoryRows(TCategories& categories)
    {
        TSQLiteTable rows = Database().GetTable(QStringLiteral("SELECT id, name, image_name, display_order FROM ") +
                                                GetCategoriesTableName() + QStringLiteral(" ORDER BY display_order"));
        for (; !rows.Eof(); rows.Next())
        {
            auto category = std::make_unique<TCategory>();
            category->SetID(int(rows.FieldAsInteger(0)));
            category->SetName(rows.FieldAsString(1));
            category->SetImageName(rows.FieldAsString(2));
            category->SetDisplayOrder(int(rows.FieldAsInteger(3)));
            LoadItemRows(category->ID(), category->MutableItems());
            categories.Add(std::move(category));
        }
    }

    // Give a category or an item its row id; during a save the old value is kept for a rollback.
    void SetCategoryID(TCategory& category, int id)
    {
        if (FJournal)
            FJournal->Categories.emplace_back(&category, category.ID());
        category.SetID(id);
    }
    void SetItemID(TItem& item, int id)
    {
        if (FJournal)
            FJournal->Items.emplace_back(&item, item.ID());
        item.SetID(id);
    }

private:
    struct TIDChanges
    {
        std::vector<std::pair<TCategory*, int>> Categories;
        std::vector<std::pair<TItem*, int>> Items;
    };

    // Records the IDs given out while it lives, so a rolled-back save can put the old ones back.
    class TIDJournal
    {
    public:
        explicit TIDJournal(TIDChanges*& slot) : FSlot(slot), FPrevious(slot) { FSlot = &FChanges; }
        ~TIDJournal() { FSlot = FPrevious; }
        void Restore()
        {
            for (auto it = FChanges.Items.rbegin(); it != FChanges.Items.rend(); ++it)
                it->first->SetID(it->second);
            for (auto it = FChanges.Categories.rbegin(); it != FChanges.Categories.rend(); ++it)
                it->first->SetID(it->second);
            FChanges = {};
        }

    private:
        TIDChanges*& FSlot;
        TIDChanges* FPrevious;
        TIDChanges FChanges;
    };

    struct TStoredItem
    {
        int CategoryID = 0;
        CategorizedItems::TStoredValues Values;
    };

    // An item a save writes: its values now, the columns to write, whether the user moved it to this category,
    // and whether it changed more than its place (so that a row another program deleted comes back).
    struct TPendingItem
    {
        TItem* Item = nullptr;
        TRowValues Values;
        std::vector<int> Columns;
        bool Moved = false;
        bool Edited = true;
    };

    // SaveCategories's writing, in one transaction (see there), without the notes of the rows afterwards.
    void WriteCategories(TCategories& categories, const std::function<void()>& checkpoint)
    {
        TIDJournal journal(FJournal);
        FCheckpoint = checkpoint;
        const auto clearCheckpoint = qScopeGuard([this] { FCheckpoint = nullptr; });
        RunInTransaction(
            TLangChanger::T(QStringLiteral("Couldn't save categories")),
            [&]
            {
                std::unordered_set<int> presentCategories;
                std::unordered_set<int> presentItems;
                for (const auto& category : categories.Categories())
                    if (category && CanStore(*category))
                    {
                        if (category->ID() > 0)
                            presentCategories.insert(category->ID());
                        for (const auto& item : category->Items())
                            if (item->IsValid() && item->ID() >= 1)
                                presentItems.insert(item->ID());
                    }
                for (const auto& [id, row] : FStoredItems)
                    if (!presentItems.contains(id))
                        DeleteRowByID(GetItemsTableName(), id);
                for (const auto& category : categories.Categories())
                    if (category && CanStore(*category))
                        StoreCategoryChanges(*category, presentCategories);
                // Categories go after the items, which may have moved out of them; a new category may have
                // taken the row of a removed one of the same name.
                std::unordered_set<int> heldCategories;
                for (const auto& category : categories.Categories())
                    if (category && CanStore(*category) && category->ID() > 0)
                        heldCategories.insert(category->ID());
                for (const auto& [id, row] : FStoredCategories)
                    if (!heldCategories.contains(id))
                        DeleteCategoryRowUnlessHeld(id);
            },
            [&] { journal.Restore(); });
        // A category without a name lost its row (and its item rows with it): it now has none.
        for (const auto& category : categories.Categories())
            if (category && !CanStore(*category))
                ForgetRows(*category);
    }

    static void ForgetRows(TCategory& category)
    {
        category.SetID(0);
        for (const auto& item : category.Items())
            item->SetID(0);
    }

    // Row id -> what this program last read or wrote there.
    std::unordered_map<int, CategorizedItems::TStoredValues> FStoredCategories;
    std::unordered_map<int, TStoredItem> FStoredItems;
    TIDChanges* FJournal = nullptr;
    std::function<void()> FCheckpoint; // set while a save runs
};
