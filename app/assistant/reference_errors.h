#pragma once

// Failures of a request to a reference service, besides those of errors.h
// (network failures, time-outs, format errors).

#include "base/errors.h"

#include <stdexcept>
#include <string>

namespace corvel {

// An answer whose status is not 200; redirects are never followed, so they end here too.
class HttpStatusError : public std::runtime_error
{
public:
    explicit HttpStatusError(int status)
        : std::runtime_error("Search returned " + std::to_string(status)), m_status(status)
    {}
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

} // namespace corvel
