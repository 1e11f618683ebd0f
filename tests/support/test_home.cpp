/*
 * Gives the process a home by rewriting its environment. The first process makes the folder and
 * publishes its path in one variable; a process that finds this variable naming an existing folder
 * adopts it and changes nothing. m_owner records which case applied, and the destructor deletes
 * only a folder made here.
 */
#include "tests/support/test_home.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace corvel::testing {

namespace {

// Names the home of the test process that made it; its child processes share that home.
constexpr const char *kOwnerVariable = "CORVEL_TEST_HOME";

} // namespace

TestHome::TestHome()
{
    std::error_code error;
    if (const char *inherited = std::getenv(kOwnerVariable);
        inherited != nullptr && std::filesystem::is_directory(inherited, error)) {
        // HOME and the XDG variables came with the same environment, so they are left as they are.
        m_root = inherited;
        return;
    }

    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    std::string pattern = (temp / "corvel-test-home-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder readable by its owner only, as the runtime folder must be.
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("test home");
        std::abort();
    }
    m_root = name.data();
    m_owner = true;
    setenv(kOwnerVariable, m_root.c_str(), 1);

    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &f : folders) {
        const std::filesystem::path path = std::filesystem::path(m_root) / f.folder;
        std::filesystem::create_directory(path);
        // Replacing the mode gives 0700 whatever the umask left.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        setenv(f.variable, path.c_str(), 1);
    }
}

TestHome::~TestHome()
{
    if (!m_owner)
        return;
    // With an error code a failed removal is reported, not thrown; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

} // namespace corvel::testing
