// The recipient verification of a 10^6-recipient message with 10^5 remove-list addresses,
// 5·10^4 hard bounces and 500 excluded domains (SQLite; MariaDB too when EMAIL_TEST_MYSQL_* name a
// server), through the worker thread on its own connection as the verification dialog runs it:
// time, problem rows and peak memory, beside the sqlite3 shell's reference on the same generated
// data in the same run (reference/reference_sqlite.sh).
// usage: bench_VerificationDestinataires [N]   (default 1000000)
#include "BancDestinataires.h"
#include "core/Utils.h"
#include "database/CompteursIdentifiants.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "database/TablesMessage.h"
#include "recipients/TacheMajTDestinatairesProb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

constexpr int IndiceMessage = 1;
constexpr int Poste = 1;

void Afficher(const char* genre, const char* libelle, const QString& valeur)
{
    sortie() << genre << ": " << QString::fromLatin1(libelle).leftJustified(44) << valeur << Qt::endl;
}

QString Secondes(qint64 ns)
{
    return QString::number(ns / 1e9, 'f', 3).rightJustified(9) + QStringLiteral(" s");
}

void Executer(SGBD& sgbd, const QString& sql)
{
    sgbd.ExecuterRequeteConnexion(sgbd.Connexion(), sql);
}

// The generated recipients as the import stores them (address trimmed and lower-cased, its
// domain), then the lists as the reference's fixture makes them.
void Remplir(SGBD& sgbd, const QString& csv)
{
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    CompteursIdentifiants compteurs(sgbd);
    TablesMessage tables(sgbd, compteurs);
    tables.SynchroniserTableDestinataires(IndiceMessage, sgbd.Connexion(), false);
    QFile fichier(csv);
    if (!fichier.open(QIODevice::ReadOnly))
        throw ErreurBaseDeDonnees(QStringLiteral("cannot read ") + csv);
    fichier.readLine();
    QStringList valeurs;
    int indice = 0;
    const auto vider = [&] {
        if (valeurs.isEmpty())
            return;
        Executer(sgbd, QStringLiteral(
                           "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], "
                           "Email, Domaine) values ") +
                           valeurs.join(QLatin1Char(',')));
        valeurs.clear();
    };
    Executer(sgbd, QStringLiteral("BEGIN"));
    while (!fichier.atEnd()) {
        const QString email =
            QString::fromUtf8(fichier.readLine()).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        ++indice;
        valeurs << QStringLiteral("(%1, %2, 1, %3, %4)")
                       .arg(indice)
                       .arg(IndiceMessage)
                       .arg(sgbd.FormaterTexteSQL(email),
                            sgbd.FormaterTexteSQL(ExtraireDomaine(email).left(100)));
        if (valeurs.size() == 1000)
            vider();
    }
    vider();
    Executer(sgbd, QStringLiteral("COMMIT"));
    const QString ignorer = sgbd.CodeSGBD() == SGBD::CodeMySQL ? QStringLiteral("insert ignore")
                                                               : QStringLiteral("insert or ignore");
    Executer(sgbd,
             ignorer +
                 QStringLiteral(
                     " into ListeRouge (Indice, IdDossier, Email, [Indice Import]) select [Indice Auto], 0, "
                     "Email, -1 from Destinataires1 where [Indice Auto] % 10 = 3"));
    Executer(sgbd,
             ignorer +
                 QStringLiteral(" into HardBounces (Email, [Indice Import], Status) select Email, -1, 3 from "
                                "Destinataires1 where [Indice Auto] % 20 = 7"));
    Executer(sgbd, QStringLiteral(
                       "insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import]) values "
                       "('exemple.fr', -1, -1)"));
    QStringList domaines;
    for (int i = 1; i <= 499; ++i)
        domaines << QStringLiteral("('dom%1.example', -1, -1)").arg(i);
    Executer(sgbd, QStringLiteral(
                       "insert into ExcludedDomains ([Domain], [Indice Message], [Indice Import]) values ") +
                       domaines.join(QLatin1Char(',')));
}

void Mesurer(const char* genre, SGBD& sgbd, const QString& csv)
{
    QElapsedTimer chrono;
    chrono.start();
    Remplir(sgbd, csv);
    Afficher(genre, "schema, recipients and lists", Secondes(chrono.nsecsElapsed()));
    const bool picRemis = RemettrePicMemoire();
    VerificationDestinataires::Parametres parametres;
    parametres.tableDestinataires = TablesMessage::ObtenirNomTableDestinataires(IndiceMessage, false);
    parametres.indiceDossier = 4;
    parametres.indicePoste = Poste;
    TacheMajTDestinatairesProb tache(sgbd, parametres, false, false, false, false, false);
    chrono.restart();
    tache.start();
    tache.wait();
    const qint64 duree = chrono.nsecsElapsed();
    if (!tache.Erreur().isEmpty())
        throw ErreurBaseDeDonnees(tache.Erreur());
    Afficher(genre, "verification (worker thread, own connection)", Secondes(duree));
    Afficher(genre, "recipients / problem rows",
             QStringLiteral("%1 / %2").arg(tache.TotalDestinataires()).arg(tache.NbProblemes()));
    Afficher(genre,
             picRemis ? "peak memory (VmHWM) during the verification" : "peak memory (VmHWM) of the process",
             QString::number(MemoireKo("VmHWM") / 1024.0, 'f', 1).rightJustified(9) + QStringLiteral(" MB"));
    // A deletion by category of all but the duplicates, then the rescan.
    TacheMajTDestinatairesProb suppression(sgbd, parametres, false, false, true, true, true);
    chrono.restart();
    suppression.start();
    suppression.wait();
    if (!suppression.Erreur().isEmpty())
        throw ErreurBaseDeDonnees(suppression.Erreur());
    Afficher(genre, "delete invalid, listed, bounces + rescan",
             Secondes(chrono.nsecsElapsed()) + QStringLiteral("  (%1 deleted, %2 problems left)")
                                                   .arg(suppression.NbSupprimes())
                                                   .arg(suppression.NbProblemes()));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    QTemporaryDir dossier;
    const QString csv = dossier.filePath(QStringLiteral("recipients.csv"));
    try {
        GenererDestinataires(n, csv);
        const QString reference = LancerProgramme(
            QStringLiteral("bash"), {DossierReferences() + QStringLiteral("/reference_sqlite.sh"), csv,
                                     dossier.filePath(QStringLiteral("reference"))});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(R"(verify_s=([\d.]+) problems=(\d+))")).match(reference);
        Afficher("sqlite3", "reference verification (one statement)",
                 QString::number(m.captured(1).toDouble(), 'f', 3).rightJustified(9) + QStringLiteral(" s"));
        Afficher("sqlite3", "reference problem rows", m.captured(2));

        SGBDSQLite sqlite;
        if (!sqlite.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {}))
            throw ErreurBaseDeDonnees(QStringLiteral("cannot create the SQLite database"));
        Mesurer("SQLite ", sqlite, csv);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << "SQLite: " << erreur.Message() << Qt::endl;
        return 1;
    }
    return MesurerSurMariaDB(
        QStringLiteral("bench_verification"),
        [&](SGBDMySQL& mysql, BaseMariaDBTemporaire&) { Mesurer("MariaDB", mysql, csv); });
}
