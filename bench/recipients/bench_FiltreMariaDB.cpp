// The recipient grid's page read of a filtered list on MariaDB (EMAIL_TEST_MYSQL_*: scripts/test
// starts a server), beside the `mariadb` client's count of the same filter, measured alternately in
// the same run, medians of 3. A rule on a column without an index keeping a handful of rows, and
// one keeping almost every row. Prints its figures; not part of the test run.
// usage: bench_FiltreMariaDB [N]   (default 1500000)
#include "BancDestinataires.h"
#include "database/CompteursIdentifiants.h"
#include "database/FiltreSQL.h"
#include "database/MiseAJourSchema.h"
#include "database/TablesMessage.h"
#include "database/dataset/DialecteSGBD.h"
#include "database/dataset/LecteurPages.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

constexpr int Message = 1;
constexpr int Dossier = 4;

void Executer(SGBD& sgbd, const QString& sql)
{
    sgbd.ExecuterRequeteConnexion(sgbd.Connexion(), sql);
}

// n recipients with a Code column: '99999' on one row in 107,143, else the key modulo 50,000.
void Remplir(SGBD& sgbd, int n)
{
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    CompteursIdentifiants compteurs(sgbd);
    TablesMessage tables(sgbd, compteurs);
    tables.SynchroniserTableDestinataires(Message, sgbd.Connexion(), false);
    Executer(sgbd, QStringLiteral("alter table Destinataires1 add Code varchar(20)"));
    Executer(sgbd,
             QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], "
                            "Email, Domaine, Code) select seq, %1, 1, concat('user', (seq * 7919) % %2, "
                            "'@dom', seq % 997, '.fr'), concat('dom', seq % 997, '.fr'), if(seq % 107143 "
                            "= 0, '99999', cast(seq % 50000 as char)) from seq_1_to_%2")
                 .arg(Message)
                 .arg(n));
    Executer(sgbd, QStringLiteral("analyze table Destinataires1"));
}

struct Mesure
{
    double premiere = 0; // the first page
    double suivante = 0; // the page after it, read by key
    qint64 lignes = 0;
};

// The grid's reads: its SELECT as the recipient page opens it, paged as the dataset pages it.
Mesure LirePages(SGBD& sgbd)
{
    const QSqlDatabase connexion = sgbd.Connexion();
    const QString sql =
        FiltreSQL(sgbd).ConstruireRequeteDestinataires(connexion, Message, false, true, Dossier);
    QSqlQuery structure(connexion);
    if (!structure.exec(QStringLiteral("select * from Destinataires1 where 1=0")))
        throw ErreurBaseDeDonnees(QStringLiteral("cannot read the recipient table's columns"));
    QStringList colonnes;
    for (int i = 0; i < structure.record().count(); ++i)
        colonnes << structure.record().fieldName(i);
    const auto dialecte = std::make_shared<DialecteSGBD>(sgbd);
    LecteurPages lecteur(sql, colonnes, {QStringLiteral("Indice Auto")}, dialecte, 200);
    QSqlDatabase c = connexion;
    const LecteurPages::Executeur executer = [&](const QString& access, const QVariantList& liees) {
        return LecteurPages::Executer(c, *dialecte, access, liees, true);
    };
    Mesure mesure;
    QElapsedTimer chrono;
    chrono.start();
    const LecteurPages::Lignes page = lecteur.LirePage(0, {}, executer);
    mesure.premiere = chrono.nsecsElapsed() / 1e9;
    mesure.lignes = static_cast<qint64>(page.size());
    if (page.empty())
        return mesure;
    LecteurPages::Voisinage voisinage;
    voisinage.rangAvant = lecteur.RangDe(page.back());
    chrono.restart();
    lecteur.LirePage(1, voisinage, executer);
    mesure.suivante = chrono.nsecsElapsed() / 1e9;
    return mesure;
}

void Mesurer(SGBDMySQL& sgbd, BaseMariaDBTemporaire& base, const QString& operateur, const QString& libelle)
{
    Executer(sgbd, QStringLiteral("delete from Filtres_Destinataires"));
    Executer(sgbd,
             QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                            "Indice, TypeChamp) values (%1, 'Code', '%2', '99999', 1, 0)")
                 .arg(Message)
                 .arg(operateur));
    const QString compte =
        QStringLiteral("select count(*) from Destinataires1 where Code %1 '99999'").arg(operateur);
    std::vector<double> premieres, suivantes, client;
    qint64 lignes = 0, nombre = 0;
    for (int tour = 0; tour < 3; ++tour) {
        const Mesure m = LirePages(sgbd);
        premieres.push_back(m.premiere);
        suivantes.push_back(m.suivante);
        lignes = m.lignes;
        Duree duree;
        nombre = ExecuterClientMariaDB(base, compte, &duree).trimmed().toLongLong();
        client.push_back(duree.mur);
    }
    const auto f = [](double x) { return QString::number(x, 'f', 3).rightJustified(8); };
    sortie() << libelle << " (" << nombre << " rows, first page " << lignes
             << " rows), medians of 3:" << Qt::endl
             << "  grid's first page:              " << f(Mediane(premieres)) << " s" << Qt::endl
             << "  grid's next page, by key:       " << f(Mediane(suivantes)) << " s" << Qt::endl
             << "  mariadb client's count:         " << f(Mediane(client)) << " s" << Qt::endl
             << "  first page / count:             "
             << QString::number(Mediane(premieres) / Mediane(client), 'f', 2) << "  (aim <= 2)" << Qt::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1500000;
    return MesurerSurMariaDB(
        QStringLiteral("bench_filtre"), [&](SGBDMySQL& sgbd, BaseMariaDBTemporaire& base) {
            QElapsedTimer chrono;
            chrono.start();
            Remplir(sgbd, n);
            sortie() << n << " recipients written in " << QString::number(chrono.nsecsElapsed() / 1e9, 'f', 1)
                     << " s" << Qt::endl;
            Mesurer(sgbd, base, QStringLiteral("="), QStringLiteral("Code = '99999'"));
            Mesurer(sgbd, base, QStringLiteral("<>"), QStringLiteral("Code <> '99999'"));
        });
}
