// The install into a temporary prefix and the Debian package made by cpack:
// which files, where, with what content and control fields. No display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "desktop_entry.h"
#include "game_picture.h"
#include "image_file.h"
#include "installed.h"
#include "shell.h"

namespace fs = std::filesystem;
using pkg::Quote;
using pkg::Shell;

namespace {

// Checks an installed tree and a Debian package that must both exist before the tests start, since
// nothing here makes them. The helpers at the top pull text out of files, XML and command output,
// and the tests compare it with the shared file list, the project's version and the other
// installed files. Much of the judging is left to outside tools run through Shell, such as
// desktop-file-validate and dpkg-deb. The tests share only constants, so they can run in any
// order.
const fs::path kPrefix = VOSSAMIR_TEST_PREFIX;
const fs::path kDebDir = VOSSAMIR_TEST_DEB_DIR;
const std::string kVersion = VOSSAMIR_VERSION;


// A file that can't be opened gives an empty string, so the failure shows up in the checks on its
// content.
std::string ReadText(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of each element named tag, in order; enough for the metainfo we write.
std::vector<std::string> Elements(const std::string &xml, const std::string &tag)
{
    std::vector<std::string> found;
    const std::string close = "</" + tag + ">";
    for (size_t at = xml.find("<" + tag); at != std::string::npos; at = xml.find("<" + tag, at + 1)) {
        const size_t start = xml.find('>', at) + 1, end = xml.find(close, start);
        const char after = xml[at + 1 + tag.size()];
        // The search also stops at longer names, as "<name_x>" for "name", so the character after
        // the tag decides. Only '>' or a space is accepted, and an opening tag that breaks its
        // line right after the name is passed over.
        if (end == std::string::npos || (after != '>' && after != ' ')) continue;
        found.push_back(xml.substr(start, end - start));
    }
    return found;
}

// The value of attribute name in the first element named tag.
std::string Attribute(const std::string &xml, const std::string &tag, const std::string &name)
{
    // The space keeps "release" from matching "<releases>". It also means that an element without
    // attributes isn't found.
    const size_t at = xml.find("<" + tag + " ");
    if (at == std::string::npos) return "";
    const size_t value = xml.find(name + "=\"", at), end = xml.find('>', at);
    // A match beyond the tag's own '>' belongs to later text, so the attribute counts as absent.
    if (value == std::string::npos || value > end) return "";
    // The 2 skips the equals sign and the opening quote: in <component type="x"> the name is at
    // 11, so the value starts at 11 + 4 + 2 = 17.
    const size_t start = value + name.size() + 2;
    return xml.substr(start, xml.find('"', start) - start);
}

// A command's output without its last newline.
std::string Output(const std::string &command)
{
    // The exit status is dropped here, so callers see a failed command only by its text.
    std::string out = Shell(command).output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string Architecture() { return Output("dpkg --print-architecture"); }

// Version 1.2.0 on amd64 gives vossamir_1.2.0_amd64.deb. The architecture is that of the machine
// running the tests, so a package built for another one isn't found.
fs::path DebFile() { return kDebDir / ("vossamir_" + kVersion + "_" + Architecture() + ".deb"); }

}  // namespace

// --- The install -----------------------------------------------------------------

TEST(InstalledFiles, AreExactlyTheGameAndWhatItsDesktopNeeds)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(kPrefix))
        if (!entry.is_directory()) found.push_back(fs::relative(entry.path(), kPrefix).string());
    // Directory iteration has no set order. The expected list isn't sorted here, so
    // kInstalledFiles must itself stay in byte order, with 128x128 before 32x32.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, pkg::kInstalledFiles);

    const fs::perms exec = fs::status(kPrefix / "bin/vossamir").permissions() & fs::perms::owner_exec;
    EXPECT_NE(exec, fs::perms::none) << "bin/vossamir is not executable";
}

