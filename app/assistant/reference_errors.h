#pragma once

// Failures of a request to a reference service, besides the format errors of errors.h
// (a refused query, an oversized or malformed answer, a provider's error object).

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

// The connection could not be made or broke off before the answer was complete.
class NetworkError : public std::runtime_error
{
public:
    explicit NetworkError(const std::string &message) : std::runtime_error(message) {}
};

// The connection or the whole request took longer than its limit.
class TimeoutError : public std::runtime_error
{
public:
    explicit TimeoutError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace corvel
