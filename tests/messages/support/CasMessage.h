#pragma once

#include "database/CompteursIdentifiants.h"
#include "messages/Message.h"
#include "support/BaseMessagesTest.h"

#include <QObject>

#include <memory>

// The stored message (loading, links, online copy, campaign clicks, objects), one table of cases
// for every kind: a suite derives from it and names the kind. MariaDB counts only the rows an
// update changes, and a second BEGIN there would commit the first.
class CasMessage : public QObject
{
    Q_OBJECT

protected:
    virtual BaseDeTest::Genre genre() const = 0;

private Q_SLOTS:
    void init();
    void cleanup();

    void chargerAbsent();
    void charger();
    void chargerSansHtml();
    void texteEnLigneUtf7_data();
    void texteEnLigneUtf7();
    void colonneManquante();
    void urlEnLigne();
    void contientChampsFusion_data();
    void contientChampsFusion();
    void baliseEnLigne_data();
    void baliseEnLigne();
    void parametresDestinataire();
    void extraireLiens_data();
    void extraireLiens();
    void extraireLiensLineaire_data();
    void extraireLiensLineaire();
    void mettreAJourLiens();
    void mettreAJourLiensSansHtml();
    void mettreAJourLiensAutresMessagesIntacts();
    void mettreAJourLiensEnLigne_data();
    void mettreAJourLiensEnLigne();
    void clicsCampagne();
    void mettreAJourLiensCaracteresSpeciaux();
    void corpsEtLiensQuatreOctets();
    void liensEgauxPourLaBase();
    void clicsCampagneUneLigneParLien();
    void synchroniserObjets();

private:
    std::unique_ptr<Message> charger(int indice);
    std::unique_ptr<BaseMessagesTest> m_base;
    std::unique_ptr<CompteursIdentifiants> m_compteurs;
};
