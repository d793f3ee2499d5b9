#include "ui/forms/Form_KTR_Shadowed.h"

#include "ui/forms/Form_KTRBaseClass.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace marlith {

TKTRForm_Shadow::TKTRForm_Shadow(TFormKTRBaseClass* ShadowedForm)
    : QWidget(ShadowedForm, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      FShadowedForm(ShadowedForm) {
    setObjectName(QStringLiteral("KTRForm_Shadow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
}

TKTRForm_Shadow::~TKTRForm_Shadow() = default;

bool TKTRForm_Shadow::ActiveSettingsUpToDate() const {
    if (!FShadowedForm)
        return true;
    const TKTRFormShadowSettings s = FShadowedForm->ShadowSettingsInForce();
    return s.Alpha == FActive_Shadow_Settings.Alpha && s.Width == FActive_Shadow_Settings.Width &&
           s.Rounding == FActive_Shadow_Settings.Rounding;
}

bool TKTRForm_Shadow::PrepareBackImage() {
    if (!FShadowedForm)
        return false;
    const TKTRFormShadowSettings s = FShadowedForm->ShadowSettingsInForce();
    FActive_Shadow_Settings.Alpha = s.Alpha;
    FActive_Shadow_Settings.Width = s.Width;
    if ((FShadowedForm->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) ||
        width() <= 0 || height() <= 0)
        return false;
    const int rounding = CorrectedShadowRounding(s.Rounding, width(), height());
    if (FBackImage.size() == size() && FActive_Rounding_Corrected == rounding &&
        FBuiltRounding == s.Rounding && FBuiltColorCenter == s.Color_Center &&
        FBuiltColorOuter == s.Color_Outer)
        return true;
    FBuiltRounding = s.Rounding;
    FBuiltColorCenter = s.Color_Center;
    FBuiltColorOuter = s.Color_Outer;
    FActive_Shadow_Settings.Rounding = s.Rounding;
    FActive_Shadow_Settings.Color_Center = s.Color_Center;
    FActive_Shadow_Settings.Color_Outer = s.Color_Outer;
    FActive_Rounding_Corrected = rounding;

    FBackImage = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    FBackImage.fill(Qt::transparent);
    QPainter p(&FBackImage);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(FBackImage.rect()), rounding / 2.0, rounding / 2.0);
    // Opaque black over the form's area, falling off to almost transparent
    // black towards every edge of the margin: each axis has its own opaque
    // core (the form's share of the shadow's width and height), and a pixel
    // takes the larger fall-off of the two.
    const int w = FBackImage.width();
    const int h = FBackImage.height();
    const double coreX = std::clamp(double(FShadowedForm->width()) / w, 0.0, 0.999);
    const double coreY = std::clamp(double(FShadowedForm->height()) / h, 0.0, 0.999);
    QImage fade(size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const double dy = std::abs((y + 0.5) - h / 2.0) / (h / 2.0);
        const double ty = std::clamp((dy - coreY) / (1.0 - coreY), 0.0, 1.0);
        QRgb* line = reinterpret_cast<QRgb*>(fade.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double dx = std::abs((x + 0.5) - w / 2.0) / (w / 2.0);
            const double tx = std::clamp((dx - coreX) / (1.0 - coreX), 0.0, 1.0);
            const int alpha = int(std::lround(255.0 - 254.0 * std::max(tx, ty)));
            line[x] = qRgba(0, 0, 0, alpha);
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(fade));
    p.drawPath(path);
    ++FImageBuildCount;
    return true;
}

void TKTRForm_Shadow::paintEvent(QPaintEvent*) {
    if (!FShadowedForm || !FShadowedForm->isVisible() || !PrepareBackImage())
        return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(FShadowedForm->ShadowSettingsInForce().Alpha / 255.0);
    p.drawImage(0, 0, FBackImage);
}

} // namespace marlith

#include "moc_Form_KTR_Shadowed.cpp"
