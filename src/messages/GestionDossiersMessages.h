#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CompteursAppli;
class SGBD;

// What the folder and message chooser does to the database and the body files when it deletes,
// and the in-use checks that must pass first. Folders and messages are never removed: their rows
// are marked Deleted; a message's own rows go, its campaigns and their tracking stay.
class GestionDossiersMessages
{
public:
    static const QString TexteSelectionAilleurs;
    static const QString TexteDossierUtilise;
    static const QString TexteMessageUtilise;
    static const QString TexteIrreversible;

    // `compteurs` may be null (no in-use counters: every check passes); `dossierRacine` is the
    // installation's root with its final "/" (empty: the parent of the current folder).
    GestionDossiersMessages(SGBD& sgbd, CompteursAppli* compteurs, const QString& dossierRacine = {});

    // Empty when this instance may delete: on a multi-user kind, no other instance shows its
    // chooser and no other has the folder (any of its messages) or the message open. Else the
    // refusal for the screen to tell.
    QString RefusDossier(int indiceDossier);
    QString RefusMessage(int indiceMessage);

    // The first of the two questions before a deletion (the second is TexteIrreversible).
    static QString TexteConfirmationMessage(const QString& nom);
    static QString TexteConfirmationDossier(const QString& nom);

    // The message's rows and tables, then its default body files (those of its default names in the
    // installation's "messages" folder that it names). Its recipient table stays while campaigns
    // name the message; the drops' errors are ignored, any other error is thrown with what was done
    // kept. A default body file that another message still names stays; the recovery copies of text
    // typed in its bodies go (unless another message names the body).
    void SupprimerDonneesMessage(int indiceMessage);
    // Every message row of the folder, deleted ones included.
    QList<int> MessagesDuDossier(int indiceDossier);
    void MarquerDossierSupprime(int indiceDossier);

    // A message other than `indiceMessage`, not deleted, names the file as one of its bodies.
    bool EstCorpsPartage(const QString& chemin, int indiceMessage);
    // The message's body paths that are default files of it (comparable form).
    QStringList CorpsParDefautDuMessage(int indiceMessage);
    // The two body paths the message's row names, as stored.
    QStringList CheminsCorps(int indiceMessage);

private:
    // Nobody else in a chooser, then `utiliseAilleurs` false; else `refus` (or the chooser's text).
    QString Refus(const std::function<bool()>& utiliseAilleurs, const QString& refus);
    // A table already gone is no failure of the deletion; any other error is.
    void SupprimerTableSiPresente(const QString& table);

    SGBD& m_sgbd;
    CompteursAppli* m_compteurs;
    QString m_racine;
};
