#include "database/dataset/DialecteSGBD.h"

#include "database/Requete.h"
#include "database/SGBD.h"

#include <QCoreApplication>
#include <QThread>

DialecteSGBD::DialecteSGBD(SGBD& sgbd) : m_sgbd(sgbd) {}

QString DialecteSGBD::TraduireSQL(const QString& sql) const
{
    return m_sgbd.TraduireSQL(sql);
}

QVariant DialecteSGBD::ValeurLiee(const QVariant& valeur) const
{
    return m_sgbd.CodeSGBD() == SGBD::CodeSQLite && !valeur.isNull() ? ValeurLieeSQLite(valeur) : valeur;
}

bool DialecteSGBD::ValeursDansLeTexte() const
{
    return m_sgbd.CodeSGBD() == SGBD::CodeMySQL;
}

int DialecteSGBD::ValeurVrai() const
{
    return m_sgbd.ValeurVrai();
}

QString DialecteSGBD::ClausePagination(qint64 nombre, qint64 debut) const
{
    switch (m_sgbd.CodeSGBD()) {
    case SGBD::CodeSQLite:
    case SGBD::CodeMySQL:
        return QStringLiteral(" LIMIT %1 OFFSET %2").arg(nombre).arg(debut);
    case SGBD::CodeSQLServer:
        return QStringLiteral(" OFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(debut).arg(nombre);
    default:
        return {};
    }
}

void DialecteSGBD::OuvrirConnexion(QSqlDatabase& connexion) const
{
    if (connexion.isOpen())
        return;
    // A connection belongs to the thread that made it, so one opened away from the window's thread
    // (a grid loader's) is nobody else's: it is opened without the object's lock, which the
    // window's statements would otherwise wait on for as long as a silent server keeps it.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        m_sgbd.AssurerOuverture(connexion);
        return;
    }
    // The object opens a closed connection with its kind's settings (WAL, busy timeout...)
    // before its first statement on it.
    m_sgbd.OuvrirRequeteConnexion(connexion, QStringLiteral("SELECT 1"));
}

std::recursive_mutex* DialecteSGBD::Verrou() const
{
    return &m_sgbd.Verrou();
}
