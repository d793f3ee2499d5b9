#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "platform/os/KeyStore.h"
#include "platform/os/XdgFileLinks.h"
#include "CoreLogCapture.h"
#include "CoreTestFiles.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

QString StoreFolder() {
    return test::TestHome() + QStringLiteral("/store");
}



QStringList QueueNames(const QString& StoreFile) {
    os::TKeyStoreData data;
    data.FromText(test::ReadTestFile(StoreFile));
    return data.ValueNames(QLatin1String(FilesToOpenKey));
}


TFileTypeDescr Row(const char* Ending, const char* Descr, bool Linked,
                   TFileTypeAttributes Attributes = {ftaIsLinkable}) {
    TFileTypeDescr r;
    r.Ending = QString::fromLatin1(Ending);
    r.Descr = QString::fromLatin1(Descr);
    r.Attributes = Attributes;
    r.LinkedToApplication = Linked;
    return r;
}

constexpr int ChildEntries = 40;

} // namespace

TEST(KeyStore, TextFormRoundTripsAndReadsHandWrittenFiles) {
    os::TKeyStoreData data;
    const QString odd = QStringLiteral("line 1\r\nline 2 [x] = 100% \\ C:\\Shows");
    data.WriteValue(QStringLiteral("\\Software\\A"), QStringLiteral("[name=1"), odd);
    data.WriteValue(QStringLiteral("Software\\A"), QStringLiteral("b"), QString());
    data.WriteValue(QStringLiteral("Software\\A\\Sub"), QStringLiteral("c"), QStringLiteral("3"));
    const QByteArray text = data.ToText();
    EXPECT_EQ(text.count('\n'), 3 + 3 + 0 + 1) << text.constData(); // no value spans a line
    os::TKeyStoreData back;
    EXPECT_TRUE(back.FromText(text));
    QString v;
    ASSERT_TRUE(back.ReadValue(QStringLiteral("software\\a"), QStringLiteral("[NAME=1"), v));
    EXPECT_EQ(v, odd);
    EXPECT_EQ(back.ValueNames(QStringLiteral("Software\\A")), (QStringList{"[name=1", "b"}));
    EXPECT_TRUE(back.DeleteKeyTree(QStringLiteral("Software\\A")));
    EXPECT_FALSE(back.KeyExists(QStringLiteral("Software\\A\\Sub")));

    // A store written by hand keeps its backslashes.
    os::TKeyStoreData hand;
    EXPECT_FALSE(
        hand.FromText("[SOFTWARE\\KTR Team Holvar\\Marlith2]\nKTR Images=D:\\Shows\\..\\Media\nbroken\n"));
    ASSERT_TRUE(hand.ReadValue(QStringLiteral("\\SOFTWARE\\KTR Team Holvar\\Marlith2"),
                               QStringLiteral("KTR Images"), v));
    EXPECT_EQ(v, QStringLiteral("D:\\Shows\\..\\Media"));
}

TEST(FilesToOpenQueue, CountersOrderAndChecks) {
    TGlobalRegistryManager reg(StoreFolder(), test::TestHome() + QStringLiteral("/data"));
    QString text;
    EXPECT_FALSE(reg.GetNextCommandToExecute(text));
    EXPECT_FALSE(QFile::exists(reg.StoreFileName())); // looking does not create the queue
    EXPECT_FALSE(reg.AddCommandToExecute(QString()));

    const QString pid = QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(reg.AddCommandToExecute(QStringLiteral("b.mp")));
    ASSERT_TRUE(reg.AddCommandToExecute(QStringLiteral("a.mp")));
    EXPECT_EQ(QueueNames(reg.StoreFileName()), (QStringList{pid + "_0", pid + "_1"}));

    EXPECT_TRUE(reg.GetNextCommandToExecute(text, true));
    EXPECT_EQ(text, QStringLiteral("b.mp"));
    EXPECT_TRUE(reg.GetNextCommandToExecute(text, true)); // a check leaves it queued
    EXPECT_EQ(text, QStringLiteral("b.mp"));
    EXPECT_TRUE(reg.GetNextCommandToExecute(text));
    EXPECT_EQ(text, QStringLiteral("b.mp"));

    // The freed counter is used again, but the new entry still comes last.
    ASSERT_TRUE(reg.AddCommandToExecute(QStringLiteral("multi\nline.mp")));
    EXPECT_EQ(QueueNames(reg.StoreFileName()), (QStringList{pid + "_1", pid + "_0"}));
    QStringList rest;
    EXPECT_TRUE(reg.GetAllCommandsToExecute(rest));
    EXPECT_EQ(rest, (QStringList{"a.mp", "multi\nline.mp"}));
    EXPECT_FALSE(reg.GetNextCommandToExecute(text));
    EXPECT_FALSE(reg.GetAllCommandsToExecute(rest));
}

