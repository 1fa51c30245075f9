/*
 * Turns XML bytes into a sequence of events, and that sequence into a tree of nodes. Each call of
 * the scanner's Next moves QXmlStreamReader to the next token that counts, and the scanner's
 * getters then describe that event until the following call. ParseXmlDocument pulls events to the
 * end, keeps a stack of the elements still open, and attaches each new node to the innermost one.
 * A refused construct is raised as an error on the reader itself, so it leaves through the same
 * exception as malformed input.
 */
#include "Serializers.XmlDocument.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

const TXmlNode* TXmlNode::FirstChildElement(const QString& name) const
{
    // Only direct children are searched, and names compare case-sensitively, prefix included. The
    // pointer refers into Children, so it holds only while that vector is unchanged.
    for (const TXmlNode& child : Children)
        if (child.IsElement() && child.Name == name)
            return &child;
    return nullptr;
}

QString TXmlNode::ElementText() const
{
    // A comment between two pieces of text leaves two text nodes, hence the joining: 12<!--x-->34
    // gives "1234". Text inside child elements is left out.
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
    // Only XML's own four blanks count, so a no-break space is data. Empty text counts as
    // whitespace.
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

TXmlScanner::TXmlScanner(const QByteArray& bytes, int maxDepth) : FMaxDepth(maxDepth)
{
    FBuffer.setData(bytes);
    // QBuffer ignores setData once it is open, so the bytes go in first.
    FBuffer.open(QIODevice::ReadOnly);
    FReader.setDevice(&FBuffer);
    // With namespaces off, a prefix is just part of the qualified name and needs no declaration.
    FReader.setNamespaceProcessing(false);
}

TXmlScanner::TEvent TXmlScanner::Next()
{
    using namespace SerializersXmlDocument;
    // An element's end leaves it open until the next call, so that Depth() counts it with its end event.
    if (FPendingEnd)
    {
        FPendingEnd = false;
        FPreserve.pop_back();
    }
    // Tokens that carry nothing for the caller go round the loop again. raiseError makes atEnd()
    // true, so a refusal ends the loop and reaches the throw below it.
    while (!FReader.atEnd())
    {
        switch (FReader.readNext())
        {
        case QXmlStreamReader::DTD:
            FReader.raiseError(TLangChanger::T(QStringLiteral("Document type definitions are not allowed")));
            break;
        case QXmlStreamReader::EntityReference:
            FReader.raiseError(
                Format(TLangChanger::T(QStringLiteral("Entity '%s' not declared")), {FReader.name().toString()}));
            break;
        case QXmlStreamReader::StartElement:
            // FPreserve does not yet hold the new element. With a limit of 2, the root (size 0)
            // and its child (size 1) pass and a grandchild (size 2) is refused.
            if (int(FPreserve.size()) >= FMaxDepth)
            {
                FReader.raiseError(
                    Format(TLangChanger::T(QStringLiteral("Elements are nested deeper than %d levels")), {FMaxDepth}));
                break;
            }
            FAttributes = FReader.attributes();
            // Each element gets its own flag and a child does not inherit it: blanks directly
            // inside the marked element stay, those inside an unmarked child are dropped.
            FPreserve.push_back(FAttributes.value(QStringLiteral("xml:space")) == QStringLiteral("preserve"));
            return FEvent = TEvent::xeStartElement;
        case QXmlStreamReader::EndElement:
            FPendingEnd = true;
            return FEvent = TEvent::xeEndElement;
        case QXmlStreamReader::Characters:
            // Whitespace-only text is never data in these formats, CDATA included (for which the reader's
            // isWhitespace says no): a writer puts such text as plain characters, which every reader drops.
            // An element marked xml:space="preserve" keeps it: that is how a writer says the blanks are its
            // value.
            if (IsXmlWhitespace(FReader.text()) && (FPreserve.empty() || !FPreserve.back()))
                break;
            return FEvent = TEvent::xeText;
        case QXmlStreamReader::Comment:
            return FEvent = TEvent::xeComment;
        case QXmlStreamReader::ProcessingInstruction:
            return FEvent = TEvent::xeProcessingInstruction;
        default:
            break;
        }
    }
    if (FReader.hasError())
        throw Exception(Format(TLangChanger::T(QStringLiteral("%s (line %d, column %d)")),
                               {FReader.errorString(), FReader.lineNumber(), FReader.columnNumber()}));
    // A further call finds the reader still at its end and returns this event again.
    return FEvent = TEvent::xeEndDocument;
}

QString TXmlScanner::Name() const
{
    return FEvent == TEvent::xeProcessingInstruction ? FReader.processingInstructionTarget().toString()
                                                     : FReader.qualifiedName().toString();
}

QString TXmlScanner::Text() const
{
    // The reader's string views last only until its next token, so the getters hand out copies.
    return FEvent == TEvent::xeProcessingInstruction ? FReader.processingInstructionData().toString()
                                                     : FReader.text().toString();
}

TXmlNode ParseXmlDocument(const QByteArray& bytes, int maxDepth, const std::function<void()>& checkpoint)
{
    using namespace SerializersXmlDocument;
    TXmlScanner scanner(bytes, maxDepth);
    unsigned events = 0;
    TXmlNode document;
    // Open elements from the document node down; pointers stay valid because a node's children only
    // grow while it is the innermost open one.
    std::vector<TXmlNode*> open{&document};
    for (TXmlScanner::TEvent event = scanner.Next(); event != TXmlScanner::TEvent::xeEndDocument;
         event = scanner.Next())
    {
        // The counter runs only when a checkpoint is given. Start and end events both count, and
        // the first call comes at event 4096, so a small document finishes without one.
        if (checkpoint && ++events % 4096 == 0)
            checkpoint();
        switch (event)
        {
        case TXmlScanner::TEvent::xeStartElement:
        {
            TXmlNode element = MakeNode(TXmlNode::TKind::xkElement, scanner.Name(), {});
            element.Attributes = scanner.Attributes();
            open.back()->Children.push_back(std::move(element));
            // The pointer must be to the element stored in the parent, since the local one has
            // been moved from.
            open.push_back(&open.back()->Children.back());
            break;
        }
        case TXmlScanner::TEvent::xeEndElement:
            // The reader accepts only matched tags, so the document node stays at the bottom of
            // the stack.
            open.pop_back();
            break;
        case TXmlScanner::TEvent::xeText:
        {
            // Adjacent pieces become one node: a<![CDATA[b]]>c is read as several events but
            // stored as "abc". Any other node in between starts a new text node.
            std::vector<TXmlNode>& siblings = open.back()->Children;
            if (!siblings.empty() && siblings.back().Kind == TXmlNode::TKind::xkText)
                siblings.back().Text += scanner.Text();
            else
                siblings.push_back(MakeNode(TXmlNode::TKind::xkText, QStringLiteral("#text"), scanner.Text()));
            break;
        }
        case TXmlScanner::TEvent::xeComment:
            open.back()->Children.push_back(
                MakeNode(TXmlNode::TKind::xkComment, QStringLiteral("#comment"), scanner.Text()));
            break;
        case TXmlScanner::TEvent::xeProcessingInstruction:
            open.back()->Children.push_back(
                MakeNode(TXmlNode::TKind::xkProcessingInstruction, scanner.Name(), scanner.Text()));
            break;
        case TXmlScanner::TEvent::xeEndDocument:
            break;
        }
    }
    // Comments and processing instructions may stand before the root, so the first element is
    // looked for; those siblings are discarded with the document node.
    for (TXmlNode& node : document.Children)
        if (node.IsElement())
            return std::move(node);
    throw Exception(TLangChanger::T(QStringLiteral("The document has no root element")));
}
