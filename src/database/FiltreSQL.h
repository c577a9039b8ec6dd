#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class SGBD;

// One filter rule of a message (Filtres_Destinataires) or of an import (Filtres_Import).
struct RegleFiltre
{
    QString champ;
    QString operateur;
    QString valeur;
    int typeChamp = 0;
};

// Turns filter rules into a WHERE condition and builds the recipient SELECT of a message, in the
// program's common SQL flavour (the caller runs it through the SGBD object, which translates it).
// The kind and the literal functions come from the SGBD object given at construction; the rules
// are read on the connection each call is given. Any thread may use one object with its own
// connection.
//
// Rule texts are outside input: values reach SQL only through the literal functions, and a rule
// whose column name could leave its [...] span or whose operator is not one of "=", ">", ">=",
// "<", "<=", "<>", "Contain", "Contient", "Do not contain" makes the whole build fail with
// ErreurBaseDeDonnees (never a narrower or wider filter than the user asked for).
class FiltreSQL
{
public:
    explicit FiltreSQL(SGBD& sgbd);

    // The rules of message `numero` (columns qualified with its recipient table) or, with
    // `import`, the rules of import `numero` (the Indice Import of the current import format row;
    // columns unqualified), combined with " and ". Empty when there is no rule or the connection
    // is not valid. Errors of the rules query propagate.
    QString ConstruireFiltreSQL(const QSqlDatabase& connexion, bool import, int numero) const;

    // The SELECT of the recipients of message `indiceMessage`, narrowed by its filter. With
    // `avecListes` each row also carries InListeRouge (global list, the current folder's list or
    // an excluded domain) and InHardBounces; `trie` orders by address (then Indice Auto with the
    // list flags). The current folder is VarGlob's unless given.
    QString ConstruireRequeteDestinataires(const QSqlDatabase& connexion, int indiceMessage, bool avecListes,
                                           bool trie) const;
    QString ConstruireRequeteDestinataires(const QSqlDatabase& connexion, int indiceMessage, bool avecListes,
                                           bool trie, int indiceDossierCourant) const;

    // The condition of already-read rules; `prefixe` is "Destinataires<n>." or empty.
    QString ConstruireCondition(const QList<RegleFiltre>& regles, const QString& prefixe) const;
    // The SELECT around an already-built condition.
    QString ConstruireRequete(int indiceMessage, const QString& filtre, bool avecListes, bool trie,
                              int indiceDossierCourant) const;

    // The leading decimal number of a text as the C library reads it ("12abc" -> 12, " -1.5e2x"
    // -> -150), independent of the locale; 0 when the text does not start with one. Empty when
    // the number does not fit a double.
    static std::optional<double> LireNombreInitial(const QString& texte);

private:
    SGBD& m_sgbd;
};
