#pragma once

// Research answers to reference questions from the encyclopedia (search with plain-text
// introductions and page properties) and the knowledge base (entity descriptions, claims and
// labels). The requests of one answer run one after another, each through the fetcher; the
// functions hold no state of their own, so answers never share anything.

#include "app/assistant/reference_fetcher.h"
#include "app/core/workspace.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

// An answer with its cited sources, numbered from 1 in list order. The text uses light
// markup ("**" for bold, "[k]" for a citation of source k) and is empty when nothing was
// found.
struct ResearchAnswer
{
    QList<ChatSource> sources;
    QString text;

    ResearchAnswer copyWith(std::optional<QList<ChatSource>> sources_ = {},
                            std::optional<QString> text_ = {}) const
    {
        return {sources_ ? *sources_ : sources, text_ ? *text_ : text};
    }

    friend bool operator==(const ResearchAnswer &, const ResearchAnswer &) = default;
};

// The answer to question. Fails when the encyclopedia search fails, or when a knowledge-base
// request of a question about a person fails; other knowledge-base failures fall back to a
// summary of the search.
QCoro::Task<ResearchAnswer> researchAnswer(std::shared_ptr<ReferenceFetcher> fetcher,
                                           QString question);

// The research entry the shell keeps: researchAnswer over the network, a fresh client per
// request.
using ResearchFunction = std::function<QCoro::Task<ResearchAnswer>(QString question)>;
ResearchFunction networkResearch();

// At most 6 encyclopedia articles for question, best first. Throws FormatError ("Invalid
// query", "This search tool opens Wikipedia articles only") and the request's failures.
QCoro::Task<QList<ChatSource>> wikipediaSearch(std::shared_ptr<ReferenceFetcher> fetcher,
                                               QString question);

// A summary of up to three sentences from the relevant sources' extracts, each citing its
// source; an empty text and no sources when no sentence qualifies.
ResearchAnswer summarizeSearch(QStringView question, const QList<ChatSource> &sources);

// The value of a knowledge-base claim: the first preferred statement of property that has a
// value, else the first normal one; nullptr when there is none. Points into claims.
const Json *claimValue(const Json &claims, const std::string &property);

// Whether text is a knowledge-base item id ("Q" and 1 to 14 digits). Ids read from answers
// are checked with it before they go into another request.
bool isWikibaseItemId(QStringView text);

} // namespace corvel