TEST(FilesToOpenQueue, RemoteCommandsOnlyFromThisProcess) {
    TGlobalRegistryManager reg(StoreFolder(), test::TestHome() + QStringLiteral("/data"));
    ASSERT_TRUE(reg.AddCommandToExecute(QStringLiteral(".STOP")));
    // Entries another process wrote: one with a forged origin, one without.
    os::TKeyStore store(reg.StoreFileName(),
                        StoreFolder() + QLatin1Char('/') + QLatin1String(RegistryLockFileName));
    ASSERT_TRUE(store.Update([](os::TKeyStoreData& d) {
        d.WriteValue(QLatin1String(FilesToOpenKey), QStringLiteral("1_0"), QStringLiteral(".SHUTDOWN"));
        d.WriteValue(QLatin1String(FilesToOpenOriginKey), QStringLiteral("1_0"), QStringLiteral("1:forged"));
        d.WriteValue(QLatin1String(FilesToOpenKey), QStringLiteral("2_0"),
                     QStringLiteral("/shows/.hidden.mp"));
        d.WriteValue(QLatin1String(FilesToOpenKey), QStringLiteral("2_1"), QStringLiteral(".START"));
        return true;
    }));

    test::TLogCapture log;
    QString text;
    TQueuedCommandKind kind{};
    ASSERT_TRUE(TakeNextQueuedCommand(reg, text, kind));
    EXPECT_EQ(text, QStringLiteral(".STOP"));
    EXPECT_EQ(kind, TQueuedCommandKind::RemoteCommand);
    ASSERT_TRUE(TakeNextQueuedCommand(reg, text, kind));
    EXPECT_EQ(kind, TQueuedCommandKind::Refused);
    ASSERT_TRUE(TakeNextQueuedCommand(reg, text, kind));
    EXPECT_EQ(text, QStringLiteral("/shows/.hidden.mp"));
    EXPECT_EQ(kind, TQueuedCommandKind::OpenFile);
    ASSERT_TRUE(TakeNextQueuedCommand(reg, text, kind));
    EXPECT_EQ(kind, TQueuedCommandKind::Refused);
    EXPECT_FALSE(TakeNextQueuedCommand(reg, text, kind));
    EXPECT_EQ(log.Lines(),
              (QStringList{QStringLiteral("Global|Refused remote command queued by another process: .SHUTDOWN"),
                           QStringLiteral("Global|Refused remote command queued by another process: .START")}));
}

// Runs in the child process of TwoProcessesTakeEachEntryOnceInOrder.
TEST(FilesToOpenQueueChild, DISABLED_Produce) {
    const QString folder = qEnvironmentVariable("MARLITH_QUEUE_STORE");
    ASSERT_FALSE(folder.isEmpty());
    TGlobalRegistryManager reg(folder, test::TestHome() + QStringLiteral("/data"));
    for (int i = 0; i < ChildEntries; ++i) {
        ASSERT_TRUE(
            reg.AddCommandToExecute(QStringLiteral("/shows/clip_%1.mp4").arg(i, 2, 10, QLatin1Char('0'))));
        if (i == ChildEntries / 2) {
            ASSERT_TRUE(reg.AddCommandToExecute(QStringLiteral(".SHUTDOWN")));
        }
    }
}

TEST(FilesToOpenQueue, TwoProcessesTakeEachEntryOnceInOrder) {
    TGlobalRegistryManager reg(StoreFolder(), test::TestHome() + QStringLiteral("/data"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MARLITH_QUEUE_STORE"), StoreFolder());
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=FilesToOpenQueueChild.DISABLED_Produce"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));

    // Taken while the other process is still queueing.
    QStringList taken;
    QList<TQueuedCommandKind> kinds;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            QString text;
            TQueuedCommandKind kind{};
            while (TakeNextQueuedCommand(reg, text, kind)) {
                taken.append(text);
                kinds.append(kind);
            }
            return taken.size() >= ChildEntries + 1;
        },
        30000));
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
    QString extra;
    EXPECT_FALSE(reg.GetNextCommandToExecute(extra));

    QStringList expected;
    for (int i = 0; i < ChildEntries; ++i) {
        expected.append(QStringLiteral("/shows/clip_%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        if (i == ChildEntries / 2)
            expected.append(QStringLiteral(".SHUTDOWN"));
    }
    EXPECT_EQ(taken, expected);
    ASSERT_EQ(kinds.size(), expected.size());
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i], expected[i].startsWith(QLatin1Char('.')) ? TQueuedCommandKind::Refused
                                                                     : TQueuedCommandKind::OpenFile)
            << expected[i].toStdString();
}

