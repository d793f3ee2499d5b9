#pragma once

// Formatting of surface-font texts: the text style, the store of formatting
// tags read from a tag list, the stack of styles opened by tags and the
// markup step that reads tags out of a text.
//
// A tag list is a short text, one tag per line:
//   name@[CDATA;]scale;offset up;offset down;red;green;blue;alpha
// An optional first line holding "[Default]" sets the style outside any
// tag. Fields that are missing or not numbers take the default style's.
// Inside texts "<name>" opens a tag's style and "</name>" closes the
// innermost open one.

#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <vector>

namespace marlith {

struct TZRL_SurfaceFont_TextStyle {
    double TextScale = 1.0;
    double TextLineOffsetUp = 0.0;   // in line heights, above a line that starts in this style
    double TextLineOffsetDown = 0.0; // in line heights, below each line in this style
    D3DCOLORVALUE TextColor{1.0f, 1.0f, 1.0f, 1.0f};
    friend bool operator==(const TZRL_SurfaceFont_TextStyle&, const TZRL_SurfaceFont_TextStyle&) = default;
};

// Scale 1, offsets 0, opaque white.
TZRL_SurfaceFont_TextStyle ZRL_SurfaceFont_BuiltInTextStyle();

class TZRL_SurfaceFont_XMLFormatData {
public:
    int Count() const { return static_cast<int>(FTag.size()); }
    // Resizes every array; new entries are empty (scale 0, colour 0). A
    // negative count changes nothing.
    void SetCount(int Value);

    // Outside 0..Count-1 the getters answer "", 1, 0, 0, opaque white,
    // false and the setters do nothing.
    QString GetTag(int Index) const;
    double GetTagTextScale(int Index) const;
    double GetTagTextLineOffsetUp(int Index) const;
    double GetTagTextLineOffsetDown(int Index) const;
    D3DCOLORVALUE GetTagTextColor(int Index) const;
    bool GetTagIsActive(int Index) const;
    QString StartTag(int Index) const; // name + ">"
    QString EndTag(int Index) const;   // "/" + name + ">"
    // The tag's style (its scale, offsets and colour).
    TZRL_SurfaceFont_TextStyle TagStyle(int Index) const;

    void SetTag(int Index, const QString& Name);
    void SetTagTextScale(int Index, double Value);
    void SetTagTextLineOffsetUp(int Index, double Value);
    void SetTagTextLineOffsetDown(int Index, double Value);
    void SetTagTextColor(int Index, const D3DCOLORVALUE& Value);
    void SetTagIsActive(int Index, bool Value);

private:
    bool Valid(int Index) const { return Index >= 0 && Index < Count(); }
    std::vector<QString> FTag, FStartTag, FEndTag;
    std::vector<double> FTagTextScale, FTagTextLineOffsetUp, FTagTextLineOffsetDown;
    std::vector<D3DCOLORVALUE> FTagTextColor;
    std::vector<bool> FTagIsActive;
};

// Styles opened by tags; the top is the last entry. An empty stack answers
// the default style it was made with (the owning font's, which must outlive
// the stack).
class TZRL_SurfaceFont_TextStyle_Stack {
public:
    explicit TZRL_SurfaceFont_TextStyle_Stack(const TZRL_SurfaceFont_TextStyle* DefaultStyle)
        : FDefault(DefaultStyle) {}
    void AddToStack(const TZRL_SurfaceFont_TextStyle& Style) { FStack.push_back(Style); }
    // Pops the top (when there is one) and answers the new top or the
    // default style.
    TZRL_SurfaceFont_TextStyle RemoveFromStack();
    TZRL_SurfaceFont_TextStyle GetTextStyle() const;
    void ClearStack() { FStack.clear(); }
    int Count() const { return static_cast<int>(FStack.size()); }
    // A copy with the same default and entries (measuring must not change
    // the real stack).
    TZRL_SurfaceFont_TextStyle_Stack CloneFrom() const { return *this; }

private:
    const TZRL_SurfaceFont_TextStyle* FDefault;
    std::vector<TZRL_SurfaceFont_TextStyle> FStack;
};

// Reads a tag list into the default style and the store. The default style
// becomes the built-in one unless the first line holds "[Default]"; a line
// without "@" (or with "@" only at its end) keeps the built-in style and an
// empty name, so it never matches in texts.
void ZRL_SurfaceFont_ParseTagList(const QString& TagList, TZRL_SurfaceFont_TextStyle& DefaultStyle,
                                  TZRL_SurfaceFont_XMLFormatData& Tags);

struct TZRL_SurfaceFont_MarkupResult {
    bool TagHandled = false;      // a start or end tag of the store matched
    bool LineBreakFollows = false; // a line feed or carriage return follows the last construct
    bool EndTag = false;          // one of the matches was an end tag
};

// At Text[Pos] == "<" (and only when the store holds tags): reads every
// construct that follows directly, applies matching start and end tags to
// Current and Stack, and moves Pos past the constructs. A construct is
// skipped up to the ">" that balances its "<" (or the end of the text),
// whether it matched or not. Elsewhere nothing happens.
TZRL_SurfaceFont_MarkupResult ZRL_SurfaceFont_Markup(const QString& Text, int& Pos,
                                                     const TZRL_SurfaceFont_XMLFormatData& Tags,
                                                     TZRL_SurfaceFont_TextStyle& Current,
                                                     TZRL_SurfaceFont_TextStyle_Stack& Stack);

} // namespace marlith
