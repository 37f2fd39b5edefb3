/*
 * Parses a TeX Live package database into a vector of package records plus two hash indexes, one
 * by package name and one by the last path component of each run file. The text comes from memory
 * or from a file, and xz files are unpacked in memory first. Read walks the text line by line with
 * a small state machine: the record being filled and the file list opened by the last key line. It
 * stops at the first malformed line and reports its number, and only builds the indexes once every
 * record is read. Every failure path calls Clear, so a failed read leaves neither partial records
 * nor stale index keys.
 */
#include "packages/core/tlpdb.h"

#include <archive.h>
#include <archive_entry.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

namespace quire::packages {

namespace {

// Says which list the indented file lines below a key line go to. None means a file line there is
// an error, and Binary lines are accepted but not stored.
enum class FileList { None, Run, Doc, Source, Binary };

// Accepts only a complete non-negative decimal. "12" gives 12, while "12a" (leftover text), "" and
// "-3" (parsed, then refused by the sign test) give false. from_chars also refuses values beyond
// the int64_t range.
bool ParseCount(std::string_view text, int64_t& value) {
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Requires exactly 128 hexadecimal digits in either case, the length of a 512-bit digest written
// at 4 bits per digit.
bool IsHexChecksum(std::string_view text) {
    if (text.size() != 128)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Lowers ASCII letters only, so the same checksum written in either case is stored as the same
// string.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The value of "key=value" among blank-separated attributes ("" when it is missing).
std::string_view Attribute(std::string_view attributes, std::string_view key) {
    // Items are split at single blanks. With "size=120 arch=x86_64-linux" and key "arch", the
    // first item fails the prefix test and the second yields "x86_64-linux". A key that is only a
    // prefix of another ("ar" against "arch=...") is refused because the character after it must
    // be '='.
    size_t pos = 0;
    while (pos < attributes.size()) {
        // find gives npos on the last item, and min turns that into the end of the text.
        const size_t end = std::min(attributes.find(' ', pos), attributes.size());
        const std::string_view item = attributes.substr(pos, end - pos);
        if (item.size() > key.size() && item.substr(0, key.size()) == key &&
            item[key.size()] == '=')
            return item.substr(key.size() + 1);
        // Two blanks in a row give an empty item, which matches no key and is stepped over.
        pos = end + 1;
    }
    return {};
}

// A file line of a list: the name, without the attributes that doc files may carry
// (' details="..."', ' language="..."').
std::string_view FileName(std::string_view line) {
    // The first `="` marks the first attribute, whose name starts after the last blank before it.
    // For `doc/a.pdf details="User guide" language="en"` that blank follows "a.pdf", so the name
    // is "doc/a.pdf"; blanks inside later attribute values do not matter.
    const size_t attr = line.find("=\"");
    if (attr == std::string_view::npos)
        return line;
    // With no blank before the attribute the line is kept whole.
    const size_t blank = line.rfind(' ', attr);
    return blank == std::string_view::npos ? line : line.substr(0, blank);
}

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first bytes of an xz stream.
constexpr char kXzMagic[] = {'\xFD', '7', 'z', 'X', 'Z', '\0'};
// No real database comes near this; a larger expansion is taken for a damaged file.
constexpr size_t kMaxDatabaseBytes = size_t(1) << 30;

// Unpacks a single xz stream (raw format, so no archive inside it) into plain, 64 KiB at a time.
// plain is expected to start empty, since the size limit also counts what it already holds.
bool Unxz(const std::string& packed, std::string& plain, std::string& error) {
    // Using archive_read_free as the deleter frees the reader on every return path.
    std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_xz(reader.get());
    archive_read_support_format_raw(reader.get());
    archive_entry* entry = nullptr;
    if (archive_read_open_memory(reader.get(), packed.data(), packed.size()) != ARCHIVE_OK ||
        archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK) {
        // libarchive may have no message to give, so a fixed text keeps error non-empty.
        error = archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                                   : "not an xz file";
        return false;
    }
    char buffer[1 << 16];
    while (true) {
        const la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            error = archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                                       : "cannot unpack";
            return false;
        }
        // The limit is tested before appending, so plain never grows past kMaxDatabaseBytes.
        if (plain.size() + size_t(n) > kMaxDatabaseBytes) {
            error = "it unpacks to more than " + std::to_string(kMaxDatabaseBytes) + " bytes";
            return false;
        }
        plain.append(buffer, size_t(n));
    }
}

}  // namespace

// Returns the object to the state of a fresh one. The indexes must go with the records, since
// their keys view strings inside those records.
void Tlpdb::Clear() {
    m_byName.clear();
    m_byFile.clear();
    m_packages.clear();
    m_release = 0;
    m_frozen = false;
}

// Reads the whole file in binary mode so that no bytes are translated, then compares its start
// with the xz signature. A match is unpacked and swapped into text; anything else, including a
// file shorter than the signature, is passed on as plain text.
bool ReadDatabaseText(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the package database " + path;
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    if (text.compare(0, sizeof kXzMagic, kXzMagic, sizeof kXzMagic) == 0) {
        std::string plain;
        if (!Unxz(text, plain, error)) {
            error = "the package database " + path + " is damaged: " + error;
            return false;
        }
        text.swap(plain);
    }
    return true;
}

// Read clears on its own, and the read failure path clears here, so the object is empty after
// every false return.
bool Tlpdb::ReadFile(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadDatabaseText(path, text, error)) {
        Clear();
        return false;
    }
    return Read(text, error);
}

// A "name" line opens a record and sets current, and later key lines fill it in. A file-list key
// sets list so the indented lines under it are collected, and a blank line closes the record.
bool Tlpdb::Read(std::string_view text, std::string& error) {
    Clear();
    size_t lineNumber = 0;
    // lineNumber is 1-based and is the line being handled when fail runs.
    auto fail = [&](const std::string& why) {
        error = "package database line " + std::to_string(lineNumber) + ": " + why;
        Clear();
        return false;
    };

    // current always points at m_packages.back(). It is set only right after an emplace_back, and
    // the name branch refuses to run while it is set, so a vector reallocation never leaves it
    // pointing at a moved element.
    TlpdbPackage* current = nullptr;
    FileList list = FileList::None;
    // Detects repeated names while reading; m_byName cannot serve yet because it is filled only at
    // the end.
    std::unordered_map<std::string, uint32_t> names;
    size_t pos = 0;
    // A final line without a line feed is still read. A trailing line feed adds no extra empty
    // line, because pos then equals the size.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // CRLF files read like LF files because one trailing carriage return is dropped.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos)
            return fail("contains a zero byte");

        // A blank line ends the record. A key or file line right after it then fails, because
        // current is null.
        if (line.empty()) {
            current = nullptr;
            list = FileList::None;
            continue;
        }
        // Lines starting with a blank are file lines; lines holding only blanks are refused below.
        if (line.front() == ' ') {
            // A file of the list opened by the key line above.
            if (!current || list == FileList::None)
                return fail("a file line that follows no file list");
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string_view::npos)
                return fail("an empty file line");
            // Leading blanks are dropped before the doc-file attributes are cut off.
            const std::string_view name = FileName(line.substr(first));
            // Binary lists map to nullptr, so their lines are checked for position but not kept.
            std::vector<std::string>* files = list == FileList::Run      ? &current->runFiles
                                              : list == FileList::Doc    ? &current->docFiles
                                              : list == FileList::Source ? &current->sourceFiles
                                                                         : nullptr;
            if (files)
                files->emplace_back(name);
            continue;
        }
        // Comment lines return before list is reset, so a comment inside a file list does not end
        // it.
        if (line.front() == '#')
            continue;

