#pragma once

// Small system and file helpers shared by many units: freeing an object
// without letting an error escape, privileges, target lists of remote
// commands, the channel matrix labels, MD5 for projector logins, GUIDs from
// text, tolerant file-time comparison and file information texts.

#include "core/Globale_Typen.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <exception>
#include <memory>

class QAbstractItemModel;

namespace marlith {

// Logs "FreeAndNil() exception: " + message (source "Global").
void LogFreeAndNilException(const QString& Message);

// Sets the reference to null first, then frees the object; an error raised
// while freeing is logged and does not propagate.
template <typename T> void SafeFreeAndNil(T*& Obj) {
    T* p = Obj;
    Obj = nullptr;
    try {
        delete p;
    } catch (const std::exception& e) {
        LogFreeAndNilException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        LogFreeAndNilException(QStringLiteral("unknown error"));
    }
}

template <typename T> void SafeFreeAndNil(std::unique_ptr<T>& Obj) {
    T* p = Obj.release();
    SafeFreeAndNil(p);
}

// The second entry used by the destructors of the managers.
template <typename T> void SafeFreeAndNilObject(T& Obj) {
    SafeFreeAndNil(Obj);
}

inline QString CopyString(const QString& Text) {
    return Text;
}

// Windows process privileges have no counterpart on Linux (the right to set
// the clock is the capability CAP_SYS_TIME, granted from outside). Both
// report that honestly: false, with "Not available on Linux" in the text and
// in the log; never success.
bool EnableProcessPrivilege(const QString& PrivilegeName, QString& ErrorText);
bool GetProcessPrivilegeLevel(QString& Text);

// Takes the targets a remote command carries in front of its text off it:
// "[1,3,5].CMD" gives 1, 3, 5 and leaves ".CMD"; without BracketsOnly also
// "2,4.CMD". Otherwise (and for "[]") the list is [DefaultIndex].
QList<int> ParseTargetIndexList(QString& Text, bool BracketsOnly, int DefaultIndex);

// Labels an audio channel matrix: cell (0,0) "In \ Out", headers "1 Left" ...
// "6 S/R-Right", further headers their number, every other cell
// "000.0000000". Cells are (column, row) of the model. False without a model.
bool InitChannelMatrixGrid(QAbstractItemModel* Grid);
// The text of one cell of that matrix.
QString ChannelMatrixCellText(int Column, int Row);

// Called when the display configuration changes; nothing to do.
inline void RecreateScreenObject() {}

// The MD5 digest (RFC 1321) as 32 lower-case hexadecimal digits.
QByteArray MD5DigestHex(const QByteArray& Text);

// The GUID in braces found in Text ("... {xxxxxxxx-...} ..."); the null GUID
// for an empty text, a text without "}" or a broken GUID.
QUuid TextToGUID(const QString& Text);

// File times (TFileTime: 100-ns units since 1601-01-01 UTC) and calendar times.
TFileTime DateTimeToFileTime(const QDateTime& Time);
QDateTime FileTimeToDateTime(const TFileTime& Time);

// 0 when both times agree in date, hour and minute and their seconds differ
// by less than 3 (file systems that keep two-second times); else -1 or 1.
int CompareFileTimeTolerant(const TFileTime& A, const TFileTime& B);

// The Windows file attribute bits.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// The 52-byte file information record (the Windows by-handle layout).
#pragma pack(push, 4)
struct TFileInfoData {
    uint32_t dwFileAttributes = 0;
    TFileTime ftCreationTime;
    TFileTime ftLastAccessTime;
    TFileTime ftLastWriteTime;
    uint32_t dwVolumeSerialNumber = 0;
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
    uint32_t nNumberOfLinks = 0;
    uint32_t nFileIndexHigh = 0;
    uint32_t nFileIndexLow = 0;
};
#pragma pack(pop)
static_assert(sizeof(TFileInfoData) == 52);

// Fills attributes, the three times and the size; the rest stays 0.
bool GetFileInfoData(const QString& FileName, TFileInfoData& Info);
// "Size: 1234 bytes.   (Created: ...   Modified: ...)"; a record without
// times gives the short form with "??".
QString FileInfoToText(const TFileInfoData& Info);
bool GetFileInfoText(const QString& FileName, TFileInfoData& Info, QString& Text);

// The general date and time text: "dd.MM.yyyy hh:mm:ss", the time left out
// at midnight.
QString DateTimeToGeneralText(const QDateTime& Time);

} // namespace marlith
