#pragma once

#include <QObject>

class TForm1;

// Ctrl+Z on the partner page: takes back the newest pairing of the window that
// is still on its list, in one transaction, and reads the three lists again as
// a pairing does. In a text box or a cell being edited Ctrl+Z stays theirs.
class PartnerUndo : public QObject {
    Q_OBJECT
public:
    explicit PartnerUndo(TForm1 *form);

    void UndoLastPairing();

private:
    void ReadListsAgain();

    TForm1 *m_form;
};
