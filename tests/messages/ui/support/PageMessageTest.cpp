/*
 * Builds a complete program inside one installation folder, then offers the helpers that fill its
 * database and files and read them back. The constructor lays down the environment, folders and
 * "email.ini" first, since the data module started next works from them, and the window comes
 * last. A failure on the way leaves m_erreur set and no window, so Erreur() must be checked before
 * page() or fenetre() is used. A suite then calls Demarrer, writes rows with the Ajouter methods
 * and opens them with Ouvrir. The destructor takes everything down in the reverse order.
 */
#include "support/PageMessageTest.h"
#include "support/ProcessusInstallation.h"

#include "campaigns/JournalSuivi.h"
#include "campaigns/ui/FenetreProgramme.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "core/BoiteMessageScriptee.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/ModuleWeb.h"
#include "shell/support/CadreTest.h"
#include "shell/support/ServicesDeTest.h"
#include "support/AttenteSurSignaux.h"

#include <QDir>
#include <QFile>
#include <QTest>

PageMessageTest::PageMessageTest(const QByteArray& ini, Fenetre fenetre, EditeurHtml* editeur)
{
    // These variables belong to the whole process, so they must be set before the data module
    // starts; the next instance overwrites them with its own paths.
    qputenv("EMAIL_USER_NAME", "alice");
    qputenv("EMAIL_COMPUTER_NAME", "poste1");
    qputenv("XDG_RUNTIME_DIR", Chemin(QStringLiteral("run")).toUtf8());
    // The user's data (the bodies' recovery copies, the client's settings) is the installation's own.
    qputenv("XDG_DATA_HOME", Chemin(QStringLiteral("donnees")).toUtf8());
    QDir().mkpath(Chemin(QStringLiteral("run")));
    for (const char* dossier : {"application", "data", "messages", "templates"})
        QDir().mkpath(Chemin(QString::fromLatin1(dossier)));
    QFile fichierIni(Chemin(QStringLiteral("application/email.ini")));
    // An empty `ini` gets the two-line SQLite section; any other text is written as given.
    if (fichierIni.open(QIODevice::WriteOnly))
        fichierIni.write(ini.isEmpty() ? QByteArray("[Database]\nType=SQLITE\n") : ini);
    fichierIni.close();
    StockRegistre::definirCheminParDefaut(Chemin(QStringLiteral("registre.json")));
    m_boite = BoiteMessageScriptee::installerNouvelle();
    // A new VarGlob for each instance, so that no global value set by an earlier test is carried
    // over.
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    DemarrageAvorte = false;
    OptionsDataModule options;
    options.dossierProgramme = Chemin(QStringLiteral("application"));
    options.dossierExecution = Chemin(QStringLiteral("run"));
    m_module = std::make_unique<TdmProg>(nullptr, options);
    // Returning here leaves m_fenetre and m_page null, which Demarrer turns into false.
    if (!m_module->Demarre()) {
        m_erreur = m_module->ErreurDemarrage();
        return;
    }
    if (fenetre == Fenetre::Programme) {
        const QString client = Chemin(QStringLiteral("application/cvlClientDesktop"));
        // QFile::copy does not overwrite: a file already at that path also ends in this error.
        if (!QFile::copy(QStringLiteral(EMAIL_BINARY_DIR "/bin/cvlClientDesktop"), client)) {
            m_erreur = QStringLiteral("The sending client could not be copied to ") + client;
            return;
        }
        // The web module the build put beside the program, loaded at run time as the program does.
        ModuleWeb::Instance().DefinirChemin(QStringLiteral(EMAIL_BINARY_DIR "/bin/libemail_web.so"));
        // The journal is made before the window because the services and pages receive a reference
        // to it.
        m_journal = std::make_unique<JournalSuivi>();
        m_fenetre = std::make_unique<TfApplication>(CreerServicesProgramme(*m_journal));
        InscrirePagesProgramme(*m_fenetre, *m_journal);
        // The cast is unchecked, so the pages must be registered before this one is fetched.
        m_page = static_cast<TfPageMessage*>(m_fenetre->Page(TfApplication::PageMessage));
        return;
    }
    // The end of the program is counted, not run.
    auto services = std::make_unique<ServicesDeTest>();
    services->terminerApplication = [this] { ++m_fins; };
    m_fenetre = std::make_unique<TfApplication>(std::move(services));
    InscrirePagesVides(*m_fenetre);
    // Set after InscrirePagesVides, so that this page is the one left in the message slot.
    m_page = new TfPageMessage(editeur);
    m_fenetre->DefinirPage(TfApplication::PageMessage, m_page);
}

PageMessageTest::~PageMessageTest()
{
    // Declared first, ended last: the window's end stops its client, this the one a failed end left.
    const ClientsInstallation clients(m_dossier);
    // The window goes before the journal it refers to, and the data module after both. The
    // temporary folder is a member, so it is still there when `clients` ends.
    m_fenetre.reset();
    m_journal.reset();
    m_module.reset();
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
}

