// The modifier image load command: its image from the cache, its stored
// forms (identifiers in the section text, ordinals in the binary form), its
// mode description and its drawing.

#include "scene/Quovanta_ModifierLoadObjectCommand.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "scene/Quovanta_ModifierTables.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace marlith {

// The description is built on the first call, after that of the parent class, and stays valid to
// the end of the program. Each later call returns the same pointer.
TCommandClass TQuovantaModifierLoadObjectCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaModifierLoadObjectCommand>(
        "TQuovantaModifierLoadObjectCommand", TQuovantaCustomLoadObjectCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 37;
            F.CommandName = "Modifier: Load-modifier-image";
            F.HasSubTrackCell = true;
            F.SubTrackNr = -1;
            F.ZeichenEbenen = 0;
            F.ZeichenEbenenMin = 0;
        });
    return &Info;
}

TQuovantaModifierLoadObjectCommand::~TQuovantaModifierLoadObjectCommand() {
    // The hooks know the image's user by this pointer, so the image has to be given back before
    // the object is gone.
    ReleaseImage();
}

// Gives the image back at most once. The flag is cleared before the hook runs, so a call coming
// back in from there ends at the check above.
void TQuovantaModifierLoadObjectCommand::ReleaseImage() {
    if (!FHasModifierImage)
        return;
    FHasModifierImage = false;
    QuovantaCommandHooks().ReleaseModifierImage(this, Address());
}

// Changes the file and the image together: the old image is given back, the new one requested, and
// the list of used files recalculated. An equal name returns at once and keeps the image, which is
// why the loading methods call Reload afterwards.
void TQuovantaModifierLoadObjectCommand::SetModifierImageFile(const QString& Value) {
    if (TextEquals(Value, FModifierImageFile))
        return;
    ReleaseImage();
    QString loaded;
    if (!Value.isEmpty() && QuovantaCommandHooks().AcquireModifierImage(this, Address(), Value, loaded)) {
        FHasModifierImage = true;
        // The name that was really loaded is stored, since it may differ from the requested one
        // when the cache had to look for the file.
        FModifierImageFile = loaded;
    } else {
        // A file that could not be loaded keeps its name, so saving the show does not lose it;
        // Paint then marks the command with "No image".
        FModifierImageFile = Value;
    }
    if (TCommandListmanager* m = ParentCommandListManager())
        m->ForceRecalcCommandsWithUsedFilesList();
}

int32_t TQuovantaModifierLoadObjectCommand::GetImageAddressing(int32_t Index) const {
    // An index outside 0 to 2 reads as wrap, so callers need no check of their own.
    return Index >= 0 && Index < 3 ? int32_t(FImageAddressing[size_t(Index)]) : int32_t(qiaWrap);
}

void TQuovantaModifierLoadObjectCommand::SetImageAddressing(int32_t Index, int32_t Value) {
    // The value is cut to 8 bits unchecked, so 256 would be stored as 0. Both load methods test
    // the range before they call this.
    if (Index >= 0 && Index < 3)
        FImageAddressing[size_t(Index)] = uint8_t(Value);
}

void TQuovantaModifierLoadObjectCommand::Reload(bool Rebuild) {
    if (CommandDeleted())
        return;
    QString loaded;
    // The name is taken over only when the hook reports a reload; otherwise loaded may be empty
    // and would wipe the file name.
    if (FHasModifierImage && QuovantaCommandHooks().ReloadModifierImage(this, Address(), Rebuild, loaded))
        FModifierImageFile = loaded;
    // Redrawing is left out while the manager is not in its update mode, and for a command without
    // a manager.
    if (TCommandListmanager* m = ParentCommandListManager(); m && m->UpdateCommands_Mode())
        Refresh();
}

void TQuovantaModifierLoadObjectCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TQuovantaCustomLoadObjectCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteString(Section, QStringLiteral("ModifierImage"), FModifierImageFile);
    ZielDatei.WriteInteger(Section, QStringLiteral("ModifierTarget"),
                           QuovantaModifierTargetToID(FModifierTarget));
    // The key is spelled with the leading F here and in LoadData; changing it would make the
    // sources in stored shows unreadable.
    ZielDatei.WriteInteger(Section, QStringLiteral("FModifierSource"),
                           QuovantaModifierSourceToID(FModifierSource));
    for (int32_t i = 0; i < 3; ++i)
        ZielDatei.WriteInteger(Section, QStringLiteral("ModifierImageAddressing%1").arg(i),
                               FImageAddressing[size_t(i)]);
}

bool TQuovantaModifierLoadObjectCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TQuovantaCustomLoadObjectCommand::LoadData(ZielDatei, Section))
        return false;
    // A missing entry reads as an empty name, which also gives back an image the command already
    // held.
    SetModifierImageFile(ZielDatei.ReadString(Section, QStringLiteral("ModifierImage"), QString()));
    // An identifier outside the tables keeps the default.
    const int32_t defaultTarget = QuovantaModifierTarget_PosZ;
    const int32_t target = QuovantaModifierTargetFromID(int32_t(ZielDatei.ReadInteger(
        Section, QStringLiteral("ModifierTarget"), QuovantaModifierTargetToID(defaultTarget))));
    SetModifierTarget(target >= 0 ? target : defaultTarget);
    // A missing source leaves the command's present source in place, whereas a missing target
    // becomes PosZ. The lookups answer with a negative number for an unknown identifier.
    const int32_t source = QuovantaModifierSourceFromID(int32_t(ZielDatei.ReadInteger(
        Section, QStringLiteral("FModifierSource"), QuovantaModifierSourceToID(FModifierSource))));
    if (source >= 0)
        SetModifierSource(source);
    for (int32_t i = 0; i < 3; ++i) {
        // Compared in 64 bits before narrowing: 4294967296 would otherwise turn into 0 and pass as
        // a valid mode.
        const int64_t a = ZielDatei.ReadInteger(Section, QStringLiteral("ModifierImageAddressing%1").arg(i),
                                                GetImageAddressing(i));
        if (a >= 0 && a < QuovantaImageAddressingCount)
            SetImageAddressing(i, int32_t(a));
    }
    // Needed when the name was the same as before: SetModifierImageFile did nothing then, and a
    // file changed on disk is picked up only here.
    Reload(false);
    return true;
}

// The fields carry no keys, so their order and number are the format: file, target, source, then
// three addressing modes. BinaryReadData must follow the same sequence.
void TQuovantaModifierLoadObjectCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TQuovantaCustomLoadObjectCommand::BinaryWriteData(Datei);
    Datei.WriteString(FModifierImageFile);
    Datei.WriteInteger(FModifierTarget);
    Datei.WriteInteger(FModifierSource);
    for (uint8_t a : FImageAddressing)
        Datei.WriteInteger(a);
}

// Reads all values into locals and checks them before the first setter runs. A damaged record
// therefore returns false with this class's own fields untouched, though the base class has
// already taken its part.
bool TQuovantaModifierLoadObjectCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TQuovantaCustomLoadObjectCommand::BinaryReadData(Datei))
        return false;
    const QString file = Datei.ReadString();
    const int32_t target = Datei.ReadInteger();
    const int32_t source = Datei.ReadInteger();
    std::array<int32_t, 3> addressing{};
    for (int32_t& a : addressing)
        a = Datei.ReadInteger();
    // One check after the last read covers a failure in any of them. Unlike the section form, an
    // ordinal out of range rejects the record instead of falling back to a default.
    if (Datei.ReadFailed() || target < 0 || target >= QuovantaModifierTargetCount || source < 0 ||
        source >= QuovantaModifierSourceCount)
        return false;
    for (int32_t a : addressing)
        if (a < 0 || a >= QuovantaImageAddressingCount)
            return false;
    SetModifierImageFile(file);
    SetModifierTarget(target);
    SetModifierSource(source);
    for (int32_t i = 0; i < 3; ++i)
        SetImageAddressing(i, addressing[size_t(i)]);
    Reload(false);
    return true;
}

void TQuovantaModifierLoadObjectCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand,
                                                                      bool Also_Dauer) {
    TQuovantaCustomLoadObjectCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    auto* other = dynamic_cast<TQuovantaModifierLoadObjectCommand*>(ACommand);
    if (!other)
        return;
    // Only the name is copied. The setter requests the image under this command as user, so each
    // command holds its own reference and either can be deleted first.
    SetModifierImageFile(other->FModifierImageFile);
    SetModifierTarget(other->FModifierTarget);
    SetModifierSource(other->FModifierSource);
    FImageAddressing = other->FImageAddressing;
    Reload(false);
}

