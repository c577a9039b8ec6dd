#pragma once

#include <QObject>
#include <QString>

// The message the message page holds, as the other pages follow it: whether one is loaded (its
// pages can be shown), what its opening gave, its subject, and the refreshes an opening asks of
// the recipient page. The message page announces; the frame and the pages listen.
class MessageOuvert : public QObject
{
    Q_OBJECT

public:
    explicit MessageOuvert(QObject* parent = nullptr);

    // A message is loaded: the message and recipient pages can be shown.
    bool Charge() const { return m_charge; }
    void DefinirCharge(bool charge);

    // The message page tried to open a message; `ouvert` when it did.
    void AnnoncerOuverture(bool ouvert);
    // The open message's subject changed.
    void AnnoncerTitre(const QString& titre);
    // After an opening: the recipients' domain column is to be filled, then the recipient page's
    // current tab brought up to date.
    void DemanderDomainesDestinataires();
    void DemanderRafraichissementOnglet();
    // The frame's folder button: another folder or message is to be chosen.
    void DemanderChoix();

Q_SIGNALS:
    void chargeChange(bool charge);
    void ouverture(bool ouvert);
    void titreChange(const QString& titre);
    void domainesDestinatairesDemandes();
    void rafraichissementOngletDemande();
    void choixDemande();

private:
    bool m_charge = true;
};
