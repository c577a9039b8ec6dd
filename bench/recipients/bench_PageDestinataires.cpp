// The recipient page on a message of 10^6 recipients, SQLite and MariaDB (when EMAIL_TEST_MYSQL_*
// name a server): the main window shows the page; timed are the message's opening to its first
// rows painted, the end button to the last row painted, each key of an address prefix typed in the
// search, one cell edited and posted, the page's refresh after it; then the peak memory. Beside each
// step: the longest time the window's thread served no event (a 1 ms timer's longest gap), what a
// user feels as a frozen window; beside the lines of the exact count, the longest from the rows
// painted until the grid shows every row (the rows told to the grid as the count grows).
// The opening is cold: the rows are written by this process, the page measured by a fresh one
// (this program again with --ouvrir), after the SQLite file's pages were dropped from the system's
// cache; the MariaDB server keeps its own buffer pool, which only its restart would empty.
#include "JeuAdresses.h"
#include "MesuresBench.h"
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/ServicesApplication.h"
#include "shell/TfApplication.h"
#include "shell/support/CadreTest.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/ObservateurOuvertureMessage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int IndiceMessage = 1;
constexpr int IndiceDossier = 4;
constexpr int LignesParInsertion = 1000;

struct ServicesSansFin : ServicesApplication
{
    void TerminerApplication() override {}
};

// The longest gap between two ticks of a 1 ms timer on the window's thread since Remettre, the
// gap still open included.
class Veilleur
{
public:
    Veilleur()
    {
        m_minuterie.setTimerType(Qt::PreciseTimer);
        m_minuterie.setInterval(1);
        QObject::connect(&m_minuterie, &QTimer::timeout, [this] { Noter(); });
        m_minuterie.start();
        Remettre();
    }
    void Remettre()
    {
        m_pire = 0;
        m_dernier.start();
    }
    QString Pire() { return Texte(Valeur()); }
    qint64 Valeur()
    {
        Noter();
        return m_pire;
    }
    static QString Texte(qint64 ns)
    {
        return QString::number(ns / 1e6, 'f', 1).rightJustified(7) + QStringLiteral(" ms blocked");
    }

private:
    void Noter()
    {
        m_pire = qMax(m_pire, m_dernier.nsecsElapsed());
        m_dernier.start();
    }
    QTimer m_minuterie;
    QElapsedTimer m_dernier;
    qint64 m_pire = 0;
};

QString Ms(const QElapsedTimer& chrono)
{
    return QString::number(chrono.nsecsElapsed() / 1e6, 'f', 1).rightJustified(9) + QStringLiteral(" ms");
}

void Afficher(const char* genre, const QString& libelle, const QString& valeur)
{
    sortie() << genre << ": " << libelle.leftJustified(48) << valeur << Qt::endl;
}

void Verifier(bool condition, const char* quoi)
{
    if (!condition)
        throw ErreurBaseDeDonnees(QStringLiteral("Check failed: %1").arg(QString::fromLatin1(quoi)));
}

// Multi-row inserts in one transaction: the table as an import leaves it.
void Remplir(SGBD& sgbd, const QSqlDatabase& connexion, int n)
{
    const QString table = TdmProg::ObtenirNomTableDestinataires(IndiceMessage);
    QSqlDatabase c = connexion;
    Verifier(c.transaction(), "transaction");
    for (int debut = 0; debut < n; debut += LignesParInsertion) {
        QStringList valeurs;
        for (int i = debut; i < qMin(n, debut + LignesParInsertion); ++i) {
            const int k = Permutation(i, n);
            valeurs << QStringLiteral("(%1, %2, 0, '%3', 'd%4.example.org')")
                           .arg(i + 1)
                           .arg(IndiceMessage)
                           .arg(Adresse(k))
                           .arg(k % 97);
        }
        sgbd.ExecuterRequeteConnexion(
            connexion, QStringLiteral("insert into [%1] ([Indice Auto], [Indice Message], [Indice Import], "
                                      "Email, Domaine) values ")
                               .arg(table) +
                           valeurs.join(QLatin1Char(',')));
    }
    Verifier(c.commit(), "commit");
}

bool LignesVisiblesArrivees(const QTableView& grille)
{
    const int premiere = grille.rowAt(0);
    const int derniere = grille.rowAt(grille.viewport()->height() - 1);
    if (premiere < 0)
        return true;
    for (int ligne = premiere; ligne <= (derniere < 0 ? grille.model()->rowCount() - 1 : derniere); ++ligne)
        if (grille.model()->index(ligne, 0).data().toString() == ModeleTableDonnees::TexteAttente())
            return false;
    return true;
}

