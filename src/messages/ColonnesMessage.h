#pragma once

#include <QString>
#include <QStringList>

class DataSet;
class SGBD;

// Writes one column of the open message's Messages row, one statement per kind of value, then
// refreshes the message dataset. Nothing is written (false) unless both a folder and a message are
// open (numbers above 0). A column name that could leave its brackets throws ErreurBaseDeDonnees.
class ColonnesMessage
{
public:
    // `messages`: the dataset refreshed after each write (may be null).
    ColonnesMessage(SGBD& sgbd, DataSet* messages);

    bool MettreAJourColonneTexte(int indiceDossier, int indiceMessage, const QString& colonne,
                                 const QString& texte);
    bool MettreAJourColonneEntier(int indiceDossier, int indiceMessage, const QString& colonne, int valeur);
    bool MettreAJourColonneBooleen(int indiceDossier, int indiceMessage, const QString& colonne, bool valeur);

    // The one rewrite of an old row's five wide texts in UTF-7, marking the row "utf-7" (the texts
    // in the order of ColonnesUtf7). False, nothing written, with the reason naming the column (for
    // a warning box) in *raison, when one of them would not fit its column once encoded: the row
    // stays readable as it is.
    bool MigrerTextesUtf7(int indiceMessage, const QStringList& textes, QString* raison);
    static const QStringList ColonnesUtf7;

    // The statements as they are run (before the dialect's translation).
    QString RequeteTexte(int indiceMessage, const QString& colonne, const QString& texte) const;
    QString RequeteEntier(int indiceMessage, const QString& colonne, int valeur) const;
    QString RequeteBooleen(int indiceMessage, const QString& colonne, bool valeur) const;

private:
    bool Executer(int indiceDossier, int indiceMessage, const QString& sql);

    SGBD& m_sgbd;
    DataSet* m_messages;
};
