// SQLite persistence of one collection of categorized items in the program's database file. A concrete
// storage supplies its table names, module name, schema version, table creation and upgrade steps and the
// SQL and signature of one row; the base opens the connection, keeps the module's row in the shared table
// db_version, loads a whole collection and saves what this program changed in it, runs SQL scripts and
// deletes rows. Two programs may share the file: a save writes only the rows its own program added, changed
// or removed (by row id), never its whole copy over the other's.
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
#include <unordered_map>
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
        FStoredCategories.clear();
        FStoredItems.clear();
        for (const auto& category : categories->Categories())
            if (category)
                NoteStored(*category);
    }

    // Writes what this program changed since it loaded or last saved the collection, in one transaction:
    // categories and items it added are inserted, those whose values differ from what it stored are updated,
    // and the rows of those it removed are deleted. Rows it did not touch stay as they are, so what another
    // program sharing the file added, edited or deleted meanwhile survives this save. A category or item this
    // program changed whose row another program deleted is written again under a new ID; a new category whose
    // name another program stored meanwhile takes that row. Items without a name are not written (their rows
    // go), nor are categories without a name (with their items). After a rollback the IDs given out during the
    // save are reset, so the next save inserts again. checkpoint, when given, runs before each item; what it
    // throws rolls the whole save back.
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
                std::unordered_set<int> presentCategories;
                std::unordered_set<int> presentItems;
                for (const auto& category : categories->Categories())
                    if (category && CanStore(*category))
                    {
                        if (category->ID() > 0)
                            presentCategories.insert(category->ID());
                        for (const auto& item : category->Items())
                            if (item->IsValid() && item->ID() >= 1)
                                presentItems.insert(item->ID());
                    }
                // Rows of removed categories go first, so a new category may take the name of a removed one
                // where names are unique.
                for (const auto& [id, signature] : FStoredCategories)
                    if (!presentCategories.contains(id))
                        DeleteRowByID(GetCategoriesTableName(), id);
                for (const auto& [id, row] : FStoredItems)
                    if (!presentItems.contains(id))
                        DeleteRowByID(GetItemsTableName(), id);
                for (const auto& category : categories->Categories())
                    if (category && CanStore(*category))
                        StoreCategoryChanges(*category, presentCategories);
            },
            [&] { journal.Restore(); });
        // A category without a name lost its row (and its item rows with it): it now has none.
        for (const auto& category : categories->Categories())
            if (category && !CanStore(*category))
                ForgetRows(*category);
        FStoredCategories.clear();
        FStoredItems.clear();
        for (const auto& category : categories->Categories())
            if (category && CanStore(*category))
                NoteStored(*category);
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
                for (const auto& [id, signature] : FStoredCategories)
                    if (id != category->ID())
                        others.insert(id);
                StoreCategoryChanges(*category, others);
            },
            [&] { journal.Restore(); });
        std::erase_if(FStoredItems, [&](const auto& entry) { return entry.second.CategoryID == category->ID(); });
        NoteStored(*category);
    }

