/*
 * Checks how paths are reduced to keys that can be compared, when one key lies below another, and
 * how folder and file names are mended for Windows. The plain path cases are pure text, while the
 * link cases build a small folder tree with symbolic links for each test, because there the answer
 * depends on the file system. The name tests also feed each mended name back into the fault check,
 * so that mending and refusing agree.
 */
#include "TestHelpers.h"
#include "site/platform/PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct KeyCase {
    const char *name;
    QString path;
    // Without a value the path has no key: it climbs above its root, or a parent step follows
    // links that run in a loop.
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

// Both slashes separate, repeated separators and "." steps vanish, and ".." takes back the folder
// before it. A relative path stays relative, without a leading slash. "\DB1\..\..\etc\hostname"
// has one folder to leave but two parent steps, so it gets no key. Which letters are folded and
// whether trailing dots count depends on the platform.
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

// A store beside a folder outside it; the links of the store's DB1 folder
// lead out, in, on to another link, or round in a loop.
class PathKeyLinkTest : public testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The temporary folder may itself be reached through a link; resolving it first leaves the
        // links made below as the ones that matter.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(m_root + "/store/DB1/Templates/FAM"));
        ASSERT_TRUE(QDir().mkpath(m_root + "/outside/sub"));
        link(m_root + "/outside/sub", "out");
        // A relative target is resolved from the folder holding the link, here store/DB1, so this
        // leads to store/DB1/Templates/FAM.
        link("Templates/FAM", "in");
        link("out", "chain");
        // A symbolic link may name a target that does not exist yet, which is what allows the two
        // to point at each other.
        link("loopB", "loopA");
        link("loopA", "loopB");
    }

    void link(const QString &target, const QString &name)
    {
        const QString path = m_root + "/store/DB1/" + name;
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }

    // Removes the folder and its links when the fixture is destroyed. GoogleTest builds a new
    // fixture for each test, so no case sees another's tree.
    QTemporaryDir m_dir;
    QString m_root; // the temporary folder, its links resolved
};

TEST_P(PathKeyLinkTest, TakesParentStepsFromWhereLinksLead)
{
    // The temporary folder's own key, so that only the store's part is compared.
    const QString base = *pathKey(m_root);
    const std::optional<QString> key = pathKey(m_root + GetParam().path);
    // Must come before the values are used: past this point both sides have a key or neither has,
    // so the one check below covers both.
    ASSERT_EQ(key.has_value(), GetParam().key.has_value()) << qPrintable(key.value_or("no key"));
    if (!key)
        return;
    // Cuts off the temporary folder's part, whose name changes from run to run, and leaves text
    // such as "/outside/victim" for the table.
    EXPECT_EQ(key->mid(base.size()), *GetParam().key);
    // The containment check must agree with the expected key, so a path that leaves the store
    // through a link is reported as outside it.
    EXPECT_EQ(keyWithin(base + "/store", *key), GetParam().key->startsWith("/store/"));
}

// A parent step starts from the folder a link leads to. "out" leads to outside/sub, so "out\.." is
// outside and the key is /outside/victim; "chain" goes through "out" to the same folder, and two
// steps up reach the top. With no parent step after it, a link keeps its own name in the key.
INSTANTIATE_TEST_SUITE_P(
    Links, PathKeyLinkTest,
    testing::Values(KeyCase{"parent_of_a_folder", "\\store\\DB1\\Templates\\..\\x.doc", "/store/db1/x.doc"},
                    KeyCase{"link_out_then_parent", "\\store\\DB1\\out\\..\\victim", "/outside/victim"},
                    KeyCase{"link_in_then_parent", "\\store\\DB1\\in\\..\\x.doc", "/store/db1/templates/x.doc"},
                    KeyCase{"chain_of_links_then_parent", "\\store\\DB1\\chain\\..\\..\\victim", "/victim"},
                    KeyCase{"loop_of_links_then_parent", "\\store\\DB1\\loopA\\..\\x.doc", std::nullopt},
                    KeyCase{"a_link_not_taken_back", "\\store\\DB1\\out\\x.doc", "/store/db1/out/x.doc"}),
    caseName);

TEST(PathKeyTest, InsideMeansBelow)
{
    // A folder is not within itself, and the match must end at a separator, so "/docs2" is not
    // below "/docs". The root already ends in its separator and still has to work.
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
    // A mended name must pass the check that refused the original. The empty name is the
    // exception: it is refused, yet mending leaves it empty, so a caller has to handle it.
    EXPECT_TRUE(folderNameFault(mendFolderName(GetParam().folderName)).isEmpty() || GetParam().folderName.isEmpty());
}

// Forbidden and control characters are replaced one for one, while a trailing dot or space stays
// and gets an underscore behind it. A device name is matched in either case and gets its
// underscore before the extension: "Aux.txt" becomes "Aux_.txt".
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
    // The part before the first dot decides, so "aux.tar.gz" is mended and "Letter.CON" is not. In
    // "CON .doc" the space does not hide the device name; the underscore goes in front of it.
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
