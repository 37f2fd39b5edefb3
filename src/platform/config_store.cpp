/*
 * Keeps settings as a tree of keys in memory, one tree per root, loaded from and saved to one text
 * file per root in the store's folder. Each Key holds sub-keys and values in maps ordered by
 * NoCaseLess, so lookups ignore ASCII case while the first spelling given is kept. Every change
 * goes through Changed, which marks the root dirty and, unless a batch is open, calls Flush. Flush
 * writes each dirty root through WriteRoot, which serializes it with SerializeKey into a temporary
 * file and renames that over the root file. Load runs ParseConfigText and sets a damaged file
 * aside, reporting it once.
 */
#include "platform/config_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace quire::platform {

namespace fs = std::filesystem;

namespace {

// The first line of every root file: Serialize writes it first, and ParseConfigText rejects text
// whose first line differs.
constexpr std::string_view kHeader = "QUIRE-CONFIG 1";
// Indexed by int(ConfigRoot), so the order must match the enum's values 0, 1 and 2.
const char* const kRootFiles[3] = {"HKCR.conf", "HKLM.conf", "HKCU.conf"};

// Folds ASCII letters only; every other byte, including those of UTF-8 sequences, compares as it
// is.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Empty segments are dropped, so "/a//b/" gives {"a", "b"} and "" or "/" gives none; the views
// point into key, which must outlive the result.
std::vector<std::string_view> SplitKeyPath(std::string_view key) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // "<=" lets the segment after the last slash be taken once; start then becomes size + 1 and
    // the loop ends.
    while (start <= key.size()) {
        size_t end = key.find('/', start);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > start)
            parts.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Text form: strings in double quotes with C escapes; bytes outside the
// printable ASCII range as \xHH so that the file stays one line per value.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Other control bytes and DEL become \xHH, for example byte 0x01 becomes "\x01";
                // bytes from 0x80 upward are copied as they are.
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
    return out;
}

// Returns 0 to 15 for a hex digit of either case, and -1 for anything else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted string starting at pos (which must be at the opening quote).
bool Unquote(std::string_view line, size_t& pos, std::string& out) {
    // On success pos is left just past the closing quote, so callers can check what follows; an
    // unterminated string, a trailing backslash, an unknown escape or a \x without two hex digits
    // gives false.
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        char e = line[pos++];
        switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // \x takes exactly two digits: in "\x4" followed by the closing quote, the quote
                // is no hex digit and the string is rejected.
                if (pos + 2 > line.size())
                    return false;
                int h = HexDigit(line[pos]), l = HexDigit(line[pos + 1]);
                if (h < 0 || l < 0)
                    return false;
                // For example "\x1F" gives 1*16 + 15 = 31.
                out += char(h * 16 + l);
                pos += 2;
                break;
            }
            default:
                return false;
        }
    }
    return false;
}

}  // namespace

// Compares byte by byte after folding case, as unsigned, so bytes above 0x7F sort after ASCII; a
// prefix sorts before the longer name. "abc" and "ABC" are neither less than the other, so the
// maps treat them as one name, and is_transparent lets find take a string_view.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y)
            return (unsigned char)x < (unsigned char)y;
    }
    return a.size() < b.size();
}

// A node of a root's tree; the parent owns its children through unique_ptr, so erasing a map entry
// frees the whole subtree.
struct ConfigStore::Key {
    // The spelling used when the key was first made, which is also the text of its entry in the
    // parent's subkeys.
    std::string name;
    std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;
    // name as given first -> value; the map key is the stored name.
    std::map<std::string, ConfigValue, NoCaseLess> values;

    Key* Child(std::string_view n) const {
        auto it = subkeys.find(n);
        return it == subkeys.end() ? nullptr : it->second.get();
    }
    // Returns an existing child that matches without regard to case, so "Foo" after "foo" reuses
    // it and keeps the name "foo". The raw pointer stays valid after the move because the map owns
    // the same object.
    Key* Make(std::string_view n) {
        if (Key* k = Child(n))
            return k;
        auto k = std::make_unique<Key>();
        k->name = std::string(n);
        Key* raw = k.get();
        subkeys.emplace(std::string(n), std::move(k));
        return raw;
    }
};

