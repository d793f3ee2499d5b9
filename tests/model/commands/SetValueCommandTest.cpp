/*
 * Exercises fade-value commands through small fakes with one, three or forty values: how they
 * clamp, how they are stored and how the mouse changes them. The storage tests fill a command,
 * write it to a section file or a binary stream in a temporary directory and load it into a newly
 * made command, whose fields are then compared. The editing tests select commands through the
 * manager and hand them a fake track whose mouse fields are set directly. The fixture registers
 * the one-value and three-value classes before a test adds commands of them.
 */
#include "model/ModelFakes.h"
#include "model/SubTrackFakes.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "model/commands/Curve_Manager.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <tuple>
#include <utility>

namespace marlith::test {

// gtest builds a new fixture for each test, so each one gets its own directory and fixed names
// such as cmd.bin cannot collide.
class SetValueCommandTest : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        RegisterCommandClass(TFakeSetValue3::Class());
        RegisterCommandClass(TFakeSetValue1::Class());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to write
        // into a directory that could not be made.
        ASSERT_TRUE(Dir.isValid());
    }
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    QTemporaryDir Dir;
};

TEST_F(SetValueCommandTest, ANewCommandHoldsTheClassDefaultsAndClampsWrites) {
    TFakeSetValue3* c = Add<TFakeSetValue3>(0, 1000);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(c->GetValue(i), 0.5f);
        EXPECT_FLOAT_EQ(c->GetValue_Tangent_Prev(i), 0.0f);
        EXPECT_FLOAT_EQ(c->GetValue_Tangent_Next(i), 0.0f);
    }
    EXPECT_EQ(c->Interpolation(), 0);
    EXPECT_FLOAT_EQ(c->Interpolationfactor(), 1.0f);
    struct Case {
        int32_t Index;
        float Wert;
        float Expected;
    };
    // The three cases cover both limits and the inside of the range: 1.7 is cut to 1, -0.3 is
    // raised to 0 and 0.25 passes unchanged.
    for (const Case k : {Case{0, 1.7f, 1.0f}, Case{1, -0.3f, 0.0f}, Case{2, 0.25f, 0.25f}}) {
        c->SetValue(k.Index, k.Wert);
        EXPECT_FLOAT_EQ(c->GetValue(k.Index), k.Expected);
    }
    // Index 5 lies beyond the three values of the class. The write is dropped, and the read
    // answers 0, not the class default of 0.5.
    c->SetValue(5, 0.9f);
    EXPECT_FLOAT_EQ(c->GetValue(5), 0.0f);
    // The accepted writes left 1, 0 and 0.25 where the default is 0.5.
    EXPECT_FALSE(c->AllValuesAreDefault());
    // The evaluation reads whole commands: beyond the class's values as 0.
    float buffer[6] = {9, 9, 9, 9, 9, 9};
    // The buffer starts full of nines, so an entry past the third value that nobody set to 0 would
    // show up. The result is read through the returned pointer, since that is what the method
    // promises to fill, whether or not it points into the buffer.
    const float* all = c->GetValues(6, buffer);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(all[i], c->GetValue(i)) << i;
    const float* tangents = c->GetValues_Tangent_Next(5, buffer);
    EXPECT_FLOAT_EQ(tangents[4], 0.0f);
}

// The section keys of a value and its two tangents, within the names made
// once and beyond them.
TEST_F(SetValueCommandTest, EveryValueIndexHasItsOwnSectionKeys) {
    TFakeSetValue3* c = Add<TFakeSetValue3>(0, 1000);
    // The keys are a prefix plus the plain decimal index without padding, so 9 gives Value_9,
    // Value_TP9 and Value_TN9. The list runs from one digit to four.
    for (const int32_t i : {0, 1, 9, 10, 99, 127, 128, 129, 1000}) {
        const QString n = QString::number(i);
        EXPECT_EQ(c->Value_Names(i), QStringLiteral("Value_") + n);
        EXPECT_EQ(c->Value_Tangent_Prev_Names(i), QStringLiteral("Value_TP") + n);
        EXPECT_EQ(c->Value_Tangent_Next_Names(i), QStringLiteral("Value_TN") + n);
    }
}

