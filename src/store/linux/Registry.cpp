// POSIX backend of the registry accessor: a key is one file of typed values under the user's
// configuration folder ($XDG_CONFIG_HOME, by default ~/.config). "\Software\quorvel\HalvaneAnnouncer"
// is quorvel/HalvaneAnnouncer/settings there. Each write replaces the file atomically (a temporary
// file, fsync, rename), readable by its owner only. The file is text, one value a line:
//
//   Host=sz:stage-pc            a string; bytes outside printable ASCII and "\" as \xNN
//   Duration=expand_sz:...      an expandable string, kept unexpanded
//   Top=dword:-20               a 32-bit signed integer
//   PIN=binary:7365...          bytes in hex
//   Other=hex(7):6100...        any other type by its registry number, bytes in hex
//
// A line that does not read as a value is skipped: a damaged or hand-edited file gives missing
// values, never a crash. A file that is there but cannot be read (no permission, a read error) or
// written (read-only, on a read-only file system, a folder in the way) is never lost without a word:
// reading its values fails ("Failed to get data for '<name>'") and so does writing one ("Failed to set
// data for '<name>'"), and what is saved in it stays as it is.
#include "store/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Value {
    std::string name;
    unsigned type;
    std::string data;  // the raw bytes, a string's terminating zero included
};

struct OpenedKey {
    std::string folder;
    std::string file;
    std::vector<Value> values;  // in the order first written
    bool readable = true;       // false: the file is there but could not be read
    bool writable = true;       // false: it cannot be written (or not without losing what it holds)
};

OpenedKey* Opened(void* key)
{
    return static_cast<OpenedKey*>(key);
}

// Value names in any letter case, A-Z only, as the registry compares them (not by the user's locale).
bool SameName(const std::string& a, const std::string& b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Larger files are not settings this program wrote; reading stops there.
constexpr std::size_t MaxFileSize = 1 << 20;

// The user's configuration folder: $XDG_CONFIG_HOME, else .config in the home folder ($HOME, else the
// one the user database gives: a service manager may start the program without HOME). Empty when
// there is none, never a folder relative to wherever the program was started.
std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return config;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return std::string(home) + "/.config";
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return std::string(found->pw_dir) + "/.config";
    }
    return std::string();
}

// The key's path below the root, without the leading "Software" that every program's key starts with.
std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty() && part != "." && part != "..") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!parts.empty() && SameName(parts[0], "Software")) {
        parts.erase(parts.begin());
    }
    return parts;
}

bool MakeFolders(const std::string& base, const std::vector<std::string>& parts)
{
    std::string folder = base;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    for (const std::string& part : parts) {
        folder += "/" + part;
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool FromHex(const std::string& hex, std::string& out)
{
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char b : bytes) {
        out += digits[static_cast<unsigned char>(b) >> 4];
        out += digits[static_cast<unsigned char>(b) & 15];
    }
    return out;
}

bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        std::string byte;
        if (i + 3 >= text.size() || text[i + 1] != 'x' || !FromHex(text.substr(i + 2, 2), byte)) {
            return false;
        }
        out += byte;
        i += 3;
    }
    return true;
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool ParseLine(const std::string& line, Value& value)
{
    auto equals = line.find('=');
    auto colon = line.find(':', equals == std::string::npos ? 0 : equals);
    if (line.empty() || line[0] == '#' || equals == std::string::npos || equals == 0 || colon == std::string::npos) {
        return false;
    }
    value.name = line.substr(0, equals);
    std::string type = line.substr(equals + 1, colon - equals - 1);
    std::string data = line.substr(colon + 1);
    if (type == "sz" || type == "expand_sz") {
        value.type = type == "sz" ? RegSz : RegExpandSz;
        if (!Unescape(data, value.data)) {
            return false;
        }
        value.data += '\0';
        return true;
    }
    if (type == "dword") {
        char* end = nullptr;
        errno = 0;
        long long number = std::strtoll(data.c_str(), &end, 10);
        if (data.empty() || *end != '\0' || errno != 0 || number < INT32_MIN || number > UINT32_MAX) {
            return false;
        }
        auto bits = static_cast<std::uint32_t>(number);
        value.type = RegDword;
        value.data.assign(reinterpret_cast<const char*>(&bits), sizeof bits);
        return true;
    }
    if (type == "binary") {
        value.type = RegBinary;
        return FromHex(data, value.data);
    }
    unsigned number = 0;
    if (std::sscanf(type.c_str(), "hex(%u)", &number) == 1 && type == "hex(" + std::to_string(number) + ")") {
        value.type = number;
        return FromHex(data, value.data);
    }
    return false;
}

