/*
 * Walks the recipients of a table in Indice Auto order, holding only some pages of them in memory.
 * Suivant shows the current recipient without moving, Avancer passes it, and LirePage appends a
 * page when the loaded ones run out or LireDAvance asks early. Callers keep pointers into the
 * pages, so Liberer must be given those still in use before it drops the pages already passed.
 */
#include "client/FileDestinataires.h"

#include "database/Requete.h"
#include "database/SGBD.h"

#include <QSqlRecord>

#include <algorithm>
#include <functional>

namespace {

constexpr int TaillePageDestinataires = 200;

// The next page of recipients after `apres`, in Indice Auto order.
QList<DestinataireLu> LirePageDestinataires(SGBD& sgbd, const QString& table, const QString& filtre,
                                            int apres)
{
    QList<DestinataireLu> page;
    // Each page starts after the last index read rather than at a row count. With 450 matching
    // rows the reads give 200, 200 and 50, and a fourth, empty one marks the end.
    const RequeteLiberee lignes = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from [%s] where [Indice Auto]>%d%s order by [Indice Auto] limit %d"), table,
        apres, filtre, TaillePageDestinataires);
    for (; !lignes->Eof(); lignes->Suivant()) {
        const QSqlRecord ligne = lignes->Enregistrement();
        EnregistrementFusion enregistrement = page.isEmpty()
                                                  ? EnregistrementFusion(ligne)
                                                  : EnregistrementFusion(page.first().enregistrement, ligne);
        page.append({lignes->Valeur(QStringLiteral("Indice Auto")).toInt(),
                     lignes->Texte(QStringLiteral("Email")).trimmed(),
                     lignes->Texte(QStringLiteral("Domaine")), std::move(enregistrement)});
    }
    return page;
}

} // namespace

FileDestinataires::FileDestinataires(SGBD& sgbd, const QString& table, const QString& filtre, int apres,
                                     QSet<int> passes)
    : m_sgbd(sgbd), m_table(table), m_filtre(filtre), m_passes(std::move(passes)), m_dernier(apres)
{
}

const DestinataireLu* FileDestinataires::Suivant()
{
    for (;;) {
        if (m_page < m_pages.size() && m_position < m_pages[m_page].size())
            return &m_pages[m_page].at(m_position);
        if (m_page + 1 < m_pages.size()) {
            ++m_page;
            m_position = 0;
        } else if (!LirePage()) {
            return nullptr;
        }
    }
}

// A Point counts pages from the front of m_pages, so it holds only until Liberer drops a page.
void FileDestinataires::Revenir(Point point)
{
    m_page = point.page;
    m_position = point.position;
}

void FileDestinataires::LireDAvance(qsizetype reserve)
{
    // At most one page is read ahead. At position 150 of 200 with a reserve of 60, 50 are left and
    // the next page is read.
    if (m_fin || m_page + 1 < m_pages.size())
        return;
    const qsizetype reste = m_page < m_pages.size() ? m_pages[m_page].size() - m_position : 0;
    if (reste < reserve)
        LirePage();
}

void FileDestinataires::Liberer(const QList<const DestinataireLu*>& enCours)
{
    // std::less orders pointers into different arrays, which the plain < operator does not
    // guarantee.
    const std::less<const DestinataireLu*> avant;
    // Pages go from the front and the loop stops at the first one in use, even if a later one is
    // free. m_page drops with each removal so that it still designates the same page.
    while (m_page > 0) {
        const QList<DestinataireLu>& page = m_pages.front();
        const DestinataireLu* debut = page.constData();
        const DestinataireLu* fin = debut + page.size();
        if (std::any_of(enCours.cbegin(), enCours.cend(),
                        [&](const DestinataireLu* d) { return !avant(d, debut) && avant(d, fin); }))
            return;
        m_pages.pop_front();
        --m_page;
    }
}

bool FileDestinataires::LirePage()
{
    while (!m_fin) {
        QList<DestinataireLu> page = LirePageDestinataires(m_sgbd, m_table, m_filtre, m_dernier);
        if (page.isEmpty()) {
            m_fin = true;
            break;
        }
        // Taken before the done recipients are removed: otherwise a page made up only of those
        // would be read again without end.
        m_dernier = page.constLast().indiceAuto;
        page.removeIf([this](const DestinataireLu& d) { return m_passes.contains(d.indiceAuto); });
        if (!page.isEmpty()) {
            // Adding at the end of a deque leaves the other pages where they are, so pointers
            // already given out stay valid.
            m_pages.push_back(std::move(page));
            return true;
        }
    }
    return false;
}
