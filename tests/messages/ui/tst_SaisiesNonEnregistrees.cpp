// ctest-labels: gui
// What the user typed on the message page when its save fails: a real refusal (a small file system
// filled up for the bodies, SQLite's own write refusal for the message's row), the user leaving
// by every way the page offers. The program stays, the text stays on screen, one box says which
// file or table and why; once the fault is gone, the same way of leaving saves and leaves.
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/PiloteDialogue.h"
#include "support/PageMessageTest.h"

#include "core/BoiteMessageScriptee.h"
#include "core/FileFct.h"
#include "core/Utf7.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "messages/CopieReprise.h"
#include "messages/GestionDossiersMessages.h"
#include "messages/ui/ChampsMessage.h"
#include "messages/ui/CorpsMessage.h"
#include "messages/ui/EditeurHtml.h"
#include "messages/ui/RepriseChampsMessage.h"
#include "messages/ui/TfAjoutMessage.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A small file system of its own, mounted on a folder: filled up, the disk is full for every file
// in it; emptied, the disk has room again.
class PetitDisque
{
public:
    explicit PetitDisque(const QString& dossier) : m_dossier(dossier)
    {
        QDir().mkpath(dossier);
        m_monte = ::mount("tmpfs", QFile::encodeName(dossier).constData(), "tmpfs", 0, "size=256k") == 0;
        m_erreur = m_monte ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    }
    ~PetitDisque()
    {
        if (m_monte)
            ::umount2(QFile::encodeName(m_dossier).constData(), MNT_DETACH);
    }
    bool Monte() const { return m_monte; }
    const QString& Erreur() const { return m_erreur; }

    void Remplir()
    {
        const QByteArray chemin = QFile::encodeName(m_dossier + QStringLiteral("/remplissage"));
        const int fd = ::open(chemin.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        QVERIFY(fd >= 0);
        const QByteArray bloc(4096, 'x');
        while (::write(fd, bloc.constData(), bloc.size()) > 0) {
        }
        const int erreur = errno;
        ::close(fd);
        QCOMPARE(erreur, ENOSPC);
    }
    void Vider() { QVERIFY(QFile::remove(m_dossier + QStringLiteral("/remplissage"))); }

private:
    QString m_dossier;
    bool m_monte = false;
    QString m_erreur;
};

enum class Lieu
{
    Sujet,
    Expediteur,
    Reponse,
    EditeurHtml,
    Source,
    Texte
};

enum class Sortie
{
    ChampSuivant, // another field clicked
    Choix,        // the folder button: the chooser
    AutreFichier, // the body's "..." button: another file
    AutrePage,    // the recipient page's button
    Fermeture     // the window's close
};

bool EstCorps(Lieu lieu)
{
    return lieu == Lieu::EditeurHtml || lieu == Lieu::Source || lieu == Lieu::Texte;
}

QString NomLieu(Lieu lieu)
{
    const char* noms[] = {"subject", "sender", "reply", "html-editor", "source", "text"};
    return QString::fromLatin1(noms[int(lieu)]);
}

QString NomSortie(Sortie sortie)
{
    const char* noms[] = {"next-field", "chooser", "other-file", "other-page", "close"};
    return QString::fromLatin1(noms[int(sortie)]);
}

// A click as the display delivers it: to the window, at the point where the control shows, so
// that the window sees the press before the focus moves.
void Cliquer(QWidget* controle, QPoint point = {})
{
    QVERIFY(controle && controle->isVisible());
    QWidget* fenetre = controle->window();
    const QPoint local = point.isNull() ? controle->rect().center() : point;
    QTest::mouseClick(fenetre->windowHandle(), Qt::LeftButton, {}, controle->mapTo(fenetre, local));
}

} // namespace

Q_DECLARE_METATYPE(Lieu)
Q_DECLARE_METATYPE(Sortie)

