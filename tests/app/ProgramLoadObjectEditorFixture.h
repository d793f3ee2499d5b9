#pragma once

// The program started in the test's process with the load-object editor
// reached as the operator reaches it: "Edit..." of a command's menu on the
// timeline, and the window compared with its reference pictures.

#include "ProgramCommandMenus.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_DLG.h"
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
    // picture; edits that show the test's own temporary folder are blanked
    // first, since that folder is new for every run.
    static void Grab(QWidget* W, const char* Name) {
        W->update();
        TProgramHarness::RunUntil([] { return false; }, 300);
        QImage actual = W->grab().toImage();
        {
            QPainter painter(&actual);
            for (const QLineEdit* e : W->findChildren<QLineEdit*>())
                if (e->isVisible() && e->text().contains(TestHome()))
                    painter.fillRect(QRect(e->mapTo(W, QPoint(0, 0)), e->size()), Qt::gray);
        }
        const QString reference = QStringLiteral(MARLITH_FIXTURES_DIR "/scene/") + QLatin1String(Name);
        if (!qEnvironmentVariableIsEmpty("MARLITH_WRITE_REFERENCES"))
            actual.save(reference);
        QString report;
        EXPECT_TRUE(PicturesMatch(actual, QImage(reference), QString::fromLatin1(Name), &report)) << report.toStdString();
    }
};

} // namespace marlith::test
