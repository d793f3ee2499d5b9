#include "render/devices/ZRL_Renderer_Types.h"

#include "core/Datei_SectionItem.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <cmath>
#include <limits>

namespace marlith {

namespace {

// Frees an image of a device texture directly (one reference of it).
void TypesReleaseDirectly(const gl::TSurfaceRef& Surface) {
    if (Surface.IsNil())
        return;
    if (const TZRL_RendererRef renderer = RendererInstance())
        if (const auto device = renderer->RenderDevice())
            device->ReleaseTexture(Surface.Texture);
}

// The text before the first Delimiter, removed from Source together with
// the delimiter. A delimiter in first place gives the whole text; without a
// delimiter the whole text is the result and Source stays unless
// ClearIfMissing.
QString TypesCutToDelimiter(QString& Source, QChar Delimiter, bool ClearIfMissing) {
    const qsizetype at = Source.indexOf(Delimiter);
    if (at < 0) {
        const QString all = Source;
        if (ClearIfMissing)
            Source.clear();
        return all;
    }
    const QString result = at == 0 ? Source : Source.left(at);
    Source.remove(0, at + 1);
    return result;
}

int TypesIntOrZero(const QString& Text) {
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// ---------------------------------------------------------------------------

void TZRL_Renderer_Surface::Init() {
    Surface9 = {};
    Surface11 = {};
}

bool TZRL_Renderer_Surface::IsNil() const {
    return Surface9.IsNil() && Surface11.IsNil();
}

void TZRL_Renderer_Surface::SetToNil(bool Directly) {
    const gl::TSurfaceRef s9 = Surface9, s11 = Surface11;
    Surface9 = {};
    Surface11 = {};
    const TZRL_RendererRef renderer = RendererInstance();
    if (!Directly && renderer)
        renderer->ReleaseSurface(s9, false, false);
    else if (Directly)
        TypesReleaseDirectly(s9);
    TypesReleaseDirectly(s11);
}

void TZRL_Renderer_DepthStencilSurface::Init() {
    Surface9 = {};
    Surface11 = {};
}

bool TZRL_Renderer_DepthStencilSurface::IsNil() const {
    return Surface9.IsNil() && Surface11.IsNil();
}

void TZRL_Renderer_DepthStencilSurface::SetToNil(bool Discard, bool Directly) {
    const gl::TSurfaceRef s9 = Surface9, s11 = Surface11;
    Surface9 = {};
    Surface11 = {};
    const TZRL_RendererRef renderer = RendererInstance();
    if (!Directly && renderer)
        renderer->ReleaseSurface(s9, false, Discard);
    else if (Directly)
        TypesReleaseDirectly(s9);
    TypesReleaseDirectly(s11);
}

void TZRL_Renderer_Texture::SetToNil(bool Directly) {
    const gl::TTextureHandle t9 = Texture9, t11 = Texture11;
    Texture9 = {};
    Texture11 = {};
    const TZRL_RendererRef renderer = RendererInstance();
    if (!Directly && renderer)
        renderer->ReleaseTexture(t9, 1000);
    else if (Directly)
        TypesReleaseDirectly(gl::TSurfaceRef{t9});
    TypesReleaseDirectly(gl::TSurfaceRef{t11});
}

gl::TRect TZRL_Renderer_Viewport::GetRect() const {
    return gl::TRect{static_cast<int32_t>(Viewport9.X), static_cast<int32_t>(Viewport9.Y),
                     static_cast<int32_t>(Viewport9.X + Viewport9.Width),
                     static_cast<int32_t>(Viewport9.Y + Viewport9.Height)};
}

HRESULT TZRL_Renderer_Viewport::GetViewport11() {
    const TZRL_RendererRef renderer = RendererInstance();
    const auto device = renderer ? renderer->RenderDevice() : nullptr;
    if (!device)
        return E_FAIL;
    nViewports = 1;
    const gl::TViewport v = device->GetViewport();
    Viewport11 = D3D11_VIEWPORT{static_cast<float>(v.X),
                                static_cast<float>(v.Y),
                                static_cast<float>(v.Width),
                                static_cast<float>(v.Height),
                                v.MinZ,
                                v.MaxZ};
    Viewport9 = D3DVIEWPORT9{static_cast<uint32_t>(Viewport11.TopLeftX),
                             static_cast<uint32_t>(Viewport11.TopLeftY),
                             static_cast<uint32_t>(Viewport11.Width),
                             static_cast<uint32_t>(Viewport11.Height),
                             Viewport11.MinDepth,
                             Viewport11.MaxDepth};
    return S_OK;
}

void Renderer_Viewport_SetX(TZRL_Renderer_Viewport& Viewport, uint32_t Value) {
    Viewport.Viewport9.X = Value;
    Viewport.Viewport11.TopLeftX = static_cast<float>(Value);
}

void Renderer_Viewport_SetY(TZRL_Renderer_Viewport& Viewport, uint32_t Value) {
    Viewport.Viewport9.Y = Value;
    Viewport.Viewport11.TopLeftY = static_cast<float>(Value);
}

void Renderer_Viewport_SetWidth(TZRL_Renderer_Viewport& Viewport, uint32_t Value) {
    Viewport.Viewport9.Width = Value;
    Viewport.Viewport11.Width = static_cast<float>(Value);
}

void Renderer_Viewport_SetHeight(TZRL_Renderer_Viewport& Viewport, uint32_t Value) {
    Viewport.Viewport9.Height = Value;
    Viewport.Viewport11.Height = static_cast<float>(Value);
}

void Renderer_Viewport_SetMinZ(TZRL_Renderer_Viewport& Viewport, float Value) {
    Viewport.Viewport9.MinZ = Value;
    Viewport.Viewport11.MinDepth = Value;
}

void Renderer_Viewport_SetMaxZ(TZRL_Renderer_Viewport& Viewport, float Value) {
    Viewport.Viewport9.MaxZ = Value;
    Viewport.Viewport11.MaxDepth = Value;
}

void TZRL_ViewportVertexLineStripRect::Reset() {
    const TZRL_RendererRef renderer = RendererInstance();
    const auto device = renderer ? renderer->RenderDevice() : nullptr;
    if (device) {
        if (!Buffer11.IsNil())
            device->ReleaseBuffer(Buffer11);
        if (!InputLayout11.IsNil())
            device->ReleaseVertexLayout(InputLayout11);
    }
    Buffer11 = {};
    InputLayout11 = {};
}

QString TZRL_AudioChannelMixerFactors::AsString() const {
    QString text = QStringLiteral("10;10;");
    for (const auto& row : Factor)
        for (const float f : row)
            text += TSectionItemDatei::FloatToText(static_cast<double>(f)) + QLatin1Char(';');
    return text;
}

bool TZRL_AudioChannelMixerFactors::FromString(const QString& aString) {
    QString rest = aString;
    const int rows = std::min(TypesIntOrZero(TypesCutToDelimiter(rest, QLatin1Char(';'), true)), 10);
    const int columns = std::min(TypesIntOrZero(TypesCutToDelimiter(rest, QLatin1Char(';'), true)), 10);
    if (rows <= 0 || columns <= 0 || rest.isEmpty())
        return false;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            // A last item without ";" is taken again for every further cell;
            // once the text is used up, cells get 0. So do "nan", "inf" and
            // a number no float holds: the mixer multiplies samples by it.
            bool ok = false;
            const double v = TypesCutToDelimiter(rest, QLatin1Char(';'), false).trimmed().toDouble(&ok);
            Factor[r][c] = ok && std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v) : 0.0f;
        }
    return true;
}

} // namespace marlith
