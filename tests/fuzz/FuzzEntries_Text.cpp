// Texts of text objects: XML files (feeds and the like, often written by
// other programs) read whole and through a tag list.

#include "FuzzSupport.h"

#include "render/objects/ZRL_XML_Parser.h"

namespace marlith::fuzz {

int FuzzXMLText(const uint8_t* Data, size_t Size) {
    const QString name = FuzzInputFile(QStringLiteral("input.xml"), Data, Size);
    XMLFileToText(name, QString());
    XMLFileToText(name, QStringLiteral("[Default]\nchannel.item.title\nitem.pubDate\nitem.description@CDATA"));
    return 0;
}

} // namespace marlith::fuzz
