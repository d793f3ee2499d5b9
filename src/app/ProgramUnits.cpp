#include "app/ProgramUnits.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "audio/forms/VolumeCommandEditor_DLG.h"
#include "audio/forms/WaveReferenceCommandEditor_DLG.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/ControlStateCommandsCommandEditor_DLG.h"
#include "control/forms/QuovantaKTRWebCommandsCommandEditor_DLG.h"
#include "control/forms/ZRL_RemoteCommands_Selector.h"
#include "devices/forms/DVex_CommandEditors.h"
#include "devices/forms/DVex_DeviceSettingsDLG.h"
#include "devices/forms/DVex_SelectAddressDLG.h"
#include "interactivity/forms/InteractivityLimitsCommandEditor_DLG.h"
#include "interactivity/forms/QuovantaSetCaptureCommandsCommandEditor_DLG.h"
#include "devices/forms/ImportML1Curves_DLG.h"
#include "core/CachedFile_Manager.h"
#include "core/FileNotFound_DLG.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/SearchPath_Manager.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"
#include "editors/forms/Form_CurveEditor.h"
#include "scene/forms/QuovantaFadeValuesEditors_DLG.h"
#include "scene/forms/QuovantaObjectFadeParametersEditor_DLG.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "scene/forms/QuovantaObjectSetParametersEditor_DLG.h"
#include "scene/forms/QuovantaShaderFadeAllParametersEditor_DLG.h"
#include "scene/forms/QuovantaSmallCommandEditors_DLG.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "core/Globale_Definitionen.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/Custom_Device.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/Undo_Manager.h"
#include "model/project/forms/Export_CopyProject_DLG.h"
#include "model/project/forms/NewMPSettings_DLG.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/ZRL_LAN_Adapter_InputEditor_Dialog.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/objects/CachedFileInfos_Manager.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "ui/GPGraphic.h"
#include "ui/forms/Progress_Dlg.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/forms/SetNewWaveSettings_DLG.h"

#include <array>

