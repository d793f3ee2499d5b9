#include "ui/forms/WindowFramework_Install.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "ui/ApplicationStyles.h"
#include "ui/WindowFramework.h"
#include "core/ProcessMemory.h"
#include "ui/forms/KTRDialogMessage.h"
#include "ui/forms/RefreshWindows.h"
#include "ui/forms/WindowRoutines.h"

#include <QApplication>
#include <QMetaEnum>
#include <QPalette>

namespace marlith {

namespace {

bool FrameworkInstalled = false;
QPalette FrameworkPlatformPalette;

uint32_t FrameworkBgrOf(const QColor& Color) {
    return uint32_t(Color.red()) | (uint32_t(Color.green()) << 8) | (uint32_t(Color.blue()) << 16);
}

bool FrameworkApplyHook(const TWindowStyle& Style, QString& Error) {
    return ApplyWindowStyle(Style, Error);
}

} // namespace

TSystemColorTable SysColorsFromPalette(const QPalette& P) {
    auto c = [&P](QPalette::ColorRole Role) { return FrameworkBgrOf(P.color(QPalette::Active, Role)); };
    TSystemColorTable t{};
    t[COLOR_SCROLLBAR] = c(QPalette::Button);
    t[COLOR_BACKGROUND] = c(QPalette::Window);
    t[COLOR_ACTIVECAPTION] = c(QPalette::Highlight);
    t[COLOR_INACTIVECAPTION] = c(QPalette::Mid);
    t[COLOR_MENU] = c(QPalette::Window);
    t[COLOR_WINDOW] = c(QPalette::Base);
    t[COLOR_WINDOWFRAME] = c(QPalette::Shadow);
    t[COLOR_MENUTEXT] = c(QPalette::WindowText);
    t[COLOR_WINDOWTEXT] = c(QPalette::Text);
    t[COLOR_CAPTIONTEXT] = c(QPalette::HighlightedText);
    t[COLOR_ACTIVEBORDER] = c(QPalette::Button);
    t[COLOR_INACTIVEBORDER] = c(QPalette::Button);
    t[COLOR_APPWORKSPACE] = c(QPalette::Dark);
    t[COLOR_HIGHLIGHT] = c(QPalette::Highlight);
    t[COLOR_HIGHLIGHTTEXT] = c(QPalette::HighlightedText);
    t[COLOR_BTNFACE] = c(QPalette::Button);
    t[COLOR_BTNSHADOW] = c(QPalette::Dark);
    t[COLOR_GRAYTEXT] = FrameworkBgrOf(P.color(QPalette::Disabled, QPalette::Text));
    t[COLOR_BTNTEXT] = c(QPalette::ButtonText);
    t[COLOR_INACTIVECAPTIONTEXT] = c(QPalette::WindowText);
    t[COLOR_BTNHIGHLIGHT] = c(QPalette::Light);
    t[COLOR_3DDKSHADOW] = c(QPalette::Shadow);
    t[COLOR_3DLIGHT] = c(QPalette::Midlight);
    t[COLOR_INFOTEXT] = c(QPalette::ToolTipText);
    t[COLOR_INFOBK] = c(QPalette::ToolTipBase);
    t[COLOR_HOTLIGHT] = c(QPalette::Link);
    t[COLOR_GRADIENTACTIVECAPTION] = c(QPalette::Highlight);
    t[COLOR_GRADIENTINACTIVECAPTION] = c(QPalette::Mid);
    t[COLOR_MENUHILIGHT] = c(QPalette::Highlight);
    t[COLOR_MENUBAR] = c(QPalette::Window);
    return t;
}

QPalette PaletteOfStyle(const TWindowStyle& Style) {
    QPalette palette = FrameworkInstalled ? FrameworkPlatformPalette : QGuiApplication::palette();
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (const auto& [name, rgb] : Style.Palette) {
        for (int i = 0; i < roles.keyCount(); ++i) {
            if (QLatin1String(roles.key(i)).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const auto role = QPalette::ColorRole(roles.value(i));
            const QColor color = QColor::fromRgb(QRgb(0xFF000000u | rgb));
            palette.setColor(QPalette::Active, role, color);
            palette.setColor(QPalette::Inactive, role, color);
            if (role != QPalette::Text && role != QPalette::WindowText && role != QPalette::ButtonText)
                palette.setColor(QPalette::Disabled, role, color);
            break;
        }
    }
    if (!Style.Palette.empty()) {
        const QColor mid = palette.color(QPalette::Active, QPalette::Mid);
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, mid);
    }
    return palette;
}

bool ApplyWindowStyle(const TWindowStyle& Style, QString& Error) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        Error = QStringLiteral("no widget application");
        return false;
    }
    const bool system = Style.Name.compare(QLatin1String(SystemStyleName), Qt::CaseInsensitive) == 0;
    const QPalette palette = system ? FrameworkPlatformPalette : PaletteOfStyle(Style);
    // The system colours first: the widgets that take the new palette and
    // sheet read them while they handle the change.
    SetStyleSysColors(SysColorsFromPalette(palette), system);
    QApplication::setPalette(palette);
    app->setStyleSheet(system ? QString() : Style.StyleSheet);
    return true;
}

void InstallWindowFramework() {
    if (FrameworkInstalled)
        return;
    FrameworkInstalled = true;
    FrameworkPlatformPalette = QGuiApplication::palette();
    SetPlatformSysColors(SysColorsFromPalette(FrameworkPlatformPalette));
    SetStyleSysColors(SysColorsFromPalette(FrameworkPlatformPalette), true);
    InstallSysColorHook();
    // System colours asked for anywhere follow the active window style.
    SetSystemColorResolver(&GetSysColor);
    SetStyleApplyHook(&FrameworkApplyHook);
    InstallKTRMessageBox();
    InstallMenuLoopWatcher();
    InstallModalLockWatcher();
    // Long loops of the model layer keep the windows alive through the core.
    SetRefreshWindowsIfDueProc(&RefreshWindowsIfDue);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState State) {
            ApplicationActive.store(State == Qt::ApplicationActive);
        });
    }
}

} // namespace marlith
