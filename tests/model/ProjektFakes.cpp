#include "ProjektFakes.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_StartupManager.h"
#include "core/HeldProgramLocks.h"
#include "model/project/Undo_Manager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace marlith::test {

// ---------------------------------------------------------------------------
// Tracks

TFakeProjektTrack::TFakeProjektTrack(TSpurControlClass AClass) : FClass(AClass) {}

QString TFakeProjektTrack::ExtraKey() const {
    if (FClass == FakeWaveTrackClass())
        return QStringLiteral("Volume");
    if (FClass == FakeObjectTrackClass())
        return QStringLiteral("ObjectName");
    return QStringLiteral("Comment");
}

void TFakeProjektTrack::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    ZielDatei.WriteInteger(Section, QStringLiteral("Address"), FAddress);
    ZielDatei.WriteInteger(Section, QStringLiteral("Height"), FHeight);
    ZielDatei.WriteString(Section, ExtraKey(), FExtra);
}

void TFakeProjektTrack::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    FAddress = static_cast<int32_t>(ZielDatei.ReadInteger(Section, QStringLiteral("Address"), 0));
    FHeight = static_cast<int32_t>(ZielDatei.ReadInteger(Section, QStringLiteral("Height"), FHeight));
    FExtra = ZielDatei.ReadString(Section, ExtraKey(), QString());
}

// ---------------------------------------------------------------------------
// Timeline

TFakeMehrSpurControl::TFakeMehrSpurControl() : FSettings(std::make_unique<TProjektSettingsClass>()) {
    FSettings->FMehrSpurControl = this;
}

TSpurControlClass TFakeMehrSpurControl::ClassNamed(const QString& Name) {
    for (TSpurControlClass c : {FakeControlTrackClass(), FakeWaveTrackClass(), FakeObjectTrackClass()})
        if (c->ClassName() == Name)
            return c;
    return nullptr;
}

TSpurControlView* TFakeMehrSpurControl::GetTrack(int32_t Index) const {
    if (Index < 0 || Index >= GetTrackCount())
        return nullptr;
    return FTracks[static_cast<size_t>(Index)].get();
}

TSpurControlView* TFakeMehrSpurControl::TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                                               bool CreateIfNotExist) {
    for (auto& t : FTracks)
        if (t->FClass == SpurClass && t->FAddress == Address)
            return t.get();
    if (!CreateIfNotExist || !SpurClass || Address < SpurClass->MinAddress() ||
        Address > SpurClass->MaxAddress())
        return nullptr;
    TSpurControlView* track = AddTrack(-1, SpurClass, false, true);
    if (track)
        track->SetAddress(Address);
    return track;
}

TSpurControlView* TFakeMehrSpurControl::AddTrack(int32_t /*Nr*/, TSpurControlClass SpurClass,
                                                 bool /*ScrollIn*/, bool EnableTrack) {
    if (!SpurClass)
        return nullptr;
    // Behind the last track of the class, one address above the highest of
    // the class; none beyond the class's range.
    auto position = FTracks.end();
    int32_t address = -1;
    for (auto it = FTracks.begin(); it != FTracks.end(); ++it)
        if ((*it)->FClass == SpurClass) {
            position = it + 1;
            address = std::max(address, (*it)->FAddress);
        }
    ++address;
    if (address > SpurClass->MaxAddress())
        return nullptr;
    auto track = std::make_unique<TFakeProjektTrack>(SpurClass);
    track->FAddress = address;
    track->FEnabled = EnableTrack;
    TFakeProjektTrack* result = FTracks.insert(position, std::move(track))->get();
    if (FProjekt)
        FProjekt->SetFileDirty(true);
    return result;
}

TSpurControlView* TFakeMehrSpurControl::CreateAndAddTrack(int32_t Nr, const QString& SpurControlClassName,
                                                          const QString& Section,
                                                          TSectionItemDatei& ZielDatei, bool ScrollIn,
                                                          bool EnableTrack) {
    TSpurControlClass cls = ClassNamed(SpurControlClassName);
    if (!cls)
        return nullptr;
    const int64_t address = ZielDatei.ReadInteger(Section, QStringLiteral("Address"), 0);
    if (address < cls->MinAddress() || address > cls->MaxAddress())
        return nullptr;
    return AddTrack(Nr, cls, ScrollIn, EnableTrack);
}

void TFakeMehrSpurControl::SetSpurBearbeitungsModus(TSBMModus Value) {
    if (Value == SBM_Locked && FProjekt) {
        FPasswordsSeenWhenLocking.append(FProjekt->EnableEditPassword());
        if (FProjekt->EnableEditPassword() == QLatin1String(EditLockSentinel))
            FProjekt->SetEnableEditPasswordHash(QString());
    }
    FMode = Value;
    for (auto& t : FTracks)
        t->SpurBearbeitungsModusChanged();
}

