// ctest-labels: gui webengine
#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "campaigns/ui/TfTestEmailing.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "recipients/ui/TfAjoutDestinataire.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "recipients/ui/TfVerificationEmail.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/TfMotDePasse.h"
#include "shell/TfParamAppli.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/PiloteDialogue.h"
#include "support/EtatEnvoi.h"
#include "support/PageMessageTest.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <type_traits>

namespace {

// The image buttons a user can press in the widget: on screen, enabled and drawn, by the name of
// their control.
QStringList Boutons(const QWidget& fenetre)
{
    QStringList noms;
    for (BpRollover* b : fenetre.findChildren<BpRollover*>())
        if (b->isVisible() && b->isEnabled() && !b->pixmap().isNull() && b->Emplacement())
            noms << b->Emplacement()->objectName();
    noms.sort();
    noms.removeDuplicates();
    return noms;
}

void Capturer(QWidget& fenetre, const QString& nom)
{
    CapturerFenetre(fenetre, nom);
}

EmplacementImage* Controle(QWidget& fenetre, const char* nom)
{
    return fenetre.findChild<EmplacementImage*>(QLatin1String(nom));
}

// What a modal dialog opened by a click shows: its buttons, seen once it is on screen, then the
// action that closes it.
template <typename T>
QStringList Relever(const std::function<void()>& ouvrir, const QString& capture,
                    const std::function<void(T&)>& fermer)
{
    QStringList vus;
    bool vu = false;
    bool expire = false;
    QuandDialogue<T>(
        [&](T& dialogue) {
            vu = true;
            // The start dialog's buttons follow its count of the problem recipients.
            if constexpr (std::is_same_v<T, TfStartEmailing>)
                QVERIFY(AttendreEtatEnvoi(dialogue));
            vus = Boutons(dialogue);
            Capturer(dialogue, capture);
            fermer(dialogue);
        },
        &expire, 30000);
    ouvrir();
    // Some open once an answer came (the settings after the message page's save).
    if (!QTest::qWaitFor([&] { return vu || expire; }, 30000) || !vu || expire)
        return {QStringLiteral("(not shown)")};
    qInfo().noquote() << capture << vus.join(QLatin1Char(' '));
    return vus;
}

} // namespace

// Every window and page of the program in user and in administrator mode: the image buttons a
// user can press are those the window's rules give, and a screenshot of each is kept.
class tst_FenetresProgramme : public QObject
{
    Q_OBJECT

    std::unique_ptr<PageMessageTest> m_programme;

    TfApplication& Fenetre() { return m_programme->fenetre(); }

    void Mode(bool admin)
    {
        if (varGlob().EstModeAdmin() == admin)
            return;
        if (!admin) {
            ControleCadre<QAction>(Fenetre(), "menuItemQuitterlemodeadministrateur")->trigger();
            return;
        }
        QuandDialogue<TfMotDePasse>([](TfMotDePasse& d) {
            Taper(d.edMotDePasse, QStringLiteral("7093"));
            CliquerImage(d.bpOk);
        });
        ControleCadre<QAction>(Fenetre(), "menuItemPasserenmodeadministrateur")->trigger();
    }

