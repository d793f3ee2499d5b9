#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/ZRLIniFile.h"
#include "core/forms/Form_Info.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace marlith;

TEST(FormInfos, LogOptionsComeFromAndGoToTheSettings) {
    QDir().mkpath(Path_Configuration());
    QFile::remove(GlobalSettings_FileName());
    const QString log = QStringLiteral("Log");

    struct Case {
        bool StoredLiveUpdate;
        int StoredMaxEntries; // 0: not stored
        bool LiveUpdate;
        int MaxEntries;
    } cases[] = {
        {true, 0, true, 100},     // first start: the controls' defaults
        {false, 300, false, 300}, // stored values
        {true, 5000, true, 1000}, // out of range: the control's limit
    };
    for (const Case& c : cases) {
        {
            TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
            ini->EraseSection(log);
        }
        if (!c.StoredLiveUpdate)
            GlobalSettings_WriteBool(log, QStringLiteral("LiveUpdate"), false);
        if (c.StoredMaxEntries)
            GlobalSettings_WriteInteger(log, QStringLiteral("NumMaxEntrys"), c.StoredMaxEntries);

        auto* form = new TFormInfos();
        EXPECT_EQ(form->findChild<QCheckBox*>(QStringLiteral("CheckBox_LiveUpdate"))->isChecked(),
                  c.LiveUpdate);
        EXPECT_EQ(form->findChild<QSpinBox*>(QStringLiteral("SpinEdit_MaxEntrys"))->value(), c.MaxEntries);
        EXPECT_EQ(LogCapacity(), c.MaxEntries);

        form->findChild<QCheckBox*>(QStringLiteral("CheckBox_LiveUpdate"))->setChecked(!c.LiveUpdate);
        form->findChild<QSpinBox*>(QStringLiteral("SpinEdit_MaxEntrys"))->setValue(700);
        EXPECT_EQ(LogCapacity(), 700);
        delete form;
        EXPECT_EQ(GlobalSettings_ReadBool(log, QStringLiteral("LiveUpdate"), c.LiveUpdate), !c.LiveUpdate);
        EXPECT_EQ(GlobalSettings_ReadInteger(log, QStringLiteral("NumMaxEntrys"), 0), 700);
    }
    GlobalSettings_Close();
    EXPECT_TRUE(QFile::exists(GlobalSettings_FileName()));
}
