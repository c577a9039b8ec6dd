#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CopieEnCours;
class SGBD;
class TdmProg;

// What the copy dialog asks for.
struct DemandeCopieMessage
{
    int indiceDossierSource = 0;
    int indiceMessageSource = 0;
    // The campaign whose recipients are taken; -1: the whole list.
    int indiceSuivi = -1;
    QString dossierDestination;
    QString messageDestination;
    bool copierContenu = true;
    // The folder that receives the body files.
    QString dossierContenu;
    bool copierDestinataires = true;
    bool copierPiecesJointes = true;
    // Tracking results of a campaign copy (texts of ResultatsSuivi) and "AND"/"OR" between them.
    QString filtre1;
    QString condition;
    QString filtre2;
};

// Copies a message under a new name into a folder, existing or new: its Messages row, and on
// request its recipients (whole, or those of a campaign with given tracking results) with the
// declared columns' mandatory flags and the filter rules, its body files with the local objects
// the HTML body references, and its attachment rows.
//
// Works on the chooser's datasets of the data module: the source must be locatable there; after a
// copy their current rows are the new message and its folder. A copy is whole or absent: what it
// made is noted in a mark (CopieEnCours) and undone when a step throws, or at the next start when
// the program was killed; only a new name refused before anything was copied leaves the folder
// made for it.
class CopieMessage
{
public:
    static const QString TexteEchecDestinataires;

    enum class Etape
    {
        Dossier, // a new folder made
        Ligne,   // the message row written
        Destinataires,
        Corps,
        PiecesJointes // the last step: only the mark is left to lift
    };
    // Called after each step done.
    std::function<void(Etape)> apresEtape;

    CopieMessage(SGBD& sgbd, TdmProg& module);

    // The first free name "<source> - n", n from 2 to 99; deleted messages count as taken. Empty
    // when every number is taken.
    static QString ProposerNom(SGBD& sgbd, const QString& source);
    // Locates the folder, then the message, in the chooser's datasets; true when both are found.
    static bool LocaliserDossierMessage(TdmProg& module, int indiceDossier, int indiceMessage);

    // The where text (with "where ") of a campaign copy on the results table `table`, its
    // columns qualified with the table's name; `detSuivis` adds the campaign's number.
    static QString ConditionCampagne(const QString& table, bool detSuivis, int indiceSuivi,
                                     const QString& filtre1, const QString& condition,
                                     const QString& filtre2);

    // The whole copy. A refused new row (a name already taken) throws the rule's Abandon, with its
    // reason for the screen, once what was begun is undone; nothing more is copied. Returns the new message's
    // number.
    int Copier(const DemandeCopieMessage& demande);

    // The recipient step: the new table filled, its declaration, mandatory flags and filter rules.
    // Empty when done, else the driver's message (what was done stays).
    QString CopierDestinataires(const DemandeCopieMessage& demande, int indiceNouveau);
    void CopierFichierHtmlAvecObjets(const QString& source, const QString& destination,
                                     const QStringList& objets);
    void CopierChampsObligatoires(const QString& tableSource, const QString& tableNouvelle);
    void CopierFiltres(int indiceSource, int indiceNouveau);
    void CopierPiecesJointes(int indiceSource, int indiceNouveau);

private:
    void Franchir(Etape etape);
    // Undoes a copy cut short by an error.
    void Annuler(CopieEnCours& enCours);
    void CopierEtapes(const DemandeCopieMessage& demande, const QStringList& objets, int& nouveau);
    void ChoisirDossierDestination(const QString& nom);
    int CreerLigneMessage(const QString& nom);
    void CopierCorpsAvecObjets(const DemandeCopieMessage& demande, int indiceNouveau,
                               const QStringList& objets);
    // Notes a file the copy is about to create in its mark.
    void NoterSiNouveau(const QString& chemin);
    bool CopierFichierNouveau(const QString& source, const QString& cible);
    void EcrireCheminCorps(int indiceNouveau, const QString& colonne, const QString& chemin);
    QStringList ObjetsMessage(int indiceMessage);
    // Fills the new table with the source's rows (all, or those the tracking results chose), on
    // the columns both have.
    void RemplirDestinataires(const DemandeCopieMessage& demande, const QString& source,
                              const QString& nouvelle);

    SGBD& m_sgbd;
    TdmProg& m_module;
    CopieEnCours* m_enCours = nullptr;
};
