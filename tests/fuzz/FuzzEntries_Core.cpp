// Stored formats of the core: the binary stream, the section text file and
// the settings file.

#include "FuzzSupport.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/ZRLIniFile.h"

namespace marlith::fuzz {

namespace {

// The value reads of the section file for one item.
void FuzzReadSectionItem(TSectionItemDatei& F, const QString& Section, const QString& Item) {
    // Each item is read as every type, whatever its name suggests, so text stored for one type
    // also reaches the parsers of the others.
    F.ReadInteger(Section, Item, 7);
    F.ReadFloat(Section, Item, 1.5);
    F.ReadBoolean(Section, Item, true);
    F.ReadString(Section, Item, QString());
    F.ReadText(Section, Item, QString());
    F.ReadTRect(Section, Item, TRect{1, 2, 3, 4});
    F.ReadTFileTime(Section, Item, TFileTime{});
    uint8_t buffer[16];
    F.ReadBuffer(Section, Item, buffer, sizeof buffer);
    TDynByteArray bytes;
    F.ReadByteArray(Section, Item, bytes);
    TDynIntegerArray ints;
    F.ReadIntegerArray(Section, Item, ints);
}

} // namespace

int FuzzBinaryStream(const uint8_t* Data, size_t Size) {
    // An empty input has no plan byte, and Size - 1 below would wrap round to a huge length.
    if (Size < 1)
        return 0;
    // The first byte chooses the order of the reads; the rest is the file.
    const uint8_t plan = Data[0];
    const QString name = FuzzInputFile(QStringLiteral("stream.bin"), Data + 1, Size - 1);
    // Bit 0 of the plan goes into the constructor; the bits above it set where the read order
    // starts.
    TZRLFileStream s(name, fmOpenRead, (plan & 1) != 0);
    s.Open();
    if (!s.IsOpen())
        return 0;
    // The round limit ends the loop even if the reads stop moving the position forward.
    for (int round = 0; round < 64 && s.Position() < s.Size(); ++round) {
        // Eight successive rounds pass through all eight cases. With plan 11, 11 >> 1 is 5, so the
        // rounds take cases 5, 6, 7 (the default), 0, 1 and so on.
        switch (((plan >> 1) + round) & 7) {
        case 0: s.ReadInteger(); s.ReadString(); break;
        case 1: { TDynByteArray b; s.ReadByteArray(b); } break;
        case 2: s.ReadFloat(); s.ReadInt64(); break;
        case 3: s.ReadIndexString(QStringLiteral("KTR")); break;
        case 4: s.ReadBoolean(); s.ReadWord(); s.ReadSmallInt(); break;
        case 5: s.ReadShortInt(); s.ReadByte(); s.ReadString(); break;
        case 6: { char b[40]; s.ReadBuffer(b, sizeof b); } break;
        default: s.SetPosition(s.Position() + s.ReadByte()); break;
        }
    }
    s.Close();
    return 0;
}

int FuzzSectionFile(const uint8_t* Data, size_t Size) {
    const QString name = FuzzInputFile(QStringLiteral("sections.txt"), Data, Size);
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    // SetMode's outcome is judged by reading the mode back; any other mode means there is nothing
    // to read.
    if (f.Mode() != pdmReading)
        return 0;
    // The names are fixed, so a seed reaches the value parsers with its own data only if it uses
    // these sections and items. Four sections, nine items and ten reads each make 360 reads per
    // input.
    const QStringList sections = {QStringLiteral("Values"), QStringLiteral("Blocks"), QStringLiteral("Projekt"),
                                  QStringLiteral("S")};
    const QStringList items = {QStringLiteral("Int"),   QStringLiteral("Float"), QStringLiteral("Text"),
                               QStringLiteral("Rect"),  QStringLiteral("Time"),  QStringLiteral("Buffer"),
                               QStringLiteral("Bytes"), QStringLiteral("Ints"),  QStringLiteral("A")};
    for (const QString& section : sections)
        for (const QString& item : items)
            FuzzReadSectionItem(f, section, item);
    TFontRecord font;
    f.ReadFont(QStringLiteral("Font"), font);
    f.SetMode(pdmIdle);
    return 0;
}

int FuzzSettingsFile(const uint8_t* Data, size_t Size) {
    const QString name = FuzzInputFile(QStringLiteral("settings.ini"), Data, Size);
    {
        // Here the names come from the file itself, so every listed key is read whatever it is
        // called. The block ends this object's life before the file is opened again.
        TZRLIniFile ini(name);
        for (const QString& section : ini.ReadSections()) {
            for (const QString& key : ini.ReadSection(section)) {
                ini.ReadInteger(section, key, 3);
                ini.ReadFloat(section, key, 2.5);
                ini.ReadBool(section, key, true);
                ini.ReadDate(section, key, QDate());
                ini.ReadTime(section, key, QTime());
            }
            ini.ReadSectionValues(section);
        }
        // A change is written back in the file's own encoding and read again.
        ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("Value"));
        if (!ini.UpdateFile())
            return 0;
    }
    // A second object has to take the key from the written file, not from the first one's memory.
    TZRLIniFile again(name);
    again.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QString());
    return 0;
}

} // namespace marlith::fuzz