namespace {

// Writes a "[path]" section for every key below the root, even one with no values, so empty keys
// survive a round trip; the root itself, with its empty path, gets no section. Children follow
// their parent in case-insensitive order, their paths joined with "/".
void SerializeKey(const ConfigStore::Key& key, const std::string& path, std::string& out) {
    if (!path.empty()) {
        out += '[';
        out += Quote(path);
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            // "@" stands for the empty value name, the form ParseConfigText reads back.
            out += name.empty() ? std::string("@") : Quote(name);
            out += '=';
            if (value.type == ConfigValue::Type::Dword) {
                char buf[24];
                // Always eight lowercase hex digits: 255 is written as "dword:000000ff".
                std::snprintf(buf, sizeof buf, "dword:%08x", value.number);
                out += buf;
            } else {
                out += Quote(value.text);
            }
            out += '\n';
        }
        out += '\n';
    }
    for (const auto& [name, child] : key.subkeys)
        SerializeKey(*child, path.empty() ? child->name : path + "/" + child->name, out);
}

}  // namespace

// Merges into whatever root already holds; on false, root may keep part of the text, so callers
// parse into a fresh Key.
bool ParseConfigText(std::string_view text, ConfigStore::Key& root, std::string& error) {
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    ConfigStore::Key* current = nullptr;
    bool sawHeader = false;
    while (std::getline(in, line)) {
        ++lineNo;
        // Accepts files with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!sawHeader) {
            if (line != kHeader) {
                error = "missing header";
                return false;
            }
            sawHeader = true;
            continue;
        }
        // Blank lines and lines starting with ';' are skipped, the comment line Serialize writes
        // among them.
        if (line.empty() || line[0] == ';')
            continue;
        auto fail = [&](const char* what) {
            error = std::string(what) + " in line " + std::to_string(lineNo);
            return false;
        };
        if (line[0] == '[') {
            size_t pos = 1;
            std::string path;
            // The quoted path must be followed by "]" and nothing else.
            if (!Unquote(line, pos, path) || pos + 1 != line.size() || line[pos] != ']')
                return fail("bad key line");
            // Each section is resolved from the root, so a repeated or differently cased section
            // merges into the same key.
            current = &root;
            auto parts = SplitKeyPath(path);
            if (parts.empty())
                return fail("empty key name");
            for (auto part : parts)
                current = current->Make(part);
            continue;
        }
        if (!current)
            return fail("value outside a key");
        size_t pos = 0;
        std::string name;
        // "@" is the default value, whose name stays empty.
        if (line[0] == '@') {
            pos = 1;
        } else if (!Unquote(line, pos, name)) {
            return fail("bad value name");
        }
        if (pos >= line.size() || line[pos] != '=')
            return fail("missing '='");
        ++pos;
        std::string_view rest = std::string_view(line).substr(pos);
        if (rest.substr(0, 6) == "dword:") {
            std::string digits(rest.substr(6));
            // One to eight digits, so n always fits in 32 bits: "ffffffff" gives 4294967295, and a
            // ninth digit is rejected.
            if (digits.empty() || digits.size() > 8)
                return fail("bad number");
            uint32_t n = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0)
                    return fail("bad number");
                n = n * 16 + uint32_t(d);
            }
            // Assigning through operator[] keeps the stored spelling when the name already exists,
            // so a later duplicate line replaces only the value.
            current->values[name] = ConfigValue::Dword(n);
        } else {
            std::string value;
            if (!Unquote(line, pos, value) || pos != line.size())
                return fail("bad string value");
            current->values[name] = ConfigValue::String(std::move(value));
        }
    }
    // Reached only when the text has no lines at all; a first line that is not the header has
    // already failed.
    if (!sawHeader) {
        error = "empty file";
        return false;
    }
    return true;
}

