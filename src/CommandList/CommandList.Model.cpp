/*
 * Holds the rules of a single tool: what kind of run it stands for, whether it may be stored or
 * run, and when two tools count as the same. The file name decides between a built-in action and
 * an external program, and the checks branch on that each time instead of storing it.
 * ValidateForExecution builds on Validate and IsExecutable, so a change to either also changes
 * what may run. TCommandBuilder fills one tool through its setters and gives it away in Build, and
 * the ready-made tools are made with it.
 */
#include "CommandList.Model.h"

#include "CommandList.Exceptions.h"
#include "Common.AsciiText.h"

#include <QDir>
#include <QFileInfo>

namespace CommandModelDetail
{
// Entries must stay in lower case, because Validate lowers the operation before looking it up
// here. The last three ask for a window state, which ShowMode turns into a number.
const QStringList& ValidOperations()
{
    static const QStringList operations{QStringLiteral("open"),     QStringLiteral("runas"),   QStringLiteral("print"),
                                        QStringLiteral("explore"),  QStringLiteral("edit"),    QStringLiteral("hide"),
                                        QStringLiteral("minimize"), QStringLiteral("maximize")};
    return operations;
}

// A drive letter, a leading path delimiter or a UNC name.
bool IsRootedPath(const QString& path)
{
    if (path.startsWith(u'\\') || path.startsWith(u'/'))
        return true;
    // Reading the first character needs a text that is not empty, which IsExecutable makes sure of
    // before it calls. "D:\Apps\a.exe" lowers to d followed by a colon and is rooted;
    // "notepad.exe" has an o in second place and is not.
    const char16_t drive = LowerAsciiChar(path[0].unicode());
    return path.size() >= 2 && path[1] == u':' && drive >= u'a' && drive <= u'z';
}

// Trimmed of the characters up to code 32 at both ends.
QString Trim32(const QString& text)
{
    // The range runs from first up to but not including last. In a text of blanks only, first
    // reaches last and the result is empty. Characters above code 32, such as the no-break space,
    // stay.
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}
} // namespace CommandModelDetail

// Level and multi-target choice are not parameters and keep their defaults, lvComputer and mtAsk,
// until the caller sets them, as the JSON loader does.
TCommand::TCommand(const QString& name, const QString& operation, const QString& fileName, const QString& parameters,
                   const QString& directory, const QString& imageName)
    : FOperation(operation), FFileName(fileName), FParameters(parameters), FDirectory(directory)
{
    SetName(name);
    SetImageName(imageName);
}

TInternalCommandType TCommand::InternalCommandType() const
{
    return InternalCommandType::FromFileName(FFileName);
}

int TCommand::ShowMode() const
{
    // Operations that name no window state, such as "runas" or an empty text, fall through to 1.
    const QString mode = LowerAscii(FOperation);
    if (mode == QLatin1String("hide"))
        return 0;
    if (mode == QLatin1String("minimize"))
        return 2;
    if (mode == QLatin1String("maximize"))
        return 3;
    return 1;
}

bool TCommand::IsExecutable() const
{
    if (InternalCommandType::IsInternal(InternalCommandType()))
        return true;
    const QString file = CommandModelDetail::Trim32(FFileName);
    if (file.isEmpty())
        return false;
    // A bare name such as "mstsc.exe", or a relative path, is accepted without a look at the disk.
    if (!CommandModelDetail::IsRootedPath(file))
        return true;
    // Qt works with forward slashes, so "C:\Tools\a.exe" is looked up as "C:/Tools/a.exe". Only
    // this copy changes; the stored name keeps its backslashes.
    QString local = file;
    local.replace(u'\\', u'/');
    return QFileInfo(local).exists();
}

bool TCommand::Validate(QString& error) const
{
    // The result is read from error at the end, so a text left by an earlier call would make a
    // valid tool fail. The chain stops at the first problem, so one message is reported at a time.
    // An empty operation is allowed, an internal command's operation is not looked at, and " RunAs
    // " passes because it is trimmed and lowered to "runas".
    error.clear();
    if (!CategorizedItems::HasTrimmedText(Name()))
        error = TLangChanger::T(QStringLiteral("Command name can't be empty"));
    else if (!CategorizedItems::HasTrimmedText(FFileName))
        error = TLangChanger::T(QStringLiteral("Command file name or internal command type can't be empty"));
    else if (!InternalCommandType::IsInternal(InternalCommandType()) &&
             !CommandModelDetail::Trim32(FOperation).isEmpty() &&
             !CommandModelDetail::ValidOperations().contains(LowerAscii(CommandModelDetail::Trim32(FOperation))))
        error = TLangChanger::T(QStringLiteral(
            "Invalid operation. Valid operations: open, runas, print, explore, edit, hide, minimize, maximize"));
    return error.isEmpty();
}

