/*
 * Renders the valid categories and their commands as a captioned listing for people and puts it on
 * disk in one atomic write. The whole listing is built in memory first, so a failure while
 * building it never touches the target file. Loading ends in an exception whether or not the file
 * exists.
 */
#include "CommandList.Serializers.PlainText.h"

#include "Common.AtomicFile.h"
#include "LangChanger.Core.h"

#include <QFileInfo>

QString TCommandCategoriesPlainTextSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("Plain Text Format"));
}

QByteArray TCommandCategoriesPlainTextSerializer::ToBytes(const TCommandCategories& categories,
                                                          const QString& exportDate)
{
    // Captions are Latin-1 literals looked up in the translator, so a new caption has to stay
    // within that character set.
    const auto t = [](const char* text) { return TLangChanger::T(QString::fromLatin1(text)); };
    const QString heavy(55, u'=');
    const QString light(55, u'-');
    QStringList lines{heavy, QStringLiteral("  ") + t("COMMAND CATEGORIES"),
                      QStringLiteral("  ") + t("Exported:") + u' ' + exportDate, heavy, QString()};
    const auto field = [&](const char* label, const QString& value)
    { lines << QStringLiteral("  ") + t(label) + u' ' + value; };
    for (const auto& category : categories)
    {
        // An invalid category is left out with all its commands; the commands of a valid one are
        // written without a check of their own.
        if (!category->IsValid())
            continue;
        lines << QString() << light << t("CATEGORY:") + u' ' + category->Name() << light << QString();
        for (const auto& command : category->Items())
        {
            lines << QStringLiteral("  [") + t("COMMAND") + u']';
            field("Name:", command->Name());
            field("Operation:", command->Operation());
            field("File Name:", command->FileName());
            field("Parameters:", command->Parameters());
            field("Directory:", command->Directory());
            field("Level:", CommandLevel::Caption(command->Level()));
            field("Several rows:", CommandMultiTarget::Caption(command->MultiTarget()));
            lines << QString();
        }
    }
    lines << heavy << QStringLiteral("  ") + t("END OF FILE") << heavy;
    // The mark lets editors recognise UTF-8. join puts CR LF between lines only, so the one after
    // the last line is added by hand.
    return QByteArray("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

void TCommandCategoriesPlainTextSerializer::SaveToFile(const TCommandCategories& categories, const QString& fileName)
{
    const QByteArray bytes = ToBytes(categories, CommandSerializers::ExportDate());
    try
    {
        WriteFileAtomically(fileName, bytes);
    }
    catch (const EFileWriteError& e)
    {
        throw Exception(e.Message()); // it names the file
    }
}

void TCommandCategoriesPlainTextSerializer::LoadFromFile(TCommandCategories&, const QString& fileName)
{
    // A missing file is reported as such before the format is refused; the collection stays
    // untouched either way.
    if (!QFileInfo::exists(fileName))
        throw Exception(TLangChanger::T(QStringLiteral("File not found")) + QStringLiteral(": ") + fileName);
    throw Exception(TLangChanger::T(
        QStringLiteral("Loading from plain text format is not supported. Use JSON or XML format for import/export.")));
}
