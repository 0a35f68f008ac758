#pragma once

#include <QObject>
#include <QPointer>

class TForm1;
namespace pairing {
class PairingService;
struct PartnerChange;
}

// The partner page hears pairings and undos of the window's other pages from the
// pairing service and reads its three lists again: at once when it is the page
// shown, else when the operator turns to it (a list of the 1M set takes seconds,
// which would slow every store on the suggestions page).
class PartnerFollow : public QObject {
    Q_OBJECT
public:
    explicit PartnerFollow(TForm1 *form);
    void SetService(pairing::PairingService *service);

private:
    void Changed(const pairing::PartnerChange &change);
    void ReadWhenShown();

    TForm1 *m_form;
    QPointer<pairing::PairingService> m_service;
    bool m_stale = false;
};

// The pair list and both side lists read again with their filters, as after a pairing.
void ReadPartnerListsAgain(TForm1 &form);