ConfigStore::ConfigStore(fs::path folder, DamageReporter reporter)
    : m_folder(std::move(folder)), m_reporter(std::move(reporter)) {
    // Errors only land in ec; a folder that cannot be made or read leaves every root empty.
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    // A write cut short leaves its temporary file behind; the root file itself
    // is always whole, so the leftovers can go.
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        std::string name = entry.path().filename().string();
        for (const char* rootFile : kRootFiles) {
            std::string prefix = std::string(rootFile) + ".";
            // A temporary name is a root file name, a dot and the six characters mkstemp puts in
            // place of XXXXXX: "HKCU.conf." has 10 characters, so a 16-character name starting
            // with it is removed. Set-aside ".damaged-" files are longer and are kept.
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                fs::remove(entry.path(), ec);
        }
    }
    // Load never fails: a missing or damaged file gives an empty root.
    for (int r = 0; r < 3; ++r)
        Load(ConfigRoot(r));
}

ConfigStore::~ConfigStore() {
    // Also writes changes made inside a batch that never ended.
    Flush();
}

fs::path ConfigStore::DefaultFolder() {
    // QUIRE_CONFIG_HOME is used as it stands, XDG_CONFIG_HOME only when it is absolute, and
    // without HOME the folder falls under /tmp.
    if (const char* own = std::getenv("QUIRE_CONFIG_HOME"); own && *own)
        return fs::path(own);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
        return fs::path(xdg) / "Quire6";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".config" / "Quire6";
}

fs::path ConfigStore::RootFile(ConfigRoot root) const {
    return m_folder / kRootFiles[int(root)];
}

void ConfigStore::Load(ConfigRoot root) {
    auto& slot = m_roots[int(root)];
    // The slot is emptied first, so it holds an empty tree whenever the file is missing or
    // damaged.
    slot = std::make_unique<Key>();
    fs::path file = RootFile(root);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;  // a new store
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string error;
    // Parsed into a separate tree, so a half-read file never replaces the empty one.
    auto parsed = std::make_unique<Key>();
    if (ParseConfigText(ss.str(), *parsed, error)) {
        slot = std::move(parsed);
        return;
    }
    // Keep the damaged file aside so nothing is silently lost, and start empty.
    char stamp[32];
    std::time_t now = std::time(nullptr);
    // A UTC time stamp in the set-aside name keeps damaged copies apart, to the second.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    fs::path aside = file;
    aside += std::string(".damaged-") + stamp;
    std::error_code ec;
    // A failed rename is ignored; the next successful write then replaces the damaged file.
    fs::rename(file, aside, ec);
    if (m_reporter)
        m_reporter("The settings file " + file.string() + " is damaged (" + error +
                   ") and could not be read.\nIt was kept as " + aside.string() +
                   "; the settings it held start from their defaults.");
}

// An empty key path yields the root itself, so KeyExists with "" is true.
ConfigStore::Key* ConfigStore::Find(ConfigRoot root, std::string_view key) const {
    Key* k = m_roots[int(root)].get();
    for (auto part : SplitKeyPath(key)) {
        k = k->Child(part);
        if (!k)
            return nullptr;
    }
    return k;
}

bool ConfigStore::KeyExists(ConfigRoot root, std::string_view key) const {
    return Find(root, key) != nullptr;
}

// Returns true in every case; only a key that did not exist marks the root changed, so creating an
// existing key writes nothing.
bool ConfigStore::CreateKey(ConfigRoot root, std::string_view key) {
    Key* k = m_roots[int(root)].get();
    bool created = false;
    for (auto part : SplitKeyPath(key)) {
        if (!k->Child(part))
            created = true;
        k = k->Make(part);
    }
    if (created)
        Changed(root);
    return true;
}

// An empty path fails, so the root itself cannot be removed.
bool ConfigStore::DeleteKey(ConfigRoot root, std::string_view key) {
    auto parts = SplitKeyPath(key);
    if (parts.empty())
        return false;
    Key* parent = m_roots[int(root)].get();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        parent = parent->Child(parts[i]);
        if (!parent)
            return false;
    }
    auto it = parent->subkeys.find(parts.back());
    if (it == parent->subkeys.end())
        return false;
    // Frees the whole subtree; Key pointers into it are no longer valid.
    parent->subkeys.erase(it);
    Changed(root);
    return true;
}

