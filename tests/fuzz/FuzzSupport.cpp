/*
 * Names the fuzz targets, gives the process a private home and supplies helpers that turn raw
 * bytes into files and text. PrepareFuzzProcess fills the shared home path, so it has to run
 * before FuzzFolder or FuzzInputFile, which build their paths on it. The replay test and the
 * fuzzer both call it first and then find their entries through the one table here.
 */
#include "FuzzEntries.h"
#include "FuzzSupport.h"

#include "core/Global_Log.h"
#include "core/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace marlith::fuzz {

namespace {

void FuzzQuietLog(const QString&, bool, const QString&, bool) {}

// Answers at once, so a target that asks a question does not wait for an operator.
int FuzzNoAnswerBox(const QString&, const QString&, uint32_t, int) {
    return IDNO;
}

QString& FuzzHome() {
    static QString home;
    return home;
}

void FuzzSetEnv(const char* Name, const QString& Value) {
    ::setenv(Name, Value.toLocal8Bit().constData(), 1);
}

} // namespace

const std::vector<TFuzzTarget>& FuzzTargets() {
    // A name is also the folder of the target's kept inputs and seeds, so renaming one here means
    // renaming those folders.
    static const std::vector<TFuzzTarget> targets = {
        {"binary_stream", &FuzzBinaryStream},
        {"section_file", &FuzzSectionFile},
        {"settings_file", &FuzzSettingsFile},
        {"remote_command_text", &FuzzRemoteCommandText},
        {"network_text", &FuzzNetworkText},
        {"network_utf16_reader", &FuzzNetworkUtf16Reader},
        {"wave_file", &FuzzWaveFile},
        {"peak_file", &FuzzPeakFile},
        {"preset_file", &FuzzPresetFile},
        {"preset_texts", &FuzzPresetTexts},
        {"project_open", &FuzzProjectOpen},
        {"undo_block", &FuzzUndoBlock},
        {"web_request", &FuzzWebRequest},
        {"shownet_download", &FuzzShowNetDownload},
        {"xml_text", &FuzzXMLText},
    };
    return targets;
}

const TFuzzTarget* FindFuzzTarget(const char* Name) {
    for (const TFuzzTarget& t : FuzzTargets())
        if (std::strcmp(t.Name, Name) == 0)
            return &t;
    return nullptr;
}

void PrepareFuzzProcess() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // A test process already has its private home and its application;
    // a fuzzer makes its own, removed when it exits.
    if (QCoreApplication::instance()) {
        FuzzHome() = QDir::homePath();
    } else {
        // Static, because the destructor of QTemporaryDir removes the folder: a plain local would
        // take the home away on return.
        static std::unique_ptr<QTemporaryDir> home =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/marlith-fuzz-XXXXXX"));
        const QString h = home->path();
        for (const char* sub : {"/config", "/data", "/state", "/runtime", "/cache", "/files"})
            QDir().mkpath(h + QLatin1String(sub));
        // Set before the application object below exists, so that it already starts with the
        // private paths.
        FuzzSetEnv("HOME", h);
        FuzzSetEnv("XDG_CONFIG_HOME", h + QStringLiteral("/config"));
        FuzzSetEnv("XDG_DATA_HOME", h + QStringLiteral("/data"));
        FuzzSetEnv("XDG_STATE_HOME", h + QStringLiteral("/state"));
        FuzzSetEnv("XDG_RUNTIME_DIR", h + QStringLiteral("/runtime"));
        FuzzSetEnv("XDG_CACHE_HOME", h + QStringLiteral("/cache"));
        FuzzHome() = h;
        // QCoreApplication keeps references to argc and argv, so they have to live as long as it
        // does.
        static int argc = 1;
        static char name[] = "marlith-fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    SetLogHook(&FuzzQuietLog);
    SetMessageBoxHook(&FuzzNoAnswerBox);
}

[[noreturn]] void FuzzCheckFailed(const char* Target, const char* What) {
    // The abort makes libFuzzer report a crash and keep the input.
    std::fprintf(stderr, "fuzz target %s: %s\n", Target, What);
    std::abort();
}

QString FuzzFolder() {
    const QString dir = FuzzHome() + QStringLiteral("/files");
    QDir().mkpath(dir);
    return dir;
}

QString FuzzInputFile(const QString& Name, const uint8_t* Data, size_t Size) {
    const QString path = FuzzFolder() + QLatin1Char('/') + Name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(Data), qint64(Size));
    return path;
}

QString FuzzUtf16(const uint8_t* Data, size_t Size) {
    // Five bytes give two UTF-16 units, with four bytes copied. Below two bytes the copy is
    // skipped, as Data may then be null.
    QString text(qsizetype(Size / 2), Qt::Uninitialized);
    if (Size >= 2)
        std::memcpy(text.data(), Data, Size / 2 * 2);
    return text;
}

} // namespace marlith::fuzz
