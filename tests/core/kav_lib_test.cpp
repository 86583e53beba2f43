// The binding of the card libraries: fixed order, procedure cells, the one
// error box, and loading by absolute path from a chosen folder.
#include "core/binding/kav_lib.h"
#include "core/binding/kav_first.h"
#include "core/ui/kav_ui.h"
#include "platform/host_info.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kav {
namespace {

int FilledCells()
{
    int count = 0;
#define KAV_COUNT_CELL(name) count += proc::name != nullptr ? 1 : 0;
    KAV_PROCS_ALL(KAV_COUNT_CELL)
#undef KAV_COUNT_CELL
    return count;
}

// A folder of links to the built libraries, without the ones named and with
// replacements taken from elsewhere.
class LibraryFolder {
public:
    explicit LibraryFolder(const QStringList& leaveOut, const QString& replacement = {})
    {
        const QDir bin(platform::ProgramFolder());
        for (const QString& file : bin.entryList({QStringLiteral("lib*.so")}, QDir::Files)) {
            if (!leaveOut.contains(file)) {
                QFile::link(bin.absoluteFilePath(file), m_dir.filePath(file));
            }
        }
        if (!replacement.isEmpty()) {
            QFile::link(replacement, m_dir.filePath(QFileInfo(replacement).fileName()));
        }
        SetKavDllFolder(m_dir.path());
    }
    ~LibraryFolder()
    {
        FreeAllKavDlls();
        SetKavDllFolder({});
    }
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

private:
    QTemporaryDir m_dir;
};

TEST(KavLibTest, LoadsAllTenAndFillsEveryCell)
{
    ScopedRecordingUi ui;
    ASSERT_TRUE(LoadAllKavDlls());
    EXPECT_TRUE(ui.service.Messages().empty());
    EXPECT_EQ(FilledCells(), 74);
    for (const QString& name : KavDllNames()) {
        EXPECT_TRUE(IsKavDllLoaded(name)) << name.toStdString();
    }
    EXPECT_NE(GetKavProc(QStringLiteral("KAVKWT.DLL"), "KavIcOpen"), nullptr);
    // A procedure of another library is not found through this one.
    EXPECT_EQ(GetKavProc(QStringLiteral("KAVKWT.DLL"), "sios"), nullptr);

    FreeAllKavDlls();
    EXPECT_EQ(FilledCells(), 0);
    EXPECT_FALSE(FreeKavDll(QStringLiteral("KAVKWT.DLL")));
}

TEST(KavLibTest, NamesAreExactAndTheOrderIsFixed)
{
    ScopedRecordingUi ui;
    EXPECT_EQ(KavDllNames(),
              QStringList({"KAVQDV32.DLL", "KAVKWT.DLL", "KAVICWNX.DLL", "KAVICYRT.DLL", "KAVPUM32.DLL", "KAVOXBET.DLL",
                           "KAVVUDGR.DLL", "KAVCRYPT.DLL", "KAVICZBE.DLL", "DUVOROV.DLL"}));
    EXPECT_FALSE(LoadKavDll(QStringLiteral("kavkwt.dll")));
    EXPECT_FALSE(LoadKavDll(QString::fromLatin1(kKavIqvDllName)));
    EXPECT_FALSE(FreeKavDll(QString::fromLatin1(kKavIqvDllName)));
    EXPECT_TRUE(ui.service.Messages().empty());
    EXPECT_TRUE(KavDllPath(QStringLiteral("DUVOROV.DLL")).endsWith(QStringLiteral("/libduvorov.so")));
}

TEST(KavLibTest, MissingLibraryStopsTheLoadWithOneBox)
{
    ScopedRecordingUi ui;
    LibraryFolder folder({QStringLiteral("libkavpum32.so")});
    EXPECT_FALSE(LoadAllKavDlls());
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    const MessageRequest box = ui.service.Messages().front();
    EXPECT_EQ(box.title, QStringLiteral("Kav Keydesk"));
    EXPECT_EQ(box.text, QStringLiteral("KAVPUM32.DLL がロードできません。"));
    EXPECT_EQ(box.icon, MsgIcon::Error);
    EXPECT_EQ(box.buttons, unsigned(MsgOk));
    for (const char* loaded : {"KAVQDV32.DLL", "KAVKWT.DLL", "KAVICWNX.DLL", "KAVICYRT.DLL"}) {
        EXPECT_TRUE(IsKavDllLoaded(QString::fromLatin1(loaded))) << loaded;
    }
    for (const char* later :
         {"KAVPUM32.DLL", "KAVOXBET.DLL", "KAVVUDGR.DLL", "KAVCRYPT.DLL", "KAVICZBE.DLL", "DUVOROV.DLL"}) {
        EXPECT_FALSE(IsKavDllLoaded(QString::fromLatin1(later))) << later;
    }
    EXPECT_EQ(proc::KavOxbetSocketEnd, nullptr);
    EXPECT_EQ(proc::KavICCardRWSelect, nullptr);
}

TEST(KavLibTest, TwoMissingExportsNameOnlyTheLaterOne)
{
    ScopedRecordingUi ui;
    const QString variant = QDir(platform::ProgramFolder()).filePath(QStringLiteral("test-variants/libkavkwt.so"));
    ASSERT_TRUE(QFile::exists(variant));
    LibraryFolder folder({QStringLiteral("libkavkwt.so")}, variant);
    EXPECT_FALSE(LoadAllKavDlls());
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_EQ(ui.service.Messages().front().text, QStringLiteral("KAVKWT.DLL : KavIcVerifyMVQ が見つかりません。"));
    // The library stays loaded with the cells it could fill; nothing after it is loaded.
    EXPECT_TRUE(IsKavDllLoaded(QStringLiteral("KAVKWT.DLL")));
    EXPECT_EQ(proc::KavIcCheckPassword, nullptr);
    EXPECT_EQ(proc::KavIcVerifyMVQ, nullptr);
    EXPECT_NE(proc::KavIcOpen, nullptr);
    EXPECT_FALSE(IsKavDllLoaded(QStringLiteral("KAVICWNX.DLL")));
    // The last-error text is cleared: a later successful load shows nothing.
    ui.service.Clear();
    EXPECT_TRUE(LoadKavDll(QStringLiteral("KAVQDV32.DLL")));
    EXPECT_TRUE(ui.service.Messages().empty());
}

}  // namespace
}  // namespace kav
