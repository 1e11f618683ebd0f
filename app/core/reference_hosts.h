#pragma once

// The hosts of the public reference services. The research tools send their requests to the
// first three, and a stored cited source is accepted only when it points at one of the four;
// keeping them in one place keeps both sides in step.

#include <QStringView>

#include <array>

namespace corvel::reference_hosts {

// The encyclopedia's Russian and English editions.
inline constexpr QStringView encyclopediaRu = u"ru.wikipedia.org";
inline constexpr QStringView encyclopediaEn = u"en.wikipedia.org";
// The knowledge base of structured facts about the encyclopedia's subjects.
inline constexpr QStringView knowledgeBase = u"www.wikidata.org";
// The space agency's site, cited by answers about space.
inline constexpr QStringView spaceAgency = u"www.nasa.gov";

// Every host a cited source may point at. Compared exactly (host names are lower case).
inline constexpr std::array<QStringView, 4> allowed = {encyclopediaRu, encyclopediaEn,
                                                       knowledgeBase, spaceAgency};

} // namespace corvel::reference_hosts
