#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class SGBD;

// A local file, one per campaign and database, that says how far each hand-over went, so that the
// mark of the next round can be committed while the current one is being sent. Each line is one
// write(2) on a file opened for appending: it survives a killed process. After a crash it tells,
// for a row still marked as in hand-over, whether the end of its content can have left (D with no
// outcome), what the server answered (O), or that the server cannot have it (announced by M, no D;
// or N): so a crash still leaves at most one uncertain recipient per connection.
class JournalRemises
{
public:
    enum class Etat
    {
        Inconnu,  // not in the file: nothing is known
        Annonce,  // marked, no content ever left
        Parti,    // the content may have left, no outcome
        Issue,    // the server answered; statut is the detail Status
        NonParti, // the server failed before any content left
    };
    struct Entree
    {
        Etat etat = Etat::Inconnu;
        int statut = 0;
    };

    explicit JournalRemises(QString chemin);
    ~JournalRemises();
    JournalRemises(const JournalRemises&) = delete;
    JournalRemises& operator=(const JournalRemises&) = delete;

    // Where the file that `ecrivain` (a sending client's claim; empty: none) keeps for this campaign
    // of this database lives (the program's data folder); empty when there is no such folder. Each
    // client writes a file of its own: one it displaced never writes over the new holder's.
    static QString Chemin(const SGBD& sgbd, int indiceSuivi, const QString& ecrivain = {});
    // Every file of this campaign of this database in the data folder, whoever wrote it.
    static QStringList Fichiers(const SGBD& sgbd, int indiceSuivi);
    // What the file says, by Indice Email; empty when there is no file. A last line cut short is
    // ignored (its write did not end, so what it announced did not happen).
    static QHash<int, Entree> Lire(const QString& chemin);

    // Starts an empty file; false when it cannot be written (then nothing may rely on it).
    bool Commencer();
    bool Ouvert() const { return m_descripteur >= 0; }
    void Supprimer();

    // Bytes written since the file was started.
    qint64 Taille() const { return m_taille.load(); }
    // The file replaced at once by `contenu` (written beside it, then renamed over it); the lines
    // after go on the new file. False (the old file kept) when that failed. Only while no line is
    // being written.
    bool Recommencer(const QByteArray& contenu);

    // Written before the marks are committed.
    bool Annoncer(const QList<int>& indices);
    // Written just before the end of the content leaves; false when the line could not be written
    // (then the end must not leave).
    bool Partir(int indice);
    void NoterIssue(int indice, int statut);
    void NoterNonParti(int indice);

private:
    bool Ecrire(const QByteArray& ligne);

    bool Ouvrir(const QString& chemin, bool vider);

    QString m_chemin;
    int m_descripteur = -1;
    std::atomic<qint64> m_taille = 0;
};
