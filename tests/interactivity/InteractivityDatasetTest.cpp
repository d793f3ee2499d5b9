/*
 * Checks the settings dataset of each interactivity destination: its fresh state, the locking of
 * its limits, and its storage as section text and as a binary record. The storage tests fill a
 * dataset, write it into a temporary directory, read it into a second dataset and compare the two.
 * A default value object is handed to each dataset by pointer and is declared before it, so it
 * lives longer. Partial and shortened files show what a reader leaves untouched.
 */
#include "interactivity/ZRL_InteractivityManagementClasses.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace marlith {

namespace {

// A dataset of the destination with every value, description and the
// interpolation set to something other than its fresh state.
std::unique_ptr<TZRL_InteractivityCommandSettingsDataset>
IaFilledDataset(TZRL_InteractivityValueClassType Type, const TZRL_InteractivityValueClass& Default) {
    auto d = std::make_unique<TZRL_InteractivityCommandSettingsDataset>(Type, &Default);
    d->SetTime_FadeIn(0.5f);
    d->SetTime_StayOn(2.0f);
    // 0.1 has no exact binary form and the comparison later is exact, so the text format must keep
    // enough digits to give back the same float.
    d->SetTime_FadeOut(0.1f);
    d->SetSpeed(3.0f);
    for (int32_t i = 0; i < d->LimitsCount(); ++i) {
        // Each limit gets its own pair, -0.25 and 1.5 for the first, -0.5 and 3 for the second, so
        // limits swapped or shifted in a file would show.
        d->SetLimit_Min(i, -0.25f * float(i + 1));
        d->SetLimit_Max(i, 1.5f * float(i + 1));
        // Line breaks inside a text, here both characters and in the next description a lone one
        // beside a non-ASCII letter, must survive a file format made of lines.
        d->SetLimit_Description(i, QStringLiteral("limit %1\r\nsecond line").arg(i));
    }
    d->SetDatasetDescription(QStringLiteral("Über\nall"));
    d->SetCalculationType(ivcalcType_Linear);
    return d;
}

void IaExpectSameDataset(const TZRL_InteractivityCommandSettingsDataset& A,
                         const TZRL_InteractivityCommandSettingsDataset& B) {
    // An ASSERT ends only this helper, not the test that called it. It keeps the loops below from
    // comparing datasets of different length.
    ASSERT_EQ(A.ValuesCount(), B.ValuesCount());
    // The last value is left out because it has no key in the section file and so cannot come back
    // from the text format.
    for (int32_t i = 0; i < A.ValuesCount() - 1; ++i)
        EXPECT_EQ(A.GetValue(i), B.GetValue(i)) << A.ID().toStdString() << " value " << i;
    for (int32_t i = 0; i < A.LimitsCount(); ++i)
        EXPECT_EQ(A.GetLimit_Description(i), B.GetLimit_Description(i));
    EXPECT_EQ(A.DatasetDescription(), B.DatasetDescription());
    EXPECT_EQ(A.CalculationType(), B.CalculationType());
}

} // namespace

TEST(InteractivityDataset, AFreshDatasetIsDefaultWithEveryLimitLocked) {
    // Five values plus a minimum and a maximum for each limit: 5 + 2 * 3 = 11 for three limits, 7
    // for one, 9 for two and 5 + 2 * 50 = 105 for the shader.
    const int expectedValues[] = {11, 7, 11, 11, 11, 9, 7, 9, 105};
    for (int32_t t = 0; t < InteractivityValueClassTypeCount; ++t) {
        const auto type = static_cast<TZRL_InteractivityValueClassType>(t);
        TZRL_InteractivityValueClass def(InteractivityValueClassTypeValueCount(t), 0, type);
        TZRL_InteractivityCommandSettingsDataset d(type, &def);
        EXPECT_EQ(d.ValuesCount(), expectedValues[t]);
        EXPECT_EQ(d.LimitsCount(), InteractivityValueClassTypeValueCount(t));
        EXPECT_TRUE(d.AllValuesAreDefault());
        // The index -1 asks whether any limit at all is unlocked.
        EXPECT_FALSE(d.GetLimits_Unlocked(-1));
        EXPECT_EQ(d.ID(), QStringLiteral("InteractivityDataset[") + InteractivityValueClassTypeNames(t) + "]");
        EXPECT_EQ(d.CommandDesc(), QStringLiteral("IA_") + InteractivityValueClassTypeNames(t));
    }
}

TEST(InteractivityDataset, LimitsLockAndUnlockWithinTheirBounds) {
    TZRL_InteractivityValueClass def(3, 0, ivct_Object_RGB);
    TZRL_InteractivityCommandSettingsDataset d(ivct_Object_RGB, &def);
    // The minimum is still 0, so the range 0 to 1 is open and the limit counts as unlocked.
    d.SetLimit_Max(0, 1.0f);
    EXPECT_TRUE(d.GetLimits_Unlocked(0));
    EXPECT_TRUE(d.GetLimits_Unlocked(-1));
    EXPECT_FALSE(d.AllValuesAreDefault());
    d.SetLimit_Min(0, 0.5f);
    // A limit is locked when its minimum equals its maximum, whatever the number: 0.5 and 0.5 lock
    // it just as 0 and 0 do.
    d.SetLimit_Max(0, 0.5f);
    EXPECT_FALSE(d.GetLimits_Unlocked(0));
    // Outside the limits nothing is read or written.
    d.SetLimit_Min(3, 9.0f);
    d.SetLimit_Max(-1, 9.0f);
    EXPECT_EQ(d.GetLimit_Max(3), 0.0f);
    EXPECT_EQ(d.GetValue(10), 0.0f); // the value without a key
    // Three limits make 11 values, so 10 is the last valid index and 11 is the first outside,
    // which reads as 0.
    EXPECT_EQ(d.GetValue(11), 0.0f);
    EXPECT_FALSE(d.GetLimits_Unlocked(3));
    d.SetLimit_Description(3, QStringLiteral("x"));
    EXPECT_TRUE(d.GetLimit_Description(3).isEmpty());

    TZRL_InteractivityCommandSettingsDataset n(ivct_Object_RGB, &def);
    // NaN compares unequal to everything, itself included, and has to count as a changed value.
    n.SetSpeed(std::nanf(""));
    EXPECT_FALSE(n.AllValuesAreDefault());
}

