/*
 * Renders the valid categories and their presets as a listing for people, and refuses to load one.
 * Both ways of loading end in an exception: LoadFromFile first reports a missing file, then relies
 * on FromBytes to throw.
 */
#include "SendMessage.Presets.Serializers.PlainText.h"

#include "LangChanger.Core.h"

#include <QFileInfo>

QString TPresetCategoriesPlainTextSerializer::DoFormatName() const
{
    return TLangChanger::T(QStringLiteral("Plain Text Format"));
}

QString TPresetCategoriesPlainTextSerializer::ToText(const TPresetCategories& categories,
                                                     const QString& exportDate) const
{
    const QString doubleRule(55, u'=');
    const QString singleRule(55, u'-');
    QStringList lines{doubleRule, QStringLiteral("  PRESET CATEGORIES"), QStringLiteral("  Exported: ") + exportDate,
                      doubleRule, QString()};
    for (const auto& category : categories)
    {
        if (!category->IsValid())
            continue;
        lines << QString() << singleRule << QStringLiteral("CATEGORY: ") + category->Name() << singleRule << QString();
        for (const auto& preset : category->Items())
        {
            lines << QStringLiteral("  [PRESET]") << QStringLiteral("  Name: ") + preset->Name()
                  << QStringLiteral("  Message Title: ") + preset->MessageTitle()
                  << QStringLiteral("  Message Type: ") + MsgTypeToString(preset->MessageType())
                  << QStringLiteral("  Message Text:") << QStringLiteral("  ---");
            QString text = preset->MessageText();
            // CR LF is replaced before lone CR, so the pair counts as one break: a, CR LF, b, CR,
            // c gives three lines. In the other order the pair would leave an extra empty line.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            // An empty text still gives one indented line between the markers, because split
            // returns one empty piece.
            for (const QString& line : text.split(u'\n'))
                lines << QStringLiteral("  ") + line;
            lines << QStringLiteral("  ---") << QString();
        }
    }
    lines << doubleRule << QStringLiteral("  END OF FILE") << doubleRule;
    // join puts breaks only between lines, so the last one gets its own.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TPresetCategoriesPlainTextSerializer::LoadFromFile(TPresetCategories& categories, const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        throw Exception(TLangChanger::T(QStringLiteral("File not found")) + QStringLiteral(": ") + fileName);
    // The bytes are never looked at, so the file isn't read and an empty array is enough.
    FromBytes(categories, QByteArray());
}

void TPresetCategoriesPlainTextSerializer::FromBytes(TPresetCategories&, const QByteArray&) const
{
    throw Exception(TLangChanger::T(
        QStringLiteral("Loading from plain text format is not supported. Use JSON or XML format for import/export.")));
}