std::string FormatValue(const Value& value)
{
    const std::string& d = value.data;
    bool plainString = (value.type == RegSz || value.type == RegExpandSz) && !d.empty() && d.find('\0') == d.size() - 1;
    if (plainString) {
        return value.name + "=" + (value.type == RegSz ? "sz:" : "expand_sz:") + Escape(d.substr(0, d.size() - 1));
    }
    if (value.type == RegDword && d.size() == 4) {
        std::int32_t number;
        std::memcpy(&number, d.data(), sizeof number);
        return value.name + "=dword:" + std::to_string(number);
    }
    if (value.type == RegBinary) {
        return value.name + "=binary:" + ToHex(d);
    }
    return value.name + "=hex(" + std::to_string(value.type) + "):" + ToHex(d);
}

// Where the file is missing (or a folder above it is, or is a file), there is simply nothing saved.
bool Missing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// The file's values; false where it is there but cannot be read.
bool ReadValues(const std::string& file, std::vector<Value>& values)
{
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) {
        return Missing(errno);
    }
    // As much as the file holds, up to the limit: not a buffer of the limit's size, which would cost
    // the program a mebibyte of memory for a few hundred bytes of settings.
    std::string text;
    char chunk[4096];
    std::size_t got;
    while (text.size() < MaxFileSize && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        text.append(chunk, std::min(got, MaxFileSize - text.size()));
    }
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        values.clear();
        return false;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        Value value;
        if (ParseLine(line, value)) {
            bool known = false;
            for (Value& v : values) {
                if (SameName(v.name, value.name)) {
                    v = value;  // the last line of a name wins
                    known = true;
                }
            }
            if (!known) {
                values.push_back(value);
            }
        }
        start = end + 1;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole key into a new file beside the old one, then in its place: a reader sees the old file
// or the new one, never half of one.
bool SaveValues(const OpenedKey& key)
{
    std::string text = "# Halvane Announcer settings: name=type:data, one value a line.\n";
    for (const Value& v : key.values) {
        text += FormatValue(v) + "\n";
    }
    std::string temporary = key.file + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);  // created readable and writable by its owner only
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), key.file.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    int folder = open(key.folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

const Value* Find(void* key, const std::string& name)
{
    if (!key) {
        return nullptr;
    }
    for (const Value& v : Opened(key)->values) {
        if (SameName(v.name, name)) {
            return &v;
        }
    }
    return nullptr;
}

// A name that would break the file's lines cannot be stored.
bool StorableName(const std::string& name)
{
    return !name.empty() && name.find_first_of("=\n\r") == std::string::npos && name[0] != '#';
}

}  // namespace

TRegistry::TRegistry() : root_(nullptr) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(TRootKey)
{
    CloseKey();
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate)
{
    CloseKey();
    std::vector<std::string> parts = PathParts(path);
    std::string base = ConfigFolder();
    if (base.empty()) {
        if (canCreate) {
            // Nowhere to keep them: saying so beats losing them without a word.
            throw std::runtime_error("The settings cannot be saved: no home folder (HOME is not set, and the user "
                                     "database has no home for user " + std::to_string(getuid()) + ").");
        }
        return false;
    }
    auto key = std::make_unique<OpenedKey>();
    key->folder = base;
    for (const std::string& part : parts) {
        key->folder += "/" + part;
    }
    key->file = key->folder + "/settings";
    // No settings yet: nothing to read, and no key until one is made.
    struct stat info {};
    bool exists = stat(key->file.c_str(), &info) == 0;
    if (!exists && Missing(errno) && !canCreate) {
        return false;
    }
    key->readable = ReadValues(key->file, key->values);
    if (canCreate) {
        // Written only where the folder can be made and written, the file (if there) read and written:
        // a file that could not be read would be replaced by one without what it holds. (Asked with the
        // effective rights, which the writes have: access() alone would answer for root's real ones.)
        bool folders = MakeFolders(base, parts) && faccessat(AT_FDCWD, key->folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        key->writable = folders && key->readable && (!exists || faccessat(AT_FDCWD, key->file.c_str(), W_OK, AT_EACCESS) == 0);
    }
    key_ = key.release();
    return true;
}

void TRegistry::CloseKey()
{
    delete Opened(key_);
    key_ = nullptr;
}

bool TRegistry::ReadValue(const std::string& name, std::uint32_t& type, std::string& data) const
{
    if (key_ && !Opened(key_)->readable) {
        throw std::runtime_error(FailedToGetData(name));
    }
    const Value* v = Find(key_, name);
    if (!v) {
        return false;
    }
    type = v->type;
    data = v->data;
    return true;
}

void TRegistry::WriteValue(const std::string& name, std::uint32_t type, const std::string& data)
{
    if (!key_ || !StorableName(name) || !Opened(key_)->writable) {
        throw std::runtime_error(FailedToSetData(name));
    }
    OpenedKey& opened = *Opened(key_);
    std::vector<Value> before = opened.values;
    bool replaced = false;
    for (Value& v : opened.values) {
        if (SameName(v.name, name)) {
            v.type = type;
            v.data = data;
            replaced = true;
        }
    }
    if (!replaced) {
        opened.values.push_back(Value{name, type, data});
    }
    if (!SaveValues(opened)) {
        opened.values = std::move(before);
        throw std::runtime_error(FailedToSetData(name));
    }
}
