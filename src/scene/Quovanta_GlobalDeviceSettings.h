#pragma once

// The project's display settings as the scene manager uses them: the
// reserved-resources entries as the renderer's list and back, the settings
// written and read with the global device's section, pushed into the
// renderer, and the values in force that a new settings object starts from.

#include "model/project/ProjektSettings_GlobalDevice.h"

#include <QString>

namespace marlith {

class TSectionItemDatei;
class TQuovantaManager;
class TZRL_D3D_Renderer;
class TZRLReservedTextureOrSurfaceList;

// The entries in list order (the list's forced video values included).
void ReservedListFromSettings(const TQuovanta_GlobalDeviceDisplaySettings& Settings, TZRLReservedTextureOrSurfaceList& List);
void ReservedListToSettings(TZRLReservedTextureOrSurfaceList& List, TQuovanta_GlobalDeviceDisplaySettings& Settings);

// The values' keys in Section, then the reserved list's own sections.
void SaveGlobalDeviceSettings(const TQuovanta_GlobalDeviceDisplaySettings& Settings, TSectionItemDatei& ProjektDatei,
                              const QString& Section);
void LoadGlobalDeviceSettings(TQuovanta_GlobalDeviceDisplaySettings& Settings, TSectionItemDatei& ProjektDatei,
                              const QString& Section);

// Pushes view expansion, aspect ratios, shaders, the backbuffer texture and
// the video values into the renderer. Curvilinear projection, the screen
// rectangle, the display-rate sync, the new-image and render-target defaults
// and the show-network option stay in the settings; their users read them.
void ActivateGlobalDeviceSettings(const TQuovanta_GlobalDeviceDisplaySettings& Settings, TZRL_D3D_Renderer& Renderer);

// The renderer's values in force and the scene manager's defaults for new
// images and render targets (each part skipped when nil).
void GlobalDeviceSettingsInForce(TQuovanta_GlobalDeviceDisplaySettings& Settings, const TZRL_D3D_Renderer* Renderer,
                                 const TQuovantaManager* Manager);

// New settings objects start from the values in force of the running
// renderer and the media manager's scene manager.
void InstallGlobalDeviceSettingsDefaults();
void RemoveGlobalDeviceSettingsDefaults();

} // namespace marlith
