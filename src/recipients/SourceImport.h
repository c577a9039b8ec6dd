#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// The kind of a source column, as the mapping and the filter rules need it.
enum class TypeColonneSource
{
    Texte,
    Memo,
    Entier,
    Reel,
    Monnaie,
    Booleen,
    Date,
    DateHeure,
    Binaire, // refused by the mapping
};

struct ColonneSource
{
    QString nom;
    TypeColonneSource type = TypeColonneSource::Texte;
    // Declared size in characters; 0 when the source declares none.
    int taille = 0;
};

// A source that cannot be opened or read: the message names the file (and line) or the server.
class ErreurSourceImport : public std::runtime_error
{
public:
    explicit ErreurSourceImport(const QString& message);
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// One opened table of an import source, read forward row by row. A value is a null QString for
// a null field. Used by one thread only: the import opens its own from the same description.
class SourceImport
{
public:
    virtual ~SourceImport();
    virtual const QList<ColonneSource>& Colonnes() const = 0;
    // Back before the first row. Throws ErreurSourceImport.
    virtual void Rembobiner() = 0;
    // The next row into `valeurs` (one per column); false at the end. Throws ErreurSourceImport.
    virtual bool Suivant(QStringList& valeurs) = 0;
    // The number of rows; may read the whole source once (then rewinds). Throws.
    virtual int CompterLignes();
    // Whether a thread other than the one that opened it may read the rows (one thread at a time);
    // a database connection stays on its own.
    virtual bool LisibleDUnAutreFil() const { return true; }

    // The column of a name compared trimmed and without case; -1 when none.
    int IndiceColonne(const QString& nom) const;
    QStringList NomsColonnes() const;
};