void TFakeMehrSpurControl::AdjustScrollBar() {
    if (FProjekt)
        SetScrollBarMax(FProjekt->ProjektLength());
}

void TFakeMehrSpurControl::CopyFromGMM() {
    ++FCopyFromGMM;
    FSettings->CopyFromGMM(false);
}

// ---------------------------------------------------------------------------
// Files

QList<TFileSection> ReadFileSections(const QString& FileName) {
    QFile f(FileName);
    QList<TFileSection> result;
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = f.readAll();
    QString text;
    // The program's files are UTF-16LE; older ones 8-bit.
    if (bytes.size() >= 2 && bytes[1] == '\0')
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    else
        text = DecodeWindows1252(bytes.constData(), bytes.size());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            result.append({line.mid(1, line.size() - 2), {}});
        else if (!result.isEmpty())
            result.last().second.append(line);
    }
    return result;
}

QString SectionValue(const QList<TFileSection>& Sections, const QString& Section, const QString& Key) {
    for (const TFileSection& s : Sections)
        if (s.first == Section)
            for (const QString& line : s.second)
                if (line.startsWith(Key + QLatin1Char('=')))
                    return line.mid(Key.size() + 1);
    return QString();
}

TFakeNewMPAnswer& FakeNewMPAnswer() {
    static TFakeNewMPAnswer answer;
    return answer;
}

namespace {
bool FakeNewMPProc(TNewMPSettings& Settings) {
    ++FakeNewMPAnswer().Asked;
    FakeNewMPAnswer().LocksHeldWhenAsked = ProgramLocksHeldByThisThread();
    if (FakeNewMPAnswer().Confirm)
        Settings = FakeNewMPAnswer().Settings;
    return FakeNewMPAnswer().Confirm;
}
} // namespace

// ---------------------------------------------------------------------------
// Fixture

void TProjektTest::SetUp() {
    SetCommandListAccessManagerForTesting(&TestAccessManager());
    SetPlaybackAccessManagerForTesting(&TestAccessManager());
    SetShowModelServices(&Services);
    RegisterFakeCommandClasses();
    FWasInactive = ApplicationInactive.load();
    ApplicationInactive.store(false);
    CreateRegisteredSpurControlClasses();
    RegisterSpurControlClass(FakeControlTrackClass());
    RegisterSpurControlClass(FakeWaveTrackClass());
    RegisterSpurControlClass(FakeObjectTrackClass());
    FakeNewMPAnswer() = TFakeNewMPAnswer();
    SetNewMPSettingsProc(&FakeNewMPProc);
    TGlobalMediaManagerOptions options;
    options.StartWorkerThread = false;
    TMediaManagerFactory none;
    options.Factory = &none;
    Media = std::make_unique<TGlobalMediaManager>(false, options);
    SetGlobalMediaManager(Media.get());
    // The timeline's settings take the defaults now that a manager exists.
    Timeline.FSettings = std::make_unique<TProjektSettingsClass>();
    Timeline.FSettings->FMehrSpurControl = &Timeline;
}

void TProjektTest::TearDown() {
    Timeline.FProjekt = nullptr;
    SetGlobalMediaManager(nullptr);
    Media.reset();
    SetNewMPSettingsProc(nullptr);
    FreeRegisteredSpurControlClasses();
    ApplicationInactive.store(FWasInactive);
    SetShowModelServices(nullptr);
    SetPlaybackAccessManagerForTesting(nullptr);
    SetCommandListAccessMaxWaitForTesting(0);
}

std::unique_ptr<TMehrSpurProjekt> TProjektTest::NewProjekt(const QString& FileName,
                                                           TFakeMehrSpurControl& Control) {
    auto p = std::make_unique<TMehrSpurProjekt>(nullptr);
    p->SetProjektDateiName(FileName);
    Control.FProjekt = p.get();
    p->ConnectToMehrSpurControl(&Control);
    return p;
}

QString TProjektTest::Folder(const QString& Name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString dir = TestHome() + QStringLiteral("/projects/") +
                        QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_') +
                        QString::fromLatin1(info->name()) + QLatin1Char('/') + Name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

QString TProjektTest::CopyFixture(const QString& FixtureName, const QString& TargetFolder) {
    const QString source = QStringLiteral(MARLITH_FIXTURES_DIR) + QStringLiteral("/model/") + FixtureName;
    const QString target = TargetFolder + QLatin1Char('/') + FixtureName;
    QFile::remove(target);
    QFile::copy(source, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace marlith::test
