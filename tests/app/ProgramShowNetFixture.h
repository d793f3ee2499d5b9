#pragma once

// What the show-network tests of the program started in their own process
// share: the program's show server on loopback, its first identified
// client, and the program's executable started as a display client of it.

#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/shownet/ScriptedShowServer.h"
#include "support/ProgramHarness.h"
#include "support/ProgramProcess.h"
#include "support/TestEnv.h"

#include <QHostAddress>
#include <gtest/gtest.h>

namespace marlith::test {

// The program's server on 127.0.0.2, so that a peer from 127.0.0.1 is not
// taken for the server's own computer; nullptr when it does not listen.
inline TKTRLANServerEngine* StartLoopbackShowServer(TProgramHarness& Harness) {
    TKTRLANServerEngine* server = Harness.Program().ShowNetServer();
    if (!server || !TProgramHarness::RunUntil([&] { return server->Initialized(); }, 30000))
        return nullptr;
    const QHostAddress address(QStringLiteral("127.0.0.2"));
    const uint16_t port = FreeTcpPorts(address, 3);
    server->SetBindAddress(address.toString());
    if (port == 0 || !server->SetPortText(QString::number(port)))
        return nullptr;
    server->SetEnabled(true);
    return TProgramHarness::RunUntil([&] { return server->CommandServer()->Listen(); }, 10000) ? server : nullptr;
}

// The server's first client once it is identified; nullptr when none came
// within TimeOutMS.
inline TKTRLANServerClientsListItem* IdentifiedShowNetClient(TKTRLANServerEngine* Server, int TimeOutMS) {
    TKTRLANServerClientsListItem* item = nullptr;
    TProgramHarness::RunUntil(
        [&] {
            item = Server->DefinedClients()->ClientsCount() > 0 ? Server->DefinedClients()->GetKTRLANServerClientsListItem(0)
                                                                 : nullptr;
            return item && item->Identified();
        },
        TimeOutMS);
    return item && item->Identified() ? item : nullptr;
}

// Points the show-network client of the program in the test's process at
// Server and waits until its command socket is connected; nullptr (with a
// failure noted) when that did not happen.
inline TKTRLANClientEngine* ConnectShowNetClientSocket(TProgramHarness& Harness, TScriptedShowServer& Server) {
    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    EXPECT_NE(client, nullptr);
    if (!client || !TProgramHarness::RunUntil([&] { return client->Initialized(); }, 30000))
        return nullptr;
    client->SetHostText(QStringLiteral("127.0.0.1"));
    client->SetPortText(QString::number(Server.Command.serverPort()));
    client->ApplyPort();
    client->SetEnabled(true);
    if (!TProgramHarness::RunUntil([&] { return client->SocketConnected() && Server.Peer; }, 30000)) {
        ADD_FAILURE() << "the program did not connect to the show server";
        return nullptr;
    }
    return client;
}

// Makes the program in the test's process a display client of Server and
// waits until the server identified it; nullptr (with a failure noted) when
// that did not happen.
inline TKTRLANClientEngine* ConnectToScriptedShowServer(TProgramHarness& Harness, TScriptedShowServer& Server) {
    TKTRLANClientEngine* client = ConnectShowNetClientSocket(Harness, Server);
    if (!client)
        return nullptr;
    Server.Identify();
    if (!TProgramHarness::RunUntil([&] { return client->Identified(); }, 30000)) {
        ADD_FAILURE() << "the show server did not identify the program";
        return nullptr;
    }
    return client;
}

// Starts the program's executable as the display client "Display 1" of
// Server.
inline bool StartDisplayClient(TProgramProcess& Client, const TKTRLANServerEngine& Server, QString& Error) {
    const QString section = QString::fromLatin1(KTRLANClientSettingsSection);
    return Client.WriteSettings({{section, QStringLiteral("Enabled"), QStringLiteral("1")},
                                 {section, QStringLiteral("Host"), Server.BindAddress()},
                                 {section, QStringLiteral("Port"), QString::number(Server.CommandPort())},
                                 {section, QStringLiteral("ClientName"), QStringLiteral("Display 1")}},
                                Error) &&
           Client.Start({}, Error);
}

} // namespace marlith::test
