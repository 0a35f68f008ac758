/*
 * Judges a finished run from the clicks, the complete rows left in the pair table and, when given,
 * the journal. Check first counts codes that occur in more than one complete pair, then looks into
 * each stored click whose pair is absent from the table. Such a click is excused when a later
 * pairing took one of its partners: journal ids decide what is later, or, without a journal,
 * MayFollow.
 */
#include "OperatorsCheck.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace operators {

namespace {

// A later pairing of either partner deletes the earlier pair row: the same
// code on the same side.
bool SharesPartner(const CodePair &a, const CodePair &b) { return a.Kod3 == b.Kod3 || a.Kod4 == b.Kod4; }

bool SamePair(const CodePair &a, const CodePair &b) { return a.Kod3 == b.Kod3 && a.Kod4 == b.Kod4; }

// Whether `later` can have been stored after `click`.
bool MayFollow(const Click &later, const Click &click)
{
    if (later.Operator == click.Operator)
        return later.Seq > click.Seq;
    // Overlapping clicks get the benefit of the doubt: a click spanning 10 to 20 may be followed
    // by one spanning 5 to 12, as 12 > 10, but not by one that ended at 9.
    return later.EndNs > click.StartNs;
}

QString Describe(const CodePair &pair) { return QStringLiteral("%1-%2").arg(pair.Kod3).arg(pair.Kod4); }

} // namespace

Verdict Check(const std::vector<Click> &clicks, const std::vector<CodePair> &completePairs,
              const std::optional<std::vector<JournalEntry>> &journal)
{
    Verdict verdict;

    std::map<int, int> side3, side4;
    std::set<std::pair<int, int>> present;
    for (const CodePair &pair : completePairs) {
        ++side3[pair.Kod3];
        ++side4[pair.Kod4];
        present.emplace(pair.Kod3, pair.Kod4);
    }
    for (const auto &[side, counts] : {std::pair{"billing", &side3}, std::pair{"logistics", &side4}})
        for (const auto &[kod, count] : *counts)
            if (count > 1) {
                // Counts codes, not surplus rows: 1-5, 1-6 and 1-7 add one, for billing code 1.
                ++verdict.Duplicates;
                verdict.Details << QStringLiteral("duplicate: %1 code %2 in %3 complete pairs")
                                       .arg(QLatin1String(side))
                                       .arg(kod)
                                       .arg(count);
            }

    for (const Click &click : clicks) {
        if (!click.Stored) {
            ++verdict.Failed;
            continue;
        }
        ++verdict.Stored;
        if (present.count({click.Pair.Kod3, click.Pair.Kod4}))
            continue;
        bool replaced = false;
        bool journaled = true;
        if (journal) {
            // The pair's last pairing in the journal must have been followed by
            // one of either partner.
            qint64 last = -1;
            // Only the pair's last entry matters: with 1-5, 1-6, 1-5 under ids 10, 11, 12, entry
            // 11 can't excuse a missing 1-5.
            for (const JournalEntry &entry : *journal)
                if (SamePair(entry.Pair, click.Pair))
                    last = std::max(last, entry.Id);
            // A pair missing from both table and journal is lost, even if a later entry shares a
            // partner.
            journaled = last >= 0;
            replaced = journaled && std::any_of(journal->begin(), journal->end(), [&](const JournalEntry &entry) {
                           return entry.Id > last && SharesPartner(entry.Pair, click.Pair);
                       });
        } else {
            replaced = std::any_of(clicks.begin(), clicks.end(), [&](const Click &other) {
                // A repeat of the same pair can't explain its absence, so it is no replacement.
                return &other != &click && other.Stored && SharesPartner(other.Pair, click.Pair) &&
                       !SamePair(other.Pair, click.Pair) && MayFollow(other, click);
            });
        }
        if (!replaced) {
            ++verdict.Lost;
            verdict.Details << QStringLiteral("lost: operator %1, pairing %2 (%3) reported stored%4")
                                   .arg(click.Operator)
                                   .arg(click.Seq)
                                   .arg(Describe(click.Pair),
                                        journaled ? QString() : QStringLiteral(", not in the journal"));
        }
    }
    return verdict;
}

} // namespace operators
