/*
 * Turns a tag list into text styles and applies those styles while a text is read.
 * ZRL_SurfaceFont_ParseTagList fills the default style and the tag store; ZRL_SurfaceFont_Markup
 * then compares what follows each "<" with the store's match strings, changes the current style
 * and pushes or pops the style stack. The store is a set of parallel arrays under one index, in
 * the order of the list's lines. Parsing has to come before markup, since an empty store makes
 * markup return at once with the position unmoved.
 */
#include "render/fonts/ZRL_SurfaceFont_Format.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace marlith {

TZRL_SurfaceFont_TextStyle ZRL_SurfaceFont_BuiltInTextStyle() {
    return TZRL_SurfaceFont_TextStyle{};
}

// ---------------------------------------------------------------------------

void TZRL_SurfaceFont_XMLFormatData::SetCount(int Value) {
    // An unchanged count keeps the old entries as they are; the tag list parser therefore writes
    // name and style of each entry again itself.
    if (Value < 0 || Value == Count())
        return;
    const size_t n = static_cast<size_t>(Value);
    // The arrays must all get the same length: Valid looks at FTag's size alone, and the other
    // arrays are then indexed without a check.
    FTag.resize(n);
    FStartTag.resize(n);
    FEndTag.resize(n);
    // The fill values go to added entries; those that were there before keep theirs.
    FTagTextScale.resize(n, 0.0);
    FTagTextLineOffsetUp.resize(n, 0.0);
    FTagTextLineOffsetDown.resize(n, 0.0);
    FTagTextColor.resize(n, D3DCOLORVALUE{0, 0, 0, 0});
    FTagIsActive.resize(n, false);
}

QString TZRL_SurfaceFont_XMLFormatData::GetTag(int Index) const {
    return Valid(Index) ? FTag[size_t(Index)] : QString();
}
double TZRL_SurfaceFont_XMLFormatData::GetTagTextScale(int Index) const {
    return Valid(Index) ? FTagTextScale[size_t(Index)] : 1.0;
}
double TZRL_SurfaceFont_XMLFormatData::GetTagTextLineOffsetUp(int Index) const {
    return Valid(Index) ? FTagTextLineOffsetUp[size_t(Index)] : 0.0;
}
double TZRL_SurfaceFont_XMLFormatData::GetTagTextLineOffsetDown(int Index) const {
    return Valid(Index) ? FTagTextLineOffsetDown[size_t(Index)] : 0.0;
}
D3DCOLORVALUE TZRL_SurfaceFont_XMLFormatData::GetTagTextColor(int Index) const {
    return Valid(Index) ? FTagTextColor[size_t(Index)] : D3DCOLORVALUE{1, 1, 1, 1};
}
bool TZRL_SurfaceFont_XMLFormatData::GetTagIsActive(int Index) const {
    return Valid(Index) ? bool(FTagIsActive[size_t(Index)]) : false;
}
QString TZRL_SurfaceFont_XMLFormatData::StartTag(int Index) const {
    return Valid(Index) ? FStartTag[size_t(Index)] : QString();
}
QString TZRL_SurfaceFont_XMLFormatData::EndTag(int Index) const {
    return Valid(Index) ? FEndTag[size_t(Index)] : QString();
}
// Through the getters' fallbacks an index outside the store gives scale 1, offsets 0 and opaque
// white, the same values as the built-in style.
TZRL_SurfaceFont_TextStyle TZRL_SurfaceFont_XMLFormatData::TagStyle(int Index) const {
    TZRL_SurfaceFont_TextStyle s;
    s.TextScale = GetTagTextScale(Index);
    s.TextLineOffsetUp = GetTagTextLineOffsetUp(Index);
    s.TextLineOffsetDown = GetTagTextLineOffsetDown(Index);
    s.TextColor = GetTagTextColor(Index);
    return s;
}

