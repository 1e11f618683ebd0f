/*
 * Turns the browser's history, pins and recording switch into JSON and back, and derives changed
 * copies of them. Reading and adding share one address check and the same length limits, so an
 * entry that addVisit or togglePin accepts can also be read back later. The changing methods work
 * out a new list and hand it to copyWith, which takes the remaining fields from the current
 * object. A change that cannot be applied returns an equal copy instead of an error.
 */
#include "app/core/browser_data.h"

#include "app/core/utf8_text.h"
#include "app/core/web_address.h"

namespace corvel {

namespace {

bool isStorableAddress(const QString &address)
{
    // The length test comes first, so an overlong text is never parsed.
    if (address.size() > BrowserVisit::kMaxAddressLength)
        return false;
    // The parsed form serves only for checking; callers keep the address text exactly as it was
    // given.
    const std::optional<WebAddress> uri = WebAddress::parse(address);
    return uri && (uri->scheme() == u"http" || uri->scheme() == u"https") &&
           !uri->host().isEmpty() && uri->userInfo().isEmpty();
}

QList<BrowserVisit> readVisits(const nlohmann::ordered_json &object, const char *key, qsizetype cap)
{
    QList<BrowserVisit> visits;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return visits;
    // Counts elements looked at, not visits kept: with a cap of 24 and 30 stored pins, three
    // invalid ones among the first 24 leave 21, and the last six are not read.
    qsizetype taken = 0;
    for (const auto &element : *it) {
        if (taken++ == cap)
            break;
        if (std::optional<BrowserVisit> visit = BrowserVisit::parse(element))
            visits.append(std::move(*visit));
    }
    return visits;
}

nlohmann::ordered_json visitsJson(const QList<BrowserVisit> &visits)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BrowserVisit &visit : visits)
        list.push_back(visit.toJson());
    return list;
}

} // namespace

std::optional<BrowserVisit> BrowserVisit::parse(const nlohmann::ordered_json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto address = value.find("address");
    const auto label = value.find("label");
    if (address == value.end() || label == value.end() || !address->is_string() ||
        !label->is_string())
        return std::nullopt;
    // Both values are known to be strings here, which get_ref requires; it throws on another type.
    // The limits are tested after decoding because they count UTF-16 units, not UTF-8 bytes.
    BrowserVisit visit{utf8::decode(address->get_ref<const std::string &>()),
                       utf8::decode(label->get_ref<const std::string &>())};
    if (visit.label.size() > kMaxLabelLength || !isStorableAddress(visit.address))
        return std::nullopt;
    return visit;
}

std::optional<BrowserVisit> BrowserVisit::storable() const
{
    if (!isStorableAddress(address))
        return std::nullopt;
    if (label.size() <= kMaxLabelLength)
        return *this;
    // The label has more than 512 units here, so label[cut] exists. If unit 511 is a high
    // surrogate and unit 512 its low half, the cut moves to 511 and the pair is dropped whole.
    qsizetype cut = kMaxLabelLength;
    if (label[cut - 1].isHighSurrogate() && label[cut].isLowSurrogate())
        --cut;
    return BrowserVisit{address, label.first(cut)};
}

nlohmann::ordered_json BrowserVisit::toJson() const
{
    return {{"address", utf8::encode(address)}, {"label", utf8::encode(label)}};
}

BrowserVisit BrowserVisit::copyWith(std::optional<QString> newAddress,
                                    std::optional<QString> newLabel) const
{
    return {newAddress ? std::move(*newAddress) : address, newLabel ? std::move(*newLabel) : label};
}

BrowserData BrowserData::fromJson(const nlohmann::ordered_json &value)
{
    if (!value.is_object())
        return empty();
    BrowserData data;
    data.history = readVisits(value, "history", kMaxHistory);
    data.pins = readVisits(value, "pins", kMaxPins);
    const auto record = value.find("recordHistory");
    // Only a stored false turns recording off; a missing key or a value of another type leaves it
    // on.
    data.recordHistory = !(record != value.end() && record->is_boolean() && !record->get<bool>());
    return data;
}

nlohmann::ordered_json BrowserData::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["history"] = visitsJson(history);
    object["pins"] = visitsJson(pins);
    object["recordHistory"] = recordHistory;
    return object;
}

BrowserData BrowserData::addVisit(const BrowserVisit &visit) const
{
    if (!recordHistory)
        return *this;
    const std::optional<BrowserVisit> stored = visit.storable();
    if (!stored)
        return *this;
    QList<BrowserVisit> next;
    next.reserve(kMaxHistory);
    next.append(*stored);
    // With 100 entries and a new address, the loop stops after 99 old ones and the oldest falls
    // out. If the address was already among them, its old entry is skipped and the other 99 all
    // stay.
    for (const BrowserVisit &old : history) {
        if (next.size() == kMaxHistory)
            break;
        if (old.address != stored->address)
            next.append(old);
    }
    return copyWith(std::move(next), std::nullopt, true);
}

BrowserData BrowserData::togglePin(const BrowserVisit &visit) const
{
    QList<BrowserVisit> next;
    // Unpinning compares the raw address and needs no storable check, so it also removes duplicate
    // pins that were read from the document.
    if (isPinned(visit.address)) {
        for (const BrowserVisit &pin : pins)
            if (pin.address != visit.address)
                next.append(pin);
    } else {
        const std::optional<BrowserVisit> stored = visit.storable();
        if (!stored)
            return *this;
        next.append(*stored);
        for (const BrowserVisit &pin : pins) {
            // A full list still accepts a new pin: the last one, the oldest, drops off.
            if (next.size() == kMaxPins)
                break;
            next.append(pin);
        }
    }
    return copyWith(std::nullopt, std::move(next));
}

BrowserData BrowserData::withHistory(bool clear, std::optional<bool> enabled) const
{
    // An engaged optional holding an empty list clears the history, while nullopt keeps it.
    return copyWith(clear ? std::optional(QList<BrowserVisit>()) : std::nullopt, std::nullopt,
                    enabled);
}

bool BrowserData::isPinned(const QString &address) const
{
    for (const BrowserVisit &pin : pins)
        if (pin.address == address)
            return true;
    return false;
}

BrowserData BrowserData::copyWith(std::optional<QList<BrowserVisit>> newHistory,
                                  std::optional<QList<BrowserVisit>> newPins,
                                  std::optional<bool> newRecordHistory) const
{
    return {newHistory ? std::move(*newHistory) : history, newPins ? std::move(*newPins) : pins,
            newRecordHistory ? *newRecordHistory : recordHistory};
}

} // namespace corvel
