#pragma once

// Font styles as stored bits (command files, settings, the renderer's
// fonts): bold 1, italic 2, underline 4, strikeout 8.

namespace marlith {

enum TFontStyleBit : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

} // namespace marlith
