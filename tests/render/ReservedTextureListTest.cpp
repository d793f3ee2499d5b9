// The project's reserved textures and surfaces: stored keys, descriptions,
// sorting, comparison, and refusal of lists no project could mean.

#include "RenderTestSupport.h"
#include "core/Datei_SectionItem.h"
#include "core/MessageBox.h"
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// The ARGB and RGB formats differ, as do the resource types of videos and textures, so a
// description built from the wrong entry is noticed.
TZRL_TextureFormatChoice ReservedTestFormats() {
    TZRL_TextureFormatChoice f;
    f.TextureFormat_ARGB = D3DFMT_A8R8G8B8;
    f.TextureFormat_RGB = D3DFMT_X8R8G8B8;
    f.FormatVideoConverter = D3DFMT_A8R8G8B8;
    f.ResTypeVideoConverter = D3DRTYPE_SURFACE;
    return f;
}

// The list creates the item and keeps it; the returned pointer is only for setting fields. These
// plain assignments neither sort the list nor refresh the description, which is left to
// UpdateListFrom.
TZRLReservedTextureOrSurfaceListItem* ReservedTestAdd(TZRLReservedTextureOrSurfaceList& List, int32_t Number,
                                                      int32_t Size, bool Video = false,
                                                      TZRLPixelFormatType Type = pftARGB) {
    TZRLReservedTextureOrSurfaceListItem* item = List.NewElement();
    item->Number = Number;
    item->Size = Size;
    item->IsVideoConverter = Video;
    item->FormatType = Type;
    return item;
}

// Writes Body's keys into a file and returns its name.
template <typename F> QString ReservedTestWrite(const QTemporaryDir& Dir, const QString& Name, F&& Body) {
    const QString path = Dir.filePath(Name);
    TSectionItemDatei file;
    file.SetDateiName(path);
    file.SetMode(pdmWriting);
    Body(file);
    // Going back to idle ends the writing, and it happens before the name is returned, so callers
    // can load the file straight away.
    file.SetMode(pdmIdle);
    return path;
}

QString ReservedTestFileText(const QString& Path) {
    QFile f(Path);
    // An unreadable file gives an empty text, so the checks for expected keys fail instead of the
    // test crashing.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    // The file holds UTF-16, two bytes a unit, hence half the byte count. fromUtf16 honours a byte
    // order mark and otherwise assumes the machine's own order.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

TEST(ReservedTextureList, EmptyListSavesCountZeroAndLoadsEmpty) {
    QTemporaryDir dir;
    TZRLReservedTextureOrSurfaceList list;
    const QString path = dir.filePath(QStringLiteral("empty.rtl"));
    ASSERT_TRUE(list.SaveToFile(path));
    const QString text = ReservedTestFileText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("[ReservedTextureOrSurfaceList]")));
    EXPECT_TRUE(text.contains(QStringLiteral("ItemCount=0")));
    EXPECT_FALSE(text.contains(QStringLiteral("ReservedTextureOrSurfaceListItem")));

    TZRLReservedTextureOrSurfaceList loaded;
    // The target starts with an item so that loading an empty list has to clear what was there.
    ReservedTestAdd(loaded, 1, 64);
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.GetItemCount(), 0);
}

// Kept outside the test because the message box hook is a plain function and cannot capture a
// local variable.
QStringList ReservedTestBoxes;
// Stands in for the message box: it notes the caption and answers OK at once, so nothing blocks
// the test.
int ReservedTestBox(const QString&, const QString& Caption, uint32_t, int) {
    ReservedTestBoxes << Caption;
    return IDOK;
}

