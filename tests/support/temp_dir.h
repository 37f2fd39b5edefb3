#pragma once
// Temporary folders for tests.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quire::testing {

/// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quiretestXXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (made)
            m_path = made;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace quire::testing
