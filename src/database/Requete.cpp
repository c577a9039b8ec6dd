#include "database/Requete.h"

#include "database/ErreurBaseDeDonnees.h"

#include <QSqlDriver>
#include <QSqlError>

Requete::Requete(const QSqlDatabase& connexion, const QString& sql)
    : m_connexion(connexion), m_sql(sql), m_requete(connexion)
{
}

Requete::~Requete()
{
    Fermer();
}

void Requete::Ouvrir()
{
    Fermer();
    m_requete = QSqlQuery(m_connexion);
    if (!m_requete.exec(m_sql)) {
        const QSqlError erreur = m_requete.lastError();
        m_requete = QSqlQuery(m_connexion);
        throw ErreurBaseDeDonnees(erreur, m_sql);
    }
    m_structure = m_requete.record();
    m_ouvert = true;
    m_eof = !(m_requete.isSelect() && m_requete.first());
}

void Requete::Fermer()
{
    if (!m_ouvert)
        return;
    m_requete.finish();
    m_requete.clear();
    m_structure = QSqlRecord();
    m_ouvert = false;
    m_eof = true;
}

void Requete::Rafraichir()
{
    if (m_ouvert)
        Ouvrir();
}

void Requete::DefinirSql(const QString& sql)
{
    const bool rouvrir = m_ouvert;
    Fermer();
    m_sql = sql;
    if (rouvrir)
        Ouvrir();
}

void Requete::Suivant()
{
    if (m_ouvert && !m_eof)
        m_eof = !m_requete.next();
}

void Requete::Premier()
{
    if (m_ouvert)
        m_eof = !m_requete.first();
}

int Requete::Position() const
{
    return (m_ouvert && !m_eof) ? m_requete.at() : -1;
}

int Requete::NombreEnregistrements()
{
    if (!m_ouvert || !m_requete.isSelect())
        return 0;
    if (m_connexion.driver() && m_connexion.driver()->hasFeature(QSqlDriver::QuerySize) &&
        m_requete.size() >= 0)
        return m_requete.size();
    // No size from the driver (SQLite): walk to the end of the cached result and come back.
    const int position = m_requete.at();
    int nombre = 0;
    if (m_requete.last())
        nombre = m_requete.at() + 1;
    if (position >= 0)
        m_requete.seek(position);
    else if (m_eof && nombre > 0)
        m_requete.seek(QSql::AfterLastRow);
    else
        m_requete.first();
    return nombre;
}

int Requete::NombreChamps() const
{
    return m_structure.count();
}

QString Requete::NomChamp(int indice) const
{
    return m_structure.fieldName(indice);
}

int Requete::IndiceChamp(const QString& nom) const
{
    return m_structure.indexOf(nom);
}

int Requete::IndiceExistant(const QString& nom) const
{
    const int indice = m_structure.indexOf(nom);
    if (indice < 0)
        throw ErreurBaseDeDonnees(QStringLiteral("Field '%1' not found").arg(nom), m_sql);
    return indice;
}

QVariant Requete::Valeur(int indice) const
{
    if (!m_ouvert || m_eof)
        return QVariant(m_structure.field(indice).metaType());
    return m_requete.value(indice);
}

QVariant Requete::Valeur(const QString& nom) const
{
    return Valeur(IndiceExistant(nom));
}

QString Requete::Texte(int indice) const
{
    return Valeur(indice).toString();
}

QString Requete::Texte(const QString& nom) const
{
    return Valeur(nom).toString();
}

bool Requete::EstNul(const QString& nom) const
{
    return Valeur(nom).isNull();
}

QSqlField Requete::Champ(int indice) const
{
    QSqlField champ = m_structure.field(indice);
    champ.setValue(Valeur(indice));
    return champ;
}

QSqlField Requete::Champ(const QString& nom) const
{
    return Champ(IndiceExistant(nom));
}

QSqlRecord Requete::Enregistrement() const
{
    if (!m_ouvert || m_eof)
        return m_structure;
    return m_requete.record();
}
