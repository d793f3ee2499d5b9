/*
 * Turns an XML file into lines of text, either the chosen elements or, when the tag list names
 * none, the whole document. XMLFileToText reads the file, ParseDocument builds a node tree from
 * it, and TTagList turns the tag list into element paths. WalkNode then goes through the tree from
 * the top and lets MatchChildren write the lines for each node, converting dates on the way.
 * Failures while opening or parsing are thrown as exceptions, which XMLFileToText catches and
 * logs, returning an empty text. Both results end up with the same line breaks.
 */
#include "render/objects/ZRL_XML_Parser.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <optional>
#include <stdexcept>

namespace marlith {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// Digits with an optional sign, nothing else.
bool StrictInt(const QString& Text, int& Value) {
    // Value is left alone when the text is refused here. The date parser relies on the strictness:
    // "94 0", cut from a date with a two-digit year, must fail as a four-digit year because of its
    // space.
    if (Text.isEmpty())
        return false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (!(c.isDigit() || (i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-')) && Text.size() > 1)))
            return false;
    }
    bool ok = false;
    Value = Text.toInt(&ok);
    return ok;
}

// Characters From (counted from 1) on, at most Count, as a copy that stops
// at the end of the text.
QString Copy(const QString& Text, int From, int Count) {
    // A start past the end gives an empty text, which StrictInt refuses, so a date that is cut
    // short fails instead of being read out of bounds.
    if (From < 1 || From > Text.size() || Count <= 0)
        return QString();
    return Text.mid(From - 1, Count);
}

// Builds the tree with current as the innermost open element: a start tag moves it down, an end
// tag moves it back to the parent. Parents own their children, and ParentNode is a plain pointer
// back. Any throw releases what has been built so far through root.
std::unique_ptr<TZRL_XMLNode> ParseDocument(const QByteArray& Bytes, QString& Encoding) {
    QXmlStreamReader reader(Bytes);
    std::unique_ptr<TZRL_XMLNode> root;
    TZRL_XMLNode* current = nullptr;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartDocument())
            Encoding = reader.documentEncoding().toString();
        if (reader.isStartElement()) {
            // Refused before the element is made: the tree never grows
            // deeper than its walk and its release can follow.
            if (++depth > XMLMaxNestingDepth)
                throw std::runtime_error("Elements nested deeper than " + std::to_string(XMLMaxNestingDepth) +
                                         " levels (line " + std::to_string(reader.lineNumber()) + ")");
            auto node = std::make_unique<TZRL_XMLNode>();
            node->NodeName = reader.qualifiedName().toString();
            node->ParentNode = current;
            // The plain pointer is taken first because node is empty once it has been moved into
            // the tree.
            TZRL_XMLNode* raw = node.get();
            if (current)
                current->ChildNodes.push_back(std::move(node));
            else if (!root)
                root = std::move(node);
            current = raw;
        } else if (reader.isEndElement()) {
            --depth;
            if (current)
                current = current->ParentNode;
        } else if (reader.isCharacters() && current) {
            // Dropping the indentation between tags lets a CDATA section on a line of its own be
            // the first child, which the CDATA match in MatchChildren requires. White space inside
            // a CDATA section is kept.
            if (reader.isWhitespace() && !reader.isCDATA())
                continue;
            auto node = std::make_unique<TZRL_XMLNode>();
            node->NodeType = reader.isCDATA() ? TZRL_XMLNode::ntCData : TZRL_XMLNode::ntText;
            node->Value = reader.text().toString();
            node->ParentNode = current;
            // Text and entity references arrive in pieces: one text node.
            if (node->NodeType == TZRL_XMLNode::ntText && !current->ChildNodes.empty() &&
                current->ChildNodes.back()->NodeType == TZRL_XMLNode::ntText)
                current->ChildNodes.back()->Value += node->Value;
            else
                current->ChildNodes.push_back(std::move(node));
        }
    }
    // The reader also stops at an error, so the end of the loop alone does not mean that the
    // document was complete.
    if (reader.hasError())
        throw std::runtime_error(reader.errorString().toStdString() + " (line " +
                                 std::to_string(reader.lineNumber()) + ")");
    if (!root)
        throw std::runtime_error("No document element");
    return root;
}

// Writes at most one line per tag and parent node, for the first child that matches. An element
// that repeats under the same parent is therefore shown once, while one in each of several parents
// is found again as WalkNode reaches each parent.
void MatchChildren(const TTagListElement& Tag, const TZRL_XMLNode& Node, int Level, QString& Result) {
    for (const auto& child : Node.ChildNodes) {
        if (child->NodeType != TZRL_XMLNode::ntElement)
            continue;
        QString text;
        if (!Tag.CData) {
            // An element whose only child is a CDATA section passes as well, so a tag without the
            // CDATA mark can also find it. An element with child elements does not.
            if (!child->IsTextElement() || !Tag.TagsMatchToNode(child.get(), Level))
                continue;
            text = child->Text();
            // The name test respects case: "pubDate" is tried as a date, "update" is not. Text
            // that does not parse as a date is shown as it stands.
            QDateTime date;
            if (!text.isEmpty() && child->NodeName.contains(QStringLiteral("Date")) &&
                RFC822DateToDateTime(text, date))
                text = XMLDateTimeText(date);
        } else {
            // Only the first child counts here, so text in front of the CDATA section rules the
            // element out, and whatever follows the section is ignored.
            if (child->ChildNodes.empty() || child->ChildNodes.front()->NodeType != TZRL_XMLNode::ntCData ||
                !Tag.TagsMatchToNode(child.get(), Level))
                continue;
            text = child->ChildNodes.front()->Value;
        }
        // The line carries the path as written in the tag list, not the element's own name, so its
        // letter case comes from the list.
        Result += QLatin1Char('<') + Tag.TagStr() + QLatin1Char('>') + text + QStringLiteral("</") +
                  Tag.TagStr() + QLatin1Char('>') + LineBreak;
        return;
    }
}

// All tags are tried on a node before its child elements are visited. The lines for one parent
// thus follow the order of the tag list, and the parents follow the order of the document.
void WalkNode(const TTagList& Tags, const TZRL_XMLNode& Node, int Level, QString& Result) {
    for (int i = 0; i < Tags.Count(); ++i)
        if (const TTagListElement* tag = Tags.GetElement(i))
            MatchChildren(*tag, Node, Level, Result);
    for (const auto& child : Node.ChildNodes)
        if (child->NodeType == TZRL_XMLNode::ntElement)
            WalkNode(Tags, *child, Level + 1, Result);
}

// The document's text in the encoding it names: a byte-order mark first,
// then the encoding of its declaration, UTF-8 without either (as the parser
// reads it).
QString DocumentText(const QByteArray& Bytes, const QString& Encoding) {
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(Bytes))
        if (*bom != QStringConverter::Utf8) {
            QStringDecoder decoder(*bom);
            return decoder.decode(Bytes);
        }
    if (!Encoding.isEmpty()) {
        QStringDecoder decoder(Encoding.toLatin1().constData());
        // An encoding name that Qt cannot decode gives an invalid decoder, and the bytes are then
        // read as UTF-8.
        if (decoder.isValid())
            return decoder.decode(Bytes);
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder.decode(Bytes);
}

} // namespace

