#pragma once

// Names and files of the multi-head presets, warps and soft-edge masks.
//
// Preset, warp and mask names travel in preset files and over the show
// network. A name is only ever turned into a file inside its own folder:
// Multihead_BareName strips anything that could lead out of it, and
// Multihead_FileNameInFolder builds folder + "/" + bare name + ending with the
// characters that file names may not hold replaced by "_".

#include <QString>

namespace marlith {

// The name without path separators ("/" and "\" become "_") and without
// control characters (removed). Names written by hand stay as they are.
QString Multihead_BareName(const QString& Name);

// Folder + "/" + the bare name with each of " * / : < > ? | \ replaced by
// "_" + Ending. Never leaves Folder: the result has no separator after it.
QString Multihead_FileNameInFolder(const QString& Folder, const QString& Name, const QString& Ending);

// The file of a preset, a warp, a soft-edge warp or a soft-edge mask name in
// its folder below the presets folder.
QString Multihead_PresetFileName(const QString& Name);
QString Multihead_WarpFileName(const QString& Name);
QString Multihead_SoftedgeWarpFileName(const QString& Name);
QString Multihead_SoftedgeMaskFileName(const QString& Name);

// Whether FileName is a file directly inside Folder (after resolving "." and
// ".." and symbolic links of the folder) whose name ends with Ending
// (ignoring case).
bool Multihead_IsFileInFolder(const QString& FileName, const QString& Folder, const QString& Ending);

} // namespace marlith
