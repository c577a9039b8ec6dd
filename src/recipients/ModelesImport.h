#pragma once

#include <QDateTime>
#include <QString>

class CompteursIdentifiants;
class SGBD;

// The source settings an import description keeps (Ent_Formats_Imports), as stored.
struct SourceModeleImport
{
    QString typeBase;
    QString version;
    QString serveur;
    QString chemin;
    QString utilisateur;
    QString motDePasseStocke; // MotDePasseStocke's form, or an older clear value
    QString securite;
    QString schema;
    QString table;
};

// Import templates: named copies (Modele true) of a working import description with its mapping
// (Det_Formats_Imports) and filter rules (Filtres_Import, IsModele true). A replaced template is
// deleted and saved again under a new number; loading copies a template back into the working
// description of the wizard's message and mode. Statements run on the caller's connection; a
// failure throws ErreurBaseDeDonnees and leaves the rows as they were.
class ModelesImport
{
public:
    // The number of the first template of that name; -1 when none.
    static int Chercher(SGBD& sgbd, const QString& nom);
    // Copies working description `indiceTravail` into a template named `nom` (replacing
    // `remplace` when it is 0 or more); the new template's number. A source whose path or table
    // cannot be kept whole (too long, or characters the database cannot store) is refused: the
    // template could not open it again.
    static int Sauver(SGBD& sgbd, CompteursIdentifiants& compteurs, int indiceTravail, const QString& nom,
                      int remplace, const QDateTime& maintenant = QDateTime::currentDateTime());
    // Removes a template (or any description) with its mapping and rules.
    static void Supprimer(SGBD& sgbd, int indice);
    // Copies template `indiceModele` into the working description of its source and table for this
    // message and mode (found again or made), replacing that description's mapping and rules.
    // Returns the working description's number; `source` receives the template's settings.
    static int Charger(SGBD& sgbd, CompteursIdentifiants& compteurs, int indiceModele, int indiceMessage,
                       int typeImport, SourceModeleImport& source);

    // How a description keeps its source path (column of 255 characters) and table name (100): the
    // text itself when it fits, else its beginning, "~" and the SHA-1 of the whole, so that a long
    // path finds its own description again and two that begin alike never share one. A text the
    // database would not store as it stands (control characters, half a surrogate pair) is kept
    // the same way with "^": its description is found again, and a template refuses it.
    static constexpr int LongueurChemin = 255;
    static constexpr int LongueurTable = 100;
    static QString Cle(const QString& texte, int longueur);
    static bool EstCleAbregee(const QString& cle, int longueur);
    static bool EstCleSubstituee(const QString& cle);

    // The working description of a source and table for this message and mode; -1 when none. A
    // long path's description an older version kept under the first 255 characters (and the
    // copies each visit made of it) becomes the newest of them, under the path's key.
    static int TrouverTravail(SGBD& sgbd, const QString& chemin, const QString& table, int indiceMessage,
                              int typeImport);
    // A new, empty working description; its number.
    static int CreerTravail(SGBD& sgbd, CompteursIdentifiants& compteurs, const QString& chemin,
                            const QString& table, int indiceMessage, int typeImport);

    // The source password as descriptions keep it: scrambled as the settings files' passwords are
    // (BrouillerMotDePasse), marked so that older clear values still read as they are. Empty for
    // an empty password or one the scrambler cannot keep (a character outside Windows-1252).
    static QString MotDePasseStocke(const QString& clair);
    static QString MotDePasseLu(const QString& stocke);
    // The longest password MotDePasseStocke keeps within the column's 100 characters.
    static constexpr int LongueurMaxMotDePasse = 64;
};
