// The Wayland scenarios' keyboard: one virtual keyboard with one US keymap for the whole session, so
// that the compositor never switches keyboards (or keymaps) under the program, as it does for every
// wtype run. Listens on the Unix socket SOCKET; each connection sends lines and gets "ok" (or an
// error) back once the keys have reached the compositor. A line is "key COMBO" (xdotool's way:
// "Tab", "shift+Tab", "alt+s", "BackSpace") or "type TEXT" (characters of the US layout). On KWin,
// which offers no virtual keyboard, its fake input types the same keys, and "click X Y" clicks there.
//   wayland_keyboard SOCKET
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns text lines from a socket into key events on the compositor. main binds the globals below
// in a first roundtrip, builds the keymap with its state, hands the keymap over and only then
// opens the socket. Each line goes to Keyboard::Do, which parses it; Press finds the keys and
// orders them, and Key sends one event. A null Keyboard::keyboard selects KWin's fake input
// throughout. Connections are served one after another and share the one modifier state.
wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;
// Used only when the compositor has no virtual keyboard manager; if it offers both, the manager
// wins.
org_kde_kwin_fake_input* fakeInput = nullptr;

// Called once for each global the compositor announces, during main's first roundtrip. The first
// seat is kept and later ones are ignored.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        // Version 4 is the first with the keyboard_key request, and binding a higher version than
        // the one announced is a protocol error, hence the test above.
        fakeInput = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}

// Has to exist although it does nothing: libwayland aborts when an event arrives for an empty
// listener slot.
void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {Global, GlobalRemove};

struct Keyboard {
    wl_display* display;
    // Null means KWin's fake input: Key then sends through fakeInput, and Do accepts "click".
    zwp_virtual_keyboard_v1* keyboard;
    xkb_keymap* keymap;
    // Follows the keys sent through the virtual keyboard, to work out the modifier masks. It is
    // not updated on the fake input path.
    xkb_state* state;

