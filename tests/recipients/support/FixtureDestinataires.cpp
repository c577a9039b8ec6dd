/*
 * Prepares a database with one recipient table, lets a suite add recipients and exclusions one by
 * one or as a ready-made set, and reads back the outcome of a scan. The constructor must succeed
 * first, since it creates the table that the other methods write to and read. Rows go in as SQL
 * text through base.Executer, while the readers run their own queries on the same connection. The
 * scan itself is not run here: RemplirJeuVerification lays down its input and LignesProblemes
 * reads the rows found afterwards.
 */
#include "support/FixtureDestinataires.h"

#include "database/CompteursIdentifiants.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"

#include <QSqlQuery>

namespace {

// A null value becomes the bare word NULL, while a value of blanks stays a quoted text, so the two
// remain distinct in the table.
QString Litteral(SGBD& sgbd, const QVariant& valeur)
{
    return valeur.isNull() ? QStringLiteral("NULL") : sgbd.FormaterTexteSQL(valeur.toString());
}

} // namespace

FixtureDestinataires::FixtureDestinataires(BaseDeTest::Genre genre) : base(genre)
{
    // With no usable database both pointers stay null, and the table is not created.
    if (!base.Erreur().isEmpty())
        return;
    // The counters are built before the tables object, which is handed a reference to them; the
    // member order in the class also destroys them after it.
    m_compteurs = std::make_unique<CompteursIdentifiants>(base.sgbd());
    m_tables = std::make_unique<TablesMessage>(base.sgbd(), *m_compteurs);
    m_tables->SynchroniserTableDestinataires(Message, base.connexion(), false);
    base.Executer(QStringLiteral("ALTER TABLE Destinataires1 ADD Ville VARCHAR(40)"));
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
FixtureDestinataires::~FixtureDestinataires() = default;

void FixtureDestinataires::AjouterDestinataire(int indice, const QVariant& email, const QVariant& domaine,
                                               const QVariant& ville, int import)
{
    SGBD& s = base.sgbd();
    // The three texts go through a single arg() call, which replaces %4 to %6 in one pass: an
    // address holding "%5" is not itself taken for a placeholder.
    base.Executer(
        QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, "
                       "Domaine, Ville) VALUES (%1, %2, %3, %4, %5, %6)")
            .arg(indice)
            .arg(Message)
            .arg(import)
            .arg(Litteral(s, email), Litteral(s, domaine), Litteral(s, ville)));
}

void FixtureDestinataires::AjouterListeRouge(const QString& email, int idDossier, int import)
{
    base.Executer(
        QStringLiteral("INSERT INTO ListeRouge (Indice, Email, IdDossier, [Indice Import], [Indice Message]) "
                       "VALUES (%1, %2, %3, %4, -1)")
            .arg(m_prochainListe++)
            .arg(base.sgbd().FormaterTexteSQL(email))
            .arg(idDossier)
            .arg(import));
}

void FixtureDestinataires::AjouterHardBounce(const QString& email, int import)
{
    base.Executer(
        QStringLiteral("INSERT INTO HardBounces (Email, [Indice Import], Status) VALUES (%1, %2, 3)")
            .arg(base.sgbd().FormaterTexteSQL(email))
            .arg(import));
}

void FixtureDestinataires::AjouterDomaineExclu(const QString& domaine, int import)
{
    base.Executer(
        QStringLiteral(
            "INSERT INTO ExcludedDomains ([Domain], [Indice Message], [Indice Import]) VALUES (%1, -1, %2)")
            .arg(base.sgbd().FormaterTexteSQL(domaine))
            .arg(import));
}

void FixtureDestinataires::RemplirJeuVerification()
{
    AjouterDestinataire(1, QStringLiteral("alice@ok.fr"), QStringLiteral("ok.fr"));
    // Rows 2, 3 and 11 share one address apart from its case. Row 1 has a null Ville and row 11
    // one of two blanks, two forms of a missing value.
    AjouterDestinataire(2, QStringLiteral("Bob@Dup.fr"), QStringLiteral("Dup.fr"), QStringLiteral("Lyon"));
    AjouterDestinataire(3, QStringLiteral("bob@dup.fr"), QStringLiteral("dup.fr"), QStringLiteral("Lyon"));
    AjouterDestinataire(4, QStringLiteral("not-an-address"), QStringLiteral("@"), QStringLiteral("Lyon"));
    AjouterDestinataire(5, QStringLiteral("Carol@Red.fr"), QStringLiteral("Red.fr"), QStringLiteral("Lyon"));
    AjouterDestinataire(6, QStringLiteral("dan@folder.fr"), QStringLiteral("folder.fr"),
                        QStringLiteral("Lyon"));
    AjouterDestinataire(7, QStringLiteral("erin@other.fr"), QStringLiteral("other.fr"),
                        QStringLiteral("Lyon"));
    AjouterDestinataire(8, QStringLiteral("frank@bounce.fr"), QStringLiteral("bounce.fr"),
                        QStringLiteral("Lyon"));
    AjouterDestinataire(9, QStringLiteral("gina@Excluded.com"), QStringLiteral("Excluded.com"),
                        QStringLiteral("Lyon"));
    AjouterDestinataire(10, QStringLiteral("hank@both.fr"), QStringLiteral("both.fr"),
                        QStringLiteral("Lyon"));
    AjouterDestinataire(11, QStringLiteral("bob@dup.fr"), QStringLiteral("dup.fr"), QStringLiteral("  "));
    AjouterListeRouge(QStringLiteral("carol@red.fr"), 0);
    AjouterListeRouge(QStringLiteral("dan@folder.fr"), Dossier);
    AjouterListeRouge(QStringLiteral("erin@other.fr"), 9);
    AjouterListeRouge(QStringLiteral("hank@both.fr"), 0);
    AjouterListeRouge(QStringLiteral("hank@both.fr"), Dossier);
    AjouterHardBounce(QStringLiteral("FRANK@bounce.fr"));
    AjouterHardBounce(QStringLiteral("hank@both.fr"));
    AjouterDomaineExclu(QStringLiteral("excluded.com"));
}

QStringList FixtureDestinataires::LignesProblemes(int poste)
{
    QStringList lignes;
    SGBD& s = base.sgbd();
    QSqlQuery requete(base.connexion());
    requete.exec(
        s.TraduireSQL(QStringLiteral("select IdEmail, Doublon, Invalide, Incomplet, RedList, HardBounce, "
                                     "Email from DestinatairesProb where IndicePoste=%1 order by IdEmail")
                          .arg(poste)));
    while (requete.next()) {
        // Letter i stands for selected column 1 + i, so the letters must keep the order of the
        // select. Row 3 with Doublon and RedList set gives "3:DR", and a row without flags gives
        // "3:".
        QString drapeaux;
        const char* lettres = "DINRH";
        for (int i = 0; i < 5; ++i)
            if (s.LireBooleen(requete.value(1 + i)))
                drapeaux += QLatin1Char(lettres[i]);
        lignes << QStringLiteral("%1:%2").arg(requete.value(0).toInt()).arg(drapeaux);
    }
    return lignes;
}

QList<int> FixtureDestinataires::IndicesDestinataires()
{
    QList<int> indices;
    QSqlQuery requete(base.connexion());
    requete.exec(base.sgbd().TraduireSQL(
        QStringLiteral("select [Indice Auto] from Destinataires1 order by [Indice Auto]")));
    while (requete.next())
        indices << requete.value(0).toInt();
    return indices;
}