TEST_F(SetValueCommandTest, MouseStepsStopAtTheDefaultOnlyForASingleSelection) {
    TFakeSetValue3* a = Add<TFakeSetValue3>(0, 1000);
    TFakeSetValue3* b = Add<TFakeSetValue3>(2000, 1000);
    struct Case {
        bool BothSelected;
        float Expected;
    };
    // The second case needs both commands selected at once.
    Manager->MultiSelect = true;
    for (const Case k : {Case{false, 0.5f}, Case{true, 0.49f}}) {
        a->SetSelected(true);
        b->SetSelected(k.BothSelected);
        Manager->UpdateLists(true, true);
        float v = 0.52f;
        // The value goes in and out through the reference. Three steps down of 0.01 would take
        // 0.52 to 0.49, past the default of 0.5: with only one command selected the value is held
        // at 0.5, with two it goes through.
        a->Add_Value(v, -3, 0);
        EXPECT_NEAR(v, k.Expected, 1e-6) << k.BothSelected;
    }
    float v = 0.98f;
    // Five steps up from 0.98 would give 1.03, so the upper limit of the value range holds for
    // mouse steps as well.
    a->Add_Value(v, 5, 1);
    EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST_F(SetValueCommandTest, ASectionRoundTripRestoresEveryFieldAndMissingValuesTakeDefaults) {
    TFakeSetValue3* c = Add<TFakeSetValue3>(1000, 2000);
    // Each field gets a value other than its default, so one that is not stored or not loaded
    // cannot pass by accident.
    c->SetInterpolation(3);
    c->SetInterpolationfactor(0.25f);
    c->SetStretchToNext(true);
    // The factor i + 1 makes the entries differ by index (values 0.1, 0.2, 0.3), which exposes
    // values loaded under a wrong index.
    for (int32_t i = 0; i < 3; ++i) {
        c->SetValue(i, 0.1f * float(i + 1));
        c->SetValue_Tangent_Prev(i, -1.5f * float(i + 1));
        c->SetValue_Tangent_Next(i, 2.5f * float(i + 1));
    }
    TFakeSetValue1* one = Add<TFakeSetValue1>(0, 10);
    one->SetValue(0, 0.75f);
    TSectionItemDatei file;
    file.SetDateiName(File(QStringLiteral("cmd.ini")));
    // One file object serves for writing and for reading. It passes through idle between the two,
    // so the writing is finished before the sections are read back.
    file.SetMode(pdmWriting);
    c->WriteData(file, QStringLiteral("Cmd"));
    one->WriteData(file, QStringLiteral("One"));
    file.SetMode(pdmIdle);
    file.SetMode(pdmReading);
    auto* n = NewCommand<TFakeSetValue3>(Manager.get());
    ASSERT_TRUE(n->LoadData(file, QStringLiteral("Cmd")));
    EXPECT_EQ(n->Interpolation(), 3);
    EXPECT_FLOAT_EQ(n->Interpolationfactor(), 0.25f);
    EXPECT_TRUE(n->StretchToNext());
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(n->GetValue(i), c->GetValue(i));
        EXPECT_FLOAT_EQ(n->GetValue_Tangent_Prev(i), c->GetValue_Tangent_Prev(i));
        EXPECT_FLOAT_EQ(n->GetValue_Tangent_Next(i), c->GetValue_Tangent_Next(i));
    }
    // A one-value command's section lacks values 1 and 2.
    auto* m = NewCommand<TFakeSetValue3>(Manager.get());
    // Loading still succeeds when keys are absent. Only value 0 comes from the file as 0.75, while
    // the two others end at the class default of 0.5.
    ASSERT_TRUE(m->LoadData(file, QStringLiteral("One")));
    EXPECT_FLOAT_EQ(m->GetValue(0), 0.75f);
    EXPECT_FLOAT_EQ(m->GetValue(1), 0.5f);
    EXPECT_FLOAT_EQ(m->GetValue(2), 0.5f);
    file.SetMode(pdmIdle);
}

