/*
 * Supplies what the import sources have in common: the error type, name lookup over the columns,
 * and a row count built on the virtual reading methods.
 */
#include "recipients/SourceImport.h"

ErreurSourceImport::ErreurSourceImport(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

SourceImport::~SourceImport() = default;

int SourceImport::CompterLignes()
{
    // Rewinding first counts the rows already read, and rewinding again lets the next Suivant
    // return the first row.
    Rembobiner();
    QStringList valeurs;
    int n = 0;
    while (Suivant(valeurs))
        ++n;
    Rembobiner();
    return n;
}

int SourceImport::IndiceColonne(const QString& nom) const
{
    const QString cherche = nom.trimmed();
    const QList<ColonneSource>& colonnes = Colonnes();
    for (int i = 0; i < colonnes.size(); ++i) {
        if (colonnes.at(i).nom.trimmed().compare(cherche, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList SourceImport::NomsColonnes() const
{
    QStringList noms;
    for (const ColonneSource& c : Colonnes())
        noms << c.nom;
    return noms;
}