bool TCommand::ValidateForExecution(const TCommandContext& context, QString& error) const
{
    if (!Validate(error))
        return false;
    // Internal commands need a target host and a context that passes its own check, but no file.
    // External programs take the other path, where only the file counts and the context is not
    // examined.
    if (InternalCommandType::IsInternal(InternalCommandType()))
    {
        if (context.GetTargetHost().isEmpty())
        {
            error = TLangChanger::T(QStringLiteral("Target computer is not specified"));
            return false;
        }
        return context.Validate(error);
    }
    if (IsExecutable())
        return true;
    error = Format(TLangChanger::T(QStringLiteral("Command file not found: %s")), {FFileName});
    return false;
}

bool TCommand::ValidateParameterTemplate(QStringList& invalidPlaceholders) const
{
    return TCommandContext::ValidatePlaceholders(FParameters, invalidPlaceholders);
}

QString TCommand::GetExpandedFileName(const TCommandContext& context) const
{
    QString result = FFileName;
    // Each replacement works on the result of the one before, so a value that itself contains a
    // placeholder still to come is expanded as well.
    for (const auto& [placeholder, value] : context.ToParams())
        result.replace(placeholder, value, Qt::CaseInsensitive);
    return result;
}

void TCommand::Assign(const TBaseCategorizedItem& source)
{
    const auto* command = dynamic_cast<const TCommand*>(&source);
    if (!command)
    {
        TBaseCategorizedItem::Assign(source);
        return;
    }
    CopyBaseFields(source);
    // A field added to TCommand has to be copied here too; Clone goes through Assign and would
    // otherwise lose it without notice.
    FOperation = command->FOperation;
    FFileName = command->FFileName;
    FParameters = command->FParameters;
    FDirectory = command->FDirectory;
    FLevel = command->FLevel;
    FMultiTarget = command->FMultiTarget;
}

bool TCommand::IsValid() const
{
    return CategorizedItems::HasTrimmedText(Name()) && CategorizedItems::HasTrimmedText(FFileName);
}

std::unique_ptr<TBaseCategorizedItem> TCommand::Clone() const
{
    auto clone = std::make_unique<TCommand>();
    clone->Assign(*this);
    return clone;
}

bool TCommand::Equals(const TBaseCategorizedItem* other) const
{
    if (!TBaseCategorizedItem::Equals(other))
        return false;
    const auto* command = dynamic_cast<const TCommand*>(other);
    // The base class has already found the two equal, and an item that is not a tool has no
    // further fields to compare.
    if (!command)
        return true;
    // Operation and multi-target choice are not compared here, so a difference in them alone does
    // not tell two tools apart at this point.
    return SameTextAscii(FFileName, command->FFileName) && SameTextAscii(FParameters, command->FParameters) &&
           SameTextAscii(FDirectory, command->FDirectory) && FLevel == command->FLevel;
}

QString TCommand::MergeKey() const
{
    // The fields Equals compares; a separator inside a field only makes two keys meet, which Equals then tells.
    const QChar separator(0x1F);
    // Equal tools must get equal keys, so a field that Equals ignores must not be added here, and
    // case is folded as it is there: "CMD.EXE" and "cmd.exe" give the same key.
    return TBaseCategorizedItem::MergeKey() + separator + LowerAscii(FFileName) + separator + LowerAscii(FParameters) +
           separator + LowerAscii(FDirectory) + separator + QString::number(int(FLevel));
}

std::unique_ptr<TCommand> TCommand::CreateShutdownCommand(const QString& name)
{
    return TCommandBuilder().WithName(name).AsShutdownCommand().Build();
}

std::unique_ptr<TCommand> TCommand::CreateSendMessageCommand(const QString& name)
{
    return TCommandBuilder().WithName(name).AsSendMessageCommand().Build();
}

