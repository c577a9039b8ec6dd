#include "recipients/LecturePagesEnFond.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QAtomicInt compteurConnexions;
constexpr size_t PagesEnAttente = 1;

} // namespace

LecturePagesEnFond::LecturePagesEnFond(const QSqlDatabase& source, RequetePage requetePage, int colonneCle,
                                       int lignesParPage)
    : m_requetePage(std::move(requetePage)), m_colonneCle(colonneCle), m_lignesParPage(qMax(1, lignesParPage))
{
    m_fil = std::thread(&LecturePagesEnFond::Lire, this, source.connectionName());
}

LecturePagesEnFond::~LecturePagesEnFond()
{
    {
        std::lock_guard<std::mutex> verrou(m_garde);
        m_arret = true;
    }
    m_signal.notify_all();
    m_fil.join();
}

void LecturePagesEnFond::Lire(const QString& nomSource)
{
    const QString nom =
        QStringLiteral("LecturePagesEnFond-%1").arg(compteurConnexions.fetchAndAddRelaxed(1) + 1);
    {
        // Copied by name, the form that may be called from another thread than the source's.
        QSqlDatabase connexion = QSqlDatabase::cloneDatabase(nomSource, nom);
        if (!connexion.open()) {
            std::lock_guard<std::mutex> verrou(m_garde);
            m_erreur = connexion.lastError().text();
        } else {
            LirePages(connexion);
        }
        connexion.close();
    }
    QSqlDatabase::removeDatabase(nom);
    {
        std::lock_guard<std::mutex> verrou(m_garde);
        m_fin = true;
    }
    m_signal.notify_all();
}

void LecturePagesEnFond::LirePages(QSqlDatabase& connexion)
{
    QVariant derniereCle;
    for (;;) {
        const QString sql = m_requetePage(derniereCle, m_lignesParPage);
        QSqlQuery requete(connexion);
        requete.setForwardOnly(true);
        if (!requete.exec(sql)) {
            std::lock_guard<std::mutex> verrou(m_garde);
            m_erreur = requete.lastError().text() + QStringLiteral(" - ") + sql;
            return;
        }
        const int colonnes = requete.record().count();
        std::vector<Ligne> page;
        page.reserve(static_cast<size_t>(m_lignesParPage));
        while (requete.next()) {
            Ligne ligne;
            ligne.reserve(colonnes);
            for (int i = 0; i < colonnes; ++i)
                ligne.append(requete.value(i));
            page.push_back(std::move(ligne));
        }
        requete.finish();
        const bool derniere = page.size() < static_cast<size_t>(m_lignesParPage);
        if (!page.empty())
            derniereCle = page.back().value(m_colonneCle);
        std::unique_lock<std::mutex> verrou(m_garde);
        m_signal.wait(verrou, [this] { return m_arret || m_pages.size() < PagesEnAttente; });
        if (m_arret)
            return;
        if (!page.empty())
            m_pages.push_back(std::move(page));
        verrou.unlock();
        m_signal.notify_all();
        if (derniere)
            return;
    }
}

bool LecturePagesEnFond::Suivante(Ligne& ligne)
{
    while (m_indice >= m_courante.size()) {
        std::unique_lock<std::mutex> verrou(m_garde);
        m_signal.wait(verrou, [this] { return !m_pages.empty() || m_fin; });
        if (m_pages.empty())
            return false;
        m_courante = std::move(m_pages.front());
        m_pages.pop_front();
        m_indice = 0;
        verrou.unlock();
        m_signal.notify_all();
    }
    ligne = std::move(m_courante[m_indice++]);
    return true;
}

QString LecturePagesEnFond::Erreur() const
{
    std::lock_guard<std::mutex> verrou(m_garde);
    return m_erreur;
}
