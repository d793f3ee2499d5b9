// The main of every test executable: a private home for the process, the Qt
// application object the label needs, then GoogleTest.

#include "core/HeldProgramLocks.h"
#include "core/MainThread.h"
#include "platform/os/SystemClock.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#ifdef MARLITH_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#ifdef MARLITH_TEST_ADDRESS_SANITIZER
#include <link.h>
#include <sanitizer/lsan_interface.h>
// The allocator's queries (GCC ships no header for them; its runtime has them).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace {

// No test may set the computer's clock: a test that reaches the system's
// setter fails (tests that need one install a recording setter).
class TTestForbiddenClockSetter final : public marlith::TSystemClockSetter {
public:
    bool EnableSetTimePrivilege(QString& Reason) override {
        ADD_FAILURE() << "a test asked for the right to set the system clock";
        Reason = QStringLiteral("refused in tests");
        return false;
    }
    bool SetSystemTime(const QDateTime&, QString& Reason) override {
        ADD_FAILURE() << "a test tried to set the system clock";
        Reason = QStringLiteral("refused in tests");
        return false;
    }
};

#ifdef MARLITH_TEST_ADDRESS_SANITIZER
// GLib keeps the names of its quarks in one array that it replaces by a
// larger copy when full, leaving the old one behind on purpose (its readers
// take no lock). The first array, 2048 pointers, is made by GLib's library
// constructor, so once a process has made more quarks than that (GStreamer's
// plugins do) the leak checker reports it with a stack that ends in g_malloc
// inside GLib: a suppression could name it only by g_malloc or by GLib
// itself, which would hide every leak the program makes through GLib or
// GStreamer. While GLib still points at that array (at start-up), it is
// marked instead, and nothing else is.
void IgnoreGLibsFirstQuarkArray() {
    dl_iterate_phdr(
        [](dl_phdr_info* Info, size_t, void*) -> int {
            if (!Info->dlpi_name || !std::strstr(Info->dlpi_name, "/libglib-2.0.so"))
                return 0;
            constexpr size_t QuarkArrayBytes = 2048 * sizeof(char*);
            for (int i = 0; i < Info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = Info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W))
                    continue;
                // GLib's writable data: every aligned word that points at the
                // start of a heap block of exactly that size.
                uintptr_t at = (Info->dlpi_addr + segment.p_vaddr + sizeof(void*) - 1) & ~(sizeof(void*) - 1);
                const uintptr_t end = Info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
                for (; at + sizeof(void*) <= end; at += sizeof(void*)) {
                    const void* block = *reinterpret_cast<const void* const*>(at);
                    if (block && __sanitizer_get_ownership(block) &&
                        __sanitizer_get_allocated_size(block) == QuarkArrayBytes)
                        __lsan_ignore_object(block);
                }
            }
            return 1;
        },
        nullptr);
}
#endif

} // namespace

int main(int argc, char** argv) {
#ifdef MARLITH_TEST_ADDRESS_SANITIZER
    IgnoreGLibsFirstQuarkArray();
#endif
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marlith-test-XXXXXX"));
    if (!home.isValid())
        return 3;
    marlith::test::UsePrivateHome(home.path());
#ifdef MARLITH_TEST_GUI
    // Tests of real windows (label x11) need an X display; without one they
    // run on the offscreen platform and skip what needs the window system.
    const char* label = std::getenv("MARLITH_TEST_LABEL");
    const char* display = std::getenv("DISPLAY");
    if (label && std::strcmp(label, "x11") == 0 && (!display || !*display)) {
        // Under CI the display is a test service that must have started.
        if (const char* ci = std::getenv("CI"); ci && std::strcmp(ci, "true") == 0) {
            std::fprintf(stderr, "a test of real windows without an X display (DISPLAY is not set) under CI\n");
            return 2;
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("MARLITH_NO_X_DISPLAY", "1", 1);
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    marlith::RegisterMainThread();
    // The program's tests fail where a modal question opens while the main
    // thread holds a program lock.
    if (const char* suite = std::getenv("MARLITH_TEST_LABEL"); suite && std::strcmp(suite, "program") == 0)
        marlith::SetProgramLockAtModalHook([](const QString& Text) { ADD_FAILURE() << Text.toStdString(); });
    static TTestForbiddenClockSetter forbiddenClockSetter;
    marlith::SetSystemClockSetter(&forbiddenClockSetter);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
