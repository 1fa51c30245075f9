// A small read-only document tree for the XML file formats (computer lists, user tools, message presets),
// built with QXmlStreamReader: the formats look at a whole parsed document (element names, attributes present
// or absent, child nodes) before they build any item, as a DOM reader would. Whitespace-only text (CDATA too)
// is dropped, so indented files read back as written, except in an element marked xml:space="preserve".
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>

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

// Parses a whole document and returns its document element. The encoding comes from the byte-order
// mark and the declaration. A document type declaration is refused, so no entity but the predefined
// ones is ever expanded and nothing outside the file is read. Elements nested deeper than maxDepth
// (the document element is at depth 1) are refused while reading, so neither the tree nor a reader
// that recurses into it can exhaust the stack. A malformed or too deep document throws Exception with
// the parser's message and position.
// The default depth is ample for flat formats; a format of nested items passes what it needs. checkpoint, when
// given, runs every few thousand nodes; what it throws (a cancelled import's exception) stops the reading.
TXmlNode ParseXmlDocument(const QByteArray& bytes, int maxDepth = 256, const std::function<void()>& checkpoint = {});
