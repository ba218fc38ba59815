// The Linux edition's saved settings against the real settings file and the real keyring (the test
// runs in a private D-Bus session with an unlocked keyring daemon and a scratch home): stored files,
// hand-edited and damaged ones among them (the cases both editions share are settings_cases_test.cpp),
// the keyring, and what the window stores when it is destroyed.
#include "store/DataProtection.h"
#include "support/MainWindow.h"
#include "window/Announcer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

// What the settings file's writer asks of the disk, in order. This program's fsync and rename stand
// in front of the C library's: each notes the call and then does it, as asked, through the system.
std::vector<std::string> diskCalls;

extern "C" int fsync(int fd)
{
    char path[4096] = "";
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    diskCalls.push_back("fsync " + std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0));
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    diskCalls.push_back(std::string("rename ") + from + " " + to);
    return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

std::string Folder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return std::string(config ? config : "") + "/quorvel/HalvaneAnnouncer";
}

std::string SettingsFile()
{
    return Folder() + "/settings";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Settings : public FromNoSettings {
protected:
    // Writes the settings file as a hand or an older run left it; nothing: no file at all.
    static void Store(const std::string& content, bool present = true)
    {
        if (!present) {
            return;
        }
        ASSERT_EQ(std::system(("mkdir -p '" + Folder() + "'").c_str()), 0);
        std::ofstream(SettingsFile(), std::ios::binary) << content;
    }

    static std::vector<std::string> Start() { return OpenMainWindow(); }
    static std::vector<std::string> Stop() { return CloseMainWindow(); }

    static GdkRectangle Frame()
    {
        TBounds b = MainWindowFrame();
        return GdkRectangle{b.Left, b.Top, b.Width, b.Height};
    }

    static GdkRectangle Screen()
    {
        GdkRectangle area{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
        return area;
    }
};

// The PIN as the window keeps it: a reference in the file, the secret in the keyring.
std::string ProtectedPinLine(const std::string& pin)
{
    auto data = ProtectForCurrentUser(pin);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (auto b : data) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return "PIN=binary:" + hex + "\n";
}

// What the keyring keeps before a run: a PIN, or (nullptr) nothing.
void KeyringHolds(const char* pin)
{
    if (pin) {
        ProtectForCurrentUser(pin);
    } else {
        ASSERT_EQ(std::system("secret-tool clear item PIN"), 0);
    }
}

struct LoadCase {
    const char* name;
    const char* keyring;
    bool present;
    std::string file;
    const char* host;
    const char* pin;
    const char* duration;
    std::vector<std::string> errors;
    bool centred;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoadingStoredFiles : public Settings, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadingStoredFiles, ShowTheStoredValuesAndReportBadOnes)
{
    const LoadCase& c = GetParam();
    std::string file = c.file;
    auto at = file.find("PIN=protected\n");
    if (at != std::string::npos) {
        file.replace(at, 14, ProtectedPinLine("4821"));
    }
    KeyringHolds(c.keyring);
    Store(file, c.present);
    EXPECT_EQ(Start(), c.errors);
    EXPECT_EQ(Form1->txtHost.Text(), c.host);
    EXPECT_EQ(Form1->txtPin.Text(), c.pin);
    EXPECT_EQ(Form1->txtDuration.Text(), c.duration);
    EXPECT_EQ(MainWindowCentred(), c.centred);
    if (!c.centred) {
        EXPECT_EQ(Frame().x, 150);
        EXPECT_EQ(Frame().y, 120);
    }
}

const std::string Complete = "Host=sz:stage-pc\nPIN=protected\nDuration=sz:25\nTop=dword:120\nLeft=dword:150\n";

std::string With(std::string file, const std::string& name, const std::string& line)
{
    auto start = file.find(name + "=");
    auto end = file.find('\n', start);
    return file.replace(start, end + 1 - start, line.empty() ? "" : line + "\n");
}

std::string Noise(std::size_t size)
{
    std::mt19937 random(2024);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingStoredFiles,
    testing::Values(
        // The keyring keeps the secret itself: a damaged or missing reference to it costs nothing.
        LoadCase{"PinReferenceOfAnotherKind", "4821", true, With(Complete, "PIN", "PIN=binary:0102"), "stage-pc", "4821",
                 "25", {}, false},
        LoadCase{"PinAsInteger", "4821", true, With(Complete, "PIN", "PIN=dword:1234"), "stage-pc", "4821", "25", {}, false},
        LoadCase{"ReferenceWithNothingInTheKeyring", nullptr, true, Complete, "stage-pc", "", "25", {}, false},
        LoadCase{"ExpandableHostUnexpanded", "4821", true, With(Complete, "Host", "Host=expand_sz:$HOME/x"), "$HOME/x", "4821",
                 "25", {}, false},
        LoadCase{"EscapedBytes", "4821", true, With(Complete, "Host", "Host=sz:b\\xc3\\xbchne\\x5c1"), "b\u00FChne\\1", "4821",
                 "25", {}, false},
        // Written by an older version in Windows-1252: read as that.
        LoadCase{"Windows1252Text", "4821", true, With(Complete, "Host", "Host=sz:b\\xfchne\\x80"), "b\u00FChne\u20AC", "4821",
                 "25", {}, false},
        LoadCase{"TextUpToFirstZero", "4821", true, With(Complete, "Host", "Host=hex(1):61626300646566"), "abc", "4821", "25", {},
                 false},
        // Hand-edited and damaged files: what cannot be read counts as missing, and nothing crashes.
        LoadCase{"DamagedLines", "4821", true,
                 "Host=sz:stage-pc\n\xff\xfe garbage\nDuration=sz:bad\\escape\nTop=dword:12x\nLeft=dword:150\n"
                 "Duration\nTop=hex(4):zz\n=sz:nameless\n",
                 "stage-pc", "4821", "", {"Failed to get data for 'Top'"}, true},
        LoadCase{"WindowsLineEnds", "4821", true, "Host=sz:stage-pc\r\nDuration=sz:25\r\nTop=dword:120\r\nLeft=dword:150\r\n",
                 "stage-pc", "4821", "25", {}, false},
        LoadCase{"RandomBytes", "4821", true, Noise(64 * 1024), "", "4821", "", {"Failed to get data for 'Top'"}, true},
        LoadCase{"EmptyFile", "4821", true, "", "", "4821", "", {"Failed to get data for 'Top'"}, true}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

TEST_F(Settings, FirstRunStoresAllFiveValuesWithThePinInTheKeyring)
{
    EXPECT_TRUE(Start().empty());
    Form1->txtHost.SetText("stage-pc");
    Form1->txtPin.SetText("4821");
    Form1->txtDuration.SetText("25");
    GdkRectangle before = Frame();
    EXPECT_TRUE(Stop().empty());

    std::string file = ReadFile(SettingsFile());
    EXPECT_NE(file.find("\nHost=sz:stage-pc\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nDuration=sz:25\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nTop=dword:" + std::to_string(before.y) + "\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nLeft=dword:" + std::to_string(before.x) + "\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nPIN=binary:"), std::string::npos) << file;
    EXPECT_EQ(file.find("4821"), std::string::npos) << "the PIN is in the clear";
    struct stat info {};
    ASSERT_EQ(stat(SettingsFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{"settings"}) << "no temporary file left behind";
}

// The new file is on the disk before it takes the old one's place: a crash or a power cut in between
// leaves the old file or the new one, never an empty one.
TEST_F(Settings, NewFileIsOnTheDiskBeforeItReplacesTheOldOne)
{
    Start();
    Form1->txtHost.SetText("stage-pc");
    diskCalls.clear();
    Stop();
    auto renamed = std::find_if(diskCalls.begin(), diskCalls.end(), [](const std::string& call) {
        return call.rfind("rename ", 0) == 0 && call.size() > SettingsFile().size() &&
               call.compare(call.size() - SettingsFile().size() - 1, std::string::npos, " " + SettingsFile()) == 0;
    });
    ASSERT_NE(renamed, diskCalls.end()) << testing::PrintToString(diskCalls);
    std::string temporary = renamed->substr(7, renamed->size() - 7 - SettingsFile().size() - 1);
    EXPECT_NE(std::find(diskCalls.begin(), renamed, "fsync " + temporary), renamed)
        << "not synced before the rename: " << testing::PrintToString(diskCalls);
    EXPECT_NE(std::find(renamed, diskCalls.end(), "fsync " + Folder()), diskCalls.end())
        << "the folder, with the new name in it, synced after: " << testing::PrintToString(diskCalls);
}

TEST_F(Settings, PlainStringPinIsStoredInTheKeyringAtTheNextExit)
{
    Store(With(Complete, "PIN", "PIN=sz:1234"));
    Start();
    Stop();
    std::string file = ReadFile(SettingsFile());
    EXPECT_EQ(file.find("1234"), std::string::npos) << file;
    auto at = file.find("PIN=binary:");
    ASSERT_NE(at, std::string::npos) << file;
    Start();
    EXPECT_EQ(Form1->txtPin.Text(), "1234");
}

// A PIN the keyring has not given yet (it is slow, stopped or locked) when the window closes is kept:
// an empty PIN box must not replace it. Only a PIN the operator typed does. Whatever the file's
// damage, the run after that still has the saved PIN.
TEST_F(Settings, UnreadPinIsKeptAtCloseUnlessTheOperatorTypedOne)
{
    std::string reference = ProtectedPinLine("4821");
    std::string complete = Complete;
    complete.replace(complete.find("PIN=protected\n"), 14, reference);
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no settings file at all
        const char* typed;  // into the PIN box before the close; nullptr: nothing
        const char* after;
    };
    const std::optional<std::string> deleted;
    for (const Case& c : {Case{"complete", complete, nullptr, "4821"}, Case{"emptied", "", nullptr, "4821"},
                          Case{"junk", Noise(4096), nullptr, "4821"},
                          Case{"truncated", complete.substr(0, complete.find("PIN=") + 12), nullptr, "4821"},
                          Case{"deleted", deleted, nullptr, "4821"},
                          Case{"the host of another type", With(complete, "Host", "Host=dword:7"), nullptr, "4821"},
                          Case{"emptied, a new PIN typed", "", "9999", "9999"},
                          Case{"deleted, a new PIN typed", deleted, "9999", "9999"}}) {
        SCOPED_TRACE(c.name);
        ForgetSettings();
        KeyringHolds("4821");
        Store(c.file.value_or(""), c.file.has_value());
        // Closed at once: the keyring has not answered yet (unless an error box's loop let it).
        CreateMainWindow();
        if (c.typed) {  // as the operator replaces what the box shows
            GtkEditable* box = GTK_EDITABLE(Form1->txtPin.Handle());
            gtk_editable_delete_text(box, 0, -1);
            gint position = 0;
            gtk_editable_insert_text(box, c.typed, -1, &position);
        }
        Stop();
        EXPECT_EQ(UnprotectForCurrentUser({}).text, c.after) << "in the keyring";
        Start();
        EXPECT_EQ(Form1->txtPin.Text(), c.after) << "at the next start";
        Stop();
    }
}

// The tests run as root, whose override passes every permission check: while it lives, this thread
// checks permissions as any user does (its effective capabilities without the override; the
// permitted ones stay, so that they come back).
class WithoutRootsOverride {
public:
    WithoutRootsOverride()
    {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &header_, lowered);
    }
    ~WithoutRootsOverride() { syscall(SYS_capset, &header_, saved_); }
    WithoutRootsOverride(const WithoutRootsOverride&) = delete;
    WithoutRootsOverride& operator=(const WithoutRootsOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

// Settings that cannot be read or written are never lost without a word: at start the error box
// names the value that could not be read, at the close the one that could not be saved, and the file
// keeps what it held.
TEST_F(Settings, SettingsThatCannotBeReadOrWrittenAreReported)
{
    const std::string saved = "Host=sz:stage-pc\nDuration=sz:25\nTop=dword:120\nLeft=dword:150\n";
    struct Case {
        const char* name;
        const char* spoil;    // shell commands run on the folder, as a user or an administrator might
        const char* restore;
        std::vector<std::string> atStart;
        bool shown;           // the saved host shows
    };
    const std::string quorvel = Folder().substr(0, Folder().rfind('/'));
    for (const Case& c : {Case{"file not readable", "chmod 200 F/settings", "chmod 600 F/settings",
                               {"Failed to get data for 'Host'"}, false},
                          Case{"file read-only", "chmod 400 F/settings", "chmod 600 F/settings", {}, true},
                          Case{"folder not open to the user", "chmod 000 F", "chmod 700 F", {"Failed to get data for 'Host'"},
                               false},
                          Case{"folder read-only", "chmod 500 F", "chmod 700 F", {}, true}}) {
        SCOPED_TRACE(c.name);
        Store(saved);
        auto shell = [&](const char* command) {
            std::string line = command;
            line.replace(line.find('F'), 1, "'" + Folder() + "'");
            ASSERT_EQ(std::system(line.c_str()), 0) << line;
        };
        shell(c.spoil);
        std::vector<std::string> atStart, atClose;
        {
            WithoutRootsOverride user;
            atStart = Start();
            EXPECT_EQ(atStart, c.atStart);
            EXPECT_EQ(Form1->txtHost.Text(), c.shown ? "stage-pc" : "");
            Form1->txtHost.SetText("foyer-pc");
            atClose = Stop();
        }
        EXPECT_EQ(atClose, std::vector<std::string>{"Failed to set data for 'Host'"});
        shell(c.restore);
        EXPECT_EQ(ReadFile(SettingsFile()), saved) << "what was saved stays as it was";
    }
    // A file where the settings' folder should be: nothing was saved, and nothing can be.
    ASSERT_EQ(std::system(("rm -rf '" + quorvel + "' && touch '" + quorvel + "'").c_str()), 0);
    EXPECT_EQ(Start(), std::vector<std::string>{});
    Form1->txtHost.SetText("foyer-pc");
    EXPECT_EQ(Stop(), std::vector<std::string>{"Failed to set data for 'Host'"});
    ASSERT_EQ(std::system(("rm -f '" + quorvel + "'").c_str()), 0);
}

// Values that end in a byte the file writes escaped come back whole, and text the service's code page
// lacks is kept as typed.
TEST_F(Settings, ValuesEndingInAnEscapedByteSurviveASaveAndALoad)
{
    for (const char* host : {"stage-pc\u00E9", "stage\\", "stage\x01", "\u00E9", "a\\b\x7F", "\u0141\u00F3d\u017A \U0001F600"}) {
        SCOPED_TRACE(host);
        Start();
        Form1->txtHost.SetText(host);
        Stop();
        Start();
        EXPECT_EQ(Form1->txtHost.Text(), host);
        Stop();
    }
}

}  // namespace
