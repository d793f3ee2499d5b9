#include "control/forms/ZRL_RemoteCommands_Selector.h"

#include "control/ZRL_RemoteCommands_Manager.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

namespace marlith {

namespace {

QAction* SelectorAddItem(QMenu& Menu, const QString& Caption, const QString& Hint) {
    QAction* action = Menu.addAction(Caption);
    action->setToolTip(Hint);
    action->setStatusTip(Hint);
    return action;
}

QMenu* SelectorGroupMenu(QMenu& Menu, const QString& Group) {
    for (QAction* action : Menu.actions())
        if (action->menu() && action->text() == Group)
            return action->menu();
    QMenu* sub = Menu.addMenu(Group);
    sub->setToolTipsVisible(true);
    return sub;
}

} // namespace

void FillRemoteCommandsSelectorMenu(QMenu& Menu, TZRL_RemoteCommands_Manager& Manager,
                                    const std::function<void(TZRL_RemoteCommand_CustomCommand*)>& OnChosen) {
    Menu.setToolTipsVisible(true);
    SelectorAddItem(Menu, QStringLiteral("- CANCEL / EXIT -"),
                    QStringLiteral(u"Exit and don\u00B4t add anything..."));
    for (int i = 0; i < Manager.CommandsCount(); ++i) {
        TZRL_RemoteCommand_CustomCommand* cmd = Manager.GetCommand(i);
        const QString& caption = cmd->CommandName();
        const qsizetype colon = caption.indexOf(QLatin1Char(':'));
        QMenu* target = colon >= 0 ? SelectorGroupMenu(Menu, caption.left(colon + 1)) : &Menu;
        QAction* action =
            SelectorAddItem(*target,
                            QString::number(i + 1) + QStringLiteral(". ") + caption + QStringLiteral(" (") +
                                cmd->CommandBaseString() + QLatin1Char(')'),
                            cmd->CommandDescr());
        QObject::connect(action, &QAction::triggered, action, [OnChosen, cmd] {
            if (OnChosen)
                OnChosen(cmd);
        });
    }
}

TZRL_RemoteCommand_CustomCommand* ShowRemoteCommandsSelector(TZRL_RemoteCommands_Manager& Manager) {
    TZRL_RemoteCommand_CustomCommand* chosen = nullptr;
    QMenu menu;
    FillRemoteCommandsSelectorMenu(menu, Manager,
                                   [&chosen](TZRL_RemoteCommand_CustomCommand* Cmd) { chosen = Cmd; });
    menu.exec(QCursor::pos());
    // Let the click's own events run before the caller goes on.
    QCoreApplication::processEvents();
    return chosen;
}

void Initialize_ZRL_RemoteCommands_Selector() {
    SetRemoteCommandsSelectorHook(&ShowRemoteCommandsSelector);
}

void Finalize_ZRL_RemoteCommands_Selector() {
    SetRemoteCommandsSelectorHook(nullptr);
}

} // namespace marlith
