#include "messages/ChercheurBalises.h"

qsizetype ChercheurBalises::prochaineFermeture(qsizetype position)
{
    // The first "]" at or after an earlier position is still the first one at or after this one
    // as long as it is not behind it.
    if (m_fermeture == -1)
        return -1;
    if (m_fermeture < position)
        m_fermeture = m_texte.indexOf(QLatin1Char(']'), position);
    return m_fermeture;
}

bool ChercheurBalises::AucuneFermetureApres(qsizetype position)
{
    return prochaineFermeture(position) < 0;
}

qsizetype ChercheurBalises::Fermeture(qsizetype debut)
{
    const qsizetype fin = prochaineFermeture(debut);
    if (fin < 0 || fin - debut - 1 > LongueurMaxNom)
        return -1;
    return fin;
}

bool ChercheurBalises::CrochetInterieur(qsizetype debut, qsizetype fin)
{
    if (m_ouverture != -1 && m_ouverture <= debut)
        m_ouverture = m_texte.indexOf(QLatin1Char('['), debut + 1);
    return m_ouverture >= 0 && m_ouverture < fin;
}
