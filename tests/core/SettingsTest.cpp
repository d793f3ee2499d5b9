/*
 * Exercises the INI file class TZRLIniFile by itself first, then the GlobalSettings_ functions,
 * which work on one settings file shared by the whole process. The class tests mostly copy a
 * fixture into the test's home, change it through an object, let the object end or call
 * UpdateFile, and compare the bytes on disk. The global tests run on a fixture class that closes
 * the settings before and after each test, because an open settings object holds unsaved changes
 * and follows the master clock's rate. Failing saves are produced with a file size limit, and the
 * message boxes they raise are answered through a hook.
 */
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace marlith;

namespace {

// The macro has to expand to a string literal, since it is joined with the rest of the path at
// compile time.
QString Fixture(const char* Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/core/settings/") + QLatin1String(Name);
}

// A file that cannot be opened gives a marker text instead of empty bytes, so it cannot pass for
// an empty file in a comparison.
QByteArray ReadBytes(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opened without text mode, so "\r\n" in Bytes reaches the disk unchanged. A failing ASSERT_TRUE
// leaves just this helper, and the calling test carries on.
void WriteBytes(const QString& FileName, const QByteArray& Bytes) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// A copy of a fixture in the test's own folder.
QString CopyOfFixture(const char* Name) {
    const QString dir = test::TestHome() + QStringLiteral("/ini");
    QDir().mkpath(dir);
    const QString target = dir + QLatin1Char('/') + QLatin1String(Name);
    // QFile::copy does not overwrite, so a copy made by an earlier test has to go first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(Fixture(Name), target));
    // The copy takes over the permissions of its source; a write-protected fixture would otherwise
    // give a file the tests cannot change.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

const QString GS = QStringLiteral("Global Settings");

} // namespace

TEST(ZRLIniFile, LegacyFileReadsWithoutCaseAndWritesBackByteForByte) {
    const QString name = CopyOfFixture("settings_cp1252.ini");
    {
        // The inner block matters: the object's end is what writes the file, so the final byte
        // comparison has to stand after the closing brace.
        TZRLIniFile ini(name);
        EXPECT_EQ(ini.Encoding(), TZRLIniFile::TEncoding::Windows1252);
        EXPECT_EQ(ini.ReadString(QStringLiteral("global settings"), QStringLiteral("PATH_CLIENTPROJECTS"),
                                 QString()),
                  QStringLiteral("C:\\Shows\\Gr\u00fc\u00dfe \u20ac"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("LOG"), QStringLiteral("numMaxEntrys"), 0), 300);
        EXPECT_FALSE(ini.ReadBool(QStringLiteral("Log"), QStringLiteral("LiveUpdate"), true));
        // The class itself reads "." only; the global settings also take ",".
        EXPECT_EQ(ini.ReadFloat(GS, QStringLiteral("RealtimeClockSpeedRate"), 9.0), 9.0);
        // Lookups ignore case, but listing gives the names as the file spells them: the section
        // answers to "LOG" and "Log" and is still listed as "log".
        EXPECT_EQ(ini.ReadSections(),
                  (QStringList{QStringLiteral("Global Settings"), QStringLiteral("log")}));
        EXPECT_EQ(ini.ReadSection(QStringLiteral("Log")),
                  (QStringList{QStringLiteral("LIVEUPDATE"), QStringLiteral("NumMaxEntrys")}));

        ini.WriteInteger(QStringLiteral("Log"), QStringLiteral("NumMaxEntrys"), 300); // unchanged: no write
        EXPECT_FALSE(ini.Modified());
        ini.WriteInteger(QStringLiteral("LOG"), QStringLiteral("NUMMAXENTRYS"), 400);
        EXPECT_TRUE(ini.Modified());
        // Nothing reaches the disk before the object is freed.
        EXPECT_EQ(ReadBytes(name), ReadBytes(Fixture("settings_cp1252.ini")));
    }
    EXPECT_EQ(ReadBytes(name), ReadBytes(Fixture("settings_cp1252_written.ini")));
}

TEST(ZRLIniFile, UnicodeFilesKeepTheirEncodingAndLineBreaks) {
    const QString utf16 = CopyOfFixture("settings_utf16le.ini");
    {
        TZRLIniFile ini(utf16);
        EXPECT_EQ(ini.Encoding(), TZRLIniFile::TEncoding::Utf16LE);
        // The name starts with a Greek omega, which Windows-1252 does not have, so it reads
        // correctly only if the file is really taken as UTF-16.
        EXPECT_EQ(ini.ReadString(QStringLiteral("fonts"), QStringLiteral("LogFontName"), QString()),
                  QStringLiteral("\u03a9mega Sans"));
        ini.WriteInteger(QStringLiteral("Fonts"), QStringLiteral("LogFontSize"), 10);
    }
    EXPECT_EQ(ReadBytes(utf16), ReadBytes(Fixture("settings_utf16le_written.ini")));

    const QString utf8 = CopyOfFixture("settings_utf8_lf.ini");
    {
        TZRLIniFile ini(utf8);
        EXPECT_EQ(ini.Encoding(), TZRLIniFile::TEncoding::Utf8);
        EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("Name"), QString()),
                  QStringLiteral("Gr\u00fc\u00dfe"));
        ini.WriteString(QStringLiteral("A"), QStringLiteral("Key"), QStringLiteral("\u00e9"));
    }
    // The new key goes after the existing ones of its section, the bare LF line ends stay, no byte
    // order mark is added, and an empty line closes the section.
    EXPECT_EQ(ReadBytes(utf8), QStringLiteral("[A]\nName=Gr\u00fc\u00dfe\nKey=\u00e9\n\n").toUtf8());

