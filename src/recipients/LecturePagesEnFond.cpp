/*
 * A single background thread fills a queue of pages and the caller's thread empties it, row by row
 * through Suivante or SuivanteTexte, or page by page through PrendrePage. The mutex m_garde covers
 * the queue, the error text and the end and stop flags; m_signal wakes whichever side waits for
 * room or for a page. The reader writes its error before it sets m_fin, so a caller told that the
 * rows are over can then ask Erreur() whether they ended early. m_courante and m_indice belong to
 * the caller's thread and are used without the lock.
 */
#include "recipients/LecturePagesEnFond.h"

#include "database/SGBDMySQL.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Qt replaces a connection when another is added under its name, so readers alive together need
// different numbers.
QAtomicInt compteurConnexions;
constexpr size_t PagesEnAttente = 1;

} // namespace

LecturePagesEnFond::LecturePagesEnFond(const QSqlDatabase& source, RequetePage requetePage, int colonneCle,
                                       int lignesParPage)
    : LecturePagesEnFond(source, std::move(requetePage), colonneCle, lignesParPage, {})
{
}

LecturePagesEnFond::LecturePagesEnFond(const QSqlDatabase& source, RequetePage requetePage, int colonneCle,
                                       int lignesParPage, std::vector<LecteurTexteMySQL::Genre> genresTexte)
    : m_requetePage(std::move(requetePage)), m_colonneCle(colonneCle),
      m_lignesParPage(qMax(1, lignesParPage)), m_pagesEnAttente(PagesEnAttente)
{
    // With no kinds, rows are read as QVariants and the caller takes them with Suivante, not
    // SuivanteTexte.
    if (!genresTexte.empty())
        m_lecteurTexte = std::make_unique<LecteurTexteMySQL>(std::move(genresTexte));
    // Started last, because the thread reads the members above without a lock. Just the
    // connection's name crosses over, since a QSqlDatabase belongs to the thread that made it.
    m_fil = std::thread(&LecturePagesEnFond::Lire, this, source.connectionName());
}

LecturePagesEnFond::LecturePagesEnFond(ProduirePage produire, int lignesParPage,
                                       std::function<void()> pagePrete)
    : m_colonneCle(0), m_lignesParPage(qMax(1, lignesParPage)),
      m_pagesEnAttente(std::numeric_limits<size_t>::max()), m_produire(std::move(produire)),
      m_pagePrete(std::move(pagePrete))
{
    m_fil = std::thread(&LecturePagesEnFond::LirePagesProduites, this);
}

LecturePagesEnFond::~LecturePagesEnFond()
{
    Arreter();
    m_fil.join();
}

void LecturePagesEnFond::Arreter()
{
    // The atomic flag is for a producer that polls it without the lock. m_arret is set under the
    // lock so that a Deposer between testing its condition and going to sleep cannot miss the
    // wake-up.
    m_arretDemande = true;
    {
        std::lock_guard<std::mutex> verrou(m_garde);
        m_arret = true;
    }
    m_signal.notify_all();
}

void LecturePagesEnFond::Lire(const QString& nomSource)
{
    const QString nom =
        QStringLiteral("LecturePagesEnFond-%1").arg(compteurConnexions.fetchAndAddRelaxed(1) + 1);
    {
        // Copied by name, the form that may be called from another thread than the source's.
        QSqlDatabase connexion = QSqlDatabase::cloneDatabase(nomSource, nom);
        // A copy of the window's connection may carry its short read time-out: a worker waits long.
        if (connexion.driverName() == QLatin1String("QMYSQL"))
            SGBDMySQL::DefinirDelaiLecture(connexion, SGBDMySQL::DelaiLectureS);
        if (!connexion.open()) {
            std::lock_guard<std::mutex> verrou(m_garde);
            m_erreur = connexion.lastError().text();
        } else {
            LirePages(connexion);
        }
        connexion.close();
    }
    // Comes after the block because Qt wants no QSqlDatabase copy left when a connection is
    // removed.
    QSqlDatabase::removeDatabase(nom);
    {
        std::lock_guard<std::mutex> verrou(m_garde);
        m_fin = true;
    }
    m_signal.notify_all();
}

void LecturePagesEnFond::LirePagesProduites()
{
    // Its pages go to the window's thread, which goes first under a busy processor (Linux gives
    // each thread its own nice value).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    for (;;) {
        Page page;
        QString erreur;
        bool lue = false;
        // An exception leaving a thread's function would end the program, so it becomes the error
        // text.
        try {
            lue = m_produire(page.lignes, m_lignesParPage, erreur, m_arretDemande);
        } catch (const std::exception& e) {
            erreur = QString::fromLocal8Bit(e.what());
        }
        if (!lue) {
            std::lock_guard<std::mutex> verrou(m_garde);
            m_erreur = erreur;
            break;
        }
        // Measured before the page is moved away. With 100 rows a page, 250 rows end on the third
        // page of 50; 200 rows need a third, empty page, which Deposer does not queue.
        const bool derniere = page.Taille() < static_cast<size_t>(m_lignesParPage);
        if (!Deposer(std::move(page)) || derniere)
            break;
        if (m_pagePrete)
            m_pagePrete();
    }
    // The source belongs to this thread: it goes with it.
    m_produire = nullptr;
    {
        std::lock_guard<std::mutex> verrou(m_garde);
        m_fin = true;
    }
    m_signal.notify_all();
    // Called after m_fin is set, so the taker gets the last page and the end in one call.
    if (m_pagePrete && !m_arretDemande)
        m_pagePrete();
}