TEST(InstalledFiles, DesktopEntryIsValidAndStartsTheInstalledGame)
{
    const fs::path desktop = pkg::DesktopEntryPath(kPrefix);
    const pkg::Result validate = Shell("desktop-file-validate " + Quote(desktop));
    EXPECT_EQ(validate.status, 0);
    // The validator can print a warning and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(validate.output, "") << "desktop-file-validate has a complaint";

    // The map isn't const because operator[] adds a missing key with an empty value, which the
    // comparisons then report.
    std::map<std::string, std::string> keys = pkg::DesktopKeys(desktop);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Vossamir");
    EXPECT_EQ(keys["Categories"], "Game;ArcadeGame;");
    EXPECT_EQ(keys["StartupWMClass"], "Vossamir") << "a dock ties the window to its launcher by this";
    EXPECT_NE(keys["Comment"].find("working directory"), std::string::npos)
        << "the entry should say where captures go: " << keys["Comment"];
    // The whole value is taken as a file name, so Exec has to be the bare program name, without
    // arguments or field codes.
    EXPECT_TRUE(fs::exists(kPrefix / "bin" / keys["Exec"])) << "Exec=" << keys["Exec"];
    // The entry names its icon without an extension, as icon themes look it up, so .png is added
    // here.
    EXPECT_TRUE(fs::exists(kPrefix / "share/icons/hicolor/32x32/apps" / (keys["Icon"] + ".png")))
        << "Icon=" << keys["Icon"];
}

// What a software centre reads: valid to appstreamcli's strictest (a warning
// or an info fails it), and naming what the install holds: the launcher entry,
// the program, this version, dated as the changelog's top entry.
TEST(InstalledFiles, MetainfoIsStrictlyValidAndNamesTheLauncherTheGameAndThisRelease)
{
    const fs::path metainfo = kPrefix / "share/metainfo" / (std::string(VOSSAMIR_APP_ID) + ".metainfo.xml");
    // With --no-net the result doesn't depend on whether the file's links can be reached.
    const pkg::Result validate =
        Shell(Quote(VOSSAMIR_APPSTREAMCLI) + " validate --no-net --strict --pedantic " + Quote(metainfo));
    EXPECT_EQ(validate.status, 0) << validate.output;
    std::cout << validate.output;  // pedantic hints, for whoever reads the log

    const std::string xml = ReadText(metainfo);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(Attribute(xml, "component", "type"), "desktop-application");
    // Comparing whole lists also demands that there is exactly one such element. A second id or
    // name nested anywhere in the file would fail.
    EXPECT_EQ(Elements(xml, "id"), Texts{ VOSSAMIR_APP_ID });
    EXPECT_EQ(Elements(xml, "name"), Texts{ "Vossamir" });
    EXPECT_EQ(Elements(xml, "project_license"), Texts{ "Zlib" });
    EXPECT_EQ(Attribute(xml, "content_rating", "type"), "oars-1.1");

    const Texts launchables = Elements(xml, "launchable");
    ASSERT_EQ(launchables.size(), 1u);
    EXPECT_EQ(kPrefix / "share/applications" / launchables[0], pkg::DesktopEntryPath(kPrefix));
    const Texts binaries = Elements(xml, "binary");
    ASSERT_EQ(binaries.size(), 1u);
    EXPECT_TRUE(fs::exists(kPrefix / "bin" / binaries[0])) << binaries[0];

    // Each category gets a closing semicolon, as in the launcher entry: Game and ArcadeGame become
    // "Game;ArcadeGame;". The order has to agree too.
    std::string categories;
    for (const std::string &c : Elements(xml, "category")) categories += c + ";";
    EXPECT_EQ(categories, pkg::DesktopKeys(pkg::DesktopEntryPath(kPrefix))["Categories"]);

    // With no description at(0) throws, which GoogleTest reports as a failure of this test.
    const std::string description = Elements(xml, "description").at(0);
    for (const char *needle : { "blue", "red", "F12", "Left Control + F12", "PNG", "GIF" })
        EXPECT_NE(description.find(needle), std::string::npos) << "the description does not mention " << needle;

    // Attribute reads the first release element, so the newest release has to stand first in the
    // metainfo.
    EXPECT_EQ(Attribute(xml, "release", "version"), kVersion) << "the release should be project()'s version";
    const std::string changelog = Shell("gzip -dc " + Quote(kPrefix / "share/doc/vossamir/changelog.gz")).output;
    // The first trailer line belongs to the top entry, and its date follows the address and two
    // spaces. If the trailer is missing, the second search starts at npos and fails too, so one
    // check on date covers both.
    const size_t trailer = changelog.find("\n -- "), date = changelog.find(">  ", trailer);
    ASSERT_NE(date, std::string::npos) << changelog;
    // With '>' at 40 and the newline at 74, this takes 74 - 40 - 3 = 31 characters from position
    // 43.
    const std::string rfc = changelog.substr(date + 3, changelog.find('\n', date) - date - 3);
    // The day is taken in UTC, so a changelog time of 00:30 +0200 counts as the day before, and
    // the metainfo has to follow that.
    EXPECT_EQ(Attribute(xml, "release", "date"), Output("date -u -d " + Quote(rfc) + " +%F")) << rfc;
}

