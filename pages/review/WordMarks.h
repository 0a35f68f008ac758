#pragma once

// Which words of one name have no counterpart in the other, so that the review
// page can mark them: the operator then reads only what differs. Words are
// compared with case, accents and the punctuation around them folded away; a
// word cut short with a period ("Ker.") matches every word it begins.

#include <QString>
#include <QVector>

struct MarkedWord {
    QString Text;         // the word as the name has it
    bool Differs = false; // no counterpart in the other name
};

// The name split at white space, each word marked against the other name.
QVector<MarkedWord> MarkWords(const QString &name, const QString &other);