    // Text the 8-bit code page cannot hold turns the file into UTF-8 instead
    // of losing characters.
    const QString legacy = CopyOfFixture("settings_cp1252.ini");
    {
        TZRLIniFile ini(legacy);
        ini.WriteString(QStringLiteral("Log"), QStringLiteral("Title"), QStringLiteral("\u03a9"));
    }
    // Opened after the block above, because the converted file exists only once the writing object
    // is gone.
    TZRLIniFile again(legacy);
    EXPECT_EQ(again.Encoding(), TZRLIniFile::TEncoding::Utf8Bom);
    EXPECT_EQ(again.ReadString(QStringLiteral("Log"), QStringLiteral("Title"), QString()),
              QStringLiteral("\u03a9"));
    // The conversion covers the whole file: the umlaut, sharp s and euro sign that were single
    // bytes before must survive next to the new omega.
    EXPECT_EQ(again.ReadString(GS, QStringLiteral("Path_ClientProjects"), QString()),
              QStringLiteral("C:\\Shows\\Gr\u00fc\u00dfe \u20ac"));
}

TEST(ZRLIniFile, NewFileIsWindows1252WithCrLf) {
    const QString name = test::TestHome() + QStringLiteral("/new.ini");
    QFile::remove(name);
    {
        TZRLIniFile ini(name);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("Text"), QStringLiteral("\u00e4\u20ac"));
        ini.WriteBool(QStringLiteral("S"), QStringLiteral("On"), true);
        ini.WriteDate(QStringLiteral("T"), QStringLiteral("D"), QDate(2025, 12, 24));
    }
    // In Windows-1252 the a-umlaut is byte E4 and the euro sign 80. The literal is compared as raw
    // bytes; a hex escape swallows any hex digits behind it, so text added directly after \x80
    // must not start with one.
    EXPECT_EQ(ReadBytes(name), QByteArray("[S]\r\nText=\xe4\x80\r\nOn=1\r\n\r\n[T]\r\nD=24.12.2025\r\n\r\n"));

    // Replacing content: an existing file (here UTF-16 with other sections)
    // is not read; the saved file is the new content as a new file, and the
    // old one stays whole until then.
    const QString existing = CopyOfFixture("settings_utf16le.ini");
    const QByteArray before = ReadBytes(existing);
    {
        // The tag argument selects the constructor that starts with no sections although the file
        // exists. Since the old encoding is not taken over either, the result below is plain 8-bit
        // text with CRLF and not UTF-16.
        TZRLIniFile ini(existing, TZRLIniFile::TReplaceContent{});
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        ini.WriteBool(QStringLiteral("S"), QStringLiteral("On"), true);
        EXPECT_EQ(ReadBytes(existing), before);
        // UpdateFile saves at once and returns whether that worked, where the object's end has no
        // way to report a result.
        ASSERT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(ReadBytes(existing), QByteArray("[S]\r\nOn=1\r\n\r\n"));
}