// Sample points in sixteenths of the icon: the blue block covers 7..14 across
// and 2..9 down, the red one 2..9 across and 7..14 down, drawn over the blue.
TEST(InstalledFiles, IconsShowTheTwoBlocksOnTheGroundAtTheirSize)
{
    using support::picture::kBackground, support::picture::kTarget, support::picture::kTrap;
    struct Sample { int x16, y16; support::Rgb c; const char *what; };
    const Sample samples[] = {
        { 0, 0, kBackground, "ground, top left" },
        { 15, 15, kBackground, "ground, bottom right" },
        { 3, 3, kBackground, "ground above the red block" },
        { 12, 12, kBackground, "ground below the blue block" },
        { 12, 4, kTarget, "blue block" },
        { 4, 12, kTrap, "red block" },
        { 8, 8, kTrap, "where they overlap, red on top" },
    };
    for (int size : { 32, 64, 128 }) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const support::Png icon = support::ReadPng(kPrefix / "share/icons/hicolor" / dir / "apps/vossamir.png");
        ASSERT_TRUE(icon.ok) << icon.error;
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        for (const Sample &s : samples) {
            // Adding size / 32 moves the point from a cell's corner to its middle, away from block
            // edges. At size 128 a cell is 8 pixels wide, so x16 = 8 gives 64 + 4 = 68.
            const int x = s.x16 * size / 16 + size / 32, y = s.y16 * size / 16 + size / 32;
            const uint8_t *px = &icon.rgba[(static_cast<size_t>(y) * icon.width + x) * 4];
            // The bytes are widened to int so that a mismatch prints as numbers. Alpha must be
            // 255, so the ground is opaque too.
            EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{ s.c.r, s.c.g, s.c.b, 255 }))
                << s.what << " at " << x << "," << y;
        }
    }
}

TEST(InstalledFiles, ManPageIsGzippedReproduciblyAndTellsControlsFilesAndStatus)
{
    const fs::path page = kPrefix / "share/man/man6/vossamir.6.gz";
    std::ifstream gz(page, std::ios::binary);
    // Zeroed so that a missing or short file fails the checks on the first two bytes.
    unsigned char header[8] = {};
    gz.read(reinterpret_cast<char *>(header), sizeof header);
    EXPECT_EQ(header[0], 0x1f);
    EXPECT_EQ(header[1], 0x8b);
    // The OR is 0 only when all four timestamp bytes are, so the same page packs to the same bytes
    // whenever it is built.
    EXPECT_EQ(header[4] | header[5] | header[6] | header[7], 0) << "gzip header carries a timestamp";

    // The page is searched as roff source, not as formatted text, which is why the needles can
    // include requests such as ".B 0".
    const std::string text = Shell("gzip -dc " + Quote(page)).output;
    EXPECT_NE(text.find(".TH VOSSAMIR 6"), std::string::npos);
    EXPECT_NE(text.find("vossamir " + kVersion), std::string::npos) << "version should come from project()";
    for (const char *needle : { "Escape", "F12", "Left Control", "Mouse", "screenshot", "screenrec",
                                "working directory", "EXIT STATUS", ".B 0", ".B 1" })
        EXPECT_NE(text.find(needle), std::string::npos) << "the page does not mention " << needle;

    // The check lintian makes: the page formats without a warning.
    const pkg::Result man = Shell("{ LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " +
                                Quote(page) + " 2>&1 >/dev/null; }");
    EXPECT_EQ(man.status, 0);
    // In the command 2>&1 stands before >/dev/null, so the warnings are captured and the formatted
    // page is thrown away.
    EXPECT_EQ(man.output, "");
}

