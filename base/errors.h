#pragma once

// The few exception types the whole system throws. Header-only and free of Qt, so that the
// model engine can use it without linking the application core.

#include <stdexcept>
#include <string>

namespace corvel {

// Malformed input. The message is a short, exact English text that callers and tests match;
// users never see it (each action shows its own words).
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const std::string &message) : std::runtime_error(message) {}
};

// A value of the wrong type or a missing required field in a stored document.
class TypeError : public std::runtime_error
{
public:
    explicit TypeError(const std::string &message) : std::runtime_error(message) {}
};

// A file over a size limit. It carries no text: catchers recognise it by type.
class FileTooLarge : public std::exception
{
public:
    const char *what() const noexcept override { return "FileTooLarge"; }
};

// A failed file-system operation, carrying the path it was about.
class IoError : public std::runtime_error
{
public:
    IoError(const std::string &path, const std::string &message)
        : std::runtime_error(message + ": " + path), m_path(path)
    {}
    const std::string &path() const noexcept { return m_path; }

private:
    std::string m_path;
};

// A network operation that did not end within its time limit.
class TimeoutError : public std::runtime_error
{
public:
    explicit TimeoutError(const std::string &message) : std::runtime_error(message) {}
};

// A network operation that failed before any usable answer arrived (refused connection, TLS
// failure, broken transfer). The message is the transport's own description.
class NetworkError : public std::runtime_error
{
public:
    explicit NetworkError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace corvel
