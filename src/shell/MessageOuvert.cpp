/*
 * Passes the message page's announcements and requests on as Qt signals, keeping no state but the
 * loaded flag.
 */
#include "shell/MessageOuvert.h"

MessageOuvert::MessageOuvert(QObject* parent) : QObject(parent) {}

void MessageOuvert::DefinirCharge(bool charge)
{
    // Stored before the signal, so a directly connected slot calling Charge() reads the new value.
    m_charge = charge;
    Q_EMIT chargeChange(charge);
}

void MessageOuvert::AnnoncerOuverture(bool ouvert)
{
    Q_EMIT ouverture(ouvert);
}

void MessageOuvert::AnnoncerTitre(const QString& titre)
{
    Q_EMIT titreChange(titre);
}

void MessageOuvert::DemanderDomainesDestinataires()
{
    Q_EMIT domainesDestinatairesDemandes();
}

void MessageOuvert::DemanderRafraichissementOnglet()
{
    Q_EMIT rafraichissementOngletDemande();
}

void MessageOuvert::DemanderChoix()
{
    Q_EMIT choixDemande();
}
