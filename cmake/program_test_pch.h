// The program tests' precompiled header, after the tests' own: the program
// headers that nearly every test of the running program includes, through
// its harness and fixtures or directly. Parsing them took most of each
// program test source's compile time.
#pragma once

#ifdef __cplusplus
#include "app/Program.h"
#include "app/ProgramForms.h"
#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "support/ProgramHarness.h"
#endif