TEST(InteractivityDataset, EveryDestinationRoundTripsThroughBothFormats) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int32_t t = 0; t < InteractivityValueClassTypeCount; ++t) {
        const auto type = static_cast<TZRL_InteractivityValueClassType>(t);
        TZRL_InteractivityValueClass def(InteractivityValueClassTypeValueCount(t), 0, type);
        const auto written = IaFilledDataset(type, def);

        const QString sectionName = dir.filePath(QStringLiteral("dataset%1.mp").arg(t));
        {
            TSectionItemDatei f;
            f.SetDateiName(sectionName);
            f.SetMode(pdmWriting);
            written->WriteData(f, QStringLiteral("Cmd_5_"));
            // Going back to idle ends the writing, so the success of the save is asked only after
            // it.
            f.SetMode(pdmIdle);
            ASSERT_TRUE(f.LastSaveSucceeded());
        }
        TZRL_InteractivityCommandSettingsDataset fromText(type, &def);
        {
            TSectionItemDatei f;
            f.SetDateiName(sectionName);
            f.SetMode(pdmReading);
            // The prefix must be the one used for writing, as it is part of the section name under
            // which the values are looked up.
            fromText.LoadData(f, QStringLiteral("Cmd_5_"));
            f.SetMode(pdmIdle);
        }
        IaExpectSameDataset(*written, fromText);

        const QString binaryName = dir.filePath(QStringLiteral("dataset%1.bin").arg(t));
        {
            TZRLFileStream s(binaryName, fmCreate);
            ASSERT_TRUE(written->BinaryWriteData(s));
            ASSERT_TRUE(s.Close());
        }
        TZRL_InteractivityCommandSettingsDataset fromBinary(type, &def);
        {
            TZRLFileStream s(binaryName, fmOpenRead);
            ASSERT_TRUE(fromBinary.BinaryReadData(s));
            // The reader must consume the record to its last byte. Otherwise whatever follows it
            // in a longer stream would be read from the wrong place.
            EXPECT_EQ(s.Position(), s.Size());
        }
        IaExpectSameDataset(*written, fromBinary);
    }
}

TEST(InteractivityDataset, MissingKeysKeepTheirValuesAndShortRecordsChangeNothing) {
    QTemporaryDir dir;
    TZRL_InteractivityValueClass def(3, 0, ivct_Object_Position);
    const QString name = dir.filePath(QStringLiteral("partial.mp"));
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        // The section name is the prefix S followed by the dataset's ID. Only the maximum of limit
        // 1 is stored, so loading changes 2 to 4 there, while limit 2 has no key and keeps its 3.
        f.WriteFloat(QStringLiteral("SInteractivityDataset[Object_Position]"), QStringLiteral("Limit_Max1"), 4.0);
        f.SetMode(pdmIdle);
    }
    TZRL_InteractivityCommandSettingsDataset d(ivct_Object_Position, &def);
    d.SetLimit_Max(1, 2.0f);
    d.SetLimit_Max(2, 3.0f);
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        d.LoadData(f, QStringLiteral("S"));
        f.SetMode(pdmIdle);
    }
    EXPECT_EQ(d.GetLimit_Max(1), 4.0f);
    EXPECT_EQ(d.GetLimit_Max(2), 3.0f);

    // A record cut short is refused whole.
    const QString bin = dir.filePath(QStringLiteral("short.bin"));
    {
        TZRLFileStream s(bin, fmCreate);
        // The record stops after two numbers, long before the limits and texts. Neither of them
        // may reach the dataset.
        s.WriteInteger(1);
        s.WriteFloat(9.0);
        s.Close();
    }
    {
        TZRLFileStream s(bin, fmOpenRead);
        EXPECT_FALSE(d.BinaryReadData(s));
    }
    EXPECT_EQ(d.GetLimit_Max(2), 3.0f);
    EXPECT_EQ(d.CalculationType(), ivcalcType_Hermite);

    // A whole record whose last text is cut is refused whole too.
    TZRL_InteractivityCommandSettingsDataset other(ivct_Object_Position, &def);
    // The 7 lies in the intact part of the record, ahead of the cut text. That d still holds 3
    // afterwards shows that values are taken over only once the whole record has been read.
    other.SetLimit_Max(2, 7.0f);
    other.SetDatasetDescription(QStringLiteral("a description of the set"));
    const QString cut = dir.filePath(QStringLiteral("cut.bin"));
    {
        TZRLFileStream s(cut, fmCreate);
        ASSERT_TRUE(other.BinaryWriteData(s));
        ASSERT_TRUE(s.Close());
    }
    // Six bytes are fewer than the 24 characters of the description, so the cut falls inside that
    // last text and all numbers before it stay complete.
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() - 6));
    {
        TZRLFileStream s(cut, fmOpenRead);
        EXPECT_FALSE(d.BinaryReadData(s));
    }
    EXPECT_EQ(d.GetLimit_Max(2), 3.0f);
    EXPECT_EQ(d.DatasetDescription(), QString());
}

} // namespace marlith