bool LecturePagesEnFond::Deposer(Page&& page)
{
    std::unique_lock<std::mutex> verrou(m_garde);
    m_signal.wait(verrou, [this] { return m_arret || m_pages.size() < m_pagesEnAttente; });
    if (m_arret)
        return false;
    if (page.Taille() > 0)
        m_pages.push_back(std::move(page));
    verrou.unlock();
    m_signal.notify_all();
    return true;
}

bool LecturePagesEnFond::PrendrePage(std::vector<Ligne>& page, bool& fin)
{
    std::unique_lock<std::mutex> verrou(m_garde);
    // Computed before the page is removed: one page left is the last. With the reading over and
    // two pages queued, the first call gives `fin` false and the second true. After a failure with
    // nothing queued, the result is false and `fin` true.
    fin = m_fin && m_pages.size() <= 1;
    if (m_pages.empty())
        return false;
    page = std::move(m_pages.front().lignes);
    m_pages.pop_front();
    verrou.unlock();
    m_signal.notify_all();
    return true;
}

void LecturePagesEnFond::LirePages(QSqlDatabase& connexion)
{
    QVariant derniereCle;
    for (;;) {
        Page page;
        if (!LirePage(connexion, m_requetePage(derniereCle, m_lignesParPage), page, derniereCle))
            return;
        const bool derniere = page.Taille() < static_cast<size_t>(m_lignesParPage);
        if (!Deposer(std::move(page)) || derniere)
            return;
    }
}

bool LecturePagesEnFond::LirePage(QSqlDatabase& connexion, const QString& sql, Page& page,
                                  QVariant& derniereCle)
{
    if (m_lecteurTexte) {
        QString erreur;
        page.texte.texte.Reserver(qsizetype(m_lignesParPage) * 128);
        if (!m_lecteurTexte->LirePage(connexion, sql, m_colonneCle, page.texte, erreur)) {
            std::lock_guard<std::mutex> verrou(m_garde);
            m_erreur = erreur;
            return false;
        }
        if (!page.texte.fins.empty())
            derniereCle = page.texte.derniereCle;
        return true;
    }
    QSqlQuery requete(connexion);
    // Must precede exec: the driver can then avoid keeping the whole result in memory.
    requete.setForwardOnly(true);
    if (!requete.exec(sql)) {
        std::lock_guard<std::mutex> verrou(m_garde);
        m_erreur = requete.lastError().text() + QStringLiteral(" - ") + sql;
        return false;
    }
    const int colonnes = requete.record().count();
    page.lignes.reserve(static_cast<size_t>(m_lignesParPage));
    while (requete.next()) {
        Ligne ligne;
        ligne.reserve(colonnes);
        for (int i = 0; i < colonnes; ++i)
            ligne.append(requete.value(i));
        page.lignes.push_back(std::move(ligne));
    }
    requete.finish();
    // m_colonneCle must be a column of the statement: beyond the row, value() gives a null
    // QVariant, which would ask for the first page again.
    if (!page.lignes.empty())
        derniereCle = page.lignes.back().value(m_colonneCle);
    return true;
}

bool LecturePagesEnFond::PageSuivante()
{
    // Also true on the first call, when m_courante is still empty. Pages queued before an error
    // are given out before the false that reports it.
    while (m_indice >= m_courante.Taille()) {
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
    return true;
}

bool LecturePagesEnFond::Suivante(Ligne& ligne)
{
    if (!PageSuivante())
        return false;
    ligne = std::move(m_courante.lignes[m_indice++]);
    return true;
}

bool LecturePagesEnFond::SuivanteTexte(QByteArrayView& ligne)
{
    if (!PageSuivante())
        return false;
    const std::vector<qsizetype>& fins = m_courante.texte.fins;
    // `fins` holds running ends: with 12, 30 and 41, the second line starts at 12 and takes 18
    // bytes.
    const qsizetype debut = m_indice > 0 ? fins[m_indice - 1] : 0;
    ligne = m_courante.texte.texte.Octets().sliced(debut, fins[m_indice] - debut);
    ++m_indice;
    return true;
}

QString LecturePagesEnFond::Erreur() const
{
    std::lock_guard<std::mutex> verrou(m_garde);
    return m_erreur;
}