TEST_F(SetValueCommandTest, ABinaryRecordCarriesThreeDoublesPerValueAndAShortOneIsRefused) {
    TFakeSetValue3* c = Add<TFakeSetValue3>(1000, 2000);
    c->SetInterpolation(4);
    c->SetInterpolationfactor(0.75f);
    for (int32_t i = 0; i < 3; ++i) {
        c->SetValue(i, 0.2f * float(i + 1));
        c->SetValue_Tangent_Prev(i, -0.5f * float(i + 1));
        c->SetValue_Tangent_Next(i, 1.25f * float(i + 1));
    }
    const QString name = File(QStringLiteral("cmd.bin"));
    int64_t baseSize = 0;
    int64_t fullSize = 0;
    {
        // The block ends the writing stream's life before the file is opened again for reading.
        TZRLFileStream s(name, fmCreate);
        // The qualified call skips virtual dispatch and writes the base part alone. Subtracting
        // its size leaves what this class adds, 4 + 4 + 8 + 72 = 88 bytes, however long the base
        // part is.
        c->TCustomSubTrackCommand::BinaryWriteData(s);
        baseSize = s.Size();
        // Both the size and the position go back to 0. With the size alone, the next record would
        // start at the old position instead of at the beginning of the file.
        s.SetSize(0);
        s.SetPosition(0);
        c->BinaryWriteData(s);
        fullSize = s.Size();
    }
    // Empty curve name (count 0), interpolation, factor, then 3 x 3 doubles.
    EXPECT_EQ(fullSize - baseSize, 4 + 4 + 8 + 3 * 3 * 8);
    {
        TZRLFileStream s(name, fmOpenRead);
        auto* n = NewCommand<TFakeSetValue3>(Manager.get());
        ASSERT_TRUE(n->BinaryReadData(s));
        EXPECT_EQ(n->Interpolation(), 4);
        EXPECT_FLOAT_EQ(n->Interpolationfactor(), 0.75f);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(n->GetValue(i), c->GetValue(i));
            EXPECT_FLOAT_EQ(n->GetValue_Tangent_Prev(i), c->GetValue_Tangent_Prev(i));
            EXPECT_FLOAT_EQ(n->GetValue_Tangent_Next(i), c->GetValue_Tangent_Next(i));
        }
    }
    // Only the last byte of the last next-tangent is lost; everything in front of it is still
    // intact.
    QFile::resize(name, fullSize - 1);
    {
        TZRLFileStream s(name, fmOpenRead);
        auto* n = NewCommand<TFakeSetValue3>(Manager.get());
        // A refused record must leave the command untouched. Value 0 and the interpolation lie
        // whole in the file, yet they keep 0.5 and 0, so nothing may be stored in the command
        // before the complete record has been read.
        EXPECT_FALSE(n->BinaryReadData(s));
        EXPECT_FLOAT_EQ(n->GetValue(0), 0.5f);
        EXPECT_EQ(n->Interpolation(), 0);
    }
}

// More values than a record's values held on the stack while read.
class TFakeSetValue40 : public TFakeSetValue3 {
public:
    using TFakeSetValue3::TFakeSetValue3;
    // The function-local static is built once, so each call answers the same pointer and the class
    // can be told apart by its address.
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TFakeSetValue40>(
            "TFakeSetValue40", TFakeSetValue3::Class(), [](TCommandClassFacts& F) { F.CommandClass_GUID = 707; });
        return &Info;
    }
    // Raising the count is enough to widen the record: 40 values with two tangents each make 120
    // doubles, or 960 bytes.
    int32_t Num_Values() const override { return 40; }
};

