#pragma once

// Helpers shared by the fuzz entry points.

#include "FuzzEntries.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace marlith::fuzz {

// The folder of this process's fuzz files (inside its private home).
QString FuzzFolder();
// Writes the input as the file Name in FuzzFolder() and returns its path.
QString FuzzInputFile(const QString& Name, const uint8_t* Data, size_t Size);
inline QByteArray FuzzBytes(const uint8_t* Data, size_t Size) {
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size));
}
// The input as UTF-16LE text (an odd last byte is dropped).
QString FuzzUtf16(const uint8_t* Data, size_t Size);

int FuzzBinaryStream(const uint8_t* Data, size_t Size);
int FuzzSectionFile(const uint8_t* Data, size_t Size);
int FuzzSettingsFile(const uint8_t* Data, size_t Size);
int FuzzRemoteCommandText(const uint8_t* Data, size_t Size);
int FuzzNetworkText(const uint8_t* Data, size_t Size);
int FuzzNetworkUtf16Reader(const uint8_t* Data, size_t Size);
int FuzzWaveFile(const uint8_t* Data, size_t Size);
int FuzzPeakFile(const uint8_t* Data, size_t Size);
int FuzzPresetFile(const uint8_t* Data, size_t Size);
int FuzzPresetTexts(const uint8_t* Data, size_t Size);
int FuzzProjectOpen(const uint8_t* Data, size_t Size);
int FuzzUndoBlock(const uint8_t* Data, size_t Size);
int FuzzWebRequest(const uint8_t* Data, size_t Size);
int FuzzShowNetDownload(const uint8_t* Data, size_t Size);
int FuzzXMLText(const uint8_t* Data, size_t Size);

} // namespace marlith::fuzz
