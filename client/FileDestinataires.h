#pragma once

#include "messages/EnregistrementFusion.h"

#include <QList>
#include <QSet>
#include <QString>

#include <deque>

class SGBD;

// One recipient of a campaign as the client reads it.
struct DestinataireLu
{
    int indiceAuto = 0;
    QString email;
    QString domaine;
    EnregistrementFusion enregistrement;
};

// The recipients to send, a page at a time (no read stays open on the database for the length of
// a campaign); the next page can be read while a round goes out, so that rounds run on across
// pages. A page stays while a mail of it is in a round, so that the rounds' pointers hold.
class FileDestinataires
{
public:
    struct Point
    {
        size_t page = 0;
        qsizetype position = 0;
    };

    // The recipients of `table` after Indice Auto `apres` that meet `filtre` (empty, or " and (...)"),
    // less those of `passes` (already done).
    FileDestinataires(SGBD& sgbd, const QString& table, const QString& filtre, int apres,
                      QSet<int> passes = {});

    // The next recipient to choose (a page is read when none is left); null at the end.
    const DestinataireLu* Suivant();
    void Avancer() { ++m_position; }
    Point Position() const { return {m_page, m_position}; }
    void Revenir(Point point);
    // Reads the next page now when fewer than `reserve` recipients are left to choose.
    void LireDAvance(qsizetype reserve);
    // Drops the pages before the one being chosen from that no recipient of `enCours` is on.
    void Liberer(const QList<const DestinataireLu*>& enCours);

private:
    bool LirePage();

    SGBD& m_sgbd;
    const QString m_table;
    const QString m_filtre;
    const QSet<int> m_passes;
    int m_dernier;
    bool m_fin = false;
    std::deque<QList<DestinataireLu>> m_pages;
    size_t m_page = 0;
    qsizetype m_position = 0;
};