// The values of a record are decoded straight from the read-ahead buffer
// when they lie there, and read value by value otherwise (no read-ahead, the
// values cut by the buffer's end, or each value read being noted); every
// way gives the same command, clamped as SetValue clamps, and leaves the
// stream right behind the record.
TEST_F(SetValueCommandTest, AValueRecordReadsTheSameFromTheReadAheadBufferAndValueByValue) {
    enum TWay { wReadAhead, wUnbuffered, wAcrossBufferEnd, wNoted };
    // The stream's read-ahead buffer.
    constexpr int64_t ReadAheadBytes = 64 * 1024;
    const auto stored = [](int32_t N, int32_t I) {
        // Values beyond 0..1 on every third index, then both tangents.
        return I < N ? (I % 3 == 0 ? 1.5 + I : 0.05 * (I % 20)) : I < 2 * N ? -2.0 + 0.25 * I : 0.125 * I;
    };
    // Written right behind the record, so reading it back proves that the stream stopped at the
    // correct byte.
    constexpr int32_t Marker = 0x12345678;
    for (const int32_t n : {3, 40}) {
        for (const TWay way : {wReadAhead, wUnbuffered, wAcrossBufferEnd, wNoted}) {
            for (const bool cut : {false, true}) {
                SCOPED_TRACE(testing::Message() << n << " values, way " << int(way) << (cut ? ", cut" : ""));
                TFakeSetValue3* source =
                    n == 3 ? Add<TFakeSetValue3>(1000, 2000) : static_cast<TFakeSetValue3*>(Add<TFakeSetValue40>(1000, 2000));
                const QString name = File(QStringLiteral("values.bin"));
                // Writes the record at At behind zeros; answers where its values
                // start and where it ends.
                const auto write = [&](int64_t At) {
                    TZRLFileStream s(name, fmCreate);
                    s.WriteInteger(0);
                    while (s.Position() < At)
                        s.WriteByte(0);
                    // The base part comes from a real command, the rest is written by hand in the
                    // order name, interpolation, factor, values. A command could not supply the
                    // values, because SetValue would already have clamped those beyond 1.
                    source->TCustomSubTrackCommand::BinaryWriteData(s);
                    s.WriteString(QString());
                    s.WriteInteger(2);
                    s.WriteFloat(0.5);
                    const int64_t values = s.Position();
                    for (int32_t i = 0; i < 3 * n; ++i)
                        s.WriteFloat(stored(n, i));
                    const int64_t recordEnd = s.Position();
                    s.WriteInteger(Marker);
                    return std::pair{values, recordEnd};
                };
                // The first write also measures the head: valuesAt - 4 bytes lie between the start
                // of the record and its first value, wherever the record begins.
                auto [valuesAt, end] = write(4);
                int64_t at = 4;
                if (way == wAcrossBufferEnd) {
                    // The first value lies whole in the buffer, the second
                    // across its end.
                    at = ReadAheadBytes - (valuesAt - 4) - 12;
                    // The values now start at 65536 - 12 = 65524. The first takes the bytes 65524
                    // to 65531, the second 65532 to 65539, across the end at 65536.
                    std::tie(valuesAt, end) = write(at);
                    // Guards the arithmetic above: with a different head length at the new place,
                    // the case would silently stop covering a value that is split by the buffer's
                    // end.
                    ASSERT_LT(valuesAt + 8, ReadAheadBytes);
                    ASSERT_GT(valuesAt + 16, ReadAheadBytes);
                }
                // Takes away the marker and the last byte of the last tangent.
                if (cut)
                    QFile::resize(name, end - 1);
                // The third argument switches the read-ahead on or off.
                TZRLFileStream s(name, fmOpenRead, way != wUnbuffered);
                // The first read fills the read-ahead buffer from the start.
                EXPECT_EQ(s.ReadInteger(), 0);
                s.SetPosition(at);
                std::vector<TZRLFileStream::TValueSpan> spans;
                if (way == wNoted)
                    s.NoteValuesRead(&spans);
                TCustomSubTrackFadeValuesCommand* read =
                    n == 3 ? static_cast<TCustomSubTrackFadeValuesCommand*>(NewCommand<TFakeSetValue3>(Manager.get()))
                           : NewCommand<TFakeSetValue40>(Manager.get());
                // A cut record is refused in each of the four ways, and again without leaving part
                // of it in the command.
                if (cut) {
                    EXPECT_FALSE(read->BinaryReadData(s));
                    EXPECT_FLOAT_EQ(read->GetValue(0), 0.5f);
                    EXPECT_EQ(read->Interpolation(), 0);
                    continue;
                }
                ASSERT_TRUE(read->BinaryReadData(s));
                // The position counts the bytes consumed, not those already fetched into the
                // read-ahead buffer.
                EXPECT_EQ(s.Position(), end);
                EXPECT_EQ(read->Interpolation(), 2);
                EXPECT_FLOAT_EQ(read->Interpolationfactor(), 0.5f);
                for (int32_t i = 0; i < n; ++i) {
                    // Values are expected clamped to 0..1, tangents exactly as stored: for three
                    // values, the first previous tangent stays at -1.25.
                    EXPECT_FLOAT_EQ(read->GetValue(i), std::clamp(float(stored(n, i)), 0.0f, 1.0f)) << i;
                    EXPECT_FLOAT_EQ(read->GetValue_Tangent_Prev(i), float(stored(n, n + i))) << i;
                    EXPECT_FLOAT_EQ(read->GetValue_Tangent_Next(i), float(stored(n, 2 * n + i))) << i;
                }
                if (way == wNoted) {
                    // Ends the noting before the count, so the marker read below adds no span.
                    s.NoteValuesRead(nullptr);
                    // One span a value, as the taking back of edits cuts records.
                    const auto inValues = std::count_if(spans.begin(), spans.end(), [&](const auto& Span) {
                        // Reads of the head lie in front of valuesAt and are not counted. What
                        // remains has to be one span of eight bytes for each double, 9 or 120 in
                        // all.
                        return Span.From >= valuesAt && Span.To <= end && Span.To - Span.From == 8;
                    });
                    EXPECT_EQ(inValues, 3 * n);
                }
                EXPECT_EQ(s.ReadInteger(), Marker);
            }
        }
    }
}

