// User tools ("commands"): a program, document or built-in action run against a row of one of the lists,
// kept in categories (an instance of the categorized-items framework), with a fluent builder.
#pragma once

#include "CategorizedItems.Model.h"
#include "CommandList.Types.h"

#include <memory>

class TCommand : public TBaseCategorizedItem
{
public:
    TCommand() = default;
    TCommand(const QString& name, const QString& operation, const QString& fileName, const QString& parameters,
             const QString& directory, const QString& imageName);

    const QString& Operation() const { return FOperation; }
    void SetOperation(const QString& value) { FOperation = value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    const QString& Parameters() const { return FParameters; }
    void SetParameters(const QString& value) { FParameters = value; }
    const QString& Directory() const { return FDirectory; }
    void SetDirectory(const QString& value) { FDirectory = value; }
    TCommandLevel Level() const { return FLevel; }
    void SetLevel(TCommandLevel value) { FLevel = value; }
    TCommandMultiTarget MultiTarget() const { return FMultiTarget; }
    void SetMultiTarget(TCommandMultiTarget value) { FMultiTarget = value; }

    TInternalCommandType InternalCommandType() const;
    // The window show state for the shell: "hide" 0, "minimize" 2, "maximize" 3, else 1 (not trimmed).
    int ShowMode() const;
    // Internal commands and bare program names are; a rooted path only when the file exists.
    bool IsExecutable() const;

    bool Validate(QString& error) const;
    bool ValidateForExecution(const TCommandContext& context, QString& error) const;
    bool ValidateParameterTemplate(QStringList& invalidPlaceholders) const;
    // The file name with the first six context fields substituted (no escaping: for display).
    QString GetExpandedFileName(const TCommandContext& context) const;

    void Assign(const TBaseCategorizedItem& source) override;
    // Trimmed name and file name both not empty.
    bool IsValid() const override;
    std::unique_ptr<TBaseCategorizedItem> Clone() const override;
    // The framework's name equality; against a tool also file name, parameters, directory (case folded)
    // and level.
    bool Equals(const TBaseCategorizedItem* other) const override;
    QString MergeKey() const override;

    static std::unique_ptr<TCommand> CreateShutdownCommand(const QString& name);
    static std::unique_ptr<TCommand> CreateSendMessageCommand(const QString& name);
    static std::unique_ptr<TCommand> CreatePowerShellCommand(const QString& name, const QString& script);
    static std::unique_ptr<TCommand> CreateRemoteDesktopCommand(const QString& name);

private:
    QString FOperation;
    QString FFileName;
    QString FParameters;
    QString FDirectory;
    TCommandLevel FLevel = TCommandLevel::lvComputer;
    TCommandMultiTarget FMultiTarget = TCommandMultiTarget::mtAsk;
};

// Builds one command; after Build every call raises ECommandBuilderException.
class TCommandBuilder
{
public:
    TCommandBuilder();
    TCommandBuilder& WithName(const QString& value);
    TCommandBuilder& WithFileName(const QString& value);
    TCommandBuilder& WithParameters(const QString& value);
    TCommandBuilder& WithDirectory(const QString& value);
    TCommandBuilder& WithOperation(const QString& value);
    TCommandBuilder& WithImageName(const QString& value);
    TCommandBuilder& WithDisplayOrder(int value);
    TCommandBuilder& WithID(int value);
    TCommandBuilder& AsShutdownCommand();
    TCommandBuilder& AsSendMessageCommand();
    std::unique_ptr<TCommand> Build();

private:
    TCommand& Held();
    std::unique_ptr<TCommand> FCommand;
};

class TCommandCategory : public TBaseCategory<TCommand>
{
public:
    // Names of the default categories show translated; the stored name stays English.
    QString GetDisplayName() const override;
    TCommand* AddCommand(const QString& name, const QString& operation, const QString& fileName,
                         const QString& parameters, const QString& directory, const QString& imageName);
    TCommand* InsertCommand(int index, const QString& name, const QString& operation, const QString& fileName,
                            const QString& parameters, const QString& directory, const QString& imageName);
};

class TCommandCategories : public TBaseCategoryCollection<TCommand, TCommandCategory>
{
};