void TZRL_SurfaceFont_XMLFormatData::SetTag(int Index, const QString& Name) {
    if (!Valid(Index))
        return;
    // The match strings are derived here, so a name must be set through this method. They leave
    // out the "<" because markup compares them with the text behind it, and keep the ">" so that a
    // tag "b" does not match "<big>": "b" gives "b>" and "/b>".
    FTag[size_t(Index)] = Name;
    // A nameless entry never matches in texts.
    FStartTag[size_t(Index)] = Name.isEmpty() ? QString() : Name + QLatin1Char('>');
    FEndTag[size_t(Index)] = Name.isEmpty() ? QString() : QLatin1Char('/') + Name + QLatin1Char('>');
}
void TZRL_SurfaceFont_XMLFormatData::SetTagTextScale(int Index, double Value) {
    if (Valid(Index))
        FTagTextScale[size_t(Index)] = Value;
}
void TZRL_SurfaceFont_XMLFormatData::SetTagTextLineOffsetUp(int Index, double Value) {
    if (Valid(Index))
        FTagTextLineOffsetUp[size_t(Index)] = Value;
}
void TZRL_SurfaceFont_XMLFormatData::SetTagTextLineOffsetDown(int Index, double Value) {
    if (Valid(Index))
        FTagTextLineOffsetDown[size_t(Index)] = Value;
}
void TZRL_SurfaceFont_XMLFormatData::SetTagTextColor(int Index, const D3DCOLORVALUE& Value) {
    if (Valid(Index))
        FTagTextColor[size_t(Index)] = Value;
}
void TZRL_SurfaceFont_XMLFormatData::SetTagIsActive(int Index, bool Value) {
    if (Valid(Index))
        FTagIsActive[size_t(Index)] = Value;
}

// ---------------------------------------------------------------------------

TZRL_SurfaceFont_TextStyle TZRL_SurfaceFont_TextStyle_Stack::RemoveFromStack() {
    // A surplus end tag finds the stack empty and simply yields the default style.
    if (!FStack.empty())
        FStack.pop_back();
    return GetTextStyle();
}

TZRL_SurfaceFont_TextStyle TZRL_SurfaceFont_TextStyle_Stack::GetTextStyle() const {
    if (!FStack.empty())
        return FStack.back();
    // The default is read through the pointer at each call, so a change to the pointed-to style
    // shows at once.
    return FDefault ? *FDefault : ZRL_SurfaceFont_BuiltInTextStyle();
}

// ---------------------------------------------------------------------------

namespace surface_font_format {

// One line after the name: optional "CDATA;", then seven numbers; a field
// that is missing, empty or no number keeps Fallback's value, and so does
// "nan", "inf" or a number no float holds (the renderer takes floats).
TZRL_SurfaceFont_TextStyle ParseStyleFields(const QString& Fields, const TZRL_SurfaceFont_TextStyle& Fallback) {
    QString rest = Fields;
    // The marker counts just at the very start of the fields and in this spelling; its six
    // characters are cut off.
    if (rest.startsWith(QLatin1String("CDATA;")))
        rest = rest.mid(6);
    // Empty parts are kept, so each number stays at its position: "2;;0.5" sets scale 2, leaves
    // the upward offset at the fallback and sets the downward offset to 0.5. Parts after the
    // seventh are ignored.
    const QStringList parts = rest.split(QLatin1Char(';'));
    TZRL_SurfaceFont_TextStyle s = Fallback;
    auto field = [&](int I, double Current) {
        if (I >= parts.size())
            return Current;
        bool ok = false;
        const double v = parts[I].trimmed().toDouble(&ok);
        // The comparison is false for "nan" as well as for infinity, so one test rejects both;
        // 1e39 is beyond the float range and keeps the current value too.
        return ok && std::fabs(v) <= std::numeric_limits<float>::max() ? v : Current;
    };
    s.TextScale = field(0, s.TextScale);
    s.TextLineOffsetUp = field(1, s.TextLineOffsetUp);
    s.TextLineOffsetDown = field(2, s.TextLineOffsetDown);
    s.TextColor.r = static_cast<float>(field(3, s.TextColor.r));
    s.TextColor.g = static_cast<float>(field(4, s.TextColor.g));
    s.TextColor.b = static_cast<float>(field(5, s.TextColor.b));
    s.TextColor.a = static_cast<float>(field(6, s.TextColor.a));
    return s;
}

} // namespace surface_font_format

