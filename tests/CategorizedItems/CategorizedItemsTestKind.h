// A small item kind over the categorized-items framework for the tests: notes with a body, kept in the tables
// note_categories and notes of a real database file, with a line file format ".notes" ("category|name|body").
#pragma once

#include "CategorizedItems.Serializers.h"
#include "CategorizedItems.Storage.h"

#include <QFile>
#include <QTextStream>

#include <functional>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The body is the only state this class adds, so Assign, Clone and Equals are overridden to carry
// it along with the base fields. A new field must be added to Assign and Equals here, and to the
// SQL, bindings and row values of TNotesStorage.
class TNote : public TBaseCategorizedItem
{
public:
    TNote() = default;
    TNote(const QString& name, const QString& body)
    {
        SetName(name);
        FBody = body;
    }
    QString Body() const { return FBody; }
    void SetBody(const QString& value) { FBody = value; }

    void Assign(const TBaseCategorizedItem& source) override
    {
        const auto* note = dynamic_cast<const TNote*>(&source);
        if (!note)
            TBaseCategorizedItem::Assign(source);
        CopyBaseFields(*note);
        FBody = note->FBody;
    }
    std::unique_ptr<TBaseCategorizedItem> Clone() const override
    {
        // The copy is made through Assign, so a field handled there is cloned as well and needs no
        // second list here.
        auto clone = std::make_unique<TNote>();
        clone->Assign(*this);
        return clone;
    }
    bool Equals(const TBaseCategorizedItem* other) const override
    {
        const auto* note = dynamic_cast<const TNote*>(other);
        // The body counts only when the other object is a note too; for another item type, or a
        // null pointer, the cast gives null and the base comparison alone decides.
        return TBaseCategorizedItem::Equals(other) && (!note || note->FBody == FBody);
    }

private:
    QString FBody;
};

class TNoteCategory : public TBaseCategory<TNote>
{
public:
    // Callers that leave out the body get the text "text", not an empty one. A test that needs an
    // empty body has to pass an empty string, as LoadFromFile does for a line without one.
    TNote* AddNote(const QString& name, const QString& body = QStringLiteral("text"))
    {
        return AddItem(std::make_unique<TNote>(name, body));
    }
};

class TNoteCategories : public TBaseCategoryCollection<TNote, TNoteCategory>
{
};

class TNotesStorage : public TBaseCategorizedStorage<TNote, TNoteCategory, TNoteCategories>
{
public:
    // A test passes another schemaVersion to act as a newer or older program over the same file.
    // The value is what GetSchemaVersion reports and what CreateTables records in a new database.
    TNotesStorage(const QString& databasePath, const QString& seedPath, int schemaVersion = 2)
        : TBaseCategorizedStorage(databasePath, seedPath), FSchemaVersion(schemaVersion)
    {
    }

    QString StorageModuleName() const override { return QStringLiteral("notes_storage"); }
    int GetSchemaVersion() const override { return FSchemaVersion; }
    QString GetCategoriesTableName() const override { return QStringLiteral("note_categories"); }
    QString GetItemsTableName() const override { return QStringLiteral("notes"); }
    void ExportToSQL(const QString&) override {}

    // Runs inside ImportDefaultData after the seed script (the place of a kind's built-in rows).
    std::function<void(TSQLiteDatabase&)> AfterSeed;
    // One entry per version step: an upgrade from 1 to 3 appends 1 and then 2. The list belongs to
    // this storage object and is not cleared between runs.
    QList<int> Migrations; // the "from" version of every upgrade step run

    static QString SchemaV1()
    {
        // The notes table has no body column here; that column is what separates version 2 from
        // version 1. Each statement uses IF NOT EXISTS, so running the script over existing tables
        // leaves them alone. The foreign key asks for a category's notes to be deleted with it,
        // which SQLite does only while foreign keys are enabled on the connection.
        return QStringLiteral(
            "CREATE TABLE IF NOT EXISTS db_version (module_name TEXT PRIMARY KEY, version INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS note_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
            "image_name TEXT, display_order INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY AUTOINCREMENT, category_id INTEGER NOT NULL, "
            "name TEXT NOT NULL, display_order INTEGER NOT NULL DEFAULT 0, "
            "FOREIGN KEY (category_id) REFERENCES note_categories(id) ON DELETE CASCADE);");
    }

    void ImportDefaultData() override
    {
        // The seed comes first so that AfterSeed sees its rows and can add to or change them.
        // During table creation both run within the transaction opened by CreateTables, after the
        // body column exists.
        TBaseCategorizedStorage::ImportDefaultData();
        if (AfterSeed)
            AfterSeed(Database());
    }

protected:
    void CreateTables() override
    {
        // There are three ways through: a recorded version goes to the upgrade path, version 0
        // with a categories table already present is left untouched, and version 0 without that
        // table gets the full schema and the default data.
        if (GetDatabaseVersion() != 0)
        {
            UpgradeDatabase();
            return;
        }
        if (Database().TableExists(GetCategoriesTableName()))
            return;
        RunInTransaction(TLangChanger::T(QStringLiteral("Couldn't create tables")),
                         [this]
                         {
                             // The order matters. The script creates db_version and notes, the
                             // ALTER then brings notes to its present shape, and the seed rows go
                             // in last because they need the finished tables. Being in one
                             // transaction, a failure on the way should not leave a half-built
                             // database behind.
                             Database().ExecScript(SchemaV1());
                             Database().ExecSQL(QStringLiteral("ALTER TABLE notes ADD COLUMN body TEXT"));
                             SetDatabaseVersion(GetSchemaVersion());
                             ImportDefaultData();
                         });
    }