protected:
    using TCategorizedStorageBase::TCategorizedStorageBase;

    virtual int InsertCategoryRow(const TCategory& category) = 0;
    virtual void UpdateCategoryRow(const TCategory& category) = 0;
    virtual int InsertItemRow(const TItem& item, int categoryID) = 0;
    virtual void UpdateItemRow(const TItem& item, int categoryID) = 0;
    // Appends the category's items, read in display order, without renumbering.
    virtual void LoadItemRows(int categoryID, TItemList& items) = 0;
    // Every value of the item's row but its ID and category (CategorizedItems::RowSignature): a save writes an
    // item whose signature differs from the one it had when this program last read or wrote it.
    virtual QString ItemRowSignature(const TItem& item) const = 0;
    // The same for a category row: name, image name and display order.
    virtual QString CategoryRowSignature(const TCategory& category) const
    {
        return CategorizedItems::RowSignature(
            {category.Name(), category.ImageName(), QString::number(category.DisplayOrder())});
    }

    // A category row is written when its trimmed name is not empty; its items are checked one by one.
    static bool CanStore(const TCategory& category) { return CategorizedItems::HasTrimmedText(category.Name()); }

    // Writes the category row when it is new or changed, and its items that are new, changed or moved into it.
    // A row another program deleted is inserted again only when this program has something to write into it.
    // otherCategoryIDs: the rows other categories of this program hold (a new category adopts none of them).
    void StoreCategoryChanges(TCategory& category, const std::unordered_set<int>& otherCategoryIDs)
    {
        TSQLiteDatabase& db = Database();
        const auto stored = FStoredCategories.find(category.ID());
        bool writeRow =
            category.ID() == 0 || stored == FStoredCategories.end() || stored->second != CategoryRowSignature(category);
        std::vector<TItem*> changed;
        for (const auto& item : category.Items())
        {
            if (FCheckpoint)
                FCheckpoint();
            if (item->IsValid() && ItemChanged(*item, category.ID()))
                changed.push_back(item.get());
        }
        if (!writeRow && !changed.empty() && !RowExists(GetCategoriesTableName(), category.ID()))
            writeRow = true;
        const int previousID = category.ID();
        if (writeRow)
        {
            if (category.ID() != 0)
            {
                UpdateCategoryRow(category);
                if (db.GetLastChangedRows() == 0)
                    SetCategoryID(category, 0);
            }
            if (category.ID() == 0)
                InsertOrAdoptCategoryRow(category, otherCategoryIDs);
        }
        // A category under a new row takes all its items along.
        if (category.ID() != previousID)
        {
            changed.clear();
            for (const auto& item : category.Items())
                if (item->IsValid())
                    changed.push_back(item.get());
        }
        for (TItem* item : changed)
        {
            if (item->ID() >= 1)
            {
                UpdateItemRow(*item, category.ID());
                if (db.GetLastChangedRows() == 0)
                    SetItemID(*item, 0);
            }
            if (item->ID() < 1)
                SetItemID(*item, InsertItemRow(*item, category.ID()));
        }
    }

    // Gives a category without a row the row of the same name another program stored meanwhile (names are
    // unique in the stored tables), else a new row.
    void InsertOrAdoptCategoryRow(TCategory& category, const std::unordered_set<int>& otherCategoryIDs)
    {
        TSQLiteDatabase& db = Database();
        db.ParamsClear();
        db.AddParamText(QStringLiteral(":name"), category.Name());
        const TSQLiteTable found = db.GetTable(QStringLiteral("SELECT id FROM ") + GetCategoriesTableName() +
                                               QStringLiteral(" WHERE name = :name"));
        if (!found.Eof() && !otherCategoryIDs.contains(int(found.FieldAsInteger(0))))
        {
            SetCategoryID(category, int(found.FieldAsInteger(0)));
            UpdateCategoryRow(category);
            return;
        }
        SetCategoryID(category, InsertCategoryRow(category));
    }

    bool ItemChanged(const TItem& item, int categoryID) const
    {
        if (item.ID() < 1)
            return true;
        const auto stored = FStoredItems.find(item.ID());
        return stored == FStoredItems.end() || stored->second.CategoryID != categoryID ||
               stored->second.Signature != ItemRowSignature(item);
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
        FStoredCategories[category.ID()] = CategoryRowSignature(category);
        for (const auto& item : category.Items())
            if (item->IsValid() && item->ID() >= 1)
                FStoredItems[item->ID()] = TStoredItem{category.ID(), ItemRowSignature(*item)};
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
        QString Signature;
    };

    static void ForgetRows(TCategory& category)
    {
        category.SetID(0);
        for (const auto& item : category.Items())
            item->SetID(0);
    }

    // Row id -> what this program last read or wrote there.
    std::unordered_map<int, QString> FStoredCategories;
    std::unordered_map<int, TStoredItem> FStoredItems;
    TIDChanges* FJournal = nullptr;
    std::function<void()> FCheckpoint; // set while a save runs
};