std::unique_ptr<TCommand> TCommand::CreatePowerShellCommand(const QString& name, const QString& script)
{
    return TCommandBuilder()
        .WithName(name)
        .WithFileName(QStringLiteral("powershell.exe"))
        .WithParameters(QStringLiteral("-NoProfile -ExecutionPolicy Bypass -Command \"") + script + QLatin1Char('"'))
        .WithOperation(QStringLiteral("open"))
        .WithImageName(QStringLiteral("powershell"))
        .Build();
}

std::unique_ptr<TCommand> TCommand::CreateRemoteDesktopCommand(const QString& name)
{
    return TCommandBuilder()
        .WithName(name)
        .WithFileName(QStringLiteral("mstsc.exe"))
        .WithParameters(QStringLiteral("/v:%computer_name%"))
        .WithOperation(QStringLiteral("open"))
        .WithImageName(QStringLiteral("remote_desktop"))
        .Build();
}

TCommandBuilder::TCommandBuilder() : FCommand(std::make_unique<TCommand>()) {}

// The setters and Build all reach the tool through here, so using the builder after Build raises
// an exception instead of following a null pointer.
TCommand& TCommandBuilder::Held()
{
    if (!FCommand)
        throw ECommandBuilderException(TLangChanger::T(QStringLiteral("Builder already used. Create new builder.")));
    return *FCommand;
}

TCommandBuilder& TCommandBuilder::WithName(const QString& value)
{
    Held().SetName(value);
    return *this;
}
TCommandBuilder& TCommandBuilder::WithFileName(const QString& value)
{
    Held().SetFileName(value);
    return *this;
}
TCommandBuilder& TCommandBuilder::WithParameters(const QString& value)
{
    Held().SetParameters(value);
    return *this;
}
TCommandBuilder& TCommandBuilder::WithDirectory(const QString& value)
{
    Held().SetDirectory(value);
    return *this;
}
TCommandBuilder& TCommandBuilder::WithOperation(const QString& value)
{
    Held().SetOperation(value);
    return *this;
}
TCommandBuilder& TCommandBuilder::WithImageName(const QString& value)
{
    Held().SetImageName(value);
    return *this;
}
TCommandBuilder& TCommandBuilder::WithDisplayOrder(int value)
{
    Held().SetDisplayOrder(value);
    return *this;
}
TCommandBuilder& TCommandBuilder::WithID(int value)
{
    Held().SetID(value);
    return *this;
}
// Replaces the file name and image set so far, so the order of calls matters: a later WithFileName
// would turn the tool back into whatever that name stands for.
TCommandBuilder& TCommandBuilder::AsShutdownCommand()
{
    Held().SetFileName(InternalCommandType::ToFileName(TInternalCommandType::ictShutdown));
    Held().SetImageName(QStringLiteral("shutdown"));
    return *this;
}
TCommandBuilder& TCommandBuilder::AsSendMessageCommand()
{
    Held().SetFileName(InternalCommandType::ToFileName(TInternalCommandType::ictSendMessage));
    Held().SetImageName(QStringLiteral("message"));
    return *this;
}
std::unique_ptr<TCommand> TCommandBuilder::Build()
{
    // Called only for its exception on a second Build. The move below leaves FCommand null, which
    // is what marks the builder as used. Nothing is validated, so a tool without a name is handed
    // out as it is.
    Held();
    return std::move(FCommand);
}

QString TCommandCategory::GetDisplayName() const
{
    return TLangChanger::T(Name());
}

TCommand* TCommandCategory::AddCommand(const QString& name, const QString& operation, const QString& fileName,
                                       const QString& parameters, const QString& directory, const QString& imageName)
{
    // The category takes over the new tool; the returned pointer does not own it and must not be
    // deleted by the caller.
    return AddItem(std::make_unique<TCommand>(name, operation, fileName, parameters, directory, imageName));
}

TCommand* TCommandCategory::InsertCommand(int index, const QString& name, const QString& operation,
                                          const QString& fileName, const QString& parameters, const QString& directory,
                                          const QString& imageName)
{
    return InsertItem(index, std::make_unique<TCommand>(name, operation, fileName, parameters, directory, imageName));
}
