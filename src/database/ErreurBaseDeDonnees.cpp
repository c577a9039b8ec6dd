#include "database/ErreurBaseDeDonnees.h"

namespace {

QString TexteErreur(const QSqlError& erreur)
{
    const QString base = erreur.databaseText().trimmed();
    const QString pilote = erreur.driverText().trimmed();
    if (base.isEmpty())
        return pilote;
    if (pilote.isEmpty() || base.contains(pilote))
        return base;
    return pilote + QStringLiteral(": ") + base;
}

} // namespace

ErreurBaseDeDonnees::ErreurBaseDeDonnees(const QString& message, const QString& sql)
    : std::runtime_error(message.toStdString()), m_message(message), m_textePilote(message),
      m_texteUtf8(message.toStdString()), m_sql(sql)
{
}

ErreurBaseDeDonnees::ErreurBaseDeDonnees(const QSqlError& erreur, const QString& sql)
    : std::runtime_error(TexteErreur(erreur).toStdString()), m_message(TexteErreur(erreur)),
      m_textePilote(m_message), m_texteUtf8(m_message.toStdString()), m_sql(sql),
      m_codeNatif(erreur.nativeErrorCode())
{
}

void ErreurBaseDeDonnees::Reformuler(const QString& message)
{
    m_message = message;
    m_texteUtf8 = message.toStdString();
}