// --- The Debian package -----------------------------------------------------------

TEST(DebPackage, ControlFieldsAreCompleteAndDependsWereComputed)
{
    const fs::path deb = DebFile();
    ASSERT_TRUE(fs::exists(deb)) << deb << " was not made";

    std::map<std::string, std::string> fields;
    // Asked for a single field, dpkg-deb prints the bare value without the field's name. A missing
    // field comes back as an empty string.
    for (const char *name : { "Package", "Version", "Architecture", "Section", "Priority", "Maintainer",
                              "Depends", "Description", "Installed-Size" })
        fields[name] = Output("dpkg-deb --field " + Quote(deb) + " " + name);
    EXPECT_EQ(fields["Package"], "vossamir");
    EXPECT_EQ(fields["Version"], kVersion);
    EXPECT_EQ(fields["Architecture"], Architecture());
    EXPECT_EQ(fields["Section"], "games");
    EXPECT_EQ(fields["Priority"], "optional");
    EXPECT_NE(fields["Maintainer"].find('<'), std::string::npos) << fields["Maintainer"];
    EXPECT_NE(fields["Installed-Size"], "");

    // dpkg-shlibdeps names the libraries the binary links, with the least
    // version each needs; a hand-written list would not have these.
    for (const char *lib : { "libc6 (>= ", "libglfw3 (>= ", "libpng16-16 (>= ", "libgif7 (>= " })
        EXPECT_NE(fields["Depends"].find(lib), std::string::npos) << "Depends: " << fields["Depends"];

    // A synopsis, then an extended description on indented lines.
    const std::vector<std::string> description = pkg::Lines(fields["Description"]);
    // This has to be an ASSERT, since the next check reads the second line.
    ASSERT_GE(description.size(), 2u) << fields["Description"];
    EXPECT_EQ(description[1].substr(0, 1), " ");
}

// The same files as an install, under /usr, but the game's program in
// /usr/games, where Debian keeps games.
TEST(DebPackage, HoldsTheInstalledFilesUnderUsrWithTheGameInGames)
{
    std::vector<std::string> expected;
    for (const std::string &file : pkg::kInstalledFiles)
        expected.push_back(file == "bin/vossamir" ? "games/vossamir" : file);
    std::sort(expected.begin(), expected.end());

    const pkg::Result contents = Shell("dpkg-deb --contents " + Quote(DebFile()));
    ASSERT_EQ(contents.status, 0) << contents.output;

    std::vector<std::string> files;
    for (const std::string &line : pkg::Lines(contents.output)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path;
        // The listing has six columns split at blanks, and the path is the last. A path with a
        // space in it would be cut at the space.
        fields >> mode >> owner >> size >> date >> time >> path;
        SCOPED_TRACE(line);
        EXPECT_EQ(owner, "root/root");
        if (path == "./") continue;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The "./usr/" directory itself passes it.
        ASSERT_EQ(path.rfind("./usr/", 0), 0u) << "outside /usr";
        // Directories are checked for their mode and then left out, because the expected list
        // names only files.
        if (mode[0] == 'd') {
            EXPECT_EQ(mode, "drwxr-xr-x");
            continue;
        }
        // The 6 is the length of "./usr/", so "./usr/games/vossamir" becomes "games/vossamir", the
        // form the expected list uses.
        files.push_back(path.substr(6));
        EXPECT_EQ(mode, files.back() == "games/vossamir" ? "-rwxr-xr-x" : "-rw-r--r--");
    }
    // Sorting both lists makes the archive's own order irrelevant.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
}

TEST(DebPackage, LintianFindsNoErrors)
{
    if (Shell("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
    const pkg::Result lintian = Shell("lintian --no-tag-display-limit " + Quote(DebFile()));
    std::cout << lintian.output;  // its warnings, for whoever reads the log
    // Only a line that starts with "E:" fails the test. Warnings pass and stay in the log.
    for (const std::string &line : pkg::Lines(lintian.output)) EXPECT_NE(line.rfind("E:", 0), 0u) << line;
}
