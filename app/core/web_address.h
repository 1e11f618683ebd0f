#pragma once

// A web address split into its RFC 3986 parts. Parsing is lenient where browsers are (a stray
// "%" that starts no escape stays as written, non-ASCII text is kept) and strict where the
// parts decide where a request goes (scheme, user information, host, port). Unlike QUrl it
// never rewrites the host ("3.14" stays "3.14", no IDNA) and never repairs escapes, so the
// rules built on it judge exactly what was typed or stored.

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

class WebAddress
{
public:
    // Nothing when the text is not a URI reference: a malformed authority (bad port, broken
    // bracketed host, a character no host may hold). Never throws.
    static std::optional<WebAddress> parse(QStringView text);

    // The text exactly as given, for writing back where a stored form must not change.
    const QString &text() const { return m_text; }
    // The address with its scheme and host in lower case and a port as a plain number.
    QString toString() const;

    // Lower case; empty for a reference without a scheme.
    const QString &scheme() const { return m_scheme; }
    bool hasAuthority() const { return m_hasAuthority; }
    // True when the authority holds an "@", even with nothing before it.
    bool hasUserInfo() const { return m_hasUserInfo; }
    const QString &userInfo() const { return m_userInfo; }
    // ASCII letters in lower case; an IPv6 or future literal without its brackets.
    const QString &host() const { return m_host; }
    bool isIpLiteral() const { return m_ipLiteral; }
    std::optional<int> port() const { return m_port; }
    // The remaining parts as written (escapes left encoded).
    const QString &path() const { return m_path; }
    const std::optional<QString> &query() const { return m_query; }
    const std::optional<QString> &fragment() const { return m_fragment; }

    bool operator==(const WebAddress &) const = default;

private:
    WebAddress() = default;

    QString m_text;
    QString m_scheme;
    bool m_hasAuthority = false;
    bool m_hasUserInfo = false;
    QString m_userInfo;
    QString m_host;
    bool m_ipLiteral = false;
    std::optional<int> m_port;
    QString m_path;
    std::optional<QString> m_query;
    std::optional<QString> m_fragment;
};

// Whether the text is an RFC 3986 IPv6 address (without brackets or zone).
bool isIpv6Address(QStringView text);

} // namespace corvel
