#pragma once

// An element's settings as plain data (the properties it declares, their
// kinds, ranges, choices and current values in text form), and the one place
// where the program's stored element settings reach every element it makes:
// a set-up hook run once per element, when the program creates it or when it
// appears in one of the program's pipelines (also inside bins that plug
// elements themselves, on whatever thread does that).

#include "platform/gst/GstPlatform.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace marlith::gst {

enum class TPropertyKind : uint8_t { Boolean, Integer, Float, Enum, Flags, String, Other };

// One choice of an enumeration or one bit of a flags property.
struct TPropertyChoice {
    QString Nick;  // the text form ("square")
    QString Descr; // the human text
    qint64 Value = 0;
};

struct TElementPropertyInfo {
    QString Name;
    QString Nick;
    QString Blurb;
    TPropertyKind Kind = TPropertyKind::Other;
    bool Readable = false;
    bool Writable = false;
    bool ConstructOnly = false;
    // Integer and float ranges.
    double Minimum = 0;
    double Maximum = 0;
    // Enumeration choices or flag bits.
    std::vector<TPropertyChoice> Choices;
    // The current value in text form: "true"/"false", numbers with ".",
    // an enumeration's nick, flags' nicks joined by "+", the string itself.
    QString Value;
    QString DefaultValue;
};

// The properties an element declares itself (those of every object and
// every element, "name" and "parent", are left out), in declaration order.
std::vector<TElementPropertyInfo> ElementProperties(const TElementPtr& Element);
// The current value of one property in the text form above; false when the
// element has no readable property of that name.
bool GetElementProperty(const TElementPtr& Element, const QString& Name, QString& Value);

// Called once for every element the program creates or finds in one of its
// pipelines. Installed at start-up by the media layer; no hook: nothing.
using TElementSetupHook = std::function<void(const TElementPtr& Element)>;
void SetElementSetupHook(TElementSetupHook Hook);

namespace gstplatform_detail {
// Runs the hook on an element that has not been set up yet.
void SetUpElement(void* Element);
// Sets up every element already in the pipeline and watches for more.
void WatchPipelineElements(void* Pipeline);
} // namespace gstplatform_detail

} // namespace marlith::gst