bool TZRL_XMLNode::IsTextElement() const {
    return NodeType == ntElement &&
           (ChildNodes.empty() || (ChildNodes.size() == 1 && ChildNodes.front()->NodeType != ntElement));
}

QString TZRL_XMLNode::Text() const {
    if (NodeType != ntElement)
        return Value;
    return ChildNodes.empty() ? QString() : ChildNodes.front()->Value;
}

// In rss > channel > title, title is tested with Level 1. The path "channel.title" has two names
// and matches, while "rss.channel.title" has three and is turned away by the length test, so a
// path starts below the document element.
bool TTagListElement::TagsMatchToNode(const TZRL_XMLNode* InputXMLNode, int Level) const {
    const int n = int(Names.size());
    if (Level < n - 1)
        return false;
    const TZRL_XMLNode* node = InputXMLNode;
    for (int i = n - 1; i >= 0; --i) {
        if (!node || QString::compare(node->NodeName, Names[i], Qt::CaseInsensitive) != 0)
            return false;
        node = node->ParentNode;
    }
    return true;
}

void TTagList::SetText(const QString& TagListText) {
    FLines.clear();
    FElements.clear();
    if (!TagListText.isEmpty()) {
        QString text = TagListText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        FLines = text.split(QLatin1Char('\n'));
        // A final line break ends the last line and does not begin another, so the empty piece
        // that split leaves behind it is removed.
        if (text.endsWith(QLatin1Char('\n')))
            FLines.removeLast();
    }
    if (!FLines.isEmpty() && FLines.front().contains(QStringLiteral("[Default]")))
        FLines.removeFirst();
    // Elements and lines share their index, and an empty line keeps a null element in its place.
    FElements.resize(size_t(FLines.size()));
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        QString& line = FLines[i];
        if (line.isEmpty())
            continue;
        auto element = std::make_unique<TTagListElement>();
        const qsizetype at = line.indexOf(QLatin1Char('@'));
        // "item.title@CDATA" becomes the path "item.title" with CData set. Other text after the
        // "@" is cut off without effect, and an "@" at the very end stays in the name. As line
        // refers to the stored entry, Strings returns the shortened form too.
        if (at >= 0 && at < line.size() - 1) {
            element->CData = line.mid(at + 1).startsWith(QStringLiteral("CDATA"));
            line = line.left(at);
        }
        element->FTagStr = line;
        for (const QString& name : line.split(QLatin1Char('.'), Qt::SkipEmptyParts))
            element->Names << name;
        FElements[size_t(i)] = std::move(element);
    }
}

