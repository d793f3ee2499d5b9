// The command menu: its groups, item texts and hints, and choosing from it.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/forms/ZRL_RemoteCommands_Selector.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

QAction* FindItem(QMenu& Menu, const QString& Group, const QString& Text) {
    for (QAction* top : Menu.actions())
        if (top->menu() && top->text() == Group)
            for (QAction* a : top->menu()->actions())
                if (a->text() == Text)
                    return a;
    return nullptr;
}

} // namespace

TEST(RemoteCommandsSelector, OneSubmenuPerGroupWithNumberedItems) {
    TZRL_RemoteCommands_Manager m;
    QMenu menu;
    TZRL_RemoteCommand_CustomCommand* chosen = nullptr;
    FillRemoteCommandsSelectorMenu(menu, m, [&chosen](TZRL_RemoteCommand_CustomCommand* C) { chosen = C; });

    const QList<QAction*> top = menu.actions();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.first()->text(), QStringLiteral("- CANCEL / EXIT -"));
    EXPECT_EQ(top.first()->toolTip(), QStringLiteral(u"Exit and don\u00B4t add anything..."));
    EXPECT_EQ(top.first()->menu(), nullptr);

    // Groups in the order of their first command, each once.
    QStringList groups;
    int items = 0;
    for (int i = 1; i < top.size(); ++i) {
        ASSERT_NE(top[i]->menu(), nullptr) << top[i]->text().toStdString();
        groups.append(top[i]->text());
        items += top[i]->menu()->actions().size();
    }
    EXPECT_EQ(items, m.CommandsCount());
    QStringList expectedGroups;
    for (int i = 0; i < m.CommandsCount(); ++i) {
        const QString caption = m.GetCommand(i)->CommandName();
        const QString group = caption.left(caption.indexOf(QLatin1Char(':')) + 1);
        if (!expectedGroups.contains(group))
            expectedGroups.append(group);
    }
    EXPECT_EQ(groups, expectedGroups);
    EXPECT_TRUE(groups.contains(QStringLiteral("TCP/IP Client+Server:")));

    // Every item: number (1-based list place), caption, keyword; the
    // description as hint; a click chooses its command.
    for (int i = 0; i < m.CommandsCount(); ++i) {
        TZRL_RemoteCommand_CustomCommand* cmd = m.GetCommand(i);
        const QString caption = cmd->CommandName();
        const QString text = QString::number(i + 1) + QStringLiteral(". ") + caption + QStringLiteral(" (") +
                             cmd->CommandBaseString() + QLatin1Char(')');
        QAction* item = FindItem(menu, caption.left(caption.indexOf(QLatin1Char(':')) + 1), text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        EXPECT_EQ(item->toolTip(), cmd->CommandDescr());
        item->trigger();
        EXPECT_EQ(chosen, cmd);
    }
    const TZRL_RemoteCommand_CustomCommand* stop = m.CommandByBaseString(QStringLiteral(".STOP"));
    EXPECT_NE(FindItem(menu, QStringLiteral("Playback:"),
                       QString::number(stop->CommandNr() + 1) + QStringLiteral(". Playback: Stop (.STOP)")),
              nullptr);
}

TEST(RemoteCommandsSelector, TheManagerReturnsTheClickedCommandOrNothing) {
    GlobalSettings_GetIniFile()->EraseSection(QLatin1String(RemoteCommandsSettingsSection));
    TZRL_RemoteCommands_Manager m;
    EXPECT_EQ(m.ShowCommandSelector(), nullptr); // no menu installed
    Initialize_ZRL_RemoteCommands_Selector();

    auto clickWhenOpen = [](const QString& Group, const QString& Suffix) {
        QTimer::singleShot(0, [Group, Suffix] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            if (!Group.isEmpty()) {
                for (QAction* top : popup->actions())
                    if (top->menu() && top->text() == Group)
                        for (QAction* a : top->menu()->actions())
                            if (a->text().endsWith(Suffix))
                                a->trigger();
            }
            popup->close();
        });
    };
    clickWhenOpen(QStringLiteral("Screen:"),
                  QStringLiteral(". Screen: Black-screen mode ON (.BLACKSCREEN_ON)"));
    TZRL_RemoteCommand_CustomCommand* chosen = m.ShowCommandSelector();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->CommandBaseString(), QStringLiteral(".BLACKSCREEN_ON"));

    clickWhenOpen(QString(), QString());
    EXPECT_EQ(m.ShowCommandSelector(), nullptr);
    Finalize_ZRL_RemoteCommands_Selector();
}