TEST_F(SetValueCommandTest, TheHintNamesInterpolationFactorAndChangedValues) {
    TFakeSetValue3* c = Add<TFakeSetValue3>(0, 1000);
    c->SetInterpolation(2);
    c->SetInterpolationfactor(0.5f);
    c->SetValue(1, 0.25f);
    const QString hint = c->GetModeDescription(msmMoveCommand, {gmdlMiddle});
    EXPECT_TRUE(hint.contains(QStringLiteral("\r\nInterpolation: Hermite [prev]"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("\r\nInterpolationfactor: 0.5"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("\r\nValue_1: 0.2500000  "))) << hint.toStdString();
    // Value 0 still has its default, so the hint leaves it out.
    EXPECT_FALSE(hint.contains(QStringLiteral("Value_0")));
    // While idle there is no hint, even with all three parts asked for.
    EXPECT_TRUE(c->GetModeDescription(msmIdle, {gmdlFirst, gmdlMiddle, gmdlLast}).isEmpty());
}

TEST_F(SetValueCommandTest, EveryTenPixelsOfDragAreOneStepAndTheMouseReturnsToTheAnchor) {
    RegisterSubTrackCommandClasses({TFakeSetValue3::Class()}, nullptr);
    TFakeSubTrack track({TFakeSetValue3::Class()});
    TFakeSetValue3* c = Add<TFakeSetValue3>(0, 1000);
    c->SetSelected(true);
    struct Case {
        int32_t MouseY;
        float Expected;
    };
    // The distance is counted upwards from the anchor at 100. 91 is 9 pixels away and gives no
    // step; 75 is 25 pixels away and gives two whole steps, 0.5 + 2 * 0.01 = 0.52. The first case
    // leaves the values alone, so the second starts from the defaults too.
    for (const Case k : {Case{91, 0.5f}, Case{75, 0.52f}}) {
        track.SetMehrSpurModus(msmQuovantaChangeValue);
        track.MausToCommandYOffset = 100;
        track.MausDownX = 7;
        track.MausPos = QPoint(30, k.MouseY);
        track.MausMoved = true;
        EXPECT_TRUE(c->CommandMehrSpurModusVerarbeitung(&track));
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(c->GetValue(i), k.Expected, 1e-6) << k.MouseY;
    }
    EXPECT_EQ(track.MausPos, QPoint(7, 100));
    // Only the drag that made a step puts the mouse back; the one of 9 pixels leaves it where it
    // is, so that short movements can add up.
    EXPECT_EQ(track.MausPuts, 1);
}

TEST_F(SetValueCommandTest, AHiddenSubTrackMarkIsHitOnItsRows) {
    RegisterSubTrackCommandClasses({TFakeSetValue1::Class(), TFakeSetValue3::Class()}, nullptr);
    TFakeSubTrack track({TFakeSetValue1::Class(), TFakeSetValue3::Class()});
    TSubTrackSettings& s = track.Settings;
    s.SetSubTrackFixedHeight(0, true);
    s.SetSubTrackHeight(0, 20);
    s.SetHeight_Total(100);
    s.SetSubTrackVisible(1, false);
    // The class is second in the order list, so the command belongs to row 1, the hidden one.
    TFakeSetValue3* c = Add<TFakeSetValue3>(0, 1000);
    struct Case {
        bool Selected;
        int32_t Y;
        bool Hit;
    };
    // The rows that hit depend on the selection: pixel 1 hits only the selected command, while an
    // unselected one is hit at 5 and missed at 12.
    for (const Case k : {Case{true, 1, true}, Case{true, 2, true}, Case{true, 0, false}, Case{false, 1, false},
                         Case{false, 5, true}, Case{false, 12, false}}) {
        c->SetSelected(k.Selected);
        EXPECT_EQ(c->IsPosInCommand(&track, QPoint(5, k.Y), nullptr, false), k.Hit) << k.Selected << " " << k.Y;
    }
}

} // namespace marlith::test