// A list saved where it cannot be written is told once, whether its file
// cannot be made or cannot replace the old one.
TEST(ReservedTextureList, AListThatCannotBeSavedIsToldOnce) {
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.rtl")));
    const struct {
        const char* Fault;
        QString File;
    } cases[] = {
        {"its folder is a file", plain.fileName() + QStringLiteral("/inside.rtl")},
        {"a folder is in the file's place", dir.filePath(QStringLiteral("taken.rtl"))},
    };
    TZRLReservedTextureOrSurfaceList list;
    ReservedTestAdd(list, 1, 64);
    // The hook is shared by the whole process, so the previous one is kept and put back after the
    // cases.
    const TMessageBoxHookProc previousBox = GetMessageBoxHook();
    SetMessageBoxHook(&ReservedTestBox);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        ReservedTestBoxes.clear();
        EXPECT_FALSE(list.SaveToFile(c.File));
        // A box may be posted instead of shown at once, and no event loop runs here. Delivering
        // the posted events brings up any such box, including an unwanted second one.
        QCoreApplication::sendPostedEvents();
        // Comparing with a list of one caption fails both when nothing was told and when it was
        // told twice.
        EXPECT_EQ(ReservedTestBoxes, QStringList{QStringLiteral("Program error")});
    }
    SetMessageBoxHook(previousBox);
}

TEST(ReservedTextureList, ItemsRoundTripInFileOrder) {
    QTemporaryDir dir;
    TZRLReservedTextureOrSurfaceList list;
    // The sizes 512, 2048, 1024 are neither rising nor falling, so any sorting on save or load
    // would change the order checked below.
    ReservedTestAdd(list, 2, 512, false, pftBump);
    ReservedTestAdd(list, 1, 2048, true, pftRGB);
    ReservedTestAdd(list, 0, 1024, false, pftBumpLuminance);
    const QString path = dir.filePath(QStringLiteral("three.rtl"));
    ASSERT_TRUE(list.SaveToFile(path));

    TZRLReservedTextureOrSurfaceList loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    ASSERT_EQ(loaded.GetItemCount(), 3);
    EXPECT_TRUE(loaded.SameDataAs(&list));
    EXPECT_EQ(loaded.GetItem(0)->Size, 512); // not re-sorted
    EXPECT_TRUE(loaded.GetItem(1)->IsVideoConverter);
    EXPECT_EQ(loaded.GetItem(2)->FormatType, pftBumpLuminance);
}

// Missing keys and sections read as their defaults; a stored boolean other
// than "0" reads as true.
TEST(ReservedTextureList, MissingKeysReadAsDefaults) {
    QTemporaryDir dir;
    const QString path = ReservedTestWrite(dir, QStringLiteral("sparse.rtl"), [](TSectionItemDatei& f) {
        // Only the count decides how many items are made: item 0 has a single key and item 1 has
        // no section at all.
        f.WriteInteger(QStringLiteral("ReservedTextureOrSurfaceList"), QStringLiteral("ItemCount"), 2);
        f.WriteString(QStringLiteral("ReservedTextureOrSurfaceListItem0"), QStringLiteral("IsVideoConverter"),
                      QStringLiteral("yes"));
    });
    TZRLReservedTextureOrSurfaceList list;
    ASSERT_TRUE(list.LoadFromFile(path));
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_TRUE(list.GetItem(0)->IsVideoConverter);
    EXPECT_EQ(list.GetItem(1)->Number, 0);
    EXPECT_EQ(list.GetItem(1)->Size, 1024);
    EXPECT_EQ(list.GetItem(1)->FormatType, pftARGB);
}

// A file asking for a billion items is refused instead of making them; an
// item beyond the limits is left out; both are logged.
TEST(ReservedTextureList, FilesBeyondTheLimitsAreRefused) {
    QTemporaryDir dir;
    TLogCapture log;
    const QString huge = ReservedTestWrite(dir, QStringLiteral("huge.rtl"), [](TSectionItemDatei& f) {
        f.WriteInteger(QStringLiteral("ReservedTextureOrSurfaceList"), QStringLiteral("ItemCount"), 1000000000);
    });
    TZRLReservedTextureOrSurfaceList list;
    // Loading still reports success. True means that the file was read, so a caller has to look at
    // the item count to learn what was accepted.
    ASSERT_TRUE(list.LoadFromFile(huge));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(log.Texts().join(QLatin1Char('\n')).contains(QStringLiteral("1000000000 items")));

    // Emptied so that the three messages counted below all come from the second file.
    log.Clear();
    const QString odd = ReservedTestWrite(dir, QStringLiteral("odd.rtl"), [](TSectionItemDatei& f) {
        f.WriteInteger(QStringLiteral("ReservedTextureOrSurfaceList"), QStringLiteral("ItemCount"), 4);
        // Each of the first three items breaks one limit: a number too high, a negative size, an
        // unknown format type. The keys they lack take valid defaults, so the one bad value is
        // what rules each item out.
        f.WriteInteger(QStringLiteral("ReservedTextureOrSurfaceListItem0"), QStringLiteral("Number"), 2000000000);
        f.WriteInteger(QStringLiteral("ReservedTextureOrSurfaceListItem1"), QStringLiteral("Size"), -4);
        f.WriteInteger(QStringLiteral("ReservedTextureOrSurfaceListItem2"), QStringLiteral("FormatType"), 9);
        f.WriteInteger(QStringLiteral("ReservedTextureOrSurfaceListItem3"), QStringLiteral("Number"), 3);
    });
    ASSERT_TRUE(list.LoadFromFile(odd));
    ASSERT_EQ(list.GetItemCount(), 1);
    // The surviving item was number 3 in the file and is now at index 0. Positions close up when
    // items are left out.
    EXPECT_EQ(list.GetItem(0)->Number, 3);
    EXPECT_EQ(log.Texts().filter(QStringLiteral("left out")).size(), 3);
}

