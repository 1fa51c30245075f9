// A small read-only document tree for the XML file formats (computer lists, user tools, message presets),
// built with QXmlStreamReader: the formats look at a whole parsed document (element names, attributes present
// or absent, child nodes) before they build any item, as a DOM reader would. Whitespace-only text (CDATA too)
// is dropped, so indented files read back as written, except in an element marked xml:space="preserve".
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <cstdint>
#include <functional>
#include <vector>

struct TXmlNode
{
    enum class TKind
    {
        xkElement,
        xkText,                 // character data, CDATA included; Name "#text"
        xkComment,              // Name "#comment"
        xkProcessingInstruction // Name: the target
    };

    TKind Kind = TKind::xkElement;
    QString Name;
    QXmlStreamAttributes Attributes; // elements only, in document order
    QString Text;                    // text, comment and processing-instruction data
    std::vector<TXmlNode> Children;

    bool IsElement() const { return Kind == TKind::xkElement; }
    bool HasAttribute(const QString& name) const { return Attributes.hasAttribute(name); }
    // Empty when absent.
    QString Attribute(const QString& name) const { return Attributes.value(name).toString(); }
    // The first child element of that name, or null.
    const TXmlNode* FirstChildElement(const QString& name) const;
    // The text of the node's direct text children.
    QString ElementText() const;
};

// The nodes of a document one at a time, read by the rules of ParseXmlDocument below (no document type, no
// entity but the predefined ones, a depth limit, whitespace-only text dropped unless its element has
// xml:space="preserve"), for formats that build what they need while they read: a large file then costs
// its own bytes and what is built from it, and the reader can count, stop or tell its progress at any node.
class TXmlScanner
{
public:
    enum class TEvent
    {
        xeStartElement,
        xeEndElement,
        xeText, // character data, CDATA included; consecutive pieces may come as several events
        xeComment,
        xeProcessingInstruction,
        xeEndDocument
    };

    // The bytes must outlive the scanner.
    TXmlScanner(const QByteArray& bytes, int maxDepth);
    TXmlScanner(const TXmlScanner&) = delete;
    TXmlScanner& operator=(const TXmlScanner&) = delete;

    // The next node. A malformed or too deep document throws Exception with the parser's message and position.
    TEvent Next();
    // Of the last event: the element's name (start and end), the processing instruction's target.
    QString Name() const;
    // The element's attributes, in document order (start only).
    const QXmlStreamAttributes& Attributes() const { return FAttributes; }
    // The text, the comment or the processing instruction's data.
    QString Text() const;
    // The elements open, the one just started included; 0 outside the document element.
    int Depth() const { return int(FPreserve.size()); }
    // The bytes the parser has taken so far.
    int64_t BytesRead() const { return FBuffer.pos(); }

private:
    QBuffer FBuffer;
    QXmlStreamReader FReader;
    int FMaxDepth;
    // Per open element: whether its whitespace-only text is kept (xml:space="preserve").
    std::vector<bool> FPreserve;
    QXmlStreamAttributes FAttributes;
    TEvent FEvent = TEvent::xeEndDocument;
    bool FPendingEnd = false;
};

// Parses a whole document and returns its document element. The encoding comes from the byte-order
// mark and the declaration. A document type declaration is refused, so no entity but the predefined
// ones is ever expanded and nothing outside the file is read. Elements nested deeper than maxDepth
// (the document element is at depth 1) are refused while reading, so neither the tree nor a reader
// that recurses into it can exhaust the stack. A malformed or too deep document throws Exception with
// the parser's message and position.
// The default depth is ample for flat formats; a format of nested items passes what it needs. checkpoint, when
// given, runs every few thousand nodes; what it throws (a cancelled import's exception) stops the reading.
TXmlNode ParseXmlDocument(const QByteArray& bytes, int maxDepth = 256, const std::function<void()>& checkpoint = {});