TEST(ZRLIniFile, ValuesThatWouldNotReadBackAreRefused) {
    const QString name = test::TestHome() + QStringLiteral("/inject.ini");
    QFile::remove(name);
    {
        TZRLIniFile ini(name);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("Good"), QStringLiteral("1"));
        // Each entry would come back as something else. "x\nInjected=1" would add a key named
        // Injected; key "A=B" with value 1 would read as key A with value "B=1"; ";comment" would
        // be a comment line; and key "[Evil" with value "1]" would make the line "[Evil=1]", which
        // looks like a section header.
        struct Case {
            const char* Section;
            const char* Key;
            const char* Value;
        } refused[] = {
            {"S", "Path", "x\r\n[Evil]\r\nKey=1"},
            {"S", "Path", "x\nInjected=1"},
            {"S", "A=B", "1"},
            {"S", "", "1"},
            {"S", ";comment", "1"},
            {"S", "[Evil", "1]"},
            {"S\n[Evil]", "Key", "1"},
        };
        for (const Case& c : refused)
            ini.WriteString(QString::fromLatin1(c.Section), QString::fromLatin1(c.Key),
                            QString::fromLatin1(c.Value));
        // The typed writers have to refuse the same names as WriteString, and a lone carriage
        // return in a section name counts as a line break too.
        ini.WriteBool(QStringLiteral("S"), QStringLiteral("A=B"), true);
        ini.WriteBool(QStringLiteral("S\r[Evil]"), QStringLiteral("Key"), true);
        EXPECT_EQ(ini.ReadSection(QStringLiteral("S")), QStringList{QStringLiteral("Good")});
    }
    // Repeats the check on what was saved, because a bad entry could be absent from the object's
    // lists and still show up when the text is parsed again.
    TZRLIniFile ini(name);
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("S")});
    EXPECT_EQ(ini.ReadSection(QStringLiteral("S")), QStringList{QStringLiteral("Good")});
}

TEST(ZRLIniFile, SavingReplacesTheFileInsteadOfOverwritingIt) {
    const QString name = CopyOfFixture("settings_cp1252.ini");
    // A reader that has the old file open keeps seeing it whole: the new
    // content goes to a new file that is renamed over the old name.
    QFile old(name);
    // The handle must be open before the save. It stays tied to the old file's data after the
    // rename, whereas overwriting in place would change what it reads.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    {
        TZRLIniFile ini(name);
        ini.EraseSection(GS);
        ASSERT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(old.readAll(), ReadBytes(Fixture("settings_cp1252.ini")));
    EXPECT_FALSE(ReadBytes(name).contains("Global Settings"));

    // A failed save reports failure and leaves nothing behind.
    TZRLIniFile lost(test::TestHome() + QStringLiteral("/no/such/folder/x.ini"));
    // Neither the constructor nor the write complains about the missing folder; the failure first
    // shows when the file is saved.
    lost.WriteInteger(QStringLiteral("S"), QStringLiteral("K"), 1);
    EXPECT_FALSE(lost.UpdateFile());
    // The object stays modified after a failed save, so the change is not forgotten and a later
    // UpdateFile can try again.
    EXPECT_TRUE(lost.Modified());
}

TEST(ZRLIniFile, ASaveOnAFullDiskReportsFailureAndLeavesTheOldFileWhole) {
    const QString name = CopyOfFixture("settings_cp1252.ini");
    const QByteArray before = ReadBytes(name);
    // The limit below is 64 bytes, and the save can fail only if the content is longer than that.
    ASSERT_GT(before.size(), 64);
    TZRLIniFile ini(name);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("new"));
    {
        // The new content is buffered and only its writing out meets the
        // full disk.
        test::TFileSizeLimit limit(64);
        EXPECT_FALSE(ini.UpdateFile());
    }
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ReadBytes(name), before);
    // The pattern is the file's name followed by a star, so it matches the file itself and
    // anything named after it with a suffix. A list of exactly one name shows that the abandoned
    // new file was removed.
    EXPECT_EQ(QDir(QFileInfo(name).absolutePath()).entryList({QFileInfo(name).fileName() + QLatin1Char('*')},
                                                             QDir::Files),
              QStringList{QFileInfo(name).fileName()})
        << "a temporary file was left";
    // With the limit gone at the end of the block, the same object saves the same change without
    // it being written again.
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(ReadBytes(name).isEmpty());
    EXPECT_NE(ReadBytes(name), before);
}

