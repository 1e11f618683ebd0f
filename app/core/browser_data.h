#pragma once

// The browser's persisted data: visited pages, pinned pages and the history switch, stored
// under "browser" in the workspace document. Values are immutable; every change gives new
// data.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace corvel {

// One visited or pinned page. The label is the search query for a results page, otherwise
// the address's host; never a page title.
struct BrowserVisit
{
    QString address; // an http or https address as stored, at most kMaxAddressLength units
    QString label;   // at most kMaxLabelLength units

    // Lengths count UTF-16 code units.
    static constexpr qsizetype kMaxAddressLength = 4096;
    static constexpr qsizetype kMaxLabelLength = 512;

    // A visit only for an object with string "address" and "label", an http(s) address with a
    // host and no user information, and both texts within their limits. Never throws.
    static std::optional<BrowserVisit> parse(const nlohmann::ordered_json &value);
    nlohmann::ordered_json toJson() const;

    // The visit as it can be stored and read back: the label cut to its limit (never inside a
    // surrogate pair); nothing when parse would drop the address.
    std::optional<BrowserVisit> storable() const;

    BrowserVisit copyWith(std::optional<QString> address = std::nullopt,
                          std::optional<QString> label = std::nullopt) const;
    bool operator==(const BrowserVisit &) const = default;
};

struct BrowserData
{
    QList<BrowserVisit> history; // newest first
    QList<BrowserVisit> pins;    // newest first
    bool recordHistory = true;

    static constexpr qsizetype kMaxHistory = 100;
    static constexpr qsizetype kMaxPins = 24;

    // No history, no pins, recording on.
    static BrowserData empty() { return {}; }

    // Reads any JSON value; anything unreadable gives empty data or drops the one entry.
    // The caps apply to the stored lists before invalid entries are dropped. Never throws.
    static BrowserData fromJson(const nlohmann::ordered_json &value);
    nlohmann::ordered_json toJson() const;

    // The visit in front of the history, replacing any entry of the same address; nothing
    // changes while recording is off. A visit that could not be read back (see storable) is
    // not recorded, so nothing vanishes at the next start.
    BrowserData addVisit(const BrowserVisit &visit) const;
    // Unpins every pin of the visit's address, or pins the visit in front (if it is storable).
    BrowserData togglePin(const BrowserVisit &visit) const;

    // Clears the history when `clear` is set and switches recording when `enabled` is given;
    // turning recording off keeps the history.
    BrowserData withHistory(bool clear = false, std::optional<bool> enabled = std::nullopt) const;

    bool isPinned(const QString &address) const;

    BrowserData copyWith(std::optional<QList<BrowserVisit>> history = std::nullopt,
                         std::optional<QList<BrowserVisit>> pins = std::nullopt,
                         std::optional<bool> recordHistory = std::nullopt) const;
    bool operator==(const BrowserData &) const = default;
};

} // namespace corvel
