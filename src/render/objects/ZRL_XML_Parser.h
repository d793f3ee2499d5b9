#pragma once

// Texts of chosen elements of an XML file for text objects: each element
// named in a tag list gives a line "<path>text</path>" that the surface font
// draws in the style given for that path. RFC 822 dates in elements whose
// name contains "Date" are shown as local date and time.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace marlith {

// Source name of the extraction's log lines.
inline constexpr const char* XMLParserLogSource = "KTR XML-parser";

// The deepest nesting of elements a document may have: the tree is built,
// walked and freed level by level, so a deeper file is refused as ill-formed.
inline constexpr int XMLMaxNestingDepth = 256;

// One element of a parsed XML document (elements, texts and CDATA sections;
// white-space-only texts are dropped).
struct TZRL_XMLNode {
    enum TType { ntElement, ntText, ntCData };
    TType NodeType = ntElement;
    QString NodeName;
    QString Value;
    TZRL_XMLNode* ParentNode = nullptr;
    std::vector<std::unique_ptr<TZRL_XMLNode>> ChildNodes;

    // An element whose only child is a text or CDATA section, or that has
    // no child at all.
    bool IsTextElement() const;
    // The text of a text element; of any other node its own value.
    QString Text() const;
};

// One tag of a tag list: the element names of its path.
class TTagListElement {
public:
    QStringList Names;
    bool CData = false;
    const QString& TagStr() const { return FTagStr; }
    // Whether the path's names, last to first, match Node and its parents
    // (ignoring case); Level is the depth of Node's parent.
    bool TagsMatchToNode(const TZRL_XMLNode* InputXMLNode, int Level) const;

private:
    friend class TTagList;
    QString FTagStr;
};

// The lines of a tag list, each with its element (none for empty lines).
class TTagList {
public:
    // Takes the lines of a tag list text and prepares their elements.
    void SetText(const QString& TagListText);
    int Count() const { return int(FLines.size()); }
    const QString& Strings(int Index) const { return FLines[size_t(Index)]; }
    // The element of line Index, nullptr outside the list or for an empty line.
    TTagListElement* GetElement(int Index) const;

private:
    QStringList FLines;
    std::vector<std::unique_ptr<TTagListElement>> FElements;
};

// The text of an XML file for a text object; empty for a missing, unreadable
// or ill-formed file (the last two logged).
QString XMLFileToText(const QString& FileName, const QString& TagListText);

// Parses an RFC 822 date ("Sun, 06 Nov 1994 08:49:37 GMT") into local date
// and time; false when the text is not one.
bool RFC822DateToDateTime(const QString& Text, QDateTime& DateTime);
// The local date and time as the extraction writes it.
QString XMLDateTimeText(const QDateTime& DateTime);

} // namespace marlith
