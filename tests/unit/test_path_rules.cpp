#include "TestHelpers.h"
#include "site/platform/PathRules.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

struct KeyCase {
    const char *name;
    QString path;
    std::optional<QString> key;
};
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class PathKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(PathKeyTest, ResolvesAsTheFileSystemDoes)
{
    EXPECT_EQ(pathKey(GetParam().path), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathKeyTest,
    testing::Values(
        KeyCase{"plain", "\\DB1\\Templates\\FAM\\Letter.doc", "/db1/templates/fam/letter.doc"},
        KeyCase{"forward_slashes", "/DB1/Templates/FAM/Letter.doc", "/db1/templates/fam/letter.doc"},
        KeyCase{"own_folder_steps", "\\DB1\\.\\Templates\\.\\FAM\\Letter.doc", "/db1/templates/fam/letter.doc"},
        KeyCase{"doubled_separators", "\\DB1\\\\Templates//FAM\\/Letter.doc", "/db1/templates/fam/letter.doc"},
        KeyCase{"parent_steps", "\\DB1\\2020\\..\\Templates\\FAM\\x\\..\\Letter.doc", "/db1/templates/fam/letter.doc"},
        KeyCase{"relative", "Data\\Templates", "data/templates"},
        KeyCase{"climbs_out", "\\DB1\\..\\..\\etc\\hostname", std::nullopt},
#ifdef Q_OS_WIN
        KeyCase{"every_letter_folded", "\\Lettre \u00C0.doc", "/lettre \u00E0.doc"},
        KeyCase{"trailing_dots_dropped", "\\FAM.\\Memo. .", "/fam/memo"}
#else
        KeyCase{"only_a_to_z_folded", "\\Lettre \u00C0.doc", "/lettre \u00C0.doc"},
        KeyCase{"trailing_dots_kept", "\\FAM.\\Memo.", "/fam./memo."}
#endif
        ),
    caseName);

TEST(PathKeyTest, InsideMeansBelow)
{
    EXPECT_TRUE(keyWithin("/docs", "/docs/db1/x.doc"));
    EXPECT_FALSE(keyWithin("/docs", "/docs"));
    EXPECT_FALSE(keyWithin("/docs", "/docs2/x.doc"));
    EXPECT_TRUE(keyWithin("/", "/x"));
}

struct NameCase {
    const char *name;
    QString folderName;
    bool refused;
    QString mended;
};
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class FolderNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(FolderNameTest, RefusesOrMendsWhatWindowsCannotName)
{
    EXPECT_EQ(!folderNameFault(GetParam().folderName).isEmpty(), GetParam().refused);
    EXPECT_EQ(mendFolderName(GetParam().folderName), GetParam().mended);
    EXPECT_TRUE(folderNameFault(mendFolderName(GetParam().folderName)).isEmpty() || GetParam().folderName.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, FolderNameTest,
    testing::Values(NameCase{"plain", "FAM", false, "FAM"}, NameCase{"inner_dot_and_space", "A. B", false, "A. B"},
                    NameCase{"question_mark", "A?B", true, "A_B"}, NameCase{"colon", "C:x", true, "C_x"},
                    NameCase{"each_forbidden", "<>:\"/\\|?*", true, "_________"},
                    NameCase{"control_character", "A\x01", true, "A_"}, NameCase{"trailing_dot", "FAM.", true, "FAM._"},
                    NameCase{"trailing_space", "FAM ", true, "FAM _"}, NameCase{"own_folder", ".", true, "._"},
                    NameCase{"parent_folder", "..", true, ".._"}, NameCase{"empty", "", true, ""},
                    NameCase{"device", "CON", true, "CON_"}, NameCase{"device_lower_case", "nul", true, "nul_"},
                    NameCase{"device_with_extension", "Aux.txt", true, "Aux_.txt"},
                    NameCase{"com_port", "COM9", true, "COM9_"}, NameCase{"printer_port", "lpt1", true, "lpt1_"},
                    NameCase{"not_a_port", "COM0", false, "COM0"}, NameCase{"longer", "CONSOLE", false, "CONSOLE"}),
    caseName);

// File names are mended by the same rule; anything but a device name stays.
TEST(DeviceNameTest, GetsAnUnderscoreAfterTheDeviceName)
{
    const std::vector<std::pair<QString, QString>> cases{{"CON.doc", "CON_.doc"},
                                                         {"nul.docx", "nul_.docx"},
                                                         {"Prn", "Prn_"},
                                                         {"aux.tar.gz", "aux_.tar.gz"},
                                                         {"COM1.txt", "COM1_.txt"},
                                                         {"lpt9.doc", "lpt9_.doc"},
                                                         {"CON .doc", "CON_ .doc"},
                                                         {"COM0.doc", "COM0.doc"},
                                                         {"Console.doc", "Console.doc"},
                                                         {"Letter.CON", "Letter.CON"},
                                                         {"", ""}};
    for (const auto &[name, mended] : cases) {
        EXPECT_EQ(mendDeviceName(name), mended) << qPrintable(name);
        EXPECT_TRUE(mended.isEmpty() || folderNameFault(mended).isEmpty()) << qPrintable(mended);
    }
}

} // namespace
