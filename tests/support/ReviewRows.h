#pragma once
// What the review page tests read off the page, for either pair kind.

#include "pages/review/ReviewModel.h"
#include "pages/review/ReviewPage.h"

#include <QLabel>
#include <QList>
#include <QString>

namespace testsupport {

// The logistics codes of the page's rows, in order.
inline QList<int> Codes(const ReviewPage *page)
{
    QList<int> codes;
    for (int row = 0; row < page->Model()->Count(); ++row)
        codes << page->Model()->At(row).Pair.Logistics.Kod;
    return codes;
}

// The codes from..to, those of without left out.
inline QList<int> Range(int from, int to, const QList<int> &without = {})
{
    QList<int> codes;
    for (int kod = from; kod <= to; ++kod)
        if (!without.contains(kod))
            codes << kod;
    return codes;
}

// The text of the page's label of that name.
inline QString Text(const ReviewPage *page, const char *name)
{
    return page->findChild<QLabel *>(QLatin1String(name))->text();
}

// The progress line as read: its parts keep their words together with
// no-break spaces.
inline QString ProgressText(const ReviewPage *page)
{
    return Text(page, "Progress").replace(QChar::Nbsp, QLatin1Char(' '));
}

// What the row's state column says.
inline QString State(const ReviewPage *page, int row)
{
    return page->Model()->index(row, ReviewModel::ColState).data().toString();
}

} // namespace testsupport
