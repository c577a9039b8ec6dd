// The report template designer as the user leaves it and saves with it: Close, Escape and the
// frame's close each ask before unsaved changes go, with staying as the default (Enter keeps the
// user in the designer); a file changed outside meanwhile is asked about and the other version kept
// as a copy; a save that fails says which file and why, once, and keeps the text.
// ctest-labels: gui

#include "campaigns/GabaritRapport.h"
#include "campaigns/ui/TfEditionRapport.h"
#include "core/BoiteMessageScriptee.h"
#include "messages/CopieReprise.h"
#include "shell/BoiteMessageGui.h"
#include "shell/support/PiloteDialogue.h"
#include "support/DossierPlein.h"
#include "support/EnfantTue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {

const QByteArray Gabarit("<report title=\"Campaign overview\">\n<body></body>\n</report>\n");

QByteArray Contenu(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray("(missing)");
}

bool Ecrire(const QString& chemin, const QByteArray& octets)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(octets) == octets.size();
}

void Capturer(QWidget& fenetre, const QString& nom)
{
    QDir().mkpath(QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
    QVERIFY(fenetre.grab().save(QStringLiteral(EMAIL_BINARY_DIR "/screenshots/") + nom));
}

// The next box: its text and default button read, a picture taken when `capture` names one, then
// answered with the button that reads `reponse` (Enter when empty).
struct Question
{
    QString texte;
    QString parDefaut;
};
void Repondre(Question& question, const QString& reponse, const QString& capture, bool* expire)
{
    QuandDialogue<QMessageBox>(
        [&question, reponse, capture](QMessageBox& boite) {
            question.texte = boite.text();
            question.parDefaut =
                boite.defaultButton() ? boite.defaultButton()->text().remove(u'&') : QString();
            if (!capture.isEmpty())
                Capturer(boite, capture);
            if (reponse.isEmpty()) {
                QTest::keyClick(&boite, Qt::Key_Return);
                return;
            }
            for (QAbstractButton* bouton : boite.buttons())
                if (bouton->text().remove(u'&') == reponse)
                    QTest::mouseClick(bouton, Qt::LeftButton);
        },
        expire);
}

// The copies of the other version kept beside the template.
QStringList Copies(const QString& dossier)
{
    return QDir(dossier).entryList({QStringLiteral("*.other-*")}, QDir::Files);
}

const QString SaisieTuee = QStringLiteral("<!-- typed before the kill -->");

// The child: the designer on the template the test named, a change typed, said, and the program
// running (its copy written after the pause) until it is killed.
int TaperPuisAttendre(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return 2;
    BoiteMessageScriptee::installerNouvelle();
    TfEditionRapport designer(arguments.at(1));
    designer.show();
    designer.activateWindow();
    if (!QTest::qWaitForWindowActive(&designer))
        return 5;
    QTest::mouseClick(designer.edGabarit->viewport(), Qt::LeftButton);
    QTest::keyClick(designer.edGabarit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(designer.edGabarit, SaisieTuee);
    EnfantTue::SignalerPoint();
    return QApplication::exec();
}

} // namespace

class tst_TfEditionRapport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dossier;
    QString m_chemin;

    // The designer shown with a change typed into the template.
    std::unique_ptr<TfEditionRapport> OuvrirModifie()
    {
        auto designer = std::make_unique<TfEditionRapport>(m_chemin);
        designer->open();
        designer->activateWindow();
        if (!QTest::qWaitForWindowActive(designer.get()))
            return nullptr;
        QTest::mouseClick(designer->edGabarit->viewport(), Qt::LeftButton);
        QTest::keyClick(designer->edGabarit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(designer->edGabarit, QStringLiteral("<!-- changed -->"));
        return designer;
    }

    enum class Sortie
    {
        Bouton,
        Echap,
        Cadre
    };
    static void Quitter(TfEditionRapport& designer, Sortie sortie)
    {
        switch (sortie) {
        case Sortie::Bouton:
            QTest::mouseClick(designer.bpFermer, Qt::LeftButton);
            break;
        case Sortie::Echap:
            QTest::keyClick(designer.edGabarit, Qt::Key_Escape);
            break;
        case Sortie::Cadre:
            // What the window manager sends when its close button is clicked.
            designer.windowHandle()->close();
            break;
        }
    }

private Q_SLOTS:
    // Typed in the designer of a real child program, killed with SIGKILL once the recovery copy is
    // there: the next opening offers the text back, Enter puts it in the designer (to be saved),
    // No deletes it; the file was never touched.
    void copieRepriseApresKill_data()
    {
        QTest::addColumn<bool>("reprendre");
        QTest::newRow("restored") << true;
        QTest::newRow("deleted") << false;
    }

    void copieRepriseApresKill()
    {
        QFETCH(bool, reprendre);
        QProcess enfant;
        const auto tuer = qScopeGuard([&enfant] { EnfantTue::Terminer(enfant); });
        QString erreur;
        QVERIFY2(EnfantTue::LancerJusquAuPoint(enfant, {m_chemin}, erreur), qPrintable(erreur));
        const CopieReprise copie(m_chemin);
        // The copy, a pause after the last key: waited for, not timed.
        QTRY_VERIFY_WITH_TIMEOUT(copie.Existe(), 120000);
        enfant.kill();
        QVERIFY(enfant.waitForFinished());
        QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);
        QCOMPARE(Contenu(m_chemin), Gabarit);

        Question offre;
        bool expire = false;
        Repondre(offre, reprendre ? QString() : QStringLiteral("No"),
                 reprendre ? QStringLiteral("box-report-designer-recovery-offer.png") : QString(), &expire);
        TfEditionRapport designer(m_chemin);
        designer.ProposerCopieReprise();
        QVERIFY(!expire);
        QVERIFY2(
            offre.texte.startsWith(QStringLiteral("Text typed in the report template \"%1\" was not saved "
                                                  "before the program ended.")
                                       .arg(QDir::toNativeSeparators(m_chemin))),
            qPrintable(offre.texte));
        QCOMPARE(offre.parDefaut, QStringLiteral("Yes"));
        QCOMPARE(designer.edGabarit->toPlainText().contains(SaisieTuee), reprendre);
        QCOMPARE(designer.Modifie(), reprendre);
        QCOMPARE(copie.Existe(), reprendre);
        QCOMPARE(Contenu(m_chemin), Gabarit);
        if (reprendre) {
            QVERIFY(designer.Enregistrer());
            QVERIFY(Contenu(m_chemin).contains(SaisieTuee.toUtf8()));
            QVERIFY(!copie.Existe());
        }
    }

    void init()
    {
        QVERIFY(m_dossier.isValid());
        m_chemin = m_dossier.filePath(QStringLiteral("en_1. Campaign overview.fr3"));
        QVERIFY(Ecrire(m_chemin, Gabarit));
        // A designer an earlier case left with changes kept them in a copy: none is this case's.
        CopieReprise(m_chemin).Supprimer();
        BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    }
    void cleanup()
    {
        BoiteMessage::installer(nullptr);
        for (const QString& copie : Copies(m_dossier.path()))
            QFile::remove(m_dossier.filePath(copie));
    }

    void quitterDemande_data()
    {
        QTest::addColumn<int>("sortie");
        QTest::newRow("Close clicked") << int(Sortie::Bouton);
        QTest::newRow("Escape") << int(Sortie::Echap);
        QTest::newRow("frame's close") << int(Sortie::Cadre);
    }

    // Each way out asks, in a real box whose default is Cancel: Enter keeps the designer open with
    // the text; No then leaves without saving, the file as it was.
    void quitterDemande()
    {
        QFETCH(int, sortie);
        auto designer = OuvrirModifie();
        QVERIFY(designer);
        const QString texte = designer->edGabarit->toPlainText();
        QVERIFY(texte.endsWith(QStringLiteral("<!-- changed -->")));
        Question question;
        bool expire = false;
        Repondre(question, {},
                 sortie == int(Sortie::Bouton) ? QStringLiteral("designer-unsaved-question.png") : QString(),
                 &expire);
        Quitter(*designer, static_cast<Sortie>(sortie));
        QTRY_VERIFY(!question.texte.isEmpty());
        QVERIFY(!expire);
        QCOMPARE(question.texte,
                 QStringLiteral("The changes to the report template \"en_1. Campaign overview.fr3\" are "
                                "not saved.\nSave them before closing?"));
        QCOMPARE(question.parDefaut, QStringLiteral("Cancel"));
        QVERIFY(designer->isVisible());
        QCOMPARE(designer->edGabarit->toPlainText(), texte);
        QCOMPARE(Contenu(m_chemin), Gabarit);

        // No: the changes go, and so does the designer.
        Question non;
        Repondre(non, QStringLiteral("No"), {}, &expire);
        Quitter(*designer, static_cast<Sortie>(sortie));
        QTRY_VERIFY(!designer->isVisible());
        QVERIFY(!expire);
        QCOMPARE(Contenu(m_chemin), Gabarit);
        // Dropped by choice: no recovery copy keeps them, now or when the designer goes.
        QVERIFY(!CopieReprise(m_chemin).Existe());
        designer.reset();
        QVERIFY(!CopieReprise(m_chemin).Existe());
    }

    // The designer goes with changes nobody saved or dropped (a session's end, no one to answer):
    // the recovery copy keeps them; the file is untouched.
    void finDeSessionGardeLaCopie()
    {
        auto designer = OuvrirModifie();
        QVERIFY(designer);
        designer.reset();
        const CopieReprise copie(m_chemin);
        QVERIFY(copie.Existe());
        QVERIFY(copie.Lire().value_or(QString()).contains(QStringLiteral("<!-- changed -->")));
        QCOMPARE(Contenu(m_chemin), Gabarit);
    }

    // Nothing typed: nothing asked.
    void quitterSansModification()
    {
        auto designer = std::make_unique<TfEditionRapport>(m_chemin);
        designer->open();
        QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
        auto* scriptee = BoiteMessageScriptee::installerNouvelle();
        QTest::mouseClick(designer->bpFermer, Qt::LeftButton);
        QVERIFY(!designer->isVisible());
        QCOMPARE(scriptee->textes(), QStringList());
    }

    // Yes in the close question saves, then leaves.
    void quitterEnEnregistrant()
    {
        auto designer = OuvrirModifie();
        QVERIFY(designer);
        auto* scriptee = BoiteMessageScriptee::installerNouvelle();
        scriptee->repondre(BoiteMessage::Oui);
        QTest::mouseClick(designer->bpFermer, Qt::LeftButton);
        QVERIFY(!designer->isVisible());
        QCOMPARE(scriptee->textes().size(), 1);
        QCOMPARE(Contenu(m_chemin), designer->edGabarit->toPlainText().toUtf8());
    }

    void changeAuDehors_data()
    {
        QTest::addColumn<bool>("oui");
        QTest::newRow("Yes: saved, the other version kept") << true;
        QTest::newRow("No: nothing written") << false;
    }

    // Someone else saved the template meanwhile: Save asks first (No by default); Yes keeps the
    // other version as a copy beside it, then saves; No writes nothing and keeps the text.
    void changeAuDehors()
    {
        QFETCH(bool, oui);
        auto designer = OuvrirModifie();
        QVERIFY(designer);
        const QByteArray autre("<report title=\"Campaign overview\">\n<!-- by a colleague -->\n</report>\n");
        QVERIFY(Ecrire(m_chemin, autre));
        Question question;
        bool expire = false;
        Repondre(question, oui ? QStringLiteral("Yes") : QStringLiteral("No"),
                 oui ? QStringLiteral("designer-changed-outside-question.png") : QString(), &expire);
        QTest::mouseClick(designer->bpEnregistrer, Qt::LeftButton);
        QVERIFY(!expire);
        QCOMPARE(
            question.texte,
            QStringLiteral("The report template \"%1\" was changed outside the designer since it was opened "
                           "here.\nSave your text over it? The other version is kept as a copy beside it.")
                .arg(QDir::toNativeSeparators(m_chemin)));
        QCOMPARE(question.parDefaut, QStringLiteral("No"));
        QVERIFY(designer->isVisible());
        const QByteArray tape = designer->edGabarit->toPlainText().toUtf8();
        const QStringList copies = Copies(m_dossier.path());
        if (oui) {
            QCOMPARE(Contenu(m_chemin), tape);
            QCOMPARE(copies.size(), 1);
            QVERIFY2(copies.first().startsWith(QStringLiteral("en_1. Campaign overview.fr3.other-")),
                     qPrintable(copies.first()));
            QCOMPARE(Contenu(m_dossier.filePath(copies.first())), autre);
            QVERIFY(!designer->Modifie());
        } else {
            QCOMPARE(Contenu(m_chemin), autre);
            QCOMPARE(copies, QStringList());
            QVERIFY(designer->Modifie());
        }
        // Saved again with no change outside since: no question.
        if (oui) {
            auto* scriptee = BoiteMessageScriptee::installerNouvelle();
            QTest::keyClicks(designer->edGabarit, QStringLiteral(" "));
            QTest::mouseClick(designer->bpEnregistrer, Qt::LeftButton);
            QCOMPARE(scriptee->textes(), QStringList());
            QCOMPARE(Contenu(m_chemin), designer->edGabarit->toPlainText().toUtf8());
        }
    }

    void enregistreRelu_data()
    {
        QTest::addColumn<bool>("echecDAbord");
        QTest::newRow("saved at once") << false;
        QTest::newRow("saved again after a full disk") << true;
    }

    // What the designer saves, the designer and the template reader (the chooser's check, the
    // engine's load) read again: the shipped template with a blank line left at its top by Enter
    // and a change at its end, saved at once or after a save the full disk refused.
    void enregistreRelu()
    {
        QFETCH(bool, echecDAbord);
        DossierPlein plein(DossierPlein::Procede::Tmpfs);
        if (const QString saut = plein.SansTmpfs(); echecDAbord && !saut.isEmpty())
            QSKIP(qPrintable(saut));
        QVERIFY2(!echecDAbord || plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
        const QString livre =
            QStringLiteral(EMAIL_SOURCE_DIR "/resources/reports/en_1. Campaign overview.fr3");
        QVERIFY2(GabaritRapport().Charger(livre), "the shipped template reads");
        m_chemin = QDir(echecDAbord ? plein.Chemin() : m_dossier.path())
                       .filePath(QStringLiteral("en_1. Campaign overview.fr3"));
        QFile::remove(m_chemin);
        QVERIFY(QFile::copy(livre, m_chemin));
        auto designer = std::make_unique<TfEditionRapport>(m_chemin);
        designer->open();
        designer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(designer.get()));
        QTest::mouseClick(designer->edGabarit->viewport(), Qt::LeftButton);
        QTest::keyClick(designer->edGabarit, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(designer->edGabarit, Qt::Key_Return);
        QTest::keyClick(designer->edGabarit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(designer->edGabarit, QStringLiteral("<!-- changed -->"));
        if (echecDAbord) {
            QVERIFY(plein.Remplir());
            Question erreur;
            bool expire = false;
            Repondre(erreur, {}, {}, &expire);
            QTest::mouseClick(designer->bpEnregistrer, Qt::LeftButton);
            QVERIFY(!expire);
            QVERIFY2(erreur.texte.startsWith(QStringLiteral("The report template could not be written")),
                     qPrintable(erreur.texte));
            QVERIFY(designer->Modifie());
            // Room made again.
            QVERIFY(QFile::remove(QDir(plein.Chemin()).filePath(DossierPlein::NomRemplissage())));
        }
        // Saved: no warning that the template does not read.
        auto* scriptee = BoiteMessageScriptee::installerNouvelle();
        QTest::mouseClick(designer->bpEnregistrer, Qt::LeftButton);
        QCOMPARE(scriptee->textes(), QStringList());
        QVERIFY(!designer->Modifie());
        const QString texte = designer->edGabarit->toPlainText();
        QVERIFY(texte.startsWith(QStringLiteral("\n<?xml")));
        QCOMPARE(Contenu(m_chemin), texte.toUtf8());
        GabaritRapport relu;
        QVERIFY2(relu.Charger(m_chemin), qPrintable(relu.Erreur()));
        QCOMPARE(relu.Titre(), QStringLiteral("Campaign overview"));
        designer.reset();
        // Opened again: the text as saved, nothing offered or asked.
        TfEditionRapport encore(m_chemin);
        encore.ProposerCopieReprise();
        QCOMPARE(scriptee->textes(), QStringList());
        QCOMPARE(encore.edGabarit->toPlainText(), texte);
        QVERIFY(!encore.Modifie());
    }

    void enregistrementImpossible_data()
    {
        QTest::addColumn<int>("procede");
        QTest::addColumn<QString>("raison");
        QTest::newRow("full disk") << int(DossierPlein::Procede::Tmpfs)
                                   << "the disk is full.\nMake room on the disk, then try again.";
        QTest::newRow("file-size limit") << int(DossierPlein::Procede::LimiteTaille)
                                         << "the file would be larger than the system allows.\nWrite it to "
                                            "another disk, or ask for a larger limit.";
    }

    // The disk is full: one error box names the file and the reason in plain words; the designer
    // stays open with the text, and the file on disk is the one it was.
    void enregistrementImpossible()
    {
        QFETCH(int, procede);
        QFETCH(QString, raison);
        DossierPlein plein(static_cast<DossierPlein::Procede>(procede));
        if (const QString saut = plein.SansTmpfs(); !saut.isEmpty())
            QSKIP(qPrintable(saut));
        QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
        m_chemin = QDir(plein.Chemin()).filePath(QStringLiteral("en_1. Campaign overview.fr3"));
        QVERIFY(Ecrire(m_chemin, Gabarit));
        auto designer = OuvrirModifie();
        QVERIFY(designer);
        QVERIFY(plein.Remplir());
        // One box: a second would stay unanswered, and the wait for the dialog expire.
        Question erreur;
        bool expire = false;
        // No picture under the file-size limit: it would be cut short too.
        Repondre(erreur, {},
                 plein.Moyen() == QLatin1String("tmpfs") ? QStringLiteral("designer-save-failed.png")
                                                         : QString(),
                 &expire);
        const QString texte = designer->edGabarit->toPlainText();
        QTest::mouseClick(designer->bpEnregistrer, Qt::LeftButton);
        QVERIFY(!expire);
        QCOMPARE(erreur.texte,
                 QStringLiteral("The report template could not be written to %1: %2\nYour text is "
                                "still in the designer.")
                     .arg(QDir::toNativeSeparators(m_chemin), raison));
        QVERIFY(designer->isVisible());
        QCOMPARE(designer->edGabarit->toPlainText(), texte);
        QVERIFY(designer->Modifie());
        QCOMPARE(Contenu(m_chemin), Gabarit);
        // Leaving now still asks.
        auto* scriptee = BoiteMessageScriptee::installerNouvelle();
        QTest::keyClick(designer->edGabarit, Qt::Key_Escape);
        QVERIFY(designer->isVisible());
        QCOMPARE(scriptee->textes().size(), 1);
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (EnfantTue::EstEnfant())
        return TaperPuisAttendre(application.arguments());
    // The recovery copies and the temporary folders of the children this test kills are its own.
    QTemporaryDir temporaires;
    qputenv("TMPDIR", QFile::encodeName(temporaires.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(temporaires.filePath(QStringLiteral("donnees"))));
    tst_TfEditionRapport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TfEditionRapport.moc"
