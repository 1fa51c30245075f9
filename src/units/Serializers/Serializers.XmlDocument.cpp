#include "Serializers.XmlDocument.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QXmlStreamReader>

const TXmlNode* TXmlNode::FirstChildElement(const QString& name) const
{
    for (const TXmlNode& child : Children)
        if (child.IsElement() && child.Name == name)
            return &child;
    return nullptr;
}

QString TXmlNode::ElementText() const
{
    QString text;
    for (const TXmlNode& child : Children)
        if (child.Kind == TKind::xkText)
            text += child.Text;
    return text;
}

namespace SerializersXmlDocument
{
bool IsXmlWhitespace(QStringView text)
{
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

TXmlNode MakeNode(TXmlNode::TKind kind, const QString& name, const QString& text)
{
    TXmlNode node;
    node.Kind = kind;
    node.Name = name;
    node.Text = text;
    return node;
}
} // namespace SerializersXmlDocument

TXmlNode ParseXmlDocument(const QByteArray& bytes, int maxDepth, const std::function<void()>& checkpoint)
{
    using namespace SerializersXmlDocument;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    TXmlNode document;
    // Open elements from the document node down; pointers stay valid because a node's children only
    // grow while it is the innermost open one.
    std::vector<TXmlNode*> open{&document};
    unsigned tokens = 0;
    while (!reader.atEnd())
    {
        if (checkpoint && ++tokens % 4096 == 0)
            checkpoint();
        switch (reader.readNext())
        {
        case QXmlStreamReader::DTD:
            reader.raiseError(TLangChanger::T(QStringLiteral("Document type definitions are not allowed")));
            break;
        case QXmlStreamReader::EntityReference:
            reader.raiseError(
                Format(TLangChanger::T(QStringLiteral("Entity '%s' not declared")), {reader.name().toString()}));
            break;
        case QXmlStreamReader::StartElement:
        {
            // open holds the document node besides the open elements.
            if (qsizetype(open.size()) > maxDepth)
            {
                reader.raiseError(
                    Format(TLangChanger::T(QStringLiteral("Elements are nested deeper than %d levels")), {maxDepth}));
                break;
            }
            TXmlNode element = MakeNode(TXmlNode::TKind::xkElement, reader.qualifiedName().toString(), {});
            element.Attributes = reader.attributes();
            open.back()->Children.push_back(std::move(element));
            open.push_back(&open.back()->Children.back());
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
        {
            // Whitespace-only text is never data in these formats, CDATA included (for which the
            // reader's isWhitespace says no): a writer puts such text as plain characters, which every
            // reader drops. An element marked xml:space="preserve" keeps it: that is how a writer says
            // the blanks are its value.
            if (IsXmlWhitespace(reader.text()) &&
                open.back()->Attribute(QStringLiteral("xml:space")) != QStringLiteral("preserve"))
                break;
            std::vector<TXmlNode>& siblings = open.back()->Children;
            if (!siblings.empty() && siblings.back().Kind == TXmlNode::TKind::xkText)
                siblings.back().Text += reader.text();
            else
                siblings.push_back(
                    MakeNode(TXmlNode::TKind::xkText, QStringLiteral("#text"), reader.text().toString()));
            break;
        }
        case QXmlStreamReader::Comment:
            open.back()->Children.push_back(
                MakeNode(TXmlNode::TKind::xkComment, QStringLiteral("#comment"), reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            open.back()->Children.push_back(MakeNode(TXmlNode::TKind::xkProcessingInstruction,
                                                     reader.processingInstructionTarget().toString(),
                                                     reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw Exception(Format(TLangChanger::T(QStringLiteral("%s (line %d, column %d)")),
                               {reader.errorString(), reader.lineNumber(), reader.columnNumber()}));
    for (TXmlNode& node : document.Children)
        if (node.IsElement())
            return std::move(node);
    throw Exception(TLangChanger::T(QStringLiteral("The document has no root element")));
}