TEST(ZRLIniFile, FixedTextForms) {
    // Numbers carry at most 15 significant digits, so 2/3 ends in a rounded 7. Plain notation
    // reaches down to 0.00001 and up to 15 digits before the point; 0.0000099 becomes 9.9E-6 and
    // 1e15 becomes 1E15. The exponent has no plus sign and no leading zeros.
    struct FloatCase {
        double Value;
        const char* Text;
    } floats[] = {
        {0.75, "0.75"},
        {1.5, "1.5"},
        {-2.5, "-2.5"},
        {0, "0"},
        {100, "100"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.00005, "0.00005"},
        {0.0000099, "9.9E-6"},
        {1.5e-7, "1.5E-7"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.25e22, "-1.25E22"},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(TZRLIniFile::FloatToText(c.Value), QString::fromLatin1(c.Text)) << c.Text;
        double back = 0;
        ASSERT_TRUE(TZRLIniFile::TextToFloat(QString::fromLatin1(c.Text), back)) << c.Text;
        // Fifteen digits do not restore every double exactly, so the tolerance is relative: for
        // 1/3 the text is off by about 3.3E-16 and about 3.3E-15 is allowed. For 0 the tolerance
        // is 0 and the value must match exactly.
        EXPECT_NEAR(back, c.Value, std::fabs(c.Value) * 1e-14) << c.Text;
    }
    for (const char* bad : {"", "abc", "0,75", "1.2.3", "nan", "inf", "+-1", "1e", "--1", "1 2"}) {
        // Starts at a value none of the texts stands for, to show that a refused text leaves the
        // caller's variable alone. The list includes "nan" and "inf", which common number parsers
        // accept.
        double v = 42;
        EXPECT_FALSE(TZRLIniFile::TextToFloat(QString::fromLatin1(bad), v)) << bad;
        EXPECT_EQ(v, 42);
    }

    // Hexadecimal is taken with "$" or "0x" and fills all 32 bits, so $FFFFFFFF is -1. Decimal
    // text has to fit a signed int: 2147483647 passes and 2147483648 is refused instead of
    // wrapping. Spaces around the number are ignored.
    struct IntCase {
        const char* Text;
        bool Ok;
        int Value;
    } ints[] = {
        {"12", true, 12},
        {" -7 ", true, -7},
        {"$10", true, 16},
        {"0x1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"yes", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
    };
    for (const IntCase& c : ints) {
        int v = 0;
        EXPECT_EQ(TZRLIniFile::TextToInteger(QString::fromLatin1(c.Text), v), c.Ok) << c.Text;
        // For refused texts the result is not looked at; the 0 in those rows is a filler and no
        // promise about the variable.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }

    EXPECT_EQ(TZRLIniFile::DateToText(QDate(2025, 12, 24)), QStringLiteral("24.12.2025"));
    // Milliseconds are cut off, not rounded: 999 ms after 07:05:03 still gives 07:05:03.
    EXPECT_EQ(TZRLIniFile::TimeToText(QTime(7, 5, 3, 999)), QStringLiteral("07:05:03"));
    // A time of exactly midnight is left out and just the date is written; one second past the
    // hour in the next case brings the time back.
    EXPECT_EQ(TZRLIniFile::DateTimeToText(QDateTime(QDate(2025, 1, 2), QTime(0, 0))),
              QStringLiteral("02.01.2025"));
    EXPECT_EQ(TZRLIniFile::DateTimeToText(QDateTime(QDate(2025, 1, 2), QTime(13, 0, 1))),
              QStringLiteral("02.01.2025 13:00:01"));
    QDate d;
    // The day comes first and leading zeros are optional, so 1.2.2025 is the first of February.
    EXPECT_TRUE(TZRLIniFile::TextToDate(QStringLiteral("1.2.2025"), d));
    EXPECT_EQ(d, QDate(2025, 2, 1));
    // Covers other separators and orders, a month 24, a day February does not have, and a date
    // with a time behind it, which belongs to TextToDateTime.
    for (const char* bad : {"12/24/2025", "2025-12-24", "12.24.2025", "24.12.2025 10:00:00", "31.02.2025"})
        EXPECT_FALSE(TZRLIniFile::TextToDate(QString::fromLatin1(bad), d)) << bad;
    QTime t;
    // Reading takes more than writing produces: a fraction of .5 becomes 500 ms, although
    // TimeToText writes whole seconds.
    EXPECT_TRUE(TZRLIniFile::TextToTime(QStringLiteral("23:59:58.5"), t));
    EXPECT_EQ(t, QTime(23, 59, 58, 500));
    EXPECT_FALSE(TZRLIniFile::TextToTime(QStringLiteral("24:00:00"), t));
    QDateTime dt;
    EXPECT_TRUE(TZRLIniFile::TextToDateTime(QStringLiteral("24.12.2025 18:30:00"), dt));
    EXPECT_EQ(dt, QDateTime(QDate(2025, 12, 24), QTime(18, 30)));
    EXPECT_FALSE(TZRLIniFile::TextToDateTime(QStringLiteral("12/24/2025 18:30:00"), dt));
}

TEST(ZRLIniFile, ReadsGiveTheDefaultForUnreadableValues) {
    const QString name = test::TestHome() + QStringLiteral("/values.ini");
    WriteBytes(name, "[V]\r\nWord=yes\r\nTwo=2\r\nDate=12/24/2025\r\nGood=24.12.2025\r\nF=x1\r\nEmpty=\r\n");
    TZRLIniFile ini(name);
    const QString v = QStringLiteral("V");
    // Asked with both defaults, since one call alone could not tell a returned default from a word
    // that was understood. "Two" with the value 2 then shows that numbers other than 1 count as
    // true.
    EXPECT_TRUE(ini.ReadBool(v, QStringLiteral("Word"), true));
    EXPECT_FALSE(ini.ReadBool(v, QStringLiteral("Word"), false));
    EXPECT_TRUE(ini.ReadBool(v, QStringLiteral("Two"), false));
    EXPECT_EQ(ini.ReadDate(v, QStringLiteral("Date"), QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(ini.ReadDate(v, QStringLiteral("Good"), QDate()), QDate(2025, 12, 24));
    EXPECT_EQ(ini.ReadFloat(v, QStringLiteral("F"), 1.25), 1.25);
    EXPECT_EQ(ini.ReadFloat(v, QStringLiteral("Empty"), 1.25), 1.25);
    EXPECT_EQ(ini.ReadTime(v, QStringLiteral("Missing"), QTime(1, 2, 3)), QTime(1, 2, 3));
    // A key with nothing after the equals sign exists, even though ReadFloat above treats its
    // value as unreadable and gives the default.
    EXPECT_TRUE(ini.ValueExists(v, QStringLiteral("empty")));
    EXPECT_FALSE(ini.ValueExists(v, QStringLiteral("Missing")));
}

namespace {

// Each test starts without a settings file and leaves none open.
class GlobalSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Closing comes before removing, because the close may still write the file; in the
        // opposite order the old settings would be back on disk.
        GlobalSettings_Close();
        QDir().mkpath(Path_Configuration());
        QFile::remove(GlobalSettings_FileName());
    }
    void TearDown() override {
        // Open settings store changes of the clock rate, so they are closed before the rate is put
        // back to 1.0. The rate belongs to the whole process and would otherwise leak into the
        // next test.
        GlobalSettings_Close();
        SetMasterClockSpeedRate(1.0);
    }
    // Parses the file anew, past the shared settings object, and so shows what has been saved.
    // Changes not yet written are not in it, which is why the tests call GlobalSettings_Close
    // first.
    static TZRLIniFile OnDisk() { return TZRLIniFile(GlobalSettings_FileName()); }
};

} // namespace

TEST_F(GlobalSettings, FirstStartWritesTheFileOnlyWhenClosed) {
    const QString name = GlobalSettings_FileName();
    EXPECT_EQ(name, Path_Configuration() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral(".INI"));
    GlobalSettings_Open(false);
    EXPECT_TRUE(SettingsFileMissing.load());
    GlobalSettings_WriteString(QStringLiteral("Log"), QStringLiteral("X"), QStringLiteral("y"));
    // Without a stored version the previous one is 0; the current version is written to the file
    // by the close.
    EXPECT_EQ(GlobalSettings_PreviousSoftwareVersion(), 0);
    EXPECT_FALSE(QFile::exists(name));
    GlobalSettings_Close();
    TZRLIniFile ini(name);
    EXPECT_EQ(ini.ReadInteger(GS, QStringLiteral("Software-Version"), 0), ProgramSoftwareVersion);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Log"), QStringLiteral("X"), QString()), QStringLiteral("y"));

    // The next run finds the version of the last one.
    EXPECT_EQ(GlobalSettings_ReadInteger(GS, QStringLiteral("Software-Version"), 0), ProgramSoftwareVersion);
    EXPECT_EQ(GlobalSettings_PreviousSoftwareVersion(), ProgramSoftwareVersion);
}

TEST_F(GlobalSettings, StoredClockRateDrivesTheClockAndChangesAreStored) {
    QFile::copy(Fixture("settings_cp1252.ini"), GlobalSettings_FileName());
    QFile::setPermissions(GlobalSettings_FileName(), QFile::ReadOwner | QFile::WriteOwner);
    // The fixture stores this rate with a decimal comma. The file class alone gives its default
    // for it, while the global function reads 0.75, and opening has passed that rate to the clock
    // as well.
    EXPECT_EQ(GlobalSettings_ReadFloat(GS, QStringLiteral("RealtimeClockSpeedRate"), 1.0), 0.75);
    EXPECT_EQ(GetMasterClockSpeedRate(), 0.75);
    EXPECT_EQ(GlobalSettings_PreviousSoftwareVersion(), 512);

    SetMasterClockSpeedRate(1.5);
    GlobalSettings_Close();
    EXPECT_EQ(OnDisk().ReadString(GS, QStringLiteral("RealtimeClockSpeedRate"), QString()),
              QStringLiteral("1.5"));

    // Closed settings no longer follow the clock.
    SetMasterClockSpeedRate(1.0);
    EXPECT_EQ(OnDisk().ReadString(GS, QStringLiteral("RealtimeClockSpeedRate"), QString()),
              QStringLiteral("1.5"));
    // Reopening works in the other direction: the stored 1.5 replaces the 1.0 that was set while
    // the settings were closed.
    EXPECT_EQ(GlobalSettings_ReadFloat(GS, QStringLiteral("RealtimeClockSpeedRate"), 0), 1.5);
    EXPECT_EQ(GetMasterClockSpeedRate(), 1.5);
}

namespace {

// Answers the questions of the settings' closing in turn; the answer 0
// stands for nobody answering. Before the answer at index LiftAt the full
// disk is gone.
struct TCloseQuestions {
    static inline std::vector<int> Answers;
    static inline size_t LiftAt = SIZE_MAX;
    static inline std::optional<test::TFileSizeLimit>* Disk = nullptr;
    static inline QStringList Captions;
    static int Answer(const QString&, const QString& Caption, uint32_t Flags, int) {
        // The captions collected so far count the questions, so n is the index of the current one
        // and has to be taken before the caption is added.
        const size_t n = size_t(Captions.size());
        Captions << Caption;
        if (n == LiftAt)
            Disk->reset();
        // Once the prepared answers run out the reply is cancel, so a close that keeps asking
        // still comes to an end.
        const int answer = n < Answers.size() ? Answers[n] : IDCANCEL;
        return answer == 0 ? MessageBoxUnattendedResult(Flags) : answer;
    }
};

} // namespace

// The settings cannot be written at shutdown (a full disk): the operator is
// told and may retry once there is room; given up, or with nobody there,
// the old file stays whole.
TEST_F(GlobalSettings, AWriteThatFailsAtShutdownIsToldAndCanBeRetried) {
    // In the first case the limit goes just before the second answer. Question 0 is answered with
    // retry while the disk is still full, the save fails again, question 1 lifts the limit, and
    // that retry succeeds. SIZE_MAX means the limit stays for the whole close.
    const struct {
        const char* Case;
        std::vector<int> Answers;
        size_t LiftAt;
        bool Written;
    } cases[] = {
        {"retried once there is room", {IDRETRY, IDRETRY}, 1, true},
        {"given up", {IDCANCEL}, SIZE_MAX, false},
        {"nobody answers", {0}, SIZE_MAX, false},
    };
    const TMessageBoxHookProc previous = GetMessageBoxHook();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        GlobalSettings_Close();
        QFile::remove(GlobalSettings_FileName());
        ASSERT_TRUE(QFile::copy(Fixture("settings_cp1252.ini"), GlobalSettings_FileName()));
        QFile::setPermissions(GlobalSettings_FileName(), QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = ReadBytes(GlobalSettings_FileName());
        GlobalSettings_WriteString(QStringLiteral("Closing"), QStringLiteral("Value"), QString(4096, QLatin1Char('x')));
        std::optional<test::TFileSizeLimit> disk;
        // The limit equals the old file's size. The value of 4096 characters makes the new content
        // longer than that, so writing it must fail.
        disk.emplace(rlim_t(before.size()));
        TCloseQuestions::Answers = c.Answers;
        TCloseQuestions::LiftAt = c.LiftAt;
        TCloseQuestions::Disk = &disk;
        TCloseQuestions::Captions.clear();
        SetMessageBoxHook(&TCloseQuestions::Answer);
        GlobalSettings_Close();
        SetMessageBoxHook(previous);
        // Lifted before the checks and the next pass, as the limit would also hit their files.
        // Where the hook has already lifted it, this does nothing.
        disk.reset();
        // As many captions as answers means that each answer was used once and no further question
        // came.
        EXPECT_EQ(TCloseQuestions::Captions,
                  QStringList(int(c.Answers.size()), QStringLiteral("Saving the settings failed")));
        if (c.Written)
            EXPECT_EQ(OnDisk().ReadString(QStringLiteral("Closing"), QStringLiteral("Value"), QString()).size(), 4096);
        else
            EXPECT_EQ(ReadBytes(GlobalSettings_FileName()), before);
    }
}

namespace {

// Answers the question whether an unreadable settings file is replaced; the
// answer 0 stands for nobody answering. Before a yes the cause goes.
struct TReplaceQuestions {
    static inline int Answer = 0;
    static inline QStringList Captions;
    static int Ask(const QString&, const QString& Caption, uint32_t Flags, int) {
        Captions << Caption;
        // The notice that the settings were not read comes through the same hook; it just gets an
        // OK, so Answer applies to the replace question alone.
        if (Caption != QLatin1String("Replace the settings file?"))
            return IDOK;
        // The folder has to be gone before the close goes on to save, or no file could be created
        // under its name.
        if (Answer == IDYES)
            QDir(GlobalSettings_FileName()).removeRecursively();
        return Answer == 0 ? MessageBoxUnattendedResult(Flags) : Answer;
    }
};

} // namespace

// A settings file that cannot be read (here a folder stands in its place)
// no longer stops the program: it is told, the run has default settings,
// and the file is replaced at the close only with the operator's yes.
TEST_F(GlobalSettings, AFileThatCannotBeReadGivesDefaultsAndIsReplacedOnlyWhenTheOperatorAgrees) {
    const struct {
        const char* Case;
        int Answer;
        bool Replaced;
    } cases[] = {
        {"kept", IDNO, false},
        {"nobody answers", 0, false},
        {"replaced", IDYES, true},
    };
    const TMessageBoxHookProc previous = GetMessageBoxHook();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        GlobalSettings_Close();
        const QString file = GlobalSettings_FileName();
        QFile::remove(file);
        ASSERT_TRUE(QDir().mkpath(file));
        // The file inside is the witness: if it is still there after the close, the folder was
        // left alone.
        ASSERT_TRUE(QFile::copy(Fixture("settings_cp1252.ini"), file + QStringLiteral("/inside.ini")));
        TReplaceQuestions::Answer = c.Answer;
        TReplaceQuestions::Captions.clear();
        SetMessageBoxHook(&TReplaceQuestions::Ask);
        // The settings open empty, as on a first start.
        EXPECT_EQ(GlobalSettings_ReadInteger(GS, QStringLiteral("Software-Version"), 0), ProgramSoftwareVersion);
        EXPECT_EQ(GlobalSettings_PreviousSoftwareVersion(), 0);
        GlobalSettings_WriteString(QStringLiteral("Run"), QStringLiteral("Value"), QStringLiteral("set"));
        // The notice is checked only after the event loop has run, so it need not appear during
        // the read that opened the settings. Up to here the replace question must not have been
        // asked.
        QCoreApplication::processEvents();
        EXPECT_EQ(TReplaceQuestions::Captions, QStringList{QStringLiteral("Settings not read")});
        GlobalSettings_Close();
        SetMessageBoxHook(previous);
        EXPECT_EQ(TReplaceQuestions::Captions,
                  (QStringList{QStringLiteral("Settings not read"), QStringLiteral("Replace the settings file?")}));
        if (c.Replaced) {
            ASSERT_TRUE(QFileInfo(file).isFile());
            EXPECT_EQ(OnDisk().ReadString(QStringLiteral("Run"), QStringLiteral("Value"), QString()),
                      QStringLiteral("set"));
        } else {
            EXPECT_TRUE(QFileInfo(file + QStringLiteral("/inside.ini")).isFile());
        }
        // SetUp and the start of each pass use QFile::remove, which does not remove a folder, so
        // it is cleared here.
        QDir(file).removeRecursively();
    }
}

TEST_F(GlobalSettings, AClockRateThatWouldStopTheClockIsIgnored) {
    for (const char* stored : {"0", "-1", "abc"}) {
        // The settings left open by the previous pass must be closed before the file is rewritten,
        // or their old content would stay in use.
        GlobalSettings_Close();
        // The value is the last thing in the file, with no line break behind it, so this also
        // relies on an unfinished last line being read.
        WriteBytes(GlobalSettings_FileName(),
                   QByteArray("[Global Settings]\r\nRealtimeClockSpeedRate=") + stored);
        GlobalSettings_Open(true);
        EXPECT_EQ(GetMasterClockSpeedRate(), 1.0) << stored;
    }
}

TEST_F(GlobalSettings, FloatsRectsAndFonts) {
    GlobalSettings_WriteString(QStringLiteral("F"), QStringLiteral("Comma"), QStringLiteral("0,75"));
    GlobalSettings_WriteString(QStringLiteral("F"), QStringLiteral("Word"), QStringLiteral("fast"));
    EXPECT_EQ(GlobalSettings_ReadFloat(QStringLiteral("F"), QStringLiteral("Comma"), 0), 0.75);
    EXPECT_EQ(GlobalSettings_ReadFloat(QStringLiteral("F"), QStringLiteral("Word"), 2.5), 2.5);
    GlobalSettings_WriteFloat(QStringLiteral("F"), QStringLiteral("Dot"), 0.125);
    EXPECT_EQ(GlobalSettings_ReadString(QStringLiteral("F"), QStringLiteral("Dot"), QString()),
              QStringLiteral("0.125"));

    GlobalSettings_WriteRect(QStringLiteral("W"), QStringLiteral("Main"), QRect(10, 20, 300, 200));
    QRect r(1, 2, 3, 4);
    GlobalSettings_ReadRect(QStringLiteral("W"), QStringLiteral("Main"), r);
    EXPECT_EQ(r, QRect(10, 20, 300, 200));
    // Starts with recognisable numbers because keys that are missing must leave the caller's
    // rectangle as it was.
    QRect missing(5, 6, 7, 8);
    GlobalSettings_ReadRect(QStringLiteral("W"), QStringLiteral("Other"), missing);
    EXPECT_EQ(missing, QRect(5, 6, 7, 8));

    TGlobalSettingsFont font;
    font.Name = QStringLiteral("DejaVu Sans Mono");
    font.Size = 12;
    font.Color = 0x0000FF;
    font.Bold = true;
    font.StrikeOut = true;
    GlobalSettings_WriteFont(QStringLiteral("W"), QStringLiteral("Log"), font);
    {
        TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
        // Keys are listed in the order they were written, so this pins their names and their
        // order, both of which are part of the stored format.
        EXPECT_EQ(ini->ReadSection(QStringLiteral("W")),
                  (QStringList{"Main_Left", "Main_Top", "Main_Right", "Main_Bottom", "LogFontName",
                               "LogFontCharSet", "LogFontColor", "LogFontHeight", "LogFontPitch",
                               "LogFontSize", "LogFontStyleBold", "LogFontStyleItalic",
                               "LogFontStyleUnderline", "LogFontStyleStrikeOut"}));
        // The right edge is stored as left plus width, 10 + 300 = 310, and not as QRect::right(),
        // which would be 309. Mixing the two would shrink or grow a window by one pixel on each
        // round trip.
        EXPECT_EQ(ini->ReadInteger(QStringLiteral("W"), QStringLiteral("Main_Right"), 0), 310);
        // A height that disagrees with the size: the size decides.
        ini->WriteInteger(QStringLiteral("W"), QStringLiteral("LogFontHeight"), -40);
    }
    TGlobalSettingsFont back;
    GlobalSettings_ReadFont(QStringLiteral("W"), QStringLiteral("Log"), back);
    EXPECT_EQ(back.Name, font.Name);
    EXPECT_EQ(back.Size, 12);
    // The stored -40 is dropped and the height is worked out from the size: 12 points at 96 dots
    // per inch are 12 * 96 / 72 = 16, negative as is usual for character heights.
    EXPECT_EQ(back.Height, -16);
    EXPECT_EQ(back.Color, 0x0000FF);
    EXPECT_TRUE(back.Bold);
    EXPECT_FALSE(back.Italic);
    EXPECT_TRUE(back.StrikeOut);
}

TEST_F(GlobalSettings, StoredWindowArrangementNeedsTheCurrentVersion) {
    // Either key is enough if it reaches 466, and a missing one counts for nothing: 465 alone
    // fails, 465 with 470 passes, and 470 with 1 passes, so a low value does not spoil a high one.
    struct Case {
        int WindowManager; // 0: key missing
        int Version;
        bool Usable;
    } cases[] = {
        {0, 0, false},  {465, 0, false}, {465, 470, true}, {466, 0, true},
        {0, 466, true}, {0, 465, false}, {470, 1, true},
    };
    for (const Case& c : cases) {
        {
            TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
            // Clears both version keys of the previous case, as a 0 in the table means that the
            // key is not written at all.
            ini->EraseSection(GS);
            if (c.WindowManager)
                ini->WriteInteger(GS, QStringLiteral("Windowmanager-Version"), c.WindowManager);
            if (c.Version)
                ini->WriteInteger(GS, QStringLiteral("Version"), c.Version);
        }
        EXPECT_EQ(GlobalSettings_StoredWindowArrangementUsable(), c.Usable)
            << c.WindowManager << "/" << c.Version;
    }
}

TEST_F(GlobalSettings, ManyThreadsReadAndWriteAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Each thread has a key of its own, so it must read back exactly what it wrote. The
            // key "Shared" is written by all of them and not checked, since its final value
            // depends on timing.
            const QString key = QStringLiteral("K") + QString::number(t);
            for (int i = 0; i < 200; ++i) {
                GlobalSettings_WriteInteger(QStringLiteral("Threads"), key, i);
                EXPECT_EQ(GlobalSettings_ReadInteger(QStringLiteral("Threads"), key, -1), i);
                GlobalSettings_WriteFloat(QStringLiteral("Threads"), QStringLiteral("Shared"), i + 0.5);
                // The access object keeps the other threads out while it lives. Without that,
                // another thread could write "Last" between the next two calls and the value read
                // would not be t. It ends with each turn of the loop, which lets the others in.
                TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
                ini->WriteInteger(QStringLiteral("Threads"), QStringLiteral("Last"), t);
                EXPECT_EQ(ini->ReadInteger(QStringLiteral("Threads"), QStringLiteral("Last"), -1), t);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Closed after all threads have been joined, since a thread still running would open the
    // settings again. The file must then hold 199, the last i, for each thread.
    GlobalSettings_Close();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(
            OnDisk().ReadInteger(QStringLiteral("Threads"), QStringLiteral("K") + QString::number(t), -1),
            199);
}