    void MigrateSchema(int fromVersion, int toVersion) override
    {
        // Walks one version at a time, so a database several versions behind passes through every
        // step in order. The upper bound is exclusive: from 1 to 2 runs only step 1, and equal
        // versions run none.
        for (int version = fromVersion; version < toVersion; ++version)
        {
            Migrations.append(version);
            // Only the step from version 1 changes the table; later steps are merely recorded.
            // Rows that exist already get NULL as their body.
            if (version == 1)
                Database().ExecSQL(QStringLiteral("ALTER TABLE notes ADD COLUMN body TEXT"));
        }
        // The base step runs after the kind's own changes, so it finds the body column in place.
        TBaseCategorizedStorage::MigrateSchema(fromVersion, toVersion);
    }

    int InsertCategoryRow(const TNoteCategory& category) override
    {
        // The parameters are bound before the statement runs, and their names must match the
        // placeholders in the SQL text exactly, colon included.
        BindCategory(category);
        Database().ExecSQL(QStringLiteral("INSERT INTO note_categories (name, image_name, display_order) "
                                          "VALUES (:name, :image_name, :display_order)"));
        // The row id must be read straight after the INSERT, because another insert on this
        // connection would replace it. It becomes the ID of the stored category.
        return int(Database().GetLastInsertRowID());
    }
    int InsertItemRow(const TNote& item, int categoryID) override
    {
        // BindItem supplies all four placeholders of the statement below. The category comes in as
        // an ID, so its row has to exist before its notes are inserted.
        BindItem(item, categoryID);
        Database().ExecSQL(QStringLiteral("INSERT INTO notes (category_id, name, body, display_order) "
                                          "VALUES (:category_id, :name, :body, :display_order)"));
        return int(Database().GetLastInsertRowID());
    }
    TRowValues ItemRowValues(const TNote& item) const override
    {
        // The keys are plain column names of the notes table, without the colon used for
        // parameters. The owning category is not part of these values.
        return {{QStringLiteral("name"), item.Name()},
                {QStringLiteral("body"), item.Body()},
                {QStringLiteral("display_order"), item.DisplayOrder()}};
    }
    void LoadItemRows(int categoryID, TItemList& items) override
    {
        Database().AddParamInt(QStringLiteral(":category_id"), categoryID);
        // The fields are read by position below, so the column list and the indexes 0 to 3 must
        // change together. Notes with equal display_order come in no guaranteed order.
        TSQLiteTable rows = Database().GetTable(QStringLiteral(
            "SELECT id, name, body, display_order FROM notes WHERE category_id = :category_id ORDER BY display_order"));
        for (; !rows.Eof(); rows.Next())
        {
            // Name and body go through the constructor, while ID and display order are set
            // afterwards because the constructor does not take them.
            auto note = std::make_unique<TNote>(rows.FieldAsString(1), rows.FieldAsString(2));
            note->SetID(int(rows.FieldAsInteger(0)));
            note->SetDisplayOrder(int(rows.FieldAsInteger(3)));
            items.push_back(std::move(note));
        }
    }

private:
    void BindCategory(const TNoteCategory& category)
    {
        Database().AddParamText(QStringLiteral(":name"), category.Name());
        Database().AddParamText(QStringLiteral(":image_name"), category.ImageName());
        Database().AddParamInt(QStringLiteral(":display_order"), category.DisplayOrder());
    }
    void BindItem(const TNote& item, int categoryID)
    {
        Database().AddParamInt(QStringLiteral(":category_id"), categoryID);
        Database().AddParamText(QStringLiteral(":name"), item.Name());
        Database().AddParamText(QStringLiteral(":body"), item.Body());
        Database().AddParamInt(QStringLiteral(":display_order"), item.DisplayOrder());
    }

    int FSchemaVersion;
};

// "category|name|body" per line; a line without a body gives an item with an empty body.
class TNotesLineSerializer : public TSerializer<ICategoriesSerializer<TNoteCategories>>
{
public:
    void SaveToFile(const TNoteCategories& categories, const QString& fileName) override
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(file.errorString());
        // The stream is declared after the file and so is destroyed first, which flushes its
        // buffered text while the file is still open.
        QTextStream out(&file);
        // Lines are written per note with the category name repeated each time, so a category
        // without notes leaves no line.
        for (const auto& category : categories)
            for (const auto& note : category->Items())
                out << category->Name() << '|' << note->Name() << '|' << note->Body() << '\n';
    }
    void LoadFromFile(TNoteCategories& categories, const QString& fileName) override
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(file.errorString());
        // Empty lines are skipped, so the newline after the last record does not produce a
        // nameless category. Loading adds to the given collection and does not clear it first.
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        {
            const QStringList parts = line.split(u'|');
            TNoteCategory* category = nullptr;
            // The search goes by exact name and does not stop at the first hit, so among
            // categories of the same name the last one receives the note.
            for (const auto& existing : categories)
                if (existing->Name() == parts.value(0))
                    category = existing.get();
            if (!category)
                category = categories.AddCategory(parts.value(0));
            // A line holding only a category name creates the category and no note. For
            // "Work|Call", parts has two entries and value(2) yields an empty string, which is
            // passed on so that AddNote's default body is not used.
            if (parts.size() > 1)
                category->AddNote(parts.value(1), parts.value(2));
        }
    }

protected:
    QString DoGetExtension() const override { return QStringLiteral(".notes"); }
    QString DoFormatName() const override { return QStringLiteral("Notes"); }
};

using TNotesSerializers = TSerializerFactory<ICategoriesSerializer<TNoteCategories>>;