// Painting the grid asks for its visible rows; the loader's pages then fill the placeholders. It
// paints as the window does, into its backing store: a grab would paint into a new picture each
// time, whose allocation is the measure's cost, not the window's.
QString Peindre(QTableView& grille)
{
    QCoreApplication::processEvents();
    grille.viewport()->repaint();
    QElapsedTimer attente;
    attente.start();
    while (!LignesVisiblesArrivees(grille) && attente.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Verifier(LignesVisiblesArrivees(grille), "visible rows arrived");
    grille.viewport()->repaint();
    const QModelIndex courant = grille.currentIndex();
    return courant.isValid() ? grille.model()->index(courant.row(), 0).data().toString() : QString();
}

// Until the loader's exact count has come and the grid shows as many rows.
void AttendreCompte(const DataSet& dataset, const QTableView& grille)
{
    const auto compte = [&] {
        return dataset.RowCountState() == DataSet::CountState::Complete &&
               grille.model()->rowCount() == dataset.RowCount();
    };
    QElapsedTimer attente;
    attente.start();
    while (!compte() && attente.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Verifier(compte(), "row count complete");
}

// Until the grid's current row is `ligne` (a move the loader answers).
void AttendreLigne(const QTableView& grille, int ligne)
{
    QElapsedTimer attente;
    attente.start();
    while (grille.currentIndex().row() != ligne && attente.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Verifier(grille.currentIndex().row() == ligne, "current row");
}

OptionsDataModule Installer(const QString& racine)
{
    StockRegistre::definirCheminParDefaut(racine + QStringLiteral("/registre.json"));
    VarGlob::Installer(std::make_unique<VarGlob>());
    OptionsDataModule options;
    options.dossierProgramme = racine + QStringLiteral("/application");
    options.dossierExecution = racine + QStringLiteral("/run");
    return options;
}

// The installation and its rows, written by this process; the page is measured by another.
void Remplir(const char* genre, const QString& racine, const QByteArray& ini, int n)
{
    QDir().mkpath(racine + QStringLiteral("/application"));
    QDir().mkpath(racine + QStringLiteral("/data"));
    QFile fichier(racine + QStringLiteral("/application/email.ini"));
    Verifier(fichier.open(QIODevice::WriteOnly) && fichier.write(ini) == ini.size(), "email.ini written");
    fichier.close();
    const OptionsDataModule options = Installer(racine);
    QElapsedTimer chrono;
    chrono.start();
    TdmProg module(nullptr, options);
    Verifier(module.Demarre(), "data module started");
    SGBD& base = *module.Sgbd();
    base.ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (%1, 'Bench')")
            .arg(IndiceDossier));
    base.ExecuterRequete(
        QStringLiteral(
            "insert into Messages ([Indice Message], [Indice Dossier], Message) values (%1, %2, 'Big')")
            .arg(IndiceMessage)
            .arg(IndiceDossier));
    module.SynchroniserTableDestinataires(IndiceMessage, module.sqlConnectionTachePrincipaleTDestinataires,
                                          false);
    Remplir(base, module.sqlConnectionTachePrincipaleTDestinataires, n);
    Afficher(genre, QStringLiteral("schema and %1 recipients written").arg(n), Ms(chrono));
}

// The SQLite file's pages leave the system's cache (no privilege needed for clean pages).
void OublierFichiers(const QString& racine)
{
    for (const char* suffixe : {"", "-wal", "-shm"}) {
        const QByteArray chemin = QFile::encodeName(racine + QStringLiteral("/data/email.db")) + suffixe;
        const int fd = ::open(chemin.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void Mesurer(const char* genre, const QString& racine, int n)
{
    OublierFichiers(racine);
    const OptionsDataModule options = Installer(racine);
    QElapsedTimer chrono;
    chrono.start();
    TdmProg module(nullptr, options);
    Verifier(module.Demarre(), "data module started");
    Afficher(genre, QStringLiteral("fresh process: data module started"), Ms(chrono));

    TfApplication fenetre(std::make_unique<ServicesSansFin>());
    InscrirePagesVides(fenetre);
    auto* page = new TfPageDestinataires;
    fenetre.DefinirPage(TfApplication::PageDestinataires, page);
    fenetre.resize(1200, 800);
    // The message opens once the window's start-up is over: the steps after its first paint are
    // measured by bench_DemarrageFenetre and would otherwise fall inside the opening's turns.
    Veilleur veilleur;
    chrono.restart();
    fenetre.show();
    Verifier(fenetre.Demarree(), "main window started");
    QElapsedTimer attenteDemarrage;
    attenteDemarrage.start();
    while (!fenetre.DemarrageTermine() && attenteDemarrage.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Verifier(fenetre.DemarrageTermine(), "main window's start-up over");
    // The sending client's start is queued behind the end of the start-up.
    QCoreApplication::processEvents();
    Afficher(genre, QStringLiteral("window shown, its start-up over"),
             Ms(chrono) + QStringLiteral(", ") + veilleur.Pire());
    ObservateurOuvertureMessage observateur;
    module.DefinirObservateurTableDestinataires(&observateur);
    module.tDossiers.Refresh();
    module.tDossiers.Locate(QStringLiteral("Indice Dossier"), IndiceDossier);
    varGlob().IndiceDossier = IndiceDossier;
    varGlob().IndiceMessage = IndiceMessage;
    OngletsCadre(fenetre)->setTabEnabled(TfApplication::PageDestinataires, true);
    OngletsCadre(fenetre)->setCurrentIndex(TfApplication::PageDestinataires);
    QCoreApplication::processEvents();
    QTableView& grille = *page->dbgDestinataires;

    const bool picRemis = RemettrePicMemoire();
    const qint64 rssAvant = MemoireKo("VmRSS");

    // As a message opens: the table brought in line, the dataset reopened, the grid laid out.
    veilleur.Remettre();
    chrono.restart();
    module.ChangerTableDestinataires({}, {});
    grille.setCurrentIndex(grille.model()->index(0, 0));
    const QString premiere = Peindre(grille);
    Afficher(genre, QStringLiteral("message opened, first rows painted"),
             Ms(chrono) + QStringLiteral(", ") + veilleur.Pire());
    Verifier(premiere == Adresse(0), "first row in address order");
    veilleur.Remettre();
    AttendreCompte(module.tDestinataires, grille);
    Afficher(genre, QStringLiteral("exact row count come from the loader"),
             Ms(chrono) + QStringLiteral(", ") + veilleur.Pire());
    Verifier(grille.model()->rowCount() == n, "row count");

    veilleur.Remettre();
    chrono.restart();
    page->bpFinDestinatairesClick();
    AttendreLigne(grille, n - 1);
    const QString derniere = Peindre(grille);
    Afficher(genre, QStringLiteral("end button, last row painted"),
             Ms(chrono) + QStringLiteral(", ") + veilleur.Pire());
    Verifier(derniere == Adresse(n - 1), "last row");

    // Typed key by key; the zero-padded number makes the whole prefix unique.
    const int cible = n * 3 / 4 + 1;
    const QString prefixe = Adresse(cible).section(QLatin1Char('@'), 0, 0).toUpper();
    qint64 pire = 0;
    QElapsedTimer total;
    total.start();
    veilleur.Remettre();
    // Each key until its row is current and painted: the grid's search answers when it is known.
    auto* modele = qobject_cast<ModeleTableDonnees*>(grille.model());
    Verifier(modele && modele->ChargementEnFond(), "grid loads in the background");
    int reponses = 0;
    QObject::connect(modele, &ModeleTableDonnees::localise, modele, [&reponses] { ++reponses; });
    qint64 pireBloque = 0;
    for (int k = 1; k <= prefixe.size(); ++k) {
        chrono.restart();
        const int attendues = reponses + 1;
        page->edRechercheEmail->setText(prefixe.left(k));
        QElapsedTimer attente;
        attente.start();
        while (reponses < attendues && attente.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        Verifier(reponses == attendues, "search answered");
        Peindre(grille);
        pire = qMax(pire, chrono.nsecsElapsed());
        const qint64 bloque = veilleur.Valeur();
        pireBloque = qMax(pireBloque, bloque);
        Afficher(genre, QStringLiteral("  key %1 \"%2\", its row painted").arg(k).arg(prefixe.left(k)),
                 Ms(chrono) + QStringLiteral(", ") + Veilleur::Texte(bloque));
        veilleur.Remettre();
    }
    // The row shows before the rows before it are counted; its number follows.
    QElapsedTimer attentePlace;
    attentePlace.start();
    while (module.tDestinataires.PlaceIsProvisional() && attentePlace.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Verifier(!module.tDestinataires.PlaceIsProvisional(), "row placed");
    pireBloque = qMax(pireBloque, veilleur.Valeur());
    const QString trouvee = Peindre(grille);
    Afficher(genre, QStringLiteral("search typed, %1 keys: slowest key").arg(prefixe.size()),
             QString::number(pire / 1e6, 'f', 1).rightJustified(9) + QStringLiteral(" ms, ") +
                 Veilleur::Texte(pireBloque));
    Afficher(genre, QStringLiteral("search typed, all keys, the row numbered"), Ms(total));
    Verifier(trouvee == Adresse(cible), "row found by the search");

    // One cell typed in the grid: the dataset's rules, the post, the grid repainted.
    const QModelIndex cellule = grille.currentIndex();
    const QString nouvelle = QStringLiteral("changed%1@example.net").arg(cible);
    veilleur.Remettre();
    chrono.restart();
    const bool poste = grille.model()->setData(cellule, nouvelle);
    Peindre(grille);
    Afficher(genre, QStringLiteral("one address edited and posted"),
             Ms(chrono) + QStringLiteral(", ") + veilleur.Pire());
    Verifier(poste, "edit posted");

    veilleur.Remettre();
    chrono.restart();
    page->bpRefreshListeDestinatairesClick();
    grille.setCurrentIndex(grille.model()->index(module.tDestinataires.CurrentRow(), 0));
    Peindre(grille);
    Afficher(genre, QStringLiteral("refresh button, rows painted"),
             Ms(chrono) + QStringLiteral(", ") + veilleur.Pire());
    veilleur.Remettre();
    AttendreCompte(module.tDestinataires, grille);
    Afficher(genre, QStringLiteral("refresh button, exact row count come"),
             Ms(chrono) + QStringLiteral(", ") + veilleur.Pire());
    Verifier(module.tDestinataires.Locate(QStringLiteral("Email"), nouvelle), "posted value read back");

    module.DefinirObservateurTableDestinataires(nullptr);
    Afficher(genre, QStringLiteral("rows fetched"), QString::number(module.tDestinataires.RowsFetched()));
    Afficher(genre, QStringLiteral("resident memory before the opening"),
             QString::number(rssAvant / 1024.0, 'f', 1).rightJustified(9) + QStringLiteral(" MB"));
    Afficher(genre,
             picRemis ? QStringLiteral("peak memory (VmHWM) since the opening")
                      : QStringLiteral("peak memory (VmHWM) of the process"),
             QString::number(MemoireKo("VmHWM") / 1024.0, 'f', 1).rightJustified(9) + QStringLiteral(" MB"));
}

// This program again, on the installation just written: a fresh process and connection.
bool MesurerAFroid(const char* genre, const QString& racine, int n)
{
    QProcess mesure;
    mesure.setProcessChannelMode(QProcess::ForwardedChannels);
    mesure.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--ouvrir"), racine, QString::fromLatin1(genre), QString::number(n)});
    if (!mesure.waitForFinished(-1) || mesure.exitStatus() != QProcess::NormalExit ||
        mesure.exitCode() != 0) {
        sortie() << genre << ": the measuring process failed" << Qt::endl;
        return false;
    }
    return true;
}

bool RemplirPuisMesurer(const char* genre, const QByteArray& ini, int n)
{
    QTemporaryDir racine;
    try {
        Remplir(genre, racine.path(), ini, n);
    } catch (const ErreurBaseDeDonnees& erreur) {
        sortie() << genre << ": " << erreur.Message() << Qt::endl;
        return false;
    }
    return MesurerAFroid(genre, racine.path(), n);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    BoiteMessage::installer(std::make_unique<BoiteMessageScriptee>());
    if (argc == 5 && qstrcmp(argv[1], "--ouvrir") == 0) {
        const QByteArray genre = argv[3];
        try {
            Mesurer(genre.constData(), QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[4]).toInt());
        } catch (const ErreurBaseDeDonnees& erreur) {
            sortie() << genre << ": " << erreur.Message() << Qt::endl;
            return 1;
        }
        return 0;
    }
    // Arguments: the number of recipients, then "mariadb" to measure that kind alone.
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    if ((argc <= 2 || qstrcmp(argv[2], "mariadb") != 0) &&
        !RemplirPuisMesurer("SQLite ", "[Database]\nType=SQLITE\n", n))
        return 1;
    if (qEnvironmentVariable("EMAIL_TEST_MYSQL_HOST").isEmpty()) {
        sortie() << "MariaDB: EMAIL_TEST_MYSQL_* not set, skipped" << Qt::endl;
        return 0;
    }
    BaseMariaDBTemporaire base(QStringLiteral("bench_page"));
    if (!base.Erreur().isEmpty()) {
        sortie() << "MariaDB: " << base.Erreur() << Qt::endl;
        return 1;
    }
    return RemplirPuisMesurer("MariaDB",
                              "[Database]\nType=MYSQL\nServer=" + base.Serveur().toUtf8() + "\nDatabase=" +
                                  base.Nom().toUtf8() + "\nUser=" + base.Utilisateur().toUtf8() +
                                  "\nPassword=" + BrouillerMotDePasse(base.MotDePasse()) + "\n",
                              n)
               ? 0
               : 1;
}
