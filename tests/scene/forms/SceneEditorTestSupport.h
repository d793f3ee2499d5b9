#pragma once

// The fixture of the scene command editors' tests: a project of the model
// tests' fake show with the scene command classes registered, an editor of
// the class under test, commands added to the project and the editor opened
// on one of them with others selected too (auto update off, so that each
// pass is the test's own).

#include "ModelFakes.h"
#include "ProjektFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "scene/Quovanta_CommandClassLists.h"

#include <QCheckBox>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace marlith::test {

template <class TEditor, class TForm> class TSceneEditorTest : public TProjektTest {
protected:
    static constexpr int64_t Second = 10000000;

    void SetUp() override {
        TProjektTest::SetUp();
        // The model fakes bind the load command's class ID to a fake of
        // theirs; the scene's own classes are bound first here, so that the
        // project's undo steps (Cancel included) read their records back as
        // scene commands. The other fakes keep their IDs.
        RegisterCommandClasses();
        RegisterQuovantaCommandClasses();
        RegisterCommandClass(TFakeControlCommand::Class());
        RegisterCommandClass(TFakeVolumeCommand::Class());
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Scene.mp"), Timeline);
        M = Projekt->CommandListManager();
        Editor = std::make_unique<TEditor>();
    }
    void TearDown() override {
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    template <class TCommand> TCommand* Add(int32_t Address, int64_t Start = Second) {
        auto* c = static_cast<TCommand*>(TCommand::Class()->Create(M));
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Second);
        M->UpdateLists(false, true);
        return c;
    }
    TForm* Open(TCustomCommand* Edited, std::initializer_list<TCustomCommand*> Selected) {
        M->UnSelectAll();
        M->MultiSelect = true;
        for (TCustomCommand* c : Selected)
            c->SetSelected(true);
        M->MultiSelect = false;
        Editor->Execute(Edited);
        auto* f = static_cast<TForm*>(Editor->EditorForm);
        if (f) {
            f->CheckBox_AutoUpdate->setChecked(false);
            f->Alles_Anzeigen();
        }
        return f;
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    std::unique_ptr<TEditor> Editor;
};

} // namespace marlith::test