TEST(RegistryValues, MakerKeyAndMachineStore) {
    TGlobalRegistryManager reg(StoreFolder(), test::TestHome() + QStringLiteral("/data"));
    QString v = QStringLiteral("unchanged");
    EXPECT_FALSE(reg.ReadValueFromMarlith2Key(QStringLiteral("Cache"), QStringLiteral("Location"), v));
    EXPECT_FALSE(QFile::exists(reg.StoreFileName()));
    ASSERT_TRUE(reg.WriteValueToMarlith2Key(QStringLiteral("Cache"), QStringLiteral("Location"),
                                            QStringLiteral("/var/cache/show")));
    EXPECT_TRUE(reg.ReadValueFromMarlith2Key(QStringLiteral("Cache"), QStringLiteral("Location"), v));
    EXPECT_EQ(v, QStringLiteral("/var/cache/show"));
    EXPECT_TRUE(reg.ReadValueFromMarlith2Key(QStringLiteral("Cache"), QStringLiteral("Missing"), v));
    EXPECT_TRUE(v.isEmpty());
    EXPECT_TRUE(reg.ReadKey(QStringLiteral("\\Software\\KTR Team Holvar\\Cache"), QStringLiteral("Location"),
                            v, TRegistryRootKey::HKEY_CURRENT_USER));
    EXPECT_FALSE(reg.ReadKey(QStringLiteral("\\SOFTWARE\\KTR Team Holvar\\Marlith2"),
                             QStringLiteral("KTR Images"), v, TRegistryRootKey::HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(reg.ReadKey(QStringLiteral(".mp4"), QString(), v, TRegistryRootKey::HKEY_CLASSES_ROOT));
    // The store is readable by its user only.
    EXPECT_EQ(QFile::permissions(reg.StoreFileName()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST(FileTypeLinks, LinkAndUnlinkLeaveOtherProgramsAlone) {
    const QString data = test::TestHome() + QStringLiteral("/xdg-data");
    // Another program's entries, in the same folders.
    const QString otherDesktop = data + QStringLiteral("/applications/other-player.desktop");
    const QString otherPackage = data + QStringLiteral("/mime/packages/other-player.xml");
    const QString mimeApps = data + QStringLiteral("/applications/mimeapps.list");
    test::WriteTestFile(otherDesktop, "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                            "MimeType=audio/x-wav;application/x-ktr-team-holvar-ktr-macro;\n");
    test::WriteTestFile(otherPackage, "<?xml version=\"1.0\"?>\n<mime-info "
                            "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "<mime-type type=\"application/x-other\"><glob pattern=\"*.oth\"/></mime-type>\n"
                            "</mime-info>\n");
    test::WriteTestFile(mimeApps, "[Default Applications]\naudio/x-wav=other-player.desktop\n");
    const QByteArray otherDesktopBefore = test::ReadTestFile(otherDesktop);
    const QByteArray otherPackageBefore = test::ReadTestFile(otherPackage);
    const QByteArray mimeAppsBefore = test::ReadTestFile(mimeApps);

    TGlobalRegistryManager reg(StoreFolder(), data);
    os::TXdgFileLinks& links = reg.FileLinks();
    const TFileTypeDescr macro = Row(".KTR_Macro", "KTR Macro", true, {ftaIsLinkable, ftaIsMacro});
    const TFileTypeDescr curve = Row(".crv", "KTR Fadecurve (CRV)", true, {ftaIsLinkable, ftaIsCurve});
    const TFileTypeDescr wave = Row(".wav", "Sound file (.WAV)", true, {ftaIsLinkable, ftaIsSound});
    const TFileTypeDescr header = Row("", "Video-files", true, {ftaIsContainer, ftaIsLinkable});
    const TFileTypeDescr container = Row(".mp4", "Video", true, {ftaIsContainer, ftaIsLinkable});

    EXPECT_FALSE(reg.IsLinkedToApplication(macro));
    EXPECT_TRUE(reg.LinkToApplication(macro));
    EXPECT_TRUE(reg.LinkToApplication(curve));
    EXPECT_TRUE(reg.LinkToApplication(wave));
    EXPECT_FALSE(reg.LinkToApplication(header));
    EXPECT_FALSE(reg.LinkToApplication(container));
    EXPECT_FALSE(reg.IsLinkedToApplication(container));

    ASSERT_TRUE(reg.IsLinkedToApplication(macro));
    EXPECT_EQ(reg.IsLinkedToApplication_ReadStringValue, links.OwnMimeTypeName(QStringLiteral(".KTR_Macro")));
    EXPECT_EQ(reg.IsLinkedToApplication_ReadStringValue_OutReaded, links.OpenCommand());
    EXPECT_TRUE(links.OpenCommand().endsWith(QStringLiteral("\" %f")));
    // ".wav" keeps the type the MIME database gives it; we are only a handler.
    ASSERT_TRUE(reg.IsLinkedToApplication(wave));
    EXPECT_EQ(reg.IsLinkedToApplication_ReadStringValue, links.MimeTypeForEnding(QStringLiteral(".wav")));
    EXPECT_NE(reg.IsLinkedToApplication_ReadStringValue, links.OwnMimeTypeName(QStringLiteral(".wav")));
    const QByteArray package = test::ReadTestFile(links.MimePackageFileName());
    EXPECT_TRUE(package.contains("pattern=\"*.KTR_Macro\""));
    EXPECT_TRUE(package.contains("<comment>KTR Macro</comment>"));
    EXPECT_FALSE(package.contains("*.wav"));

    // Unlinking one type leaves the others; an unlinked row is no longer linked.
    TFileTypeDescr macroOff = macro;
    macroOff.LinkedToApplication = false;
    EXPECT_FALSE(reg.LinkToApplication(macroOff));
    EXPECT_FALSE(reg.IsLinkedToApplication(macro));
    EXPECT_TRUE(reg.IsLinkedToApplication(curve));
    EXPECT_TRUE(reg.IsLinkedToApplication(wave));

    // A type of our own counts as linked only while our package defines it.
    const QByteArray ourPackage = test::ReadTestFile(links.MimePackageFileName());
    QFile::remove(links.MimePackageFileName());
    EXPECT_FALSE(reg.IsLinkedToApplication(curve));
    test::WriteTestFile(links.MimePackageFileName(), ourPackage);
    EXPECT_TRUE(reg.IsLinkedToApplication(curve));

    // Removing every link removes our files, and only ours.
    for (TFileTypeDescr row : {curve, wave}) {
        row.LinkedToApplication = false;
        reg.LinkToApplication(row);
    }
    EXPECT_TRUE(links.LinkedEndings().isEmpty());
    EXPECT_FALSE(QFile::exists(links.DesktopFileName()));
    EXPECT_FALSE(QFile::exists(links.MimePackageFileName()));
    EXPECT_EQ(test::ReadTestFile(otherDesktop), otherDesktopBefore);
    EXPECT_EQ(test::ReadTestFile(otherPackage), otherPackageBefore);
    EXPECT_EQ(test::ReadTestFile(mimeApps), mimeAppsBefore);
}

TEST(FileTypeLinks, KnownTypesLinkedAsTheirFlagsSay) {
    const QString data = test::TestHome() + QStringLiteral("/xdg-data");
    TGlobalRegistryManager reg(StoreFolder(), data);
    reg.FileLinks().SetRefreshDatabases(false);
    reg.LinkToApplication_Marlith2_CompatibleFileTypes(false);
    // The project types, the macro and the curve type are linked by default.
    QStringList expected;
    for (const TFileTypeDescr& row : KnownFileTypes())
        if (TGlobalRegistryManager::IsLinkableFileType(row) && row.LinkedToApplication)
            expected.append(row.Ending);
    EXPECT_EQ(reg.FileLinks().LinkedEndings(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral(".KTR_Project_Gorran")));
    EXPECT_TRUE(expected.contains(QStringLiteral(".crv")));
    EXPECT_FALSE(expected.contains(QStringLiteral(".mp4")));

    // Clearing a flag and walking with OnlyUnlinkOthers removes just that link.
    for (int i = 0; i < KnownFileTypes().size(); ++i)
        if (KnownFileTypes()[i].Ending == QLatin1String(".crv"))
            SetKnownFileTypeLinked(i, false);
    reg.LinkToApplication_Marlith2_CompatibleFileTypes(true);
    expected.removeAll(QStringLiteral(".crv"));
    EXPECT_EQ(reg.FileLinks().LinkedEndings(), expected);
}
