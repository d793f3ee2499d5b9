// The show model's files: a project file opened, saved, opened and saved
// again (both saves must hold the same sections), and the binary command
// blocks of undo step files read into a project.

#include "FuzzSupport.h"

#include "core/Datei_Stream.h"
#include "model/ProjektFakes.h"

#include <QFile>
#include <algorithm>
#include <memory>

namespace marlith::fuzz {

namespace {

using marlith::test::TFakeMehrSpurControl;
using marlith::test::TFileSection;

// The project fixture of the model tests, set up once for the process.
class TFuzzProjektHost : public marlith::test::TProjektTest {
public:
    void TestBody() override {}
    using TProjektTest::NewProjekt;
    static TFuzzProjektHost& Get() {
        static TFuzzProjektHost* host = [] {
            auto* h = new TFuzzProjektHost();
            h->SetUp();
            return h;
        }();
        return *host;
    }
};

QList<TFileSection> FuzzWithoutSaveTime(QList<TFileSection> Sections) {
    for (TFileSection& s : Sections)
        s.second.erase(std::remove_if(s.second.begin(), s.second.end(),
                                      [](const QString& Line) {
                                          return Line.startsWith(QStringLiteral("ProjectLastSaveDateTime="));
                                      }),
                       s.second.end());
    return Sections;
}

const QString FuzzProjectEnding = QStringLiteral(".KTR_Project_Quovanta_Veldt");

// Opens Name into a new project bound to a new timeline and saves it as
// Target; the saved sections, or nothing when it did not open or save.
bool FuzzOpenAndSave(const QString& Name, const QString& Target, QList<TFileSection>& Saved) {
    TFuzzProjektHost& host = TFuzzProjektHost::Get();
    TFakeMehrSpurControl timeline;
    timeline.FSettings->FMehrSpurControl = &timeline;
    QFile::remove(Target);
    bool ok = false;
    {
        auto projekt = host.NewProjekt(Name, timeline);
        if (projekt->OpenProjekt(&timeline) && !projekt->ContainsUnknownCommands() &&
            projekt->RenameProjekt(Target) && projekt->SaveProjekt(&timeline)) {
            Saved = FuzzWithoutSaveTime(marlith::test::ReadFileSections(Target));
            ok = true;
        }
    }
    timeline.FProjekt = nullptr;
    return ok;
}

} // namespace

int FuzzProjectOpen(const uint8_t* Data, size_t Size) {
    const QString folder = FuzzFolder();
    const QString name = FuzzInputFile(QStringLiteral("input") + FuzzProjectEnding, Data, Size);
    QList<TFileSection> first, second;
    if (!FuzzOpenAndSave(name, folder + QStringLiteral("/first") + FuzzProjectEnding, first))
        return 0;
    if (!FuzzOpenAndSave(folder + QStringLiteral("/first") + FuzzProjectEnding,
                         folder + QStringLiteral("/second") + FuzzProjectEnding, second))
        FuzzCheckFailed("project_open", "a saved project does not open again");
    // The same sections with the same values. Their order may differ: the
    // order of commands follows their effective durations, which the first
    // opening may compute anew from their neighbours.
    for (QList<TFileSection>* saved : {&first, &second}) {
        for (TFileSection& section : *saved)
            if (section.first.startsWith(QStringLiteral("Command_")))
                section.first = QStringLiteral("Command_");
        std::sort(saved->begin(), saved->end());
    }
    if (first != second)
        FuzzCheckFailed("project_open", "saving a reopened project changes what the file holds");
    return 0;
}

int FuzzUndoBlock(const uint8_t* Data, size_t Size) {
    TFuzzProjektHost& host = TFuzzProjektHost::Get();
    const QString name = FuzzInputFile(QStringLiteral("block.bin"), Data, Size);
    TFakeMehrSpurControl timeline;
    timeline.FSettings->FMehrSpurControl = &timeline;
    {
        auto projekt = host.NewProjekt(FuzzFolder() + QStringLiteral("/undo") + FuzzProjectEnding, timeline);
        TCommandListmanager* m = projekt->CommandListManager();
        for (int i = 0; i < 3; ++i) {
            auto* c = NewCommand<marlith::test::TFakeControlCommand>(m);
            c->SetAddress(i % 2);
            c->SetStartZeit(10000000LL * (i + 1));
            c->SetDauer(1000000);
        }
        m->UpdateLists(false, true);
        for (int round = 0; round < 2; ++round) {
            TZRLFileStream s(name, fmOpenRead);
            s.Open();
            if (!s.IsOpen())
                break;
            projekt->LoadProjectFromBinaryFile(s, true, QStringLiteral("fuzz"));
            m->UpdateLists(false, true);
        }
    }
    timeline.FProjekt = nullptr;
    return 0;
}

} // namespace marlith::fuzz
