#pragma once

// The operator's settings of media elements. An element keeps nothing once
// it is freed, so what the operator sets in an element's settings dialog is
// stored per element factory in the global settings file (section
// "ElementSettings_" + factory name, one key per property, values in the
// property's text form) and applied to every element of that factory the
// program creates or finds in its pipelines: a setting for this computer,
// not for one clip.
//
// Properties that can be set only when the element is made, and those that
// name a place ("location", "uri", "device"), are never offered nor applied:
// where an element reads from belongs to the clip, not to the computer.

#include "media/ZRL_streamingMEDIA_Types.h"
#include "platform/gst/GstElementProperties.h"

#include <QMap>
#include <QString>
#include <functional>
#include <map>
#include <mutex>

namespace marlith {

// Name -> value text of one factory's stored settings.
using TZRL_ElementPropertyValues = QMap<QString, QString>;

class TZRL_ElementSettings {
public:
    // Whether the settings dialog offers the property and stored values of
    // it are applied.
    static bool IsOfferedProperty(const gst::TElementPropertyInfo& Property);
    // Whether the element has at least one offered property.
    static bool HasOfferedProperties(const gst::TElementPtr& Element);
    static QString SectionName(const QString& FactoryName);

    // Reads every factory's stored settings from the global settings.
    void Load();
    TZRL_ElementPropertyValues FactorySettings(const QString& FactoryName) const;
    // Replaces a factory's stored settings (an empty set removes them) and
    // writes them into the global settings.
    void StoreFactorySettings(const QString& FactoryName, const TZRL_ElementPropertyValues& Values);
    // Sets the stored values of the element's factory on the element;
    // answers how many were set.
    int ApplyTo(const gst::TElementPtr& Element) const;

private:
    mutable std::mutex FLock;
    std::map<QString, TZRL_ElementPropertyValues> FSettings;
};

// The program's one store; the media layer's start-up loads it and installs
// it as the set-up of every element.
TZRL_ElementSettings& GlobalElementSettings();
void InstallElementSettings();
void UninstallElementSettings();

// Reloads the video players that use a video decoder of the used filter's
// class, so that changed decoder settings take effect. The video engine
// installs it; without it the request is logged as not available.
using TForceReloadHook = std::function<void(PZRL_DSFilterID UsedVideoFilter)>;
void SetForceReloadHook(TForceReloadHook Hook);
void ForceReloadPlayersUsing(PZRL_DSFilterID UsedVideoFilter);

} // namespace marlith