TTagListElement* TTagList::GetElement(int Index) const {
    return Index >= 0 && Index < Count() ? FElements[size_t(Index)].get() : nullptr;
}

QString XMLFileToText(const QString& FileName, const QString& TagListText) {
    QString result;
    if (FileName.isEmpty() || !FileExistsFollowLink(FileName))
        return result;
    try {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        QString encoding;
        // The document is parsed even if no tag is given, so an ill-formed file gives an empty
        // text in both cases, and the parse also supplies the encoding for DocumentText.
        const std::unique_ptr<TZRL_XMLNode> root = ParseDocument(bytes, encoding);
        TTagList tags;
        tags.SetText(TagListText);
        bool anyTag = false;
        for (int i = 0; i < tags.Count() && !anyTag; ++i)
            anyTag = tags.GetElement(i) != nullptr;
        if (!anyTag)
            result = DocumentText(bytes, encoding);
        else
            WalkNode(tags, *root, 0, result);
    } catch (const std::exception& e) {
        result.clear();
        GlobalLog(QString::fromLocal8Bit(e.what()), true, false, QString::fromLatin1(XMLParserLogSource));
    }
    // One line break after every line.
    QString normalised = result;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    // Splitting leaves an empty last piece after a final line break, and a single empty piece for
    // an empty text. Without this removal an empty result would come back as one blank line.
    if (normalised.endsWith(QLatin1Char('\n')) || normalised.isEmpty())
        lines.removeLast();
    QString joined;
    for (const QString& line : lines)
        joined += line + LineBreak;
    return joined;
}