class tst_SaisiesNonEnregistrees : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PageMessageTest> m_test;
    std::unique_ptr<PetitDisque> m_disque;
    QString m_html;
    QString m_texte;
    int m_choix = 0;
    int m_dialogues = 0;

    TfPageMessage& page() { return m_test->page(); }

    // The control the user types in, on its tab.
    QWidget* Controle(Lieu lieu)
    {
        switch (lieu) {
        case Lieu::Sujet:
            return page().edTitreMessage;
        case Lieu::Expediteur:
            return page().editNomExpediteur;
        case Lieu::Reponse:
            return page().editAdresseEmailReponse;
        case Lieu::EditeurHtml:
            return page().afficheurWeb->focusProxy();
        case Lieu::Source:
            return page().editSourceHTML;
        case Lieu::Texte:
            return page().editTxt;
        }
        return nullptr;
    }

    QString TexteAffiche(Lieu lieu)
    {
        QWidget* controle = Controle(lieu);
        if (auto* edit = qobject_cast<QLineEdit*>(controle))
            return edit->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(controle))
            return memo->toPlainText();
        return {};
    }

    void MontrerOngletDe(Lieu lieu)
    {
        const int onglet = lieu == Lieu::Expediteur || lieu == Lieu::Reponse ? TfPageMessage::OngletParametres
                           : lieu == Lieu::Source                            ? TfPageMessage::OngletSource
                           : lieu == Lieu::Texte                             ? TfPageMessage::OngletTexte
                                                                             : TfPageMessage::OngletHtml;
        if (page().notebookContenu->currentIndex() != onglet)
            CliquerOnglet(*page().notebookContenu, onglet);
        QTRY_COMPARE(page().notebookContenu->currentIndex(), onglet);
    }

    void Taper(Lieu lieu, const QString& texte)
    {
        MontrerOngletDe(lieu);
        QWidget* controle = Controle(lieu);
        Cliquer(controle, QPoint(5, 5));
        QTRY_VERIFY(controle->hasFocus());
        if (lieu == Lieu::Reponse)
            QTest::keyClick(controle, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(controle, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(controle, texte);
    }

    // The user leaves the way the row names.
    void Quitter(Lieu lieu, Sortie sortie)
    {
        switch (sortie) {
        case Sortie::ChampSuivant: {
            QWidget* autre = lieu == Lieu::Sujet ? static_cast<QWidget*>(page().afficheurWeb->focusProxy())
                                                 : page().edTitreMessage;
            Cliquer(autre, QPoint(5, 5));
            return;
        }
        case Sortie::Choix:
            Cliquer(ControleCadre<EmplacementImage>(m_test->fenetre(), "bpDossier")->Bouton());
            return;
        case Sortie::AutreFichier: {
            QPushButton* bouton = lieu == Lieu::Texte ? page().bpSelectionTxt : page().bpSelectionHTML;
            Cliquer(bouton);
            return;
        }
        case Sortie::AutrePage:
            Cliquer(ControleCadre<EmplacementImage>(m_test->fenetre(), "bpDestinataires")->Bouton());
            return;
        case Sortie::Fermeture:
            m_test->fenetre().close();
            return;
        }
    }

    // Whether the user left by that way (the chooser shown, the file dialog shown, the other page
    // shown, the program ended).
    bool Parti(Sortie sortie)
    {
        switch (sortie) {
        case Sortie::ChampSuivant:
            return true;
        case Sortie::Choix:
            return m_choix > 0;
        case Sortie::AutreFichier:
            return m_dialogues > 0;
        case Sortie::AutrePage:
            return OngletsCadre(m_test->fenetre())->currentIndex() == TfApplication::PageDestinataires;
        case Sortie::Fermeture:
            return m_test->Fins() > 0;
        }
        return false;
    }

    QString Stocke(Lieu lieu)
    {
        switch (lieu) {
        case Lieu::Sujet:
            return DecoderUtf7(m_test->Lire(QStringLiteral("Titre"), 3).toString().toLatin1());
        case Lieu::Expediteur:
            return DecoderUtf7(m_test->Lire(QStringLiteral("Sender"), 3).toString().toLatin1());
        case Lieu::Reponse:
            return m_test->Lire(QStringLiteral("Reply Email"), 3).toString();
        case Lieu::EditeurHtml:
        case Lieu::Source:
            return QString::fromLatin1(m_test->LireFichier(m_html));
        case Lieu::Texte:
            return QString::fromUtf8(m_test->LireFichier(m_texte));
        }
        return {};
    }

    // The database file the program opened (another connection opens it too).
    QString CheminBase()
    {
        QDirIterator fichiers(m_test->Chemin(QStringLiteral(".")), {QStringLiteral("*.db")}, QDir::Files,
                              QDirIterator::Subdirectories);
        return fichiers.hasNext() ? fichiers.next() : QString();
    }

    // Another workstation, through a connection of its own, puts the message in the sending list
    // (a campaign launched, Status 2) or takes it out again.
    void LancementAilleurs(bool lance)
    {
        const QString nom = QStringLiteral("autre-poste");
        {
            QSqlDatabase autre = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
            autre.setDatabaseName(CheminBase());
            QVERIFY2(autre.open(), qPrintable(autre.lastError().text()));
            QSqlQuery requete(autre);
            const QString sql =
                lance ? QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Dossier], "
                                       "[Indice Message], Status, Poste) values (50, 1, 3, 2, 'bob')")
                      : QStringLiteral("delete from Ent_Suivis where [Indice Suivi] = 50");
            QVERIFY2(requete.exec(sql), qPrintable(requete.lastError().text()));
        }
        QSqlDatabase::removeDatabase(nom);
    }