    // Milliseconds for the event timestamps, cut to 32 bits, so they wrap after about 49.7 days.
    // 12 s and 345678901 ns give 12345.
    uint32_t Now() const
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
    }

    // Takes an XKB keycode, which is 8 above the evdev code that both protocols expect: the A key
    // is 38 here and goes out as 30.
    void Key(xkb_keycode_t code, bool down)
    {
        if (!keyboard) {
            // KWin's fake input: its own keyboard state follows the keys.
            org_kde_kwin_fake_input_keyboard_key(fakeInput, code - 8, down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                                           : WL_KEYBOARD_KEY_STATE_RELEASED);
            wl_display_flush(display);
            usleep(20 * 1000);
            return;
        }
        zwp_virtual_keyboard_v1_key(keyboard, Now(), code - 8, down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                                    : WL_KEYBOARD_KEY_STATE_RELEASED);
        // The state takes the key before the masks are read, so they describe the keyboard after
        // this event. With Shift_L down, the compositor has the Shift mask before the next key
        // arrives; the key event alone would not give it that.
        xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
        // Without the flush the events could sit in the client's buffer during the pause and
        // arrive in one bunch.
        wl_display_flush(display);
        usleep(20 * 1000);  // as a fast typist: the program sees each key on its own
    }

    // The key and shift level that give `sym` in the first layout; false if none does.
    bool Find(xkb_keysym_t sym, xkb_keycode_t& code, bool& shifted) const
    {
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); ++k) {
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                // Layout 0 is the only one searched, and a level counts only if it gives exactly
                // one symbol. For S, level 0 of its key gives s and level 1 gives S, so shifted
                // becomes true.
                if (xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms) == 1 && syms[0] == sym) {
                    code = k;
                    shifted = level == 1;
                    return true;
                }
            }
        }
        return false;
    }

    // Looks up every key before it sends the first, so an unknown name returns false with nothing
    // pressed and no modifier left down.
    bool Press(const std::vector<std::string>& modifiers, xkb_keysym_t sym)
    {
        xkb_keycode_t code = 0;
        bool shifted = false;
        if (!Find(sym, code, shifted)) {
            return false;
        }
        std::vector<xkb_keycode_t> held;
        for (const std::string& name : modifiers) {
            const char* key = name == "shift" ? "Shift_L" : name == "ctrl" ? "Control_L" : name == "alt" ? "Alt_L" : nullptr;
            xkb_keycode_t m = 0;
            bool unused = false;
            if (!key || !Find(xkb_keysym_from_name(key, XKB_KEYSYM_NO_FLAGS), m, unused)) {
                return false;
            }
            held.push_back(m);
        }
        // Adds the Shift a symbol needs when the caller did not name it: S alone holds Shift_L,
        // while an explicit "shift" is not pressed twice.
        if (shifted && std::find(modifiers.begin(), modifiers.end(), "shift") == modifiers.end()) {
            xkb_keycode_t m = 0;
            bool unused = false;
            Find(XKB_KEY_Shift_L, m, unused);
            held.push_back(m);
        }
        for (xkb_keycode_t m : held) {
            Key(m, true);
        }
        Key(code, true);
        Key(code, false);
        // Modifiers come up in the reverse order, after the key itself, so the next line starts
        // with none held.
        for (auto m = held.rbegin(); m != held.rend(); ++m) {
            Key(*m, false);
        }
        return true;
    }

    // Carries out one line, given without its newline, and returns the answer, also without one.
    std::string Do(const std::string& line)
    {
        if (line.rfind("key ", 0) == 0) {
            std::vector<std::string> parts;
            std::string rest = line.substr(4);
            // Splits at each plus that has something after it: "ctrl+shift+Tab" gives ctrl and
            // shift in parts and leaves Tab in rest.
            for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
                std::string m = rest.substr(0, plus);
                for (char& c : m) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                parts.push_back(m);
                rest = rest.substr(plus + 1);
            }
            // Key names are case-sensitive, unlike the modifiers lowered above: "s" and "S" are
            // different symbols, and Press adds Shift for the second.
            xkb_keysym_t sym = xkb_keysym_from_name(rest.c_str(), XKB_KEYSYM_NO_FLAGS);
            if (sym == XKB_KEY_NoSymbol || !Press(parts, sym)) {
                return "no such key: " + rest;
            }
        } else if (line.rfind("click ", 0) == 0 && !keyboard) {
            double x = 0, y = 0;
            if (std::sscanf(line.c_str() + 6, "%lf %lf", &x, &y) != 2) {
                return "click X Y";
            }
            org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_double(x), wl_fixed_from_double(y));
            // The compositor has handled the motion before the button goes down, so the press
            // lands at the new position.
            wl_display_roundtrip(display);
            usleep(100 * 1000);
            constexpr uint32_t LeftButton = 0x110;  // BTN_LEFT
            org_kde_kwin_fake_input_button(fakeInput, LeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
            wl_display_roundtrip(display);
            usleep(50 * 1000);
            org_kde_kwin_fake_input_button(fakeInput, LeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (line.rfind("type ", 0) == 0) {
            // Works byte by byte, so only ASCII comes through as meant; a UTF-8 letter is split
            // into bytes that are looked up singly. Characters before a failing one have already
            // been typed.
            for (unsigned char c : line.substr(5)) {
                if (!Press({}, xkb_utf32_to_keysym(c))) {
                    return std::string("no key types ") + static_cast<char>(c);
                }
            }
        } else {
            return "unknown: " + line;
        }
        // The roundtrip returns once the compositor has processed everything sent before it, which
        // is what "ok" promises. It is negative when the connection has failed.
        return wl_display_roundtrip(display) < 0 ? "the compositor is gone" : "ok";
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wayland_keyboard SOCKET\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_keyboard: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // The globals are announced in reply to the registry request; until this returns, the three
    // pointers are still null.
    wl_display_roundtrip(display);
    if (!seat || (!manager && !fakeInput)) {
        std::fprintf(stderr, "wayland_keyboard: the compositor offers no virtual keyboard\n");
        return 1;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    Keyboard k{display, manager ? zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat) : nullptr,
               xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS), nullptr};
    if (!k.keymap) {
        std::fprintf(stderr, "wayland_keyboard: no US keymap\n");
        return 1;
    }
    // Filled in only now because a state needs a valid keymap.
    k.state = xkb_state_new(k.keymap);
    if (!k.keyboard) {
        // KWin may ignore fake input from a client that has not introduced itself, so this
        // precedes any key.
        org_kde_kwin_fake_input_authenticate(fakeInput, "Halvane Announcer tests", "typing in the scenarios");
        wl_display_roundtrip(display);
    }
    char* text = xkb_keymap_get_as_string(k.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The text format includes the terminating zero, so it is counted and written too.
    size_t size = std::strlen(text) + 1;
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
        std::perror("wayland_keyboard: keymap");
        return 1;
    }
    // The protocol demands a keymap before the first key; a key without one is an error.
    if (k.keyboard) {
        zwp_virtual_keyboard_v1_keymap(k.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    }
    wl_display_roundtrip(display);
    close(fd);
    free(text);

    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
    // A socket file left by an earlier run would make bind fail.
    unlink(argv[1]);
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(server, 4) != 0) {
        std::perror("wayland_keyboard: socket");
        return 1;
    }
    for (;;) {
        int client = accept(server, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        // Holds what has arrived of an unfinished line: "key Ta" followed by "b\n" runs as one
        // "key Tab". One read may also bring several lines, and each gets its own answer.
        std::string pending;
        char buffer[4096];
        ssize_t got;
        while ((got = read(client, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string answer = k.Do(pending.substr(0, end)) + "\n";
                pending.erase(0, end + 1);
                if (write(client, answer.data(), answer.size()) < 0) {
                    break;
                }
            }
        }
        close(client);
    }
}