std::optional<ConfigValue> ConfigStore::GetValue(ConfigRoot root, std::string_view key,
                                                 std::string_view name) const {
    Key* k = Find(root, key);
    if (!k)
        return std::nullopt;
    auto it = k->values.find(name);
    if (it == k->values.end())
        return std::nullopt;
    return it->second;
}

bool ConfigStore::SetValue(ConfigRoot root, std::string_view key, std::string_view name,
                           const ConfigValue& value, bool create) {
    // The second Find fetches the key CreateKey just made; outside a batch, CreateKey has already
    // flushed once by then.
    Key* k = Find(root, key);
    if (!k) {
        if (!create)
            return false;
        CreateKey(root, key);
        k = Find(root, key);
    }
    auto it = k->values.find(name);
    if (it != k->values.end()) {
        // Setting an equal value (same type, text and number) gives true and writes nothing.
        if (it->second == value)
            return true;
        it->second = value;
    } else {
        k->values.emplace(std::string(name), value);
    }
    Changed(root);
    // Inside a batch the write waits, so the answer is true; otherwise it is the result of the
    // Flush that Changed just ran.
    return m_batch > 0 || m_lastWriteOk;
}

bool ConfigStore::DeleteValue(ConfigRoot root, std::string_view key, std::string_view name) {
    Key* k = Find(root, key);
    if (!k)
        return false;
    auto it = k->values.find(name);
    if (it == k->values.end())
        return false;
    k->values.erase(it);
    Changed(root);
    return true;
}

std::optional<std::vector<std::string>> ConfigStore::SubKeys(ConfigRoot root,
                                                             std::string_view key) const {
    Key* k = Find(root, key);
    if (!k)
        return std::nullopt;
    std::vector<std::string> out;
    // Names in their stored spelling, sorted without case.
    for (const auto& [n, child] : k->subkeys)
        out.push_back(child->name);
    return out;
}

std::optional<std::vector<std::pair<std::string, ConfigValue>>> ConfigStore::Values(
    ConfigRoot root, std::string_view key) const {
    Key* k = Find(root, key);
    if (!k)
        return std::nullopt;
    std::vector<std::pair<std::string, ConfigValue>> out(k->values.begin(), k->values.end());
    return out;
}

void ConfigStore::BeginBatch() {
    ++m_batch;
}

void ConfigStore::EndBatch() {
    // An EndBatch without a matching BeginBatch does nothing; only the outermost end flushes.
    if (m_batch > 0 && --m_batch == 0)
        Flush();
}

void ConfigStore::Changed(ConfigRoot root) {
    m_dirty[int(root)] = true;
    // Outside a batch, every change rewrites the whole root file at once.
    if (m_batch == 0)
        Flush();
}

bool ConfigStore::Flush() {
    bool ok = true;
    for (int r = 0; r < 3; ++r) {
        if (!m_dirty[r])
            continue;
        // A root that fails stays dirty, so the next Flush tries it again.
        if (WriteRoot(ConfigRoot(r)))
            m_dirty[r] = false;
        else
            ok = false;
    }
    // Reflects only this flush; a flush with nothing dirty sets it to true.
    m_lastWriteOk = ok;
    return ok;
}

std::string ConfigStore::Serialize(ConfigRoot root) const {
    std::string out(kHeader);
    out += "\n; Quire settings. Written by the program; edit only while it is not running.\n\n";
    SerializeKey(*m_roots[int(root)], "", out);
    return out;
}

bool ConfigStore::WriteRoot(ConfigRoot root) {
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    fs::path file = RootFile(root);
    // The temporary file sits in the same folder, so the rename below replaces the root file in
    // one step, and a reader sees the old text or the new one, never a mix.
    std::string tmpl = (m_folder / (std::string(kRootFiles[int(root)]) + ".XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    // Settings stay readable by the owner only.
    fchmod(fd, 0600);
    std::string text = Serialize(root);
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may take fewer bytes than asked or be interrupted, so the loop goes on until every
    // byte is written.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // fsync before the rename, so the name never points at data that is not yet on disk.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tmpl.c_str(), file.c_str()) != 0)
        ok = false;
    // On failure the temporary file is removed and the root file keeps its previous text.
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is not an error, since the write and rename already
    // succeeded.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace quire::platform