private Q_SLOTS:
    void init()
    {
        m_test = std::make_unique<PageMessageTest>();
        QVERIFY2(m_test->Erreur().isEmpty(), qPrintable(m_test->Erreur()));
        m_test->AjouterAutresPages();
        QVERIFY(m_test->Demarrer());
        m_disque = std::make_unique<PetitDisque>(m_test->Chemin(QStringLiteral("petit")));
        if (!m_disque->Monte())
            QSKIP(qPrintable(QStringLiteral("No small file system can be mounted here: ") +
                             m_disque->Erreur()));
        m_test->AjouterDossier(1, QStringLiteral("News"));
        m_html = m_test->EcrireFichier(QStringLiteral("petit/msg3.html"),
                                       "<html><head></head><body><p>Hello</p></body></html>");
        m_texte = m_test->EcrireFichier(QStringLiteral("petit/msg3.txt"), "Hello");
        m_test->AjouterMessage(3, 1, QStringLiteral("Promo"), m_html, m_texte, true, true);
        QVERIFY(m_test->Ouvrir(3));
        m_choix = 0;
        m_dialogues = 0;
        page().AfficherChoixDossierMessage = [this] { ++m_choix; };
        page().choisirFichier = [this](const QString&, const QString&, const QString&) {
            ++m_dialogues;
            return QString();
        };
        m_test->fenetre().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_test->fenetre()));
        m_test->boite().effacer();
    }

    void cleanup()
    {
        m_test.reset();
        m_disque.reset();
    }

    void echecPuisEnregistrement_data()
    {
        QTest::addColumn<Lieu>("lieu");
        QTest::addColumn<Sortie>("sortie");
        for (Lieu lieu :
             {Lieu::Sujet, Lieu::Expediteur, Lieu::Reponse, Lieu::EditeurHtml, Lieu::Source, Lieu::Texte})
            for (Sortie sortie : {Sortie::ChampSuivant, Sortie::Choix, Sortie::AutreFichier,
                                  Sortie::AutrePage, Sortie::Fermeture}) {
                // Only the bodies have a file of their own to choose, and the source view's button
                // is on another tab.
                if (sortie == Sortie::AutreFichier && (!EstCorps(lieu) || lieu == Lieu::Source))
                    continue;
                QTest::newRow(qPrintable(NomLieu(lieu) + u'-' + NomSortie(sortie))) << lieu << sortie;
            }
    }

    void echecPuisEnregistrement()
    {
        QFETCH(Lieu, lieu);
        QFETCH(Sortie, sortie);
        const QString saisi =
            lieu == Lieu::Reponse ? QStringLiteral("new@ex.fr") : QStringLiteral("typed words");

        // The fault: the bodies' disk is full, or SQLite refuses every write of this connection.
        if (EstCorps(lieu))
            m_disque->Remplir();
        else
            m_test->Executer(QStringLiteral("PRAGMA query_only = 1"));
        Taper(lieu, saisi);
        Quitter(lieu, sortie);

        const QStringList boites = m_test->boite().textes();
        QCOMPARE(boites.size(), 1);
        if (EstCorps(lieu)) {
            QVERIFY2(
                boites.first().contains(QDir::toNativeSeparators(lieu == Lieu::Texte ? m_texte : m_html)),
                qPrintable(boites.first()));
            QVERIFY2(boites.first().contains(QStringLiteral("the disk is full")), qPrintable(boites.first()));
        } else {
            QVERIFY2(boites.first().contains(
                         QStringLiteral("in the table \"Messages\": the database is read-only")),
                     qPrintable(boites.first()));
        }
        QVERIFY(TexteAffiche(lieu).contains(saisi));
        QVERIFY(!Stocke(lieu).contains(saisi));
        if (sortie != Sortie::ChampSuivant) {
            QTRY_COMPARE(OngletsCadre(m_test->fenetre())->currentIndex(), int(TfApplication::PageMessage));
            QVERIFY(!Parti(sortie));
        }
        QVERIFY(m_test->fenetre().isVisible());
        if (lieu == Lieu::Texte && sortie == Sortie::Fermeture)
            CapturerFenetre(m_test->fenetre(), QStringLiteral("message-page-text-body-disk-full"));

        // The fault removed, the same way of leaving saves, and leaves.
        m_test->boite().effacer();
        if (EstCorps(lieu))
            m_disque->Vider();
        else
            m_test->Executer(QStringLiteral("PRAGMA query_only = 0"));
        if (sortie == Sortie::ChampSuivant) {
            MontrerOngletDe(lieu);
            Cliquer(Controle(lieu), QPoint(5, 5));
            QTRY_VERIFY(Controle(lieu)->hasFocus());
        }
        Quitter(lieu, sortie);
        QCOMPARE(m_test->boite().textes(), QStringList());
        QTRY_VERIFY2(Stocke(lieu).contains(saisi), qPrintable(Stocke(lieu)));
        QTRY_VERIFY(Parti(sortie));
    }

    // A reply address the sending could not use, then another page's button: one box, and the
    // user stays on the message page with the address.
    void adresseReponseInvalideResteSurLaPage()
    {
        Taper(Lieu::Reponse, QStringLiteral("bad@@x"));
        Cliquer(ControleCadre<EmplacementImage>(m_test->fenetre(), "bpDestinataires")->Bouton());
        QTRY_COMPARE(OngletsCadre(m_test->fenetre())->currentIndex(), int(TfApplication::PageMessage));
        QCOMPARE(m_test->boite().textes(), QStringList{QStringLiteral("Invalid email")});
        QCOMPARE(page().editAdresseEmailReponse->text(), QStringLiteral("bad@@x"));
        QCOMPARE(m_test->Lire(QStringLiteral("Reply Email"), 3).toString(), QStringLiteral("reply@ex.fr"));
    }

    // Typed in a body, the typing paused: its recovery copy is written. The program is killed
    // before it saved anything (nothing of it runs any more), and the page of the next run opens
    // the message: it offers the text back; Enter (the default) puts it back, No deletes it.
    void copieRepriseOfferteALaReouverture_data()
    {
        QTest::addColumn<Lieu>("lieu");
        QTest::addColumn<bool>("reprendre");
        QTest::newRow("text-restored") << Lieu::Texte << true;
        QTest::newRow("html-restored") << Lieu::EditeurHtml << true;
        QTest::newRow("source-restored") << Lieu::Source << true;
        QTest::newRow("text-deleted") << Lieu::Texte << false;
    }

    void copieRepriseOfferteALaReouverture()
    {
        QFETCH(Lieu, lieu);
        QFETCH(bool, reprendre);
        const QString corps = lieu == Lieu::Texte ? m_texte : m_html;
        const QByteArray avant = m_test->LireFichier(corps);
        page().Corps().DelaiRepriseMs = 20;
        Taper(lieu, QStringLiteral(" kept words"));
        const CopieReprise copie(corps);
        QTRY_VERIFY(copie.Existe());
        QVERIFY(copie.Lire().value_or(QString()).contains(QStringLiteral(" kept words")));
        QCOMPARE(m_test->LireFichier(corps), avant);
        QCOMPARE(QFile::permissions(copie.Chemin()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        // The next run's page, on the same installation and database.
        if (!reprendre)
            m_test->boite().repondre(BoiteMessage::Non);
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        const QList<BoiteMessageScriptee::Affichage> boites = m_test->boite().affichages();
        QCOMPARE(boites.size(), 1);
        QVERIFY2(boites.first().texte.contains(QDir::toNativeSeparators(corps)),
                 qPrintable(boites.first().texte));
        QCOMPARE(boites.first().parDefaut, BoiteMessage::Oui);
        if (lieu == Lieu::Texte && reprendre)
            QVERIFY2(
                boites.first().texte.startsWith(QStringLiteral("Text typed in the text body of this message "
                                                               "was not saved to ")),
                qPrintable(boites.first().texte));
        QVERIFY(!copie.Existe());
        if (reprendre) {
            QVERIFY(m_test->LireFichier(corps).contains(" kept words"));
            const QString affiche =
                lieu == Lieu::Texte ? suivante.editTxt->toPlainText() : suivante.afficheurWeb->DonnerSource();
            QTRY_VERIFY2(affiche.contains(QStringLiteral(" kept words")), qPrintable(affiche));
        } else {
            QCOMPARE(m_test->LireFichier(corps), avant);
        }
        // Nothing is offered any more.
        m_test->boite().effacer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        QCOMPARE(m_test->boite().textes(), QStringList());
    }

    // The box of a text set aside as the program shows it: Enter (OK) closes it, the memo shows
    // its file again.
    void boiteMiseDeCoteReelle()
    {
        Taper(Lieu::Texte, QStringLiteral(" typed before the launch"));
        LancementAilleurs(true);
        if (QTest::currentTestFailed())
            return;
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        QuestionVue vue;
        EntreeSurQuestion(&vue, {}, [](QMessageBox& boite) {
            CapturerFenetre(boite, QStringLiteral("box-typing-set-aside"));
        });
        Cliquer(page().edTitreMessage, QPoint(5, 5));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!vue.expire);
        QVERIFY2(vue.texte.contains(QStringLiteral("it is kept in ")), qPrintable(vue.texte));
        QTRY_VERIFY(!page().editTxt->toPlainText().contains(QStringLiteral("typed before")));
        QCOMPARE(CopieReprise::MisesDeCote(m_texte).size(), 1);
    }

    // The body file changed outside after the copy was made: the offer says so, and where the
    // outside version goes when the text is put back (Enter).
    void copieRepriseFichierChangeDehors()
    {
        page().Corps().DelaiRepriseMs = 20;
        Taper(Lieu::Texte, QStringLiteral(" kept words"));
        const CopieReprise copie(m_texte);
        QTRY_VERIFY(copie.Existe());
        m_test->EcrireFichier(QStringLiteral("petit/msg3.txt"), "Changed outside");
        QFile fichier(m_texte);
        QVERIFY(fichier.open(QIODevice::ReadWrite));
        QVERIFY(fichier.setFileTime(copie.Date().addSecs(5), QFileDevice::FileModificationTime));
        fichier.close();

        // The program's own box, read and answered with Enter.
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        QuestionVue offre;
        EntreeSurQuestion(&offre, {}, [](QMessageBox& boite) {
            CapturerFenetre(boite, QStringLiteral("box-recovery-offer-file-changed"));
        });
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        QVERIFY(!offre.expire);
        QCOMPARE(offre.defaut, QStringLiteral("Yes"));
        const QStringList offres{offre.texte};
        QVERIFY2(offres.first().contains(QStringLiteral("before the program ended")),
                 qPrintable(offres.first()));
        const QString bak = m_texte + QStringLiteral(".bak0");
        QVERIFY2(offres.first().contains(QStringLiteral("The file has changed since the text was kept")) &&
                     offres.first().contains(QDir::toNativeSeparators(bak)),
                 qPrintable(offres.first()));
        QVERIFY(m_test->LireFichier(m_texte).contains(" kept words"));
        QCOMPARE(m_test->LireFichier(bak), QByteArray("Changed outside"));
    }

    // A copy this run wrote after a save that failed, offered when the message opens again in the
    // same program (the chooser's own way in, taken here directly): the offer says the save failed,
    // not that the program ended.
    void copieRepriseDeCetteSession()
    {
        m_disque->Remplir();
        page().Corps().DelaiRepriseMs = 20;
        Taper(Lieu::Texte, QStringLiteral(" failed words"));
        QTRY_VERIFY(CopieReprise(m_texte).Existe());
        Cliquer(page().edTitreMessage, QPoint(5, 5));
        QCOMPARE(m_test->boite().textes().size(), 1);
        m_disque->Vider();
        m_test->boite().effacer();
        QVERIFY(page().OuvrirMessageParIndice(3));
        const QStringList offres = m_test->boite().textes();
        QCOMPARE(offres.size(), 1);
        QVERIFY2(offres.first().contains(QStringLiteral("its save failed on ")) &&
                     !offres.first().contains(QStringLiteral("before the program ended")),
                 qPrintable(offres.first()));
        QVERIFY(m_test->LireFichier(m_texte).contains(" failed words"));
        QTRY_VERIFY(page().editTxt->toPlainText().contains(QStringLiteral(" failed words")));
    }

    // A message deleted while a copy of its typing waited: the copy goes with it.
    void copieRepriseSupprimeeAvecLeMessage()
    {
        page().Corps().DelaiRepriseMs = 20;
        Taper(Lieu::Texte, QStringLiteral(" never saved"));
        const CopieReprise copie(m_texte);
        QTRY_VERIFY(copie.Existe());
        const CopieReprise miseDeCote = CopieReprise::NouvelleMiseDeCote(m_texte);
        QVERIFY(miseDeCote.Ecrire(QStringLiteral("set aside")));
        GestionDossiersMessages(m_test->base(), nullptr).SupprimerDonneesMessage(3);
        QVERIFY(!copie.Existe());
        QVERIFY(!miseDeCote.Existe());
    }

    // The session ends (SIGTERM) while the bodies' disk is full: nothing is asked, the end goes on
    // (false: not everything was saved), the typed text is in the recovery copy; saved or not, a
    // save that works removes the copy.
    void finDeSessionGardeLaCopie()
    {
        m_disque->Remplir();
        page().Corps().DelaiRepriseMs = 60 * 60 * 1000;
        Taper(Lieu::Texte, QStringLiteral(" session words"));
        std::optional<bool> enregistre;
        page().ApresDernieresSaisies(RaisonFin::Session, [&](bool ok) { enregistre = ok; });
        QTRY_VERIFY(enregistre.has_value());
        QCOMPARE(*enregistre, false);
        QCOMPARE(m_test->boite().textes(), QStringList());
        const CopieReprise copie(m_texte);
        QVERIFY(copie.Existe());
        QVERIFY(copie.Lire().value_or(QString()).contains(QStringLiteral(" session words")));
        QVERIFY(!m_test->LireFichier(m_texte).contains("session words"));
    }

    // The session ends (SIGTERM) while the database refuses the Subject's save: nothing is asked,
    // the end goes on (false), the Subject is in the fields' recovery copy; the next opening offers
    // it and Enter saves it.
    void finDeSessionGardeLesChamps()
    {
        m_test->Executer(QStringLiteral("PRAGMA query_only = 1"));
        page().Champs().Reprise().DelaiRepriseMs = 60 * 60 * 1000;
        Taper(Lieu::Sujet, QStringLiteral(" session subject"));
        const QString tape = page().edTitreMessage->text();
        QVERIFY(tape.contains(QStringLiteral(" session subject")));
        std::optional<bool> enregistre;
        page().ApresDernieresSaisies(RaisonFin::Session, [&](bool ok) { enregistre = ok; });
        QTRY_VERIFY(enregistre.has_value());
        QCOMPARE(*enregistre, false);
        QCOMPARE(m_test->boite().textes(), QStringList());
        const QDir reprises(m_test->Chemin(QStringLiteral("donnees/email/recovery")));
        const QStringList copies = reprises.entryList({QStringLiteral("*.fields.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QByteArray copie = m_test->LireFichier(reprises.filePath(copies.first()));
        QVERIFY2(copie.contains(tape.toUtf8()), copie.constData());
        QVERIFY(!Stocke(Lieu::Sujet).contains(QStringLiteral("session subject")));

        m_test->Executer(QStringLiteral("PRAGMA query_only = 0"));
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        const QStringList offres = m_test->boite().textes();
        QCOMPARE(offres.size(), 1);
        QVERIFY2(offres.first().startsWith(QStringLiteral("Text typed in this message's fields (Subject)")),
                 qPrintable(offres.first()));
        QCOMPARE(Stocke(Lieu::Sujet), tape);
        QCOMPARE(suivante.edTitreMessage->text(), tape);
        QVERIFY(reprises.entryList({QStringLiteral("*.fields.json")}, QDir::Files).isEmpty());
    }

    // The recovery folder full: one box says that the typing is kept on screen only, and where; later
    // failures say nothing more until a copy could be written again.
    void dossierRepriseRefuse()
    {
        PetitDisque dossier(CopieReprise::DossierParDefaut());
        QVERIFY2(dossier.Monte(), qPrintable(dossier.Erreur()));
        dossier.Remplir();
        static int echecs = 0;
        echecs = 0;
        static const QtMessageHandler precedent =
            qInstallMessageHandler([](QtMsgType genre, const QMessageLogContext& lieu, const QString& texte) {
                if (texte.startsWith(QLatin1String("The recovery copy of the bodies")))
                    ++echecs;
                precedent(genre, lieu, texte);
            });
        const auto retablir = qScopeGuard([] { qInstallMessageHandler(precedent); });
        page().Corps().DelaiRepriseMs = 20;

        Taper(Lieu::Texte, QStringLiteral(" first words"));
        QTRY_COMPARE(m_test->boite().textes().size(), 1);
        const QString avis = m_test->boite().textes().first();
        const QString chemin = QDir::toNativeSeparators(CopieReprise(m_texte).Chemin());
        QVERIFY2(
            avis.startsWith(QStringLiteral("What you type in the bodies of this message cannot be kept in a "
                                           "recovery copy: %1 could not be written (")
                                .arg(chemin)),
            qPrintable(avis));
        QVERIFY2(avis.contains(QDir::toNativeSeparators(CopieReprise::DossierParDefaut())), qPrintable(avis));
        QTest::keyClicks(page().editTxt, QStringLiteral(" second"));
        QTRY_VERIFY(echecs >= 2);
        QCOMPARE(m_test->boite().textes().size(), 1);
        QVERIFY(page().editTxt->toPlainText().endsWith(QStringLiteral(" first words second")));

        // Room again: the copy is written; full again, the user is told again.
        dossier.Vider();
        QTest::keyClicks(page().editTxt, QStringLiteral(" third"));
        QTRY_VERIFY(CopieReprise(m_texte).Lire().value_or(QString()).contains(QStringLiteral(" third")));
        // This time as the program shows it: Enter (OK) closes it, the text stays.
        dossier.Remplir();
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        QuestionVue vue;
        EntreeSurQuestion(&vue, {}, [](QMessageBox& boite) {
            CapturerFenetre(boite, QStringLiteral("box-recovery-copy-refused"));
        });
        QTest::keyClicks(page().editTxt, QStringLiteral(" fourth"));
        QTRY_VERIFY(!vue.texte.isEmpty());
        QVERIFY(!vue.expire);
        QCOMPARE(vue.texte, avis);
        QVERIFY(page().editTxt->toPlainText().endsWith(QStringLiteral(" third fourth")));
    }

    // A field copy cut short (a disk that failed, an outside edit) is never deleted unread: it is set
    // aside under a name of its own, and the box says where; the field keeps its stored value.
    void copieChampsEndommagee()
    {
        page().Champs().Reprise().DelaiRepriseMs = 20;
        const QString stocke = Stocke(Lieu::Sujet);
        Taper(Lieu::Sujet, QStringLiteral(" cut subject"));
        const QDir reprises(CopieReprise::DossierParDefaut());
        const QStringList filtre{QStringLiteral("*.fields.json")};
        QTRY_COMPARE(reprises.entryList(filtre, QDir::Files).size(), 1);
        const QString chemin = reprises.filePath(reprises.entryList(filtre, QDir::Files).first());
        const QByteArray coupe = m_test->LireFichier(chemin).chopped(4);
        {
            QFile fichier(chemin);
            QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(fichier.write(coupe), coupe.size());
        }

        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        QuestionVue vue;
        EntreeSurQuestion(&vue, {}, [](QMessageBox& boite) {
            CapturerFenetre(boite, QStringLiteral("box-damaged-fields-copy"));
        });
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        QVERIFY(!vue.expire);
        const QStringList boites{vue.texte};
        const QString gardee = chemin + QStringLiteral(".damaged");
        QVERIFY2(boites.first().startsWith(
                     QStringLiteral("A recovery copy of this message's fields cannot be read (")),
                 qPrintable(boites.first()));
        QVERIFY2(boites.first().endsWith(QStringLiteral("and nothing was put back. It is kept as %1.")
                                             .arg(QDir::toNativeSeparators(gardee))),
                 qPrintable(boites.first()));
        QCOMPARE(m_test->LireFichier(gardee), coupe);
        QVERIFY(!QFile::exists(chemin));
        QCOMPARE(suivante.edTitreMessage->text(), stocke);
        QCOMPARE(Stocke(Lieu::Sujet), stocke);
    }

    // A body copy damaged outside shows what Yes would put back before it replaces the body.
    void copieCorpsEndommageeMontree_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<QByteArray>("copie");
        QTest::addColumn<QString>("apercu");
        QTest::newRow("html-cut-short")
            << true << QByteArray("<html><body><p>Hello, kept wor")
            << QStringLiteral(
                   "It holds 30 characters, beginning \"Hello, kept wor\"; its HTML stops before its "
                   "end, so it may be cut short.");
        QTest::newRow("text-bad-bytes")
            << false << QByteArray("Hello \xff\xfe kept")
            << QStringLiteral(
                   "It holds 13 characters, beginning \"Hello \uFFFD\uFFFD kept\"; parts of it are "
                   "damaged and cannot be read as text (shown as \"\uFFFD\").");
    }

    void copieCorpsEndommageeMontree()
    {
        QFETCH(bool, html);
        QFETCH(QByteArray, copie);
        QFETCH(QString, apercu);
        const QString corps = html ? m_html : m_texte;
        const QString chemin = CopieReprise(corps).Chemin();
        QVERIFY(QDir().mkpath(QFileInfo(chemin).path()));
        {
            QFile fichier(chemin);
            QVERIFY(fichier.open(QIODevice::WriteOnly));
            QCOMPARE(fichier.write(copie), copie.size());
        }
        m_test->boite().repondre(BoiteMessage::Non);
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        const QStringList boites = m_test->boite().textes();
        QCOMPARE(boites.size(), 1);
        QVERIFY2(
            boites.first().endsWith(apercu + QStringLiteral("\nPut it back in the message? No deletes it.")),
            qPrintable(boites.first()));
    }

    // The boxes as the program shows them: the failed save, with Enter (OK) the user stays; the
    // offer of a recovery copy, whose Enter puts the text back.
    void boitesReelles()
    {
        m_disque->Remplir();
        page().Corps().DelaiRepriseMs = 20;
        Taper(Lieu::Texte, QStringLiteral(" real words"));
        QTRY_VERIFY(CopieReprise(m_texte).Existe());
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
        const QString images =
            qEnvironmentVariable("EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
        QDir().mkpath(images);
        QuestionVue echec;
        QuandDialogue<QMessageBox>(
            [&](QMessageBox& boite) {
                echec.texte = boite.text();
                QVERIFY(QTest::qWaitForWindowActive(&boite, 30000));
                QVERIFY(boite.grab().save(images + QStringLiteral("/box-text-body-disk-full.png")));
                QTRY_VERIFY(boite.isAncestorOf(QApplication::focusWidget()));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            },
            &echec.expire);
        Cliquer(ControleCadre<EmplacementImage>(m_test->fenetre(), "bpDossier")->Bouton());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!echec.expire);
        QVERIFY2(echec.texte.startsWith(QStringLiteral("The text body could not be written to ")),
                 qPrintable(echec.texte));
        QVERIFY2(echec.texte.contains(QStringLiteral(": the disk is full.\n")), qPrintable(echec.texte));
        QCOMPARE(m_choix, 0);
        QVERIFY(page().editTxt->toPlainText().contains(QStringLiteral(" real words")));

        // The program killed now: the next run's page offers the copy back.
        m_disque->Vider();
        QuestionVue offre;
        QuandDialogue<QMessageBox>(
            [&](QMessageBox& boite) {
                offre.texte = boite.text();
                offre.defaut = boite.defaultButton() ? boite.defaultButton()->text().remove(QLatin1Char('&'))
                                                     : QString();
                QVERIFY(QTest::qWaitForWindowActive(&boite, 30000));
                QVERIFY(boite.grab().save(images + QStringLiteral("/box-recovery-copy-offer.png")));
                QTRY_VERIFY(boite.isAncestorOf(QApplication::focusWidget()));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            },
            &offre.expire);
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        QVERIFY(!offre.expire);
        QCOMPARE(offre.defaut, QStringLiteral("Yes"));
        QVERIFY(m_test->LireFichier(m_texte).contains(" real words"));
        QVERIFY(suivante.editTxt->toPlainText().contains(QStringLiteral(" real words")));
    }

    // Typed in a body, the typing paused (its recovery copy written); another workstation launches
    // the message; the user clicks the subject. The save is refused: one box says why, where the
    // text is kept and when it is offered; the body shows its file again. Typing once the campaign
    // has left never overwrites that text, and the next opening offers it back.
    void listeEnvoiGardeLaSaisie_data()
    {
        QTest::addColumn<Lieu>("lieu");
        QTest::newRow("text") << Lieu::Texte;
        QTest::newRow("html-editor") << Lieu::EditeurHtml;
        QTest::newRow("source") << Lieu::Source;
    }

    void listeEnvoiGardeLaSaisie()
    {
        QFETCH(Lieu, lieu);
        const QString corps = lieu == Lieu::Texte ? m_texte : m_html;
        const QByteArray avant = m_test->LireFichier(corps);
        page().Corps().DelaiRepriseMs = 20;
        Taper(lieu, QStringLiteral(" typed before the launch"));
        QTRY_VERIFY(CopieReprise(corps).Existe());

        LancementAilleurs(true);
        if (QTest::currentTestFailed())
            return;
        Cliquer(page().edTitreMessage, QPoint(5, 5));

        const QList<CopieReprise> misesDeCote = CopieReprise::MisesDeCote(corps);
        QCOMPARE(misesDeCote.size(), 1);
        const QStringList boites = m_test->boite().textes();
        QCOMPARE(boites.size(), 1);
        QVERIFY2(boites.first().startsWith(
                     QStringLiteral("Function not available because the message is in the sending list\n")),
                 qPrintable(boites.first()));
        for (const QString& attendu :
             {QDir::toNativeSeparators(corps), QDir::toNativeSeparators(misesDeCote.first().Chemin()),
              QStringLiteral("offered back at the next opening of this message")})
            QVERIFY2(boites.first().contains(attendu), qPrintable(boites.first()));
        QVERIFY(misesDeCote.first().Lire().value_or(QString()).contains(
            QStringLiteral(" typed before the launch")));
        QCOMPARE(m_test->LireFichier(corps), avant);
        QVERIFY(!CopieReprise(corps).Existe());
        const auto affiche = [&] {
            return lieu == Lieu::Texte ? page().editTxt->toPlainText() : page().afficheurWeb->DonnerSource();
        };
        QTRY_VERIFY2(!affiche().contains(QStringLiteral("typed before")), qPrintable(affiche()));

        // The campaign leaves; typing again keeps its own copy, and leaving saves it.
        LancementAilleurs(false);
        if (QTest::currentTestFailed())
            return;
        m_test->boite().effacer();
        Taper(lieu, QStringLiteral(" typed after"));
        QTRY_VERIFY(CopieReprise(corps).Existe());
        QVERIFY(!misesDeCote.first().Lire().value_or(QString()).contains(QStringLiteral("typed after")));
        Cliquer(page().edTitreMessage, QPoint(5, 5));
        QTRY_VERIFY(Stocke(lieu).contains(QStringLiteral(" typed after")));
        QCOMPARE(m_test->boite().textes(), QStringList());

        // The next opening offers the text set aside; Enter puts it back, the later version kept.
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        const QStringList offres = m_test->boite().textes();
        QCOMPARE(offres.size(), 1);
        QVERIFY2(offres.first().contains(
                     QStringLiteral("could not be saved to %1 on ").arg(QDir::toNativeSeparators(corps))),
                 qPrintable(offres.first()));
        QVERIFY2(offres.first().contains(QStringLiteral("The file has changed since the text was kept")),
                 qPrintable(offres.first()));
        QVERIFY(Stocke(lieu).contains(QStringLiteral(" typed before the launch")));
        QVERIFY(!misesDeCote.first().Existe());
    }

    // Typed in a field; another workstation launches the message; the user clicks elsewhere (another
    // field, or the folder button). The save is refused: one box says why, where the text is kept
    // and when it is offered; the field shows the stored value. Typing once the campaign has left
    // never overwrites that text, and the next opening offers it back (Enter puts it back).
    void listeEnvoiGardeLesChamps_data()
    {
        QTest::addColumn<Lieu>("lieu");
        QTest::addColumn<Sortie>("sortie");
        QTest::addColumn<bool>("reelle");
        QTest::newRow("subject-next-field") << Lieu::Sujet << Sortie::ChampSuivant << true;
        QTest::newRow("subject-chooser") << Lieu::Sujet << Sortie::Choix << false;
        QTest::newRow("sender-next-field") << Lieu::Expediteur << Sortie::ChampSuivant << false;
        QTest::newRow("sender-chooser") << Lieu::Expediteur << Sortie::Choix << false;
    }

    void listeEnvoiGardeLesChamps()
    {
        QFETCH(Lieu, lieu);
        QFETCH(Sortie, sortie);
        QFETCH(bool, reelle);
        const QString avant = Stocke(lieu);
        Taper(lieu, QStringLiteral(" typed before the launch"));
        const QString tape = TexteAffiche(lieu);
        LancementAilleurs(true);
        if (QTest::currentTestFailed())
            return;

        // The box as the program shows it, in one row: Enter (OK) closes it.
        BoiteMessageScriptee* scriptee = &m_test->boite();
        QuestionVue vue;
        if (reelle) {
            BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
            EntreeSurQuestion(&vue, {}, [](QMessageBox& boite) {
                CapturerFenetre(boite, QStringLiteral("box-message-fields-set-aside"));
            });
        }
        Quitter(lieu, sortie);
        QStringList boites;
        if (reelle) {
            QTRY_VERIFY(!vue.texte.isEmpty() || vue.expire);
            QVERIFY(!vue.expire);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            boites << vue.texte;
            scriptee = BoiteMessageScriptee::installerNouvelle();
        } else {
            boites = scriptee->textes();
        }

        const QDir reprises(m_test->Chemin(QStringLiteral("donnees/email/recovery")));
        const QStringList misesDeCote =
            reprises.entryList({QStringLiteral("*-set-aside-*.fields.json")}, QDir::Files);
        QCOMPARE(misesDeCote.size(), 1);
        const QString miseDeCote = reprises.filePath(misesDeCote.first());
        QCOMPARE(boites.size(), 1);
        QVERIFY2(boites.first().startsWith(
                     QStringLiteral("Function not available because the message is in the sending list\n")),
                 qPrintable(boites.first()));
        for (const QString& attendu : {QDir::toNativeSeparators(miseDeCote),
                                       QStringLiteral("offered back at the next opening of this message")})
            QVERIFY2(boites.first().contains(attendu), qPrintable(boites.first()));
        QVERIFY(m_test->LireFichier(miseDeCote).contains(tape.toUtf8()));
        QCOMPARE(TexteAffiche(lieu), avant);
        QCOMPARE(Stocke(lieu), avant);

        // The campaign leaves; typing again goes to the fields' own copy, and leaving saves it.
        LancementAilleurs(false);
        if (QTest::currentTestFailed())
            return;
        scriptee->effacer();
        page().Champs().Reprise().DelaiRepriseMs = 20;
        Taper(lieu, QStringLiteral(" typed after"));
        QTRY_COMPARE(reprises.entryList({QStringLiteral("*.fields.json")}, QDir::Files).size(), 2);
        QVERIFY(!m_test->LireFichier(miseDeCote).contains("typed after"));
        Quitter(lieu, Sortie::ChampSuivant);
        QTRY_VERIFY(Stocke(lieu).contains(QStringLiteral(" typed after")));
        QCOMPARE(scriptee->textes(), QStringList());

        // The next opening offers the text set aside; Enter (the default) puts it back and saves it.
        QuestionVue offre;
        if (reelle) {
            BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
            EntreeSurQuestion(&offre, {}, [](QMessageBox& boite) {
                CapturerFenetre(boite, QStringLiteral("box-message-fields-set-aside-offer"));
            });
        }
        TfPageMessage suivante;
        suivante.Demarrer();
        QVERIFY(suivante.OuvrirMessageParIndice(3));
        if (reelle) {
            QVERIFY(!offre.expire);
            QCOMPARE(offre.defaut, QStringLiteral("Yes"));
        } else {
            const QList<BoiteMessageScriptee::Affichage> offres = scriptee->affichages();
            QVERIFY2(offres.size() == 1, qPrintable(scriptee->textes().join(u'|')));
            QCOMPARE(offres.first().parDefaut, BoiteMessage::Oui);
            offre.texte = offres.first().texte;
        }
        QVERIFY2(offre.texte.contains(QStringLiteral("as the message could not be changed then")),
                 qPrintable(offre.texte));
        QCOMPARE(Stocke(lieu), tape);
        QVERIFY(reprises.entryList({QStringLiteral("*.fields.json")}, QDir::Files).isEmpty());
    }

    // A new message whose reply address the sending could not use: the dialog stays, the address
    // selected for correction.
    void nouveauMessageAdresseInvalide_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<bool>("acceptee");
        QTest::newRow("double-at") << QStringLiteral("bad@@x") << false;
        QTest::newRow("no-address") << QStringLiteral("not-an-address") << false;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("good") << QStringLiteral("ok@ex.fr") << true;
    }

    void nouveauMessageAdresseInvalide()
    {
        QFETCH(QString, adresse);
        QFETCH(bool, acceptee);
        DataSet& messages = dmProg->tMessagesSelect;
        if (!messages.Active())
            messages.Open();
        messages.Append();
        TfAjoutMessage dialogue(messages, &m_test->fenetre());
        dialogue.show();
        dialogue.FormShow();
        dialogue.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialogue));
        QTest::keyClicks(dialogue.editMessage, QStringLiteral("Autumn"));
        dialogue.cbMessageHTML->setChecked(true);
        dialogue.editEmailReponse->setText(adresse);
        dialogue.bpOkClick();
        QCOMPARE(dialogue.isVisible(), !acceptee);
        if (!acceptee) {
            QCOMPARE(m_test->boite().textes(), QStringList{TfAjoutMessage::TexteAdresseInvalide});
            QCOMPARE(dialogue.editEmailReponse->text(), adresse);
            QCOMPARE(dialogue.editEmailReponse->selectedText(), adresse);
            QTRY_VERIFY(dialogue.editEmailReponse->hasFocus());
            CapturerFenetre(dialogue, QStringLiteral("new-message-invalid-reply"));
        } else {
            QCOMPARE(m_test->boite().textes(), QStringList());
        }
        messages.Cancel();
    }
};

QTEST_MAIN(tst_SaisiesNonEnregistrees)
#include "tst_SaisiesNonEnregistrees.moc"