void PageMessageTest::AjouterAutresPages()
{
    m_fenetre->DefinirPage(TfApplication::PageDestinataires, new TfPageDestinataires);
    m_fenetre->DefinirPage(TfApplication::PageEnvoi, new TfPageEnvoi);
}

bool PageMessageTest::Demarrer()
{
    if (!m_fenetre)
        return false;
    // The last message is reopened once the window has been painted.
    AttenteSurSignaux fin([this] { return m_fenetre->DemarrageTermine(); });
    // Connected before show(), so that a start-up finishing inside show() is not missed. When
    // Demarree() is false the wait is skipped; otherwise it lasts at most 5 seconds.
    fin.Sur(m_fenetre.get(), &TfApplication::demarrageTermine);
    m_fenetre->show();
    return m_fenetre->Demarree() && fin.Attendre(5000);
}

QString PageMessageTest::EcrireFichier(const QString& relatif, const QByteArray& octets)
{
    // Missing parent folders are created: "docs/tarif.pdf" makes "docs" first. The full path is
    // returned even when the file could not be opened.
    const QString chemin = Chemin(relatif);
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    if (f.open(QIODevice::WriteOnly))
        f.write(octets);
    return chemin;
}

QByteArray PageMessageTest::LireFichier(const QString& chemin) const
{
    // The path is used as given, not resolved against the installation as in EcrireFichier. An
    // unreadable file and an empty one both give an empty array.
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void PageMessageTest::AjouterDossier(int indice, const QString& nom)
{
    // The literals come from the database object, which quotes the name and writes the boolean, so
    // the format holds no quotes around %s.
    SGBD& s = base();
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier, Deleted) values (%d, %s, %s)"),
        indice, s.FormaterTexteSQL(nom), s.FormaterBooleenSQL(false));
}

void PageMessageTest::AjouterMessage(int indice, int dossier, const QString& nom, const QString& cheminHtml,
                                     const QString& cheminTexte, bool html, bool texte,
                                     const QString& dataEncodage, const QString& titre,
                                     const QString& expediteur)
{
    // Arguments match the columns by position, skipping those whose value is written in the
    // statement, such as Encodage or PortFtp. After `html` and `texte`, the three fixed booleans
    // turn TrackingLiens on and ReadTracking and ObjectsOnline off.
    SGBD& s = base();
    s.ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Messages ([Indice Message], [Indice Dossier], Message, Encodage, Titre, "
            "[Chemin Msg HTML], [Chemin Msg TXT], [Msg HTML], [Msg TXT], TrackingLiens, ReadTracking, "
            "ObjectsOnline, Sender, [Reply Email], [Txt Desabonnement Msg Texte], "
            "[Txt Balise Desabonnement HTML], TxtVisuMailWeb, DataEncodage, PortFtp, LastFileAgeMsgHTML, "
            "Deleted) values (%d, %d, %s, 'utf-8', %s, %s, %s, %s, %s, %s, %s, %s, %s, 'reply@ex.fr', "
            "'Reply STOP to leave', 'Unsubscribe', 'See it online', %s, 0, 5, %s)"),
        indice, dossier, s.FormaterTexteSQL(nom), s.FormaterTexteSQL(titre), s.FormaterTexteSQL(cheminHtml),
        s.FormaterTexteSQL(cheminTexte), s.FormaterBooleenSQL(html), s.FormaterBooleenSQL(texte),
        s.FormaterBooleenSQL(true), s.FormaterBooleenSQL(false), s.FormaterBooleenSQL(false),
        s.FormaterTexteSQL(expediteur), s.FormaterTexteSQL(dataEncodage), s.FormaterBooleenSQL(false));
}

QVariant PageMessageTest::Lire(const QString& colonne, int indiceMessage)
{
    // The brackets are added here, so a name with spaces is passed bare, as "Chemin Msg HTML". An
    // unknown message gives an invalid QVariant.
    SGBD& s = base();
    RequeteLiberee r(s.OuvrirRequeteFormat(
        QStringLiteral("select [%s] from Messages where [Indice Message] = %d"), colonne, indiceMessage));
    return r->Eof() ? QVariant() : r->Valeur(0);
}

QStringList PageMessageTest::LireTout(const QString& sql)
{
    QStringList valeurs;
    RequeteLiberee r(base().OuvrirRequete(sql));
    for (; !r->Eof(); r->Suivant())
        valeurs << r->Valeur(0).toString();
    return valeurs;
}

void PageMessageTest::Executer(const QString& sql)
{
    base().ExecuterRequete(sql);
}

bool PageMessageTest::Ouvrir(int indiceMessage)
{
    // Rows written by plain SQL are not seen by data sets already open, so these are reread before
    // the page looks for the message. Closed ones are left closed.
    for (DataSet* d : {&dmProg->tMessages, &dmProg->tDossiers, &dmProg->tMessagesSelect})
        if (d->Active())
            d->Refresh();
    // The page is refreshed only after a successful opening; a refusal is returned to the caller
    // as false.
    const bool ouvert = m_page->OuvrirMessageParIndice(indiceMessage);
    if (ouvert)
        m_page->RafraichirApresOuvertureMessage();
    return ouvert;
}
