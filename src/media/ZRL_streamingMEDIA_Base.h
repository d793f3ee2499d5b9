#pragma once

// Small routines the streaming media layer shares: its log line, comparing
// and mapping source file names, the identity text of a source file, and
// the hooks through which the layer reaches the show network's file mapping
// and the file-not-found question of the user interface.

#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace marlith {

class TZRL_NamedIndexList;

// Hooks installed by higher layers; the defaults stand alone: no show
// network mapping, the file's size and modification time as its identity,
// and a missing file that nobody is asked about.
class TStreamingMediaSourceHooks {
public:
    virtual ~TStreamingMediaSourceHooks() = default;
    // The show-network client of this instance is switched on.
    virtual bool KTRNETClientEnabled();
    // The current project runs as a show-network client.
    virtual bool ProjectIsKTRNETClient();
    // A file name mapped to its place in the show network's folder structure.
    virtual QString AdjustFileNameToKTRNETPath(const QString& FileName) { return FileName; }
    // The identification of a source: Dest becomes FileName and SizeAndAge
    // empty; for an existing local file SizeAndAge becomes "[" + size and
    // modification time + "]" and the answer is true; a missing local file
    // gets "[NOT EXISTS]" appended to Dest; other names answer false.
    virtual bool GetFileIdentificationString(const QString& FileName, QString& Dest, QString& SizeAndAge);
    // Asks the user about a missing media file (main thread only); may
    // change FileName. True when a file was found or chosen; Canceled when
    // the user cancelled. The default asks nobody and cancels.
    virtual bool FileNotFound(QString& FileName, bool& Canceled);
};

TStreamingMediaSourceHooks& StreamingMediaSourceHooks();
// nullptr restores the defaults; the object must outlive its installation.
void SetStreamingMediaSourceHooks(TStreamingMediaSourceHooks* Hooks);

// A log line with the source "streamingMEDIA base".
void StreamingMediaBaseLog(const QString& Text);

// A name that stands for a local file: not a URL or network name.
bool IsLocalMediaFileName(const QString& Name);

// Equal ignoring case, or, on an enabled show-network client, equal after
// mapping both to show-network paths.
bool SameMediaFileName(const QString& A, const QString& B);
// The name mapped for a project that runs as show-network client; the name
// itself otherwise (and while the program ends).
QString MediaFileNameForKTRNET(const QString& Name);

// An audio media type for a wave format block (18 bytes and its extra
// bytes): major type audio, the subtype of its format tag, the wave format
// type and, with SetFormat, a copy of the block. E_INVALIDARG for a block
// shorter than its header or than its extra bytes claim.
HRESULT DS_CreateAudioMediaType(const QByteArray& WaveFormat, TZRL_MediaType& MediaType, bool SetFormat);

// The position of the first entry whose index is Value (for a negative
// Value: whose index is -1, the "none" entry); -1 when there is none.
int32_t IndexOfStringsObject(int32_t Value, const TZRL_NamedIndexList* Strings);

} // namespace marlith
