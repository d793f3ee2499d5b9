#pragma once

// The program started in the test's process with the load-object editor
// reached as the operator reaches it: "Edit..." of a command's menu on the
// timeline, and the window compared with its reference pictures.

#include "ProgramCommandMenus.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
#include "support/MediaClips.h"
#include "support/PictureCompare.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

namespace marlith::test {

class TProgramLoadObjectEditorFixture : public TProgramTest {
protected:
    static constexpr int64_t ClipShowSecond = 10000000; // 100-ns units
    // A show in the folder Name of one load command (GUID, address 5, from
    // 2 s for 10 s) on an object track, opened from the menu with editing
    // unlocked; the command's medium is a generated clip (Clip: video and
    // sound) played on its image texture. nullptr, with the reason in
    // Error, when any of that failed.
    TQuovantaObjectLoadObjectCommand* OpenClipShow(const QString& Name, int32_t GUID, QString& Clip, QString& Error) {
        const QString folder = ShowFolder(Name);
        Clip = folder + QStringLiteral("/clip.mkv");
        if (!MakeMediaClip(Clip, TClipRecipe{}, &Error))
            return nullptr;
        const QString project = folder + QStringLiteral("/Clip Show.KTR_Project_Quovanta_Veldt");
        const QStringList command{
            QStringLiteral("Type=13"),
            QStringLiteral("CommandGUID=%1").arg(GUID),
            QStringLiteral("Address=5"),
            QStringLiteral("StartTime=%1").arg(2 * ClipShowSecond),
            QStringLiteral("Duration=%1").arg(10 * ClipShowSecond),
        };
        if (!TProgramHarness::WriteProjectFile(project, 60 * ClipShowSecond,
                                               {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {command})) {
            Error = QStringLiteral("the project was not written");
            return nullptr;
        }
        if (!Harness.OpenProjectFromMenu(project, Error))
            return nullptr;
        Entry("Action_EditMode_UnLock")->trigger();
        if (!TProgramHarness::RunUntil([&] { return Timeline()->SpurBearbeitungsModus() == SBM_Normal; }, 10000)) {
            Error = QStringLiteral("editing stayed locked");
            return nullptr;
        }
        auto* c = ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), GUID);
        if (!c) {
            Error = QStringLiteral("the project's command was not read");
            return nullptr;
        }
        c->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
        c->StreamingMediaDataObject()->SetSourceName(Clip);
        c->SetStreamAudio(true);
        c->SetVideoPlayback(0, true);
        c->Reload(false, true);
        return c;
    }
    // Selects C as a click leaves it and runs "Edit..." of its menu; the
    // editor window that opens.
    TForm_QuovantaObjectLoadObjectCommandEditor* EditFromMenu(TCustomCommand* C) {
        if (!EditFromCommandMenu(Main, Timeline(), C, QStringLiteral("PopupMenu_Quovanta_LoadImageCommand")))
            return nullptr;
        TForm_QuovantaObjectLoadObjectCommandEditor* editor = nullptr;
        TProgramHarness::RunUntil(
            [&] { return (editor = OpenWindow<TForm_QuovantaObjectLoadObjectCommandEditor>()) != nullptr; }, 10000);
        return editor;
    }
    // The editor as the operator sees it, compared with its reference
    // picture once what it paints has settled (bounded); edits that show
    // the test's own temporary folder are blanked first, since that folder
    // is new for every run.
    static void Grab(QWidget* W, const char* Name) {
        const auto picture = [W] {
            QImage actual = W->grab().toImage();
            {
                QPainter painter(&actual);
                for (const QLineEdit* e : W->findChildren<QLineEdit*>())
                    if (e->isVisible() && e->text().contains(TestHome()))
                        // Only the part of an edit that shows (a scrolled
                        // page hides some).
                        painter.fillRect(e->visibleRegion().boundingRect().translated(e->mapTo(W, QPoint(0, 0))),
                                         Qt::gray);
            }
            return actual;
        };
        W->update();
        QString report;
        EXPECT_TRUE(TProgramHarness::PictureBecomes(picture, QStringLiteral(MARLITH_FIXTURES_DIR "/scene/") + QLatin1String(Name),
                                                    QString::fromLatin1(Name), &report))
            << report.toStdString();
    }
};

} // namespace marlith::test
