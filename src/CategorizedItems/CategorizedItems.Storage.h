// SQLite persistence of one collection of categorized items in the program's database file. A concrete
// storage supplies its table names, module name, schema version, table creation and upgrade steps and the
// SQL of one row; the base opens the connection, keeps the module's row in the shared table db_version,
// loads a whole collection and saves it as a synchronisation of rows, runs SQL scripts and deletes rows.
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

#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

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
    // Clears both tables and runs ImportDefaultData (with whatever a subclass adds to it) in one transaction,
    // so a failing seed leaves the user's rows as they were.
    void ResetToDefaults();

    virtual QString StorageModuleName() const = 0;
    virtual int GetSchemaVersion() const = 0;
    virtual QString GetCategoriesTableName() const = 0;
    virtual QString GetItemsTableName() const = 0;

    // The module's stored schema version; 0 without the table or the row, and on any error.
    int GetDatabaseVersion();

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

private:
    void Initialize();

    std::unique_ptr<TSQLiteDatabase> FDatabase;
    QString FDatabasePath;
    QString FDefaultDataPath;
};

template <typename TItem, typename TCategory, typename TCategories>
class TBaseCategorizedStorage : public TCategorizedStorageBase
{
public:
    using TItemList = typename TCategory::TItemList;

    // Clears the collection and fills it from the database. Nothing for null.
    void LoadCategories(TCategories* categories)
    {
        if (!categories)
            return;
        categories->Clear();
        LoadCategoryRows(*categories);
    }

    // Synchronises the database with the collection in one transaction: every category with a name is
    // stored (its invalid items are skipped one by one), rows of categories no longer present are deleted.
    // After a rollback the IDs given out during the save are reset, so the next save inserts again.
    // checkpoint, when given, runs before each item is written; what it throws rolls the whole save back.
    void SaveCategories(TCategories* categories, const std::function<void()>& checkpoint = {})
    {
        if (!categories)
            return;
        TIDJournal journal(FJournal);
        FCheckpoint = checkpoint;
        const auto clearCheckpoint = qScopeGuard([this] { FCheckpoint = nullptr; });
        RunInTransaction(
            TLangChanger::T(QStringLiteral("Couldn't save categories")),
            [&]
            {
                // Rows of categories no longer present go first, so a new category may take the name of a
                // removed one where names are unique.
                std::unordered_set<int> kept;
                for (const auto& category : categories->Categories())
                    if (category && CanStore(*category) && category->ID() > 0)
                        kept.insert(category->ID());
                for (int id : ReadIDs(QStringLiteral("SELECT id FROM ") + GetCategoriesTableName()))
                    if (!kept.contains(id))
                        DeleteRowByID(GetCategoriesTableName(), id);
                for (const auto& category : categories->Categories())
                    if (category && CanStore(*category))
                        StoreCategory(*category);
            },
            [&] { journal.Restore(); });
        // A category without a name lost its row (and its item rows with it): it now has none.
        for (const auto& category : categories->Categories())
            if (category && !CanStore(*category))
                ForgetRows(*category);
    }

    // Stores one category and its items in one transaction. Nothing for null or a category without a name.
    void SaveCategory(TCategory* category)
    {
        if (!category || !CanStore(*category))
            return;
        TIDJournal journal(FJournal);
        RunInTransaction(
            TLangChanger::T(QStringLiteral("Couldn't save category")), [&] { StoreCategory(*category); },
            [&] { journal.Restore(); });
    }

protected:
    using TCategorizedStorageBase::TCategorizedStorageBase;

    virtual int InsertCategoryRow(const TCategory& category) = 0;
    virtual void UpdateCategoryRow(const TCategory& category) = 0;
    virtual int InsertItemRow(const TItem& item, int categoryID) = 0;
    virtual void UpdateItemRow(const TItem& item, int categoryID) = 0;
    // Appends the category's items, read in display order, without renumbering.
    virtual void LoadItemRows(int categoryID, TItemList& items) = 0;

    // A category row is written when its trimmed name is not empty; its items are checked one by one.
    static bool CanStore(const TCategory& category) { return CategorizedItems::HasTrimmedText(category.Name()); }

    // Inserts or updates the category row, then its items. A stored category whose row vanished (the update
    // changed no row) is inserted again.
    virtual void StoreCategory(TCategory& category)
    {
        if (category.ID() != 0)
        {
            UpdateCategoryRow(category);
            if (Database().GetLastChangedRows() == 0)
                SetCategoryID(category, 0);
        }
        if (category.ID() == 0)
            SetCategoryID(category, InsertCategoryRow(category));
        SaveCategoryItems(category, category.ID());
    }

    virtual void SaveCategoryItems(TCategory& category, int categoryID)
    {
        TSQLiteDatabase& db = Database();
        db.AddParamInt(QStringLiteral(":category_id"), categoryID);
        const std::vector<int> candidates = ReadIDs(QStringLiteral("SELECT id FROM ") + GetItemsTableName() +
                                                    QStringLiteral(" WHERE category_id = :category_id"));
        std::unordered_set<int> kept;
        for (const auto& item : category.Items())
        {
            if (FCheckpoint)
                FCheckpoint();
            if (!item->IsValid())
                continue;
            if (item->ID() >= 1)
            {
                db.ParamsClear();
                db.AddParamInt(QStringLiteral(":id"), item->ID());
                TSQLiteTable row = db.GetTable(QStringLiteral("SELECT category_id FROM ") + GetItemsTableName() +
                                               QStringLiteral(" WHERE id = :id"));
                if (row.Eof())
                    SetItemID(*item, 0);
                else
                {
                    UpdateItemRow(*item, categoryID);
                    if (row.FieldAsInteger(0) == categoryID)
                        kept.insert(item->ID());
                    continue;
                }
            }
            SetItemID(*item, InsertItemRow(*item, categoryID));
        }
        for (int id : candidates)
            if (!kept.contains(id))
                DeleteRowByID(GetItemsTableName(), id);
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

    std::vector<int> ReadIDs(const QString& sql)
    {
        std::vector<int> ids;
        for (TSQLiteTable rows = Database().GetTable(sql); !rows.Eof(); rows.Next())
            ids.push_back(int(rows.FieldAsInteger(0)));
        return ids;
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

    static void ForgetRows(TCategory& category)
    {
        category.SetID(0);
        for (const auto& item : category.Items())
            item->SetID(0);
    }

    TIDChanges* FJournal = nullptr;
    std::function<void()> FCheckpoint; // set while a save runs
};