namespace marlith::app {

namespace {

struct TProgramUnit {
    void (*Initialize)();
    void (*Finalize)();
};

// Lower layers first. A new unit adds one line here.
const std::array ProgramUnitTable{
    TProgramUnit{&Initialize_Global_SyncThreadAccessManager, &Finalize_Global_SyncThreadAccessManager},
    TProgramUnit{&Initialize_Globale_Definitionen, &Finalize_Globale_Definitionen},
    TProgramUnit{&Initialize_GlobalRegistry_Manager, &Finalize_GlobalRegistry_Manager},
    TProgramUnit{&Initialize_SearchPath_Manager, &Finalize_SearchPath_Manager},
    TProgramUnit{&Initialize_CachedFile_Manager, &Finalize_CachedFile_Manager},
    TProgramUnit{&Initialize_FileNotFound_DLG, &Finalize_FileNotFound_DLG},
    TProgramUnit{&Initialize_CommandList_Manager, &Finalize_CommandList_Manager},
    TProgramUnit{&Initialize_Custom_Device, &Finalize_Custom_Device},
    TProgramUnit{&Initialize_GlobalMedia_Manager, &Finalize_GlobalMedia_Manager},
    TProgramUnit{&Initialize_streamingMEDIA, &Finalize_streamingMEDIA},
    TProgramUnit{&Initialize_Quovanta_SpurControl, &Finalize_Quovanta_SpurControl},
    TProgramUnit{&Initialize_Renderer_Types, &Finalize_Renderer_Types},
    TProgramUnit{&Initialize_ZRL_D3D_Renderer, &Finalize_ZRL_D3D_Renderer},
    TProgramUnit{&Initialize_TextureCache, &Finalize_TextureCache},
    TProgramUnit{&Initialize_ThumbnailsManager, &Finalize_ThumbnailsManager},
    TProgramUnit{&Initialize_Undo_Manager, &Finalize_Undo_Manager},
    TProgramUnit{&Initialize_KTR_LAN_ConnectionManager, &Finalize_KTR_LAN_ConnectionManager},
    TProgramUnit{&Initialize_InteractivityManagementClasses, &Finalize_InteractivityManagementClasses},
    TProgramUnit{&Initialize_WaveDatei_Manager, &Finalize_WaveDatei_Manager},
    TProgramUnit{&Initialize_GPGraphic, &Finalize_GPGraphic},
    TProgramUnit{&Initialize_ZRL_Components, &Finalize_ZRL_Components},
    TProgramUnit{&Initialize_Progress_Dlg, &Finalize_Progress_Dlg},
    TProgramUnit{&Initialize_SetNewWaveSettings_DLG, &Finalize_SetNewWaveSettings_DLG},
    TProgramUnit{&Initialize_NewMPSettings_DLG, &Finalize_NewMPSettings_DLG},
    TProgramUnit{&Initialize_Export_CopyProjectDialog, &Finalize_Export_CopyProjectDialog},
    TProgramUnit{&Initialize_FlashCommandCurveSelector_DLG, &Finalize_FlashCommandCurveSelector_DLG},
    TProgramUnit{&Initialize_CustomCommandEditor_DLG, &Finalize_CustomCommandEditor_DLG},
    TProgramUnit{&Initialize_CustomSubTrackCommandEditor_DLG, &Finalize_CustomSubTrackCommandEditor_DLG},
    TProgramUnit{&Initialize_QuovantaFadeValuesEditors_DLG, &Finalize_QuovantaFadeValuesEditors_DLG},
    TProgramUnit{&Initialize_QuovantaObjectSetParametersEditor_DLG, &Finalize_QuovantaObjectSetParametersEditor_DLG},
    TProgramUnit{&Initialize_QuovantaObjectFadeParametersEditor_DLG, &Finalize_QuovantaObjectFadeParametersEditor_DLG},
    TProgramUnit{&Initialize_QuovantaShaderFadeAllParametersEditor_DLG,
                 &Finalize_QuovantaShaderFadeAllParametersEditor_DLG},
    TProgramUnit{&Initialize_QuovantaSmallCommandEditors_DLG, &Finalize_QuovantaSmallCommandEditors_DLG},
    TProgramUnit{&Initialize_QuovantaObjectLoadObjectEditor_DLG, &Finalize_QuovantaObjectLoadObjectEditor_DLG},
    TProgramUnit{&Initialize_ControlCommandEditor_DLG, &Finalize_ControlCommandEditor_DLG},
    TProgramUnit{&Initialize_VolumeCommandEditor_DLG, &Finalize_VolumeCommandEditor_DLG},
    TProgramUnit{&Initialize_WaveReferenceCommandEditor_DLG, &Finalize_WaveReferenceCommandEditor_DLG},
    TProgramUnit{&Initialize_ControlStateCommandsCommandEditor_DLG, &Finalize_ControlStateCommandsCommandEditor_DLG},
    TProgramUnit{&Initialize_QuovantaKTRWebCommandsCommandEditor_DLG, &Finalize_QuovantaKTRWebCommandsCommandEditor_DLG},
    TProgramUnit{&Initialize_InteractivityLimitsCommandEditor_DLG, &Finalize_InteractivityLimitsCommandEditor_DLG},
    TProgramUnit{&Initialize_QuovantaSetCaptureCommandsCommandEditor_DLG,
                 &Finalize_QuovantaSetCaptureCommandsCommandEditor_DLG},
    TProgramUnit{&Initialize_DVEXCommandEditors, &Finalize_DVEXCommandEditors},
    TProgramUnit{&Initialize_SelectDVEXAddress_DLG, &Finalize_SelectDVEXAddress_DLG},
    TProgramUnit{&Initialize_ImportML1Curve_DLG, &Finalize_ImportML1Curve_DLG},
    TProgramUnit{&Initialize_DVEXDeviceSettings_DLG, &Finalize_DVEXDeviceSettings_DLG},
    TProgramUnit{&Initialize_ZRL_RemoteCommands_Manager, &Finalize_ZRL_RemoteCommands_Manager},
    TProgramUnit{&Initialize_ZRL_LAN_Adapter_Manager, &Finalize_ZRL_LAN_Adapter_Manager},
    TProgramUnit{&Initialize_ZRL_LAN_Adapter_InputEditor_Dialog, &Finalize_ZRL_LAN_Adapter_InputEditor_Dialog},
    TProgramUnit{&Initialize_ZRL_RemoteCommands_Selector, &Finalize_ZRL_RemoteCommands_Selector},
};

} // namespace

void InitializeUnits() {
    for (const TProgramUnit& unit : ProgramUnitTable)
        unit.Initialize();
}

void FinalizeUnits() {
    for (auto it = ProgramUnitTable.rbegin(); it != ProgramUnitTable.rend(); ++it)
        it->Finalize();
}

} // namespace marlith::app
