/*
 * Catches exceptions that escape Qt event handlers and connects the output window's menu actions
 * to whatever target is current. Every event passes through the notify override into the logging
 * wrapper, so an exception ends as a log entry and a false result instead of leaving the event
 * loop. The menu bindings keep no target: each trigger asks for it again and does nothing while
 * there is none.
 */
#include "editor/forms/mainwindow/MainApplicationEvents.h"

#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/KeyRouting.h"
#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>
#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace marlith {

namespace {
QString DemangledClassName(const std::type_info& Type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. A name it
    // rejects is returned still mangled.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(Type.name());
}

void LogApplicationException(const QString& ClassName, const QString& Message) {
    ChangeEventHandlingCount(true);
    LogEditorMessage(ApplicationExceptionText(ClassName.toLatin1().constData(), Message));
    ChangeEventHandlingCount(false);
}
} // namespace

bool RunWithExceptionsLogged(const std::function<bool()>& Fn) {
    try {
        return Fn();
    } catch (const std::exception& e) {
        // The reference catch keeps the dynamic type, so a thrown std::runtime_error is logged
        // under that name and not as std::exception.
        LogApplicationException(DemangledClassName(typeid(e)), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Reached by types outside std::exception: a thrown int logs as "int" with an empty
        // message. The type is null for foreign exceptions.
        const std::type_info* t = abi::__cxa_current_exception_type();
        LogApplicationException(t ? DemangledClassName(*t) : QStringLiteral("unknown"), QString());
    }
    return false;
}

bool TLoggingApplication::notify(QObject* Receiver, QEvent* Event) {
    return RunWithExceptionsLogged([&] { return QApplication::notify(Receiver, Event); });
}

void BindOutputMenuActions(TMainActionRegistry& Actions, std::function<TOutputMenuTarget*()> Target,
                           std::function<bool()> ProgramReady) {
    // Copied by value into each binding, since the bindings outlive this call. An empty Target
    // yields nullptr.
    auto target = [Target] { return Target ? Target() : nullptr; };
    Actions.Bind(QStringLiteral("Action_quovanta_D3DMultihead"), [target] {
        if (TOutputMenuTarget* t = target(); t && t->Enabled())
            t->SetUseD3DMultihead(!t->UseD3DMultihead());
    });
    Actions.Bind(QStringLiteral("Action_quovanta_Informations"), [target, ProgramReady] {
        // An empty ProgramReady counts as ready.
        if (ProgramReady && !ProgramReady())
            return;
        if (TOutputMenuTarget* t = target(); t && t->RendererExists())
            t->SetInfoMode(!t->InfoMode());
    });
    QAction* keep = Actions.Action(QStringLiteral("Action_Screen_KeepAspectRatio"));
    QAction* stretch = Actions.Action(QStringLiteral("Action_Screen_StretchToScreen"));
    // setChecked has no effect on an action that is not checkable, so this precedes the bindings.
    for (QAction* a : {keep, stretch})
        if (a)
            a->setCheckable(true);
    Actions.Bind(QStringLiteral("Action_Screen_KeepAspectRatio"), [target, keep] {
        if (TOutputMenuTarget* t = target()) {
            t->SetKeepAspectRatioInWindowMode(!t->KeepAspectRatioInWindowMode());
            if (keep)
                keep->setChecked(t->KeepAspectRatioInWindowMode());
        }
    });
    Actions.Bind(QStringLiteral("Action_Screen_StretchToScreen"), [target, stretch] {
        if (TOutputMenuTarget* t = target()) {
            t->SetStretchOutputToScreen(!t->StretchOutputToScreen());
            if (stretch)
                stretch->setChecked(t->StretchOutputToScreen());
        }
    });
    Actions.Bind(QStringLiteral("Action_Screen_VR_Reset_Eyes"), [target] {
        if (TOutputMenuTarget* t = target(); t && t->RendererExists() && t->VRActive())
            t->ResetEyeViewMatrixes();
    });
}

} // namespace marlith
