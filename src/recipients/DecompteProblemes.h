#pragma once

#include "recipients/ProblemesDestinataires.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SGBD;
class TacheInstructions;

// This workstation's problem recipients counted by kind on a connection of their own, off the
// window's thread: over 10^5 problem rows the count holds a server for a fifth of a second and
// more. One count at a time: a new one drops the one under way (its statement stopped on the
// server). Each count asked ends with `compte` or `echec` on the owner's thread, unless dropped.
class DecompteProblemes : public QObject
{
    Q_OBJECT

public:
    struct Bilan
    {
        ProblemesDestinataires::Decompte decompte;
        // When some are incomplete: each column asked, with how many of them have it empty.
        QList<std::pair<QString, int>> incompletsSans;
    };

    explicit DecompteProblemes(QObject* parent = nullptr);
    // Stops the counts under way and waits for their end.
    ~DecompteProblemes() override;

    // Counts `problemes` on a copy of `sgbd`'s connection; `colonnes`: the mandatory columns whose
    // empty values are counted when some recipients are incomplete. Throws ErreurBaseDeDonnees for
    // a column name SQL cannot take.
    void Compter(const SGBD& sgbd, const ProblemesDestinataires& problemes, const QStringList& colonnes);
    // Drops the count under way: it ends with no signal.
    void Abandonner();
    bool EnCours() const { return static_cast<bool>(m_tache); }

    // Tests only: called in a count's thread before its statements; a test holds a count there to
    // see what the screens show meanwhile.
    static void DefinirAvantCompte(std::function<void()> rappel);

Q_SIGNALS:
    void compte(const DecompteProblemes::Bilan& bilan);
    // The count failed (a lost server): the database's reason, in words for the user.
    void echec(const QString& message);

private:
    void Terminer(TacheInstructions* tache, const Bilan& bilan);

    std::unique_ptr<TacheInstructions> m_tache;
    // Dropped counts whose statement is being stopped.
    std::vector<std::unique_ptr<TacheInstructions>> m_abandonnees;
};
