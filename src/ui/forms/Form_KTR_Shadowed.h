#pragma once

#include "ui/ShadowSettings.h"

#include <QImage>
#include <QWidget>

namespace marlith {

class TFormKTRBaseClass;

// The soft drop shadow behind a form: a separate, click-through,
// translucent window slightly larger than its form, painted once into an
// image with a rounded gradient whose opaque core covers the form.
class TKTRForm_Shadow : public QWidget {
    Q_OBJECT
public:
    explicit TKTRForm_Shadow(TFormKTRBaseClass* ShadowedForm);
    ~TKTRForm_Shadow() override;

    // The settings in force (the form's own or the global ones) equal those
    // the image and window use.
    bool ActiveSettingsUpToDate() const;
    // Builds the image when the size, rounding or colours changed; false
    // when there is nothing to draw.
    bool PrepareBackImage();

    const QImage& BackImage() const { return FBackImage; }
    int ActiveRoundingCorrected() const { return FActive_Rounding_Corrected; }
    TKTRFormShadowSettings ActiveShadowSettings() const { return FActive_Shadow_Settings; }
    // How many times the image was built (the gradient is costly).
    int ImageBuildCount() const { return FImageBuildCount; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TFormKTRBaseClass* FShadowedForm;
    QImage FBackImage;
    int FActive_Rounding_Corrected = -1;
    int FBuiltRounding = -1;
    uint32_t FBuiltColorCenter = 0;
    uint32_t FBuiltColorOuter = 0;
    TKTRFormShadowSettings FActive_Shadow_Settings;
    int FImageBuildCount = 0;
};

} // namespace marlith
