#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable (a null value unsets it) for the life of the object, then gives
// it back its former value.
class EnvironnementTemporaire
{
public:
    EnvironnementTemporaire(const char* nom, const QByteArray& valeur)
        : m_nom(nom), m_existait(qEnvironmentVariableIsSet(nom)), m_ancienne(qgetenv(nom))
    {
        if (valeur.isNull())
            qunsetenv(nom);
        else
            qputenv(nom, valeur);
    }
    ~EnvironnementTemporaire()
    {
        if (m_existait)
            qputenv(m_nom, m_ancienne);
        else
            qunsetenv(m_nom);
    }
    EnvironnementTemporaire(const EnvironnementTemporaire&) = delete;
    EnvironnementTemporaire& operator=(const EnvironnementTemporaire&) = delete;

private:
    const char* m_nom;
    bool m_existait;
    QByteArray m_ancienne;
};