// The date follows the system's short format, while the time is always written with 24 hours and
// seconds.
QString XMLDateTimeText(const QDateTime& DateTime) {
    const QLocale locale = QLocale::system();
    return locale.toString(DateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           DateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

// Reads the fields at fixed positions, counted from 1 in the text after the five characters of
// "Sun, ". The day name is required but not compared with the date. DateTime is written only on
// success.
bool RFC822DateToDateTime(const QString& Input, QDateTime& DateTime) {
    static const char* const Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const struct {
        const char* Name;
        int Hours;
    } Zones[] = {{"UT", 0},  {"GMT", 0}, {"EST", 5}, {"EDT", 4}, {"CST", 6},
                 {"CDT", 5}, {"MST", 7}, {"MDT", 6}, {"PST", 8}, {"PDT", 7},
                 {"Z", 0},   {"A", 1},   {"M", 12},  {"N", -1},  {"Y", -12}};
    if (!Input.contains(QLatin1Char(',')))
        return false;
    bool dayName = false;
    for (const char* d : Days)
        dayName = dayName || Input.left(3) == QLatin1String(d);
    if (!dayName)
        return false;
    const QString t = Input.mid(5);
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!StrictInt(Copy(t, 1, 2), day))
        return false;
    for (int m = 0; m < 12; ++m)
        if (Copy(t, 4, 3) == QLatin1String(Months[m]))
            month = m + 1;
    if (month == 0)
        return false;
    // p is the number of year digits and shifts all later fields. With four digits the hour stands
    // at 13, the minute at 16, the second at 19 and the zone at 22; with two digits each comes two
    // places earlier.
    int p = 4;
    if (!StrictInt(Copy(t, 8, 4), year)) {
        p = 2;
        if (!StrictInt(Copy(t, 8, 2), year))
            return false;
    }
    if (!StrictInt(Copy(t, 9 + p, 2), hour) || !StrictInt(Copy(t, 12 + p, 2), minute))
        return false;
    if (!StrictInt(Copy(t, 15 + p, 2), second))
        second = 0;
    int pos = 18 + p;
    int zoneHours = 0;
    const QString z = Copy(t, pos, 3);
    if (!(z.isEmpty() || z.startsWith(QLatin1Char('-')) || z.startsWith(QLatin1Char('+')))) {
        int found = -1;
        // Longer names go first, otherwise "MST" would be taken for the one-letter zone "M" and
        // get 12 hours instead of 7.
        for (int len = 3; len >= 1 && found < 0; --len)
            for (const auto& zone : Zones)
                if (int(qstrlen(zone.Name)) == len && z.left(len) == QLatin1String(zone.Name)) {
                    found = len;
                    zoneHours = zone.Hours;
                    break;
                }
        if (found < 0)
            return false;
        pos += found;
    }
    const bool plus = Copy(t, pos, 1) == QStringLiteral("+");
    ++pos;
    bool hasOffset = false;
    int hh = 0, mm = 0;
    // Text that ends with the zone name has no offset. Anything beyond must give two digits for
    // the hours and two for the minutes, or the whole date is refused.
    if (pos <= t.size()) {
        if (!StrictInt(Copy(t, pos, 2), hh) || !StrictInt(Copy(t, pos + 2, 2), mm))
            return false;
        hasOffset = true;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Catches values that are numbers but no date or time, such as 31 Feb or hour 24.
    if (!date.isValid() || !time.isValid())
        return false;
    QDateTime utc(date, time, Qt::UTC);
    // Zones holds the hours to add to reach universal time: 08:49 EST becomes 13:49. A numeric
    // offset works the other way round, so +0200 takes two hours off and -0500 adds five.
    utc = utc.addSecs(qint64(zoneHours) * 3600);
    if (hasOffset) {
        const qint64 offset = qint64(hh) * 3600 + qint64(mm) * 60;
        utc = utc.addSecs(plus ? -offset : offset);
    }
    // Local time by the system's present offset from universal time.
    const int bias = QDateTime::currentDateTime().offsetFromUtc();
    const QDateTime local = utc.addSecs(bias);
    DateTime = QDateTime(local.date(), local.time(), Qt::LocalTime);
    return true;
}

} // namespace marlith
