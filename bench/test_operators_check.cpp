// The multi-operator run's verdict: a pairing counts as lost only when nothing
// that came after it can have replaced it, and duplicates are counted per
// partner and side.

#include "OperatorsCheck.h"

#include <QTest>

using namespace operators;

namespace {

// Operator, seq, billing code, logistics code, stored, click start and end.
Click At(int op, int seq, int kod3, int kod4, qint64 start, qint64 end, bool stored = true)
{
    // Stored precedes the two times in the initializer although it is the last argument here,
    // where it can default to true.
    return {op, seq, {kod3, kod4}, stored, start, end};
}

// One row of the table in verdicts(): Check() gets clicks, table and journal, and its four counts
// must print exactly as verdict. The name only labels a failure.
struct Case {
    const char *name;
    // Seq orders one operator's clicks, the times order clicks of different operators. If operator
    // 0 has seq 1 at 0-10 and seq 0 at 20-30, seq 1 is still the later one, so its missing pair is
    // lost.
    std::vector<Click> clicks;
    std::vector<CodePair> table; // complete pairs left behind
    // Left as {} it is nullopt, not an empty journal, and the order comes from the clicks. When
    // given, its order decides: clicks at 0-20 and 10-30 overlap, so without a journal the missing
    // {1, 101} is excused, but with {2, 101} as entry 7 and {1, 101} as entry 8 it is lost.
    std::optional<std::vector<JournalEntry>> journal;
    const char *verdict; // "stored failed duplicates lost"
};

} // namespace

class TestOperatorsCheck : public QObject {
    Q_OBJECT

private slots:
    // Duplicates need no clicks: in {1, 101}, {2, 101}, {3, 102}, {3, 103}, {4, 104} logistics
    // code 101 and billing code 3 each occur twice, which gives 2.
    void verdicts()
    {
        using J = std::vector<JournalEntry>;
        // clang-format off
        const std::vector<Case> cases = {
            {"kept", {At(0, 0, 1, 101, 0, 10)}, {{1, 101}}, {}, "1 0 0 0"},
            {"gone, nothing after it", {At(0, 0, 1, 101, 0, 10)}, {}, {}, "1 0 0 1"},
            {"a failed click may leave nothing", {At(0, 0, 1, 101, 0, 10, false)}, {}, {}, "0 1 0 0"},
            {"replaced by another operator's later pairing of the logistics partner",
             {At(0, 0, 1, 101, 0, 10), At(1, 0, 2, 101, 20, 30)}, {{2, 101}}, {}, "2 0 0 0"},
            {"replaced through the billing partner",
             {At(0, 0, 1, 101, 0, 10), At(1, 0, 1, 102, 20, 30)}, {{1, 102}}, {}, "2 0 0 0"},
            {"a pairing finished before it began cannot replace it",
             {At(0, 0, 1, 101, 20, 30), At(1, 0, 2, 101, 0, 10)}, {{2, 101}}, {}, "2 0 0 1"},
            {"overlapping clicks may have been stored in either order",
             {At(0, 0, 1, 101, 0, 20), At(1, 0, 2, 101, 10, 30)}, {{2, 101}}, {}, "2 0 0 0"},
            {"one operator's clicks go by their sequence, not their clock",
             {At(0, 1, 1, 101, 0, 10), At(0, 0, 2, 101, 20, 30)}, {{2, 101}}, {}, "2 0 0 1"},
            {"the same code on the other side is another partner",
             {At(0, 0, 1, 101, 0, 10), At(1, 0, 101, 1, 20, 30)}, {{101, 1}}, {}, "2 0 0 1"},
            {"the same pair again does not replace it",
             {At(0, 0, 1, 101, 0, 10), At(1, 0, 1, 101, 20, 30)}, {}, {}, "2 0 0 2"},
            {"the journal's order wins over overlapping clicks",
             {At(0, 0, 1, 101, 0, 20), At(1, 0, 2, 101, 10, 30)}, {{2, 101}},
             J{{7, {2, 101}}, {8, {1, 101}}}, "2 0 0 1"},
            {"replaced in the journal's order",
             {At(0, 0, 1, 101, 0, 20), At(1, 0, 2, 101, 10, 30)}, {{2, 101}},
             J{{7, {1, 101}}, {8, {2, 101}}}, "2 0 0 0"},
            {"stored twice, the last one replaced",
             {At(0, 0, 1, 101, 0, 10), At(1, 0, 1, 101, 20, 30), At(2, 0, 3, 101, 40, 50)}, {{3, 101}},
             J{{1, {1, 101}}, {2, {1, 101}}, {3, {3, 101}}}, "3 0 0 0"},
            {"reported stored but not in the journal",
             {At(0, 0, 1, 101, 0, 10), At(1, 0, 2, 101, 20, 30)}, {{2, 101}}, J{{5, {2, 101}}}, "2 0 0 1"},
            {"duplicates per partner and side",
             {}, {{1, 101}, {2, 101}, {3, 102}, {3, 103}, {4, 104}}, {}, "0 0 2 0"},
            {"both clicks of a race stored: a duplicate, nothing lost",
             {At(0, 0, 1, 101, 0, 20), At(1, 0, 2, 101, 10, 30)}, {{1, 101}, {2, 101}}, {}, "2 0 1 0"},
        };
        // clang-format on
        for (const Case &c : cases) {
            const Verdict v = Check(c.clicks, c.table, c.journal);
            const QString got = QStringLiteral("%1 %2 %3 %4").arg(v.Stored).arg(v.Failed).arg(v.Duplicates).arg(v.Lost);
            // A mismatch ends the function, so the rows after the first wrong one are not run; the
            // message therefore carries the row's name and the details.
            QVERIFY2(got == QLatin1String(c.verdict),
                     qPrintable(QStringLiteral("%1: got %2, want %3 (stored failed duplicates lost); %4")
                                    .arg(QLatin1String(c.name), got, QLatin1String(c.verdict),
                                         v.Details.join(QStringLiteral("; ")))));
            // Details must number duplicates plus lost, so a failed click alone may not add one.
            QCOMPARE(v.Details.size(), v.Duplicates + v.Lost);
        }
    }
};

QTEST_GUILESS_MAIN(TestOperatorsCheck)
#include "test_operators_check.moc"