        // The key runs up to the first blank and the value is everything after it, blanks
        // included. A line with no blank is a key with an empty value.
        const size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const std::string_view value =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        // Any key line ends the file list above it, so a file line after, say, "category" fails.
        list = FileList::None;

        // The name opens the record, so it must be the record's first key line.
        if (key == "name") {
            if (current)
                return fail("a second name in one record");
            if (value.empty() || value.find(' ') != std::string_view::npos)
                return fail("a package name must be one word");
            if (names.count(std::string(value)))
                return fail("the package " + std::string(value) + " is listed twice");
            // The stored value is the index the new record is about to get.
            names.emplace(std::string(value), uint32_t(m_packages.size()));
            m_packages.emplace_back();
            current = &m_packages.back();
            current->name = std::string(value);
            continue;
        }
        if (!current)
            return fail("a record must begin with the package name");

        if (key == "category") {
            current->category = std::string(value);
        } else if (key == "revision") {
            // The configuration record of some repositories leaves its revision empty.
            if (!value.empty() && !ParseCount(value, current->revision))
                return fail("the revision of " + current->name + " is not a number");
        } else if (key == "shortdesc") {
            current->shortDescription = std::string(value);
        } else if (key == "longdesc") {
            // Successive longdesc lines are joined with one blank: lines "a", "b", "c" give "a b
            // c".
            if (!current->longDescription.empty())
                current->longDescription += ' ';
            current->longDescription += value;
        } else if (key == "depend") {
            if (value.empty())
                return fail("an empty requirement of " + current->name);
            // The configuration record carries repository-wide settings in its depend lines. They
            // are read into m_release and m_frozen and are still kept as ordinary requirements
            // below.
            if (current->name == "00texlive.config") {
                int64_t number = 0;
                if (value.substr(0, 8) == "release/") {
                    // "release/" is 8 characters, and the rest must be a count no larger than
                    // 9999, so "release/12345" and "release/x" both fail.
                    if (!ParseCount(value.substr(8), number) || number > 9999)
                        return fail("the release is not a year");
                    m_release = int(number);
                } else if (value.substr(0, 7) == "frozen/") {
                    // Only exactly "frozen/1" sets the flag; any other frozen value clears it, and
                    // the last such line wins.
                    m_frozen = value.substr(7) == "1";
                }
            }
            current->depends.emplace_back(value);
        } else if (key == "execute") {
            // The first word is the action. Only map registrations are kept; every other execute
            // line is ignored without error.
            const size_t space = value.find(' ');
            const std::string_view action = value.substr(0, space);
            if (action == "addMap" || action == "addMixedMap") {
                const std::string_view file =
                    space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
                // "addMap foo.map" gives file "foo.map" with mixed false, and addMixedMap sets
                // mixed. "addMap" alone or "addMap a.map b" fails.
                if (file.empty() || file.find(' ') != std::string_view::npos)
                    return fail("a map line of " + current->name + " without one map file");
                current->maps.push_back({std::string(file), action == "addMixedMap"});
            }
        } else if (key == "containerchecksum") {
            if (!IsHexChecksum(value))
                return fail("the container checksum of " + current->name +
                            " is not a SHA-512 in hexadecimal");
            // Stored in lower case so that checksums can be compared as plain strings.
            current->containerChecksum = Lower(value);
        } else if (key == "containersize") {
            // A record without this key keeps containerSize at -1.
            if (!ParseCount(value, current->containerSize))
                return fail("the container size of " + current->name + " is not a number");
        } else if (key == "relocated") {
            // Only the value "1" counts as relocated.
            current->relocated = value == "1";
        } else if (key == "runfiles" || key == "docfiles" || key == "srcfiles" ||
                   key == "binfiles") {
            int64_t size = 0;
            // The size attribute is optional and is only validated, never stored; a missing one is
            // accepted.
            const std::string_view sizeText = Attribute(value, "size");
            if (!sizeText.empty() && !ParseCount(sizeText, size))
                return fail("the size of a file list of " + current->name + " is not a number");
            if (key == "runfiles") {
                list = FileList::Run;
            } else if (key == "docfiles") {
                list = FileList::Doc;
            } else if (key == "srcfiles") {
                list = FileList::Source;
            } else {
                // Each binfiles line must name its platform: "binfiles arch=x86_64-linux size=3"
                // adds "x86_64-linux" to binaryPlatforms.
                const std::string_view arch = Attribute(value, "arch");
                if (arch.empty())
                    return fail("binary files of " + current->name + " name no platform");
                current->binaryPlatforms.emplace_back(arch);
                list = FileList::Binary;
            }
        }
        // Other keys (catalogue data, postactions, doc and source containers) are not needed.
    }

    // A text holding only comments or blank lines fails here rather than giving an empty database.
    if (m_packages.empty()) {
        error = "the package database lists no package";
        Clear();
        return false;
    }
    // Index once every record is in place, so the views stay valid.
    m_byName.reserve(m_packages.size());
    // Index keys are views into each record's name and run-file strings, so m_packages must not
    // change after this point or those views could dangle.
    for (uint32_t i = 0; i < m_packages.size(); ++i) {
        const TlpdbPackage& package = m_packages[i];
        m_byName.emplace(package.name, i);
        for (const std::string& file : package.runFiles) {
            // Only the last path component is the key: "texmf-dist/tex/latex/foo/foo.sty" is
            // indexed under "foo.sty", so files of one name in different folders share an owner
            // list.
            std::vector<uint32_t>& owners = m_byFile[BaseName(file)];
            // i only grows, so testing the last owner is enough to list a package once even when
            // several of its run files share a base name. Owner lists stay in database order.
            if (owners.empty() || owners.back() != i)
                owners.push_back(i);
        }
    }
    return true;
}

// The pointer points into m_packages and stays valid until the next Read or Clear.
const TlpdbPackage* Tlpdb::Find(std::string_view name) const {
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : &m_packages[it->second];
}

// An unknown name gives an empty vector. The pointers have the same lifetime as those from Find.
std::vector<const TlpdbPackage*> Tlpdb::OwnersOf(std::string_view fileName) const {
    std::vector<const TlpdbPackage*> out;
    const auto it = m_byFile.find(fileName);
    if (it != m_byFile.end())
        for (uint32_t i : it->second)
            out.push_back(&m_packages[i]);
    return out;
}

}  // namespace quire::packages
