#pragma once

#include <QDialog>

class QTabWidget;
class QTextBrowser;

// F1 on any page of the window: the page's keys and what it is for, in
// Hungarian. The text is the page's section of the operator's guide
// (docs/kezeles.md, built in as a resource), found by the marker
// "<!-- F1: <page's object name> -->" under its heading, so that the guide
// and the help never say different things.
class PageHelp : public QDialog {
    Q_OBJECT
public:
    // Binds F1 in the tabs' window to the help of the page shown.
    static void Install(QTabWidget *tabs);

    // The guide's section of the page, as Markdown, pictures left out; empty
    // when the guide has none.
    static QString SectionOf(const QString &pageName);

    // Shows (or brings forward) the help of the page; not modal, so that the
    // operator can keep it open beside the page.
    static PageHelp *ShowFor(QWidget *page);

    QString Text() const;

private:
    explicit PageHelp(QWidget *window);
    QTextBrowser *m_text;
};