// The base class is asked for one level at a time, so that the image lines land between its middle
// and last parts. Mode 0 gives an empty text.
QString TQuovantaModifierLoadObjectCommand::GetModeDescription(TMehrSpurmodus AMode,
                                                               TGetModeDescriptionLevels Level) {
    if (AMode == TMehrSpurmodus(0))
        return QString();
    QString result;
    if (Level.Contains(gmdlFirst))
        result += TQuovantaCustomLoadObjectCommand::GetModeDescription(AMode, {gmdlFirst});
    if (Level.Contains(gmdlMiddle)) {
        result += TQuovantaCustomLoadObjectCommand::GetModeDescription(AMode, {gmdlMiddle});
        // A loaded image is shown by its bare file name; without one the full stored name appears,
        // followed by two blanks.
        result +=
            QStringLiteral("\r\nImage: ") + (FHasModifierImage ? ExtractFileNameAny(FModifierImageFile)
                                                               : FModifierImageFile + QStringLiteral("  "));
        result += QStringLiteral("\r\n - Target: ") + QuovantaModifierTargetText(FModifierTarget);
        result += QStringLiteral("\r\n - Source: ") + QuovantaModifierSourceText(FModifierSource);
        result += QStringLiteral("\r\n - Addressing-X: ") + QuovantaImageAddressingText(FImageAddressing[0]);
        result += QStringLiteral("\r\n - Addressing-Y: ") + QuovantaImageAddressingText(FImageAddressing[1]);
    }
    if (Level.Contains(gmdlLast))
        result += TQuovantaCustomLoadObjectCommand::GetModeDescription(AMode, {gmdlLast});
    return result;
}

// True when the base class or this command added a name. The file is listed even if its image
// could not be loaded.
bool TQuovantaModifierLoadObjectCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    const bool result = TQuovantaCustomLoadObjectCommand::UsedFileNamesToStringList(AStringList);
    if (FModifierImageFile.isEmpty())
        return result;
    AStringList.append(FModifierImageFile);
    return true;
}

void TQuovantaModifierLoadObjectCommand::UsedFilesWereUpdated() {
    TQuovantaCustomLoadObjectCommand::UsedFilesWereUpdated();
    Reload(false);
}

bool TQuovantaModifierLoadObjectCommand::IsFileUsed(const QString& FileName) const {
    // Compares with the stored name, which after a successful load is the one the cache reported.
    return TextEquals(FModifierImageFile, FileName);
}

TMehrSpurmodus TQuovantaModifierLoadObjectCommand::CalcCommandMehrSpurModus(TSpurControlView* SpurControl,
                                                                            TScanCommandMode Mode) {
    if (!IsQuovantaTrack(SpurControl))
        return msmIdle;
    // The ancestor is named explicitly, so an override in a class between it and this one would be
    // bypassed. The method below does the same with its own ancestor.
    return TCustomSubTrackCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
}

bool TQuovantaModifierLoadObjectCommand::CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) {
    return IsQuovantaTrack(SpurControl) &&
           TCustomSubTrackFadeValuesCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
}

// Draws the "No image" text first and lets the base class paint on top of it.
void TQuovantaModifierLoadObjectCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene,
                                               QPainter* SpurGraph) {
    if (CommandDeleted() || !SpurGraph || !IsQuovantaTrack(SpurControl))
        return;
    try {
        if (Ebene == 0 && !FHasModifierImage && CommandSubtrack_Visible(CommandClass(), SpurControl)) {
            const int32_t startPixel = SpurControl->PositionToPixel(StartZeit(), true);
            const int32_t endPixel = SpurControl->PositionToPixel(StartZeit() + Dauer(), true);
            const int32_t y1 = CommandSubtrack_Top(CommandClass(), SpurControl) + 1;
            const int32_t y2 = CommandSubtrack_Bottom(CommandClass(), SpurControl);
            // Blocks of 5 pixels or less get no text: from 100 to 105 nothing is drawn, from 100
            // to 106 it is.
            if (endPixel - startPixel > 5) {
                // Saving the painter's state keeps the clip, pen and brush set here from leaking
                // into the base class's painting.
                SpurGraph->save();
                SpurGraph->setClipRect(QRect(QPoint(startPixel, y1), QPoint(endPixel, y2)));
                SpurGraph->setPen(QGuiApplication::palette().color(QPalette::ButtonText));
                SpurGraph->setBrush(Qt::NoBrush);
                // drawText takes the baseline, so the ascent is added: with y1 at 20 and an ascent
                // of 11 the text stands on 31 and its top touches 20.
                SpurGraph->drawText(QPoint(startPixel + 1, y1 + SpurGraph->fontMetrics().ascent()),
                                    QStringLiteral("No image"));
                SpurGraph->restore();
            }
        }
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaModifierLoadObjectCommand.Paint(Address[") +
                          QString::number(Address()) + QStringLiteral("]) exception: ") +
                          QString::fromUtf8(e.what()));
    }
    // Outside the try block, so the command itself is still painted after a failure in the text
    // above has been logged.
    TQuovantaCustomLoadObjectCommand::Paint(SpurControl, Ebene, SpurGraph);
}

} // namespace marlith