    void AllerALaPage(int page) { ::AllerALaPage(Fenetre(), page); }

private Q_SLOTS:
    void initTestCase()
    {
        m_programme = std::make_unique<PageMessageTest>(QByteArray(), PageMessageTest::Fenetre::Programme);
        QVERIFY2(m_programme->Erreur().isEmpty(), qPrintable(m_programme->Erreur()));
        const QString html = m_programme->EcrireFichier(QStringLiteral("messages/welcome.html"),
                                                        "<html><body><p>Hello [Email]</p></body></html>");
        m_programme->AjouterDossier(1, QStringLiteral("Spring"));
        m_programme->AjouterMessage(1, 1, QStringLiteral("Welcome"), html, QString(), true, false);
        m_programme->Executer(
            QStringLiteral("update Parametres set Smtp='127.0.0.1', [Email CVL]='box@ex.fr'"));
        m_programme->Executer(
            QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer='http://tracking.test', "
                           "DefaultURLTrackingServer=%1")
                .arg(m_programme->base().FormaterBooleenSQL(true)));
        EcrireEntierRegistre(QStringLiteral("IdMsg"), 1);
        QVERIFY(m_programme->Demarrer());
        QVERIFY(QTest::qWaitForWindowExposed(&Fenetre()));
        QCOMPARE(varGlob().IndiceMessage, 1);
        // At start no pop-up menu of any page shows on its own.
        QList<QWidget*> surgis;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible())
                surgis << w;
        QCOMPARE(surgis.size(), 0);
        // Recipients the campaign check finds fault with: a duplicate and an invalid address.
        dmProg->SynchroniserTableDestinataires(1, dmProg->sqlConnectionTachePrincipale, false);
        int cle = 0;
        for (const char* adresse : {"ana@shop.test", "ana@shop.test", "not an address", "bob@shop.test"})
            m_programme->Executer(
                QStringLiteral(
                    "insert into Destinataires1 ([Indice Auto],[Indice Message],Email) values (%1,1,'%2')")
                    .arg(++cle)
                    .arg(QLatin1String(adresse)));
        if (dmProg->tDestinataires.Active())
            dmProg->tDestinataires.Refresh();
    }

    void cleanupTestCase()
    {
        Mode(false);
        m_programme.reset();
    }

    void pages_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("attendus");
        const QStringList cadre{"bpContenu", "bpDestinataires", "bpDossier", "bpEnvoi",
                                "bpExit",    "bpParametres",    "bpStats"};
        const auto avecCadre = [&cadre](QStringList page) {
            page += cadre;
            page.sort();
            return page;
        };
        const QStringList message = avecCadre({});
        const QStringList destinataires = avecCadre(
            {"bpAjoutDestinataire", "bpDebutDestinataires", "bpExportTable", "bpFinDestinataires",
             "bpImportTable", "bpModificationDestinataire", "bpPrecedentDestinataires",
             "bpRefreshListeDestinataires", "bpSuivantDestinataires", "bpSuppressionDernierImport",
             "bpSuppressionDestinataires", "bpSupprimeDestinataireCourant", "bpVerificationDestinataires"});
        const QStringList envoi = avecCadre(
            {"bpAnnulerEmailing", "bpPauseEmailing", "bpRepriseEmailing", "bpStartEmailing", "bpTest"});
        const QStringList suiviCommun{"bpCopier", "bpDebutSuiviAEnvoyer",   "bpDetail",
                                      "bpExport", "bpFinSuiviAEnvoyer",     "bpPrecedentSuiviAEnvoyer",
                                      "bpReport", "bpSuivantSuiviAEnvoyer", "bpSuppressionSuiviAEnvoyer"};
        for (const bool admin : {false, true}) {
            const char* mode = admin ? "admin" : "user";
            QTest::addRow("%s, message page", mode) << admin << int(TfApplication::PageMessage) << message;
            QTest::addRow("%s, recipient page", mode)
                << admin << int(TfApplication::PageDestinataires) << destinataires;
            QTest::addRow("%s, sending page", mode) << admin << int(TfApplication::PageEnvoi) << envoi;
            // The period deletion: administrators only while the station filter reads "All".
            QStringList suivi = suiviCommun;
            if (admin)
                suivi << QStringLiteral("bpSuppressionMultiple");
            QTest::addRow("%s, tracking page", mode)
                << admin << int(TfApplication::PageSuivi) << avecCadre(suivi);
        }
    }

    void pages()
    {
        QFETCH(bool, admin);
        QFETCH(int, page);
        QFETCH(QStringList, attendus);
        Mode(admin);
        AllerALaPage(page);
        Capturer(Fenetre(), QString::fromLatin1(QTest::currentDataTag())
                                .replace(QLatin1String(", "), "-")
                                .replace(u' ', u'-'));
        const QStringList vus = Boutons(Fenetre());
        // The whole list in the log: a difference reads at once.
        qInfo().noquote() << vus.join(QLatin1Char(' '));
        QCOMPARE(vus, attendus);
    }

    void dialogues_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("user") << false;
        QTest::newRow("admin") << true;
    }

    // The dialogs the pages open, each shown twice: an image button freed when a dialog hides is
    // built again, drawn and alive, when it shows again.
    void dialogues()
    {
        QFETCH(bool, admin);
        const QString mode = QString::fromLatin1(QTest::currentDataTag());
        Mode(admin);
        auto& boite = m_programme->boite();
        for (int fois = 1; fois <= 2; ++fois) {
            boite.effacer();
            const QString suffixe = QStringLiteral("-%1-%2").arg(mode).arg(fois);

            // Settings: the About page has no update button without a newer version (no update
            // server here: it cannot connect).
            QCOMPARE(
                (Relever<TfParamAppli>(
                     [this] { CliquerImage(ControleCadre<EmplacementImage>(Fenetre(), "bpParametres")); },
                     QStringLiteral("settings") + suffixe,
                     [](TfParamAppli& d) {
                         QVERIFY(!d.bpMaj->Bouton()->isVisible());
                         d.pageControl->setCurrentWidget(d.tabInformation);
                         QVERIFY(!d.bpMaj->Bouton()->isVisible());
                         Capturer(d, QStringLiteral("settings-about"));
                         CliquerImage(d.bpAbandonParametres);
                     })
                     .contains(QStringLiteral("bpAbandonParametres"))),
                true);

            // The campaign check with its problem list: every button of the panel, no send button.
            AllerALaPage(TfApplication::PageEnvoi);
            auto* envoi = static_cast<TfPageEnvoi*>(Fenetre().Page(TfApplication::PageEnvoi));
            QCOMPARE(Relever<TfStartEmailing>([envoi] { CliquerImage(envoi->bpStartEmailing); },
                                              QStringLiteral("start") + suffixe,
                                              [](TfStartEmailing& d) { CliquerImage(d.bpAbandon); }),
                     (QStringList{"bpAbandon", "bpModification", "bpPrevisu", "bpSuppression",
                                  "bpSuppressionMultiple"}));

            // The test send: Test and Cancel drawn and pressable every time it shows.
            QCOMPARE(Relever<TfTestEmailing>([envoi] { CliquerImage(envoi->bpTest); },
                                             QStringLiteral("test") + suffixe,
                                             [](TfTestEmailing& d) { CliquerImage(d.bpCancel); }),
                     (QStringList{"bpCancel", "bpTest"}));

            // The recipient in modify mode: OK and Cancel below the fields, over nothing.
            AllerALaPage(TfApplication::PageDestinataires);
            auto* destinataires =
                static_cast<TfPageDestinataires*>(Fenetre().Page(TfApplication::PageDestinataires));
            QCOMPARE(
                Relever<TfAjoutDestinataire>(
                    [destinataires] { CliquerImage(Controle(*destinataires, "bpModificationDestinataire")); },
                    QStringLiteral("recipient") + suffixe,
                    [](TfAjoutDestinataire& d) {
                        for (QLabel* libelle : d.findChildren<QLabel*>()) {
                            // The buttons themselves are labels too.
                            if (qobject_cast<EmplacementImage*>(libelle) ||
                                qobject_cast<BpRollover*>(libelle))
                                continue;
                            for (EmplacementImage* b : {d.bpValid, d.bpAbandon})
                                QVERIFY2(!libelle->geometry().intersects(b->geometry()),
                                         qPrintable(libelle->text()));
                        }
                        CliquerImage(d.bpAbandon);
                    }),
                (QStringList{"bpAbandon", "bpValid"}));

            // The list verification shares the campaign check's panel.
            QCOMPARE(Relever<TfVerificationEmail>(
                         [destinataires] {
                             CliquerImage(Controle(*destinataires, "bpVerificationDestinataires"));
                         },
                         QStringLiteral("verification") + suffixe,
                         [](TfVerificationEmail& d) { CliquerImage(d.bpFermer); }),
                     (QStringList{"bpFermer", "bpModification", "bpSuppression", "bpSuppressionMultiple"}));
            // No box said anything on the way (a fault of the checks, a refused command).
            QCOMPARE(boite.textes(), QStringList());
        }
    }
};

QTEST_MAIN(tst_FenetresProgramme)
#include "tst_FenetresProgramme.moc"
