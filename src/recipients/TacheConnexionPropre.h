#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <functional>

class SGBD;

// A worker thread whose work runs on a database connection of its own, made and removed inside
// the thread (statements still pass through the SGBD object's lock). A database error ends the
// run as failed, its text kept in Erreur(); the end is reported to `terminer` (the screens' part
// of the progress dialog's protocol).
class TacheConnexionPropre : public QThread
{
    Q_OBJECT

public:
    explicit TacheConnexionPropre(SGBD& sgbd);
    // Asks the thread to stop and waits for it.
    ~TacheConnexionPropre() override;

    // Called last on the worker thread: false after an error or an interrupted run.
    void DefinirFin(std::function<void(bool reussi)> terminer) { m_terminer = std::move(terminer); }
    // The driver's text of the error that ended the run; empty when none.
    const QString& Erreur() const { return m_erreur; }

protected:
    virtual void Travailler(const QSqlDatabase& connexion) = 0;
    // False when the work stopped before its end.
    virtual bool Achevee() const { return true; }

    SGBD& m_sgbd;

private:
    void run() final;

    std::function<void(bool)> m_terminer;
    QString m_erreur;
};
