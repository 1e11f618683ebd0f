#pragma once

// A throw-away home for one test process. Made before anything reads the environment, it
// points HOME and the XDG folders at fresh folders of its own, so no test reads the user's
// settings or leaves files in the user's home; it is removed when the process is done with it.
// A test's child process (started with the same environment) uses its parent's home and
// leaves the removal to the parent, which outlives it.

#include <string>

namespace corvel::testing {

class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    const std::string &root() const { return m_root; }

private:
    std::string m_root;
    bool m_owner = false;
};

} // namespace corvel::testing
