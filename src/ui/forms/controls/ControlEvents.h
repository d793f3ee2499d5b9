#pragma once

#include <functional>

class QObject;

namespace marlith {

// An event of a control: the control as sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;

} // namespace marlith
