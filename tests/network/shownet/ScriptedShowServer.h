#pragma once

// A show server for the client tests, scripted over real loopback sockets:
// it serves the files it holds on its stream port when asked for them or
// their information, can refuse files or break information requests off,
// can stall a transfer once, and records every request it got. A server
// kept identifying repeats its identification every second, as a running
// server does: a client that hears none for 30 s connects anew.

#include "network/links/Network_TextHelpers.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>

namespace marlith::test {

// A server of a command and a stream port that serves its files.
struct TScriptedShowServer {
    // Silent: file requests are recorded and not answered.
    enum TMode { Serve, RefuseFile, BreakInfos, Silent };
    explicit TScriptedShowServer(const QString& Address = QStringLiteral("127.0.0.1")) {
        for (int tries = 0; tries < 20; ++tries) {
            if (Command.listen(QHostAddress(Address), 0) &&
                Stream.listen(QHostAddress(Address), Command.serverPort() + 1))
                break;
            Command.close();
        }
        QObject::connect(&Command, &QTcpServer::newConnection, [this] {
            Peer = Command.nextPendingConnection();
            Decoder.Reset();
            QObject::connect(Peer, &QTcpSocket::readyRead, [this, p = Peer] {
                if (p == Peer)
                    Read(Peer->readAll());
            });
        });
        QObject::connect(&Stream, &QTcpServer::newConnection, [this] {
            StreamPeer = Stream.nextPendingConnection();
            QObject::connect(StreamPeer, &QTcpSocket::readyRead, [this, p = StreamPeer] {
                p->readAll();
                // A trickle: one more byte for each confirmation (paced: at
                // the next TrickleStep).
                if (p == StreamPeer && TrickleLeft > 0) {
                    if (TricklePaced)
                        TrickleConfirmed = true;
                    else
                        TrickleStep(true);
                }
            });
        });
    }
    // Identifies the server to its client as a peer of this protocol.
    void Identify() {
        SendText(QStringLiteral("^Authentification:%1").arg(KTRNETProtocolVersion) + KTRNETEndTag());
    }
    // Identifies the server now and every second after, to whichever client
    // is connected then.
    void KeepIdentifying() {
        Identify();
        QObject::connect(&Heartbeat, &QTimer::timeout, [this] { Identify(); });
        Heartbeat.start(1000);
    }
    void SendText(const QString& Text) {
        if (Peer) {
            Peer->write(nethelp::TextToUTF16LE(Text));
            Peer->flush();
        }
    }
    // Bytes straight onto the command connection.
    void SendRaw(const QByteArray& Bytes) {
        if (Peer) {
            Peer->write(Bytes);
            Peer->flush();
        }
    }
    // The trickle's next byte, once the client confirmed the last (or
    // Confirmed); whether one was sent.
    bool TrickleStep(bool Confirmed = false) {
        if (TrickleLeft <= 0 || !(Confirmed || TrickleConfirmed))
            return false;
        TrickleConfirmed = false;
        --TrickleLeft;
        SendBytes(Files[Current].mid(TrickleSent++, 1));
        return true;
    }
    void SendBytes(const QByteArray& Bytes) {
        if (StreamPeer) {
            StreamPeer->write(Bytes);
            StreamPeer->flush();
        }
    }
    void Read(const QByteArray& Bytes) {
        Input += Decoder.Decode(Bytes);
        QString p;
        for (;;) {
            TKTR_LANConnectionManager::DeleteForeigenCharsFromInputStr(Input);
            if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFile="), Input, p, true)) {
                Requests << QStringLiteral("File ") + p;
                Current = TKTR_LANConnectionManager::AdjustFileNameFromKTRNETPath(p);
                if (Mode == Silent)
                    continue;
                if (Mode == RefuseFile || !Files.count(Current)) {
                    SendText(QStringLiteral("^SendFileBREAK°"));
                    continue;
                }
                SendText(QStringLiteral("^SendFile=%1;").arg(AnnouncedSize >= 0 ? AnnouncedSize : Files[Current].size()) +
                         Current + KTRNETEndTag());
            } else if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFileFrom="), Input,
                                                                       p, true)) {
                Requests << QStringLiteral("From ") + p;
                const qint64 pos = TKTR_LANConnectionManager::ExtractToNextSpacer(p).toLongLong();
                SendText(QStringLiteral("^SendFileFrom=%1;").arg(pos) + Current + KTRNETEndTag());
                if (Trickle > 0) {
                    TrickleLeft = Trickle - 1;
                    TrickleConfirmed = false;
                    TrickleSent = int(pos) + 1;
                    SendBytes(Files[Current].mid(pos, 1));
                } else {
                    SendBytes(Files[Current].mid(pos));
                }
            } else if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFileInfos="), Input,
                                                                       p, true)) {
                Requests << QStringLiteral("Infos ") + p;
                if (Mode == BreakInfos) {
                    SendText(QStringLiteral("^DeliverFileInfosBREAK:no°||°"));
                    continue;
                }
                const QString name = TKTR_LANConnectionManager::AdjustFileNameFromKTRNETPath(p);
                SendText(QStringLiteral("^DeliverFileInfos=%1;%2;").arg(Files[name].size()).arg(InfoTime) + name +
                         KTRNETEndTag());
            } else if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^SendFileSTART°"), Input, p,
                                                                       false)) {
                const QByteArray& b = Files[Current];
                if (Trickle > 0) {
                    TrickleLeft = Trickle - 1;
                    TrickleConfirmed = false;
                    TrickleSent = 1;
                    SendBytes(b.left(1));
                    continue;
                }
                SendBytes(StallAt > 0 ? b.left(StallAt) : b);
                StallAt = 0;
            } else if (Input.startsWith(QLatin1Char('^'))) {
                const qsizetype end = Input.indexOf(QStringLiteral("°"), 1);
                if (end < 0)
                    return;
                const qsizetype tag = Input.indexOf(KTRNETEndTag());
                const qsizetype cut = (tag >= 0 && tag <= end) ? tag + KTRNETEndTag().size() : end + 1;
                Requests << Input.left(cut);
                Input.remove(0, cut);
            } else
                return;
        }
    }

    QTcpServer Command, Stream;
    QTcpSocket* Peer = nullptr;
    QTcpSocket* StreamPeer = nullptr;
    nethelp::TUTF16LEStreamDecoder Decoder;
    QString Input;
    QStringList Requests;
    std::map<QString, QByteArray> Files;
    QString Current;
    qint64 StallAt = 0;
    // The size announced instead of the file's (-1: its own).
    qint64 AnnouncedSize = -1;
    // This many bytes of the file, one at a time, each when the client
    // confirms the last (0: the file at once).
    int Trickle = 0;
    // The trickle's bytes are sent by TrickleStep only, at most one each
    // call: at a pace that the test sets rather than its round trips.
    bool TricklePaced = false;
    bool TrickleConfirmed = false;
    int TrickleLeft = 0;
    int TrickleSent = 0;
    int64_t InfoTime = 0;
    TMode Mode = Serve;
    QTimer Heartbeat;
};

} // namespace marlith::test