TEST(ReservedTextureList, ByteSizeAndDescription) {
    TTestClock clock;
    // The renderer is not handed to the list, yet its ARGB format appears in the description
    // below. It therefore has to exist while the description is made.
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.FFormats.TextureFormat_ARGB = D3DFMT_A8R8G8B8;
    TZRLReservedTextureOrSurfaceList list;
    TZRLReservedTextureOrSurfaceListItem* item = ReservedTestAdd(list, 3, 512);
    // 3 textures of 512 x 512 pixels with 4 bytes each make 3145728 bytes. Divided by 1024 that is
    // 3072 KB, shown with a dot between the thousands.
    EXPECT_EQ(item->GetByteSize(), 3145728);
    EXPECT_EQ(item->GetDescription(), QStringLiteral("VMEM: 3.072 KB  Format: A8R8G8B8"));
    ReservedTestAdd(list, 2, 1024);
    EXPECT_EQ(list.GetTotalBytes(), 3145728u + 8388608u);

    // Sizes past 32 bits are summed in 64 bits and saturate when narrowed.
    TZRLReservedTextureOrSurfaceListItem* big = ReservedTestAdd(list, 65536, 32768);
    // The product is 2 to the power of 48. Starting it with an int64_t keeps every step in 64
    // bits; in plain int it would overflow.
    EXPECT_EQ(big->GetByteSize64(), int64_t(65536) * 4 * 32768 * 32768);
    EXPECT_EQ(big->GetByteSize(), std::numeric_limits<int32_t>::max());
    // The narrowed total stops at the largest 32-bit value. Wrapping round would make a huge list
    // look small.
    EXPECT_EQ(list.GetTotalBytes(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(list.GetTotalBytes64(), uint64_t(3145728) + 8388608 + uint64_t(65536) * 4 * 32768 * 32768);
}

TEST(ReservedTextureList, DescriptionsFollowTheRenderersFormats) {
    TZRLReservedTextureOrSurfaceList list;
    TZRLReservedTextureOrSurfaceListItem* texture = ReservedTestAdd(list, 1, 256, false, pftRGB);
    TZRLReservedTextureOrSurfaceListItem* video = ReservedTestAdd(list, 1, 256, true);
    // The update also sorts the list. Both item pointers are used afterwards, so sorting must
    // rearrange the items without replacing them.
    list.UpdateListFrom(ReservedTestFormats());
    EXPECT_EQ(texture->Desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture->Desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(texture->Desc.Type, D3DRTYPE_TEXTURE);
    EXPECT_EQ(video->Desc.Type, D3DRTYPE_SURFACE);
    // A video converter's surface is not created as a render target, so its usage is 0 where the
    // texture above has the render target flag.
    EXPECT_EQ(video->Desc.Usage, 0u);
    EXPECT_EQ(video->Desc.Width, 256u);
    // Without a renderer no format is chosen.
    texture->UpdateDesc();
    EXPECT_EQ(texture->Desc.Format, D3DFMT_UNKNOWN);
}

TEST(ReservedTextureList, SortPutsLargerAndRenderTargetsFirst) {
    TZRLReservedTextureOrSurfaceList list;
    ReservedTestAdd(list, 1, 512);
    ReservedTestAdd(list, 1, 2048);
    ReservedTestAdd(list, 1, 1024);
    ReservedTestAdd(list, 1, 1024, true); // a surface: after the texture of its size
    // Gives 2048, the 1024 texture, the 1024 video surface, then 512: size decides first, and the
    // render target wins between equals.
    list.UpdateListFrom(ReservedTestFormats());
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.GetItem(0)->Size, 2048);
    EXPECT_EQ(list.GetItem(1)->Size, 1024);
    EXPECT_FALSE(list.GetItem(1)->IsVideoConverter);
    EXPECT_TRUE(list.GetItem(2)->IsVideoConverter);
    EXPECT_EQ(list.GetItem(3)->Size, 512);

    // Many equal and unequal items sort without trouble.
    for (int i = 0; i < 200; ++i)
        ReservedTestAdd(list, i, 1 << (i % 6 + 4), i % 3 == 0, TZRLPixelFormatType(i % 4));
    // The added sizes run from 1 << 4 = 16 to 1 << 9 = 512, so many items tie on size. The
    // comparison has to give consistent answers for ties as well.
    list.UpdateListFrom(ReservedTestFormats());
    for (int32_t i = 1; i < list.GetItemCount(); ++i)
        EXPECT_GE(list.GetItem(i - 1)->Size, list.GetItem(i)->Size);
}

TEST(ReservedTextureList, ForcedVideoValuesReSortOnlyOnChange) {
    TZRLReservedTextureOrSurfaceList list;
    // Counts are compared with this starting value, so the test does not depend on updates made
    // during construction.
    const int64_t before = list.UpdateCount();
    list.SetVideo_ForcedFormat(D3DFMT_UNKNOWN);
    // D3DFMT_UNKNOWN is what a new list already has, so setting it changes nothing and no update
    // runs. The same holds for type 0 further down.
    EXPECT_EQ(list.UpdateCount(), before);
    list.SetVideo_ForcedFormat(D3DFMT_X8R8G8B8);
    EXPECT_EQ(list.UpdateCount(), before + 1);
    list.SetVideo_ForcedFormat(D3DFMT_X8R8G8B8);
    list.SetVideo_ForcedType(0);
    EXPECT_EQ(list.UpdateCount(), before + 1);
    list.SetVideo_ForcedType(D3DRTYPE_SURFACE);
    EXPECT_EQ(list.UpdateCount(), before + 2);
}

TEST(ReservedTextureList, CopyAndCompare) {
    TZRLReservedTextureOrSurfaceList a, b;
    ReservedTestAdd(a, 2, 512);
    ReservedTestAdd(a, 1, 1024, true, pftRGB);
    // Copies the items themselves: changing an item of b below makes the lists differ, which could
    // not happen if they shared it.
    b.CopyDataFrom(&a);
    EXPECT_TRUE(b.SameDataAs(&a));
    EXPECT_EQ(b.GetItem(1)->Size, 1024);

    // Descriptions are not compared.
    b.GetItem(0)->Desc.Format = D3DFMT_DXT5;
    // The description is derived from the other fields and the renderer's formats, so it does not
    // count as project data.
    b.GetItem(0)->Desc.Width = 7;
    EXPECT_TRUE(b.SameDataAs(&a));
    b.GetItem(1)->Size = 2048;
    EXPECT_FALSE(b.SameDataAs(&a));
    EXPECT_FALSE(b.SameDataAs(nullptr));
    b.RemoveElement(5); // ignored
    // Takes out the item whose size was changed. The lists still differ, now because b has one
    // item less.
    b.RemoveElement(1);
    EXPECT_FALSE(b.SameDataAs(&a));
    // Index 1 is past the end since the removal. Both bad indices give a null pointer, so callers
    // have to test for it.
    EXPECT_EQ(b.GetItem(1), nullptr);
    EXPECT_EQ(b.GetItem(-1), nullptr);

    // Copying from nothing empties the list instead of leaving the old items in place.
    b.CopyDataFrom(nullptr);
    EXPECT_EQ(b.GetItemCount(), 0);
}

} // namespace
