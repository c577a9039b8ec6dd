#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct DemandeCopieMessage;
class PageMessageTest;
class QDialog;
class TfSelectDossierMessage;

// The folder and message chooser, its add dialogs and the message copy, one table of cases for
// every database kind: a suite derives from it and gives the kind's "email.ini".
class CasChoixDossierMessage : public QObject
{
    Q_OBJECT

public:
    CasChoixDossierMessage();
    ~CasChoixDossierMessage() override;

protected:
    // "email.ini" of the kind; empty with the reason in *erreur when the kind cannot be reached.
    virtual QByteArray Ini(QString* erreur) = 0;
    // Whether the kind keeps the in-use counters.
    virtual bool MultiUtilisateur() const = 0;

private:
    // A program with two folders ("News" 101, "Archive" 102) and messages 201 "Promo" (News, with
    // recipients, a declared column named Status, a filter rule, an attachment and default body
    // files) and 202 "Letter" (Archive).
    void Preparer();
    void AjouterMessage(int indice, int dossier, const QString& nom, const QString& date);
    void CreerDestinataires(int indiceMessage);
    // Campaign 301 with its detail table (readers 1 and 2, clicks 1 and 3, delivered 1 and 2) and
    // campaign 302 in Det_Suivis (clicks: 1).
    void CreerResultatsCampagnes();
    // A copy of `message` (in `dossier`) named `nom` into the folder `destination`, the chooser's
    // folders open.
    static DemandeCopieMessage Demande(int dossier, int message, const QString& destination,
                                       const QString& nom);
    // The copy `table` of message 201's recipients holds rows `destinataires` with all the source's
    // columns, and the key, indexes and address collation of any recipient table.
    void VerifierTableCopiee(const QString& table, const QList<int>& destinataires);
    // The next message's recipient table made beforehand, so that a copy's list step fails.
    void BloquerListeDeLaCopie();
    QVariant Lire(const QString& sql);
    int Compter(const QString& sql);
    // Runs the dialog as a user would: shown, `saisir` types, then OK; Cancel when OK left it open.
    static int Repondre(QDialog& dialogue, const std::function<void(QDialog&)>& saisir);

    std::unique_ptr<PageMessageTest> m_test;
    std::unique_ptr<TfSelectDossierMessage> m_choix;

private Q_SLOTS:
    void init();
    void cleanup();
    void arbreEtTextes();
    void creerDossierPuisMessagePuisOuvrir();
    void boutonDossierDeLaPage();
    void renommerDossier_data();
    void renommerDossier();
    void proprietesMessage();
    void supprimerMessage_data();
    void supprimerMessage();
    void supprimerMessageOuvertEtDossier();
    // Each of the two questions before a deletion, in a real box: Enter there deletes nothing.
    void supprimerEntree_data();
    void supprimerEntree();
    void supprimerMessageGardeLesCorpsDUneAutreBase();
    void copie_data();
    void copie();
    void copieDepuisSuivi();
    void copieSansTableDestinataires_data();
    void copieSansTableDestinataires();
    void copieDepuisChoixDansNouveauDossier();
    void copieDepuisChoixSansListe();
    void copieQuestionEtEchecDestinatairesAffiches();
    // The replacement question in a real box: Enter keeps the body already in the target folder.
    void copieEntreeGardeLeFichier();
    void copieCorpsAvecObjets();
    void nomPropose();
    void refusEnUsage();
    void menusParNiveau_data();
    void menusParNiveau();
    void capture();
};
