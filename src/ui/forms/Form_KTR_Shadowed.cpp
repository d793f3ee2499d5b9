#include "ui/forms/Form_KTR_Shadowed.h"

#include "ui/forms/Form_KTRBaseClass.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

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
    // black at the edge of the margin.
    const QRectF r = FBackImage.rect();
    const qreal radius = std::max(r.width(), r.height()) / 2.0;
    QRadialGradient gradient(r.center(), radius);
    const qreal core = std::clamp(
        std::max(qreal(FShadowedForm->width()) / r.width(), qreal(FShadowedForm->height()) / r.height()), 0.0,
        1.0);
    gradient.setColorAt(0.0, QColor(0, 0, 0, 255));
    gradient.setColorAt(std::max(0.0, core - 0.02), QColor(0, 0, 0, 255));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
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