void ZRL_SurfaceFont_ParseTagList(const QString& TagList, TZRL_SurfaceFont_TextStyle& DefaultStyle,
                                  TZRL_SurfaceFont_XMLFormatData& Tags) {
    using namespace surface_font_format;
    // "\r\n" stands first so that the pair counts as one break; matched singly it would leave an
    // empty line, and thus an extra entry, between two tags.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = TagList.isEmpty() ? QStringList() : TagList.split(lineBreak);
    // A trailing line break does not make an empty tag.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Resetting first means that a list without a "[Default]" line does not inherit the default of
    // the list read before.
    DefaultStyle = ZRL_SurfaceFont_BuiltInTextStyle();
    if (!lines.isEmpty() && lines.first().contains(QLatin1String("[Default]"))) {
        // Taking the line out makes the next line entry 0. Without an "@" it is still removed, and
        // the built-in style stays.
        const QString first = lines.takeFirst();
        const int at = first.indexOf(QLatin1Char('@'));
        if (at >= 0)
            DefaultStyle = ParseStyleFields(first.mid(at + 1), ZRL_SurfaceFont_BuiltInTextStyle());
    }
    Tags.SetCount(static_cast<int>(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int at = line.indexOf(QLatin1Char('@'));
        // Such a line still occupies its entry, so entry numbers keep following the lines. Its
        // style is written out because SetCount gives new entries scale 0 and leaves old ones
        // unchanged.
        if (at < 0 || at == line.size() - 1) {
            Tags.SetTag(i, QString());
            const TZRL_SurfaceFont_TextStyle s = ZRL_SurfaceFont_BuiltInTextStyle();
            Tags.SetTagTextScale(i, s.TextScale);
            Tags.SetTagTextLineOffsetUp(i, s.TextLineOffsetUp);
            Tags.SetTagTextLineOffsetDown(i, s.TextLineOffsetDown);
            Tags.SetTagTextColor(i, s.TextColor);
            continue;
        }
        // The default must be complete by now, as it fills the gaps. After "[Default]@2", the line
        // "red@;;;1;0;0" gets scale 2, offsets 0 and colour 1, 0, 0 with alpha 1. The name is all
        // text before the first "@", spaces included.
        const TZRL_SurfaceFont_TextStyle s = ParseStyleFields(line.mid(at + 1), DefaultStyle);
        Tags.SetTag(i, line.left(at));
        Tags.SetTagTextScale(i, s.TextScale);
        Tags.SetTagTextLineOffsetUp(i, s.TextLineOffsetUp);
        Tags.SetTagTextLineOffsetDown(i, s.TextLineOffsetDown);
        Tags.SetTagTextColor(i, s.TextColor);
    }
}

TZRL_SurfaceFont_MarkupResult ZRL_SurfaceFont_Markup(const QString& Text, int& Pos,
                                                     const TZRL_SurfaceFont_XMLFormatData& Tags,
                                                     TZRL_SurfaceFont_TextStyle& Current,
                                                     TZRL_SurfaceFont_TextStyle_Stack& Stack) {
    TZRL_SurfaceFont_MarkupResult r;
    if (Tags.Count() == 0)
        return r;
    const int n = static_cast<int>(Text.size());
    while (Pos < n && Text[Pos] == QLatin1Char('<')) {
        const QStringView after = QStringView(Text).mid(Pos + 1);
        for (int t = 0; t < Tags.Count(); ++t) {
            const QString start = Tags.StartTag(t);
            // The length test shuts out nameless entries, whose empty string would match any text.
            // With duplicate names the first entry wins.
            if (start.size() >= 2 && after.startsWith(start)) {
                Current = Tags.TagStyle(t);
                Stack.AddToStack(Current);
                r.TagHandled = true;
                break;
            }
            const QString end = Tags.EndTag(t);
            if (end.size() >= 2 && after.startsWith(end)) {
                // The top style is popped whatever name the end tag carries: in "<a><b></a>" the
                // end tag closes b and a's style is current again.
                Current = Stack.RemoveFromStack();
                r.TagHandled = true;
                r.EndTag = true;
                break;
            }
        }
        // Skip the construct up to the ">" that balances its "<".
        int depth = 0;
        // The first pass sees the "<" itself, so Pos moves by at least one and the outer loop
        // ends. In "<a<b>>x" the depth runs 1, 2, 1, 0 and Pos stops at "x"; a "<" without its ">"
        // takes the rest of the text.
        do {
            if (Text[Pos] == QLatin1Char('<'))
                ++depth;
            else if (Text[Pos] == QLatin1Char('>'))
                --depth;
            ++Pos;
        } while (Pos < n && depth > 0);
        // Set anew for each construct, so the last one decides; at the end of the text it is
        // false.
        r.LineBreakFollows = Pos < n && (Text[Pos] == QLatin1Char('\n') || Text[Pos] == QLatin1Char('\r'));
    }
    return r;
}

} // namespace marlith
